// The R12 writer. Every line ends in CR LF whatever the platform, group codes are
// bare numbers, reals have six decimals and never an exponent, Z is "0.0".
#include "formats/DXFExport.h"

#include <QFile>
#include <cmath>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "canvas/CanvasModel.h"
#include "canvas/Shapes.h"
#include "formats/DXFText.h"
#include "platform/Formats.h"
#include "platform/TextFile.h"

namespace dxf {

namespace {

// Windows-1254 bytes 0x80 to 0x9F; 0 where the code page defines none.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0,      0x0178,
};

// The byte of a character in Windows-1254, or 0 when it has none there.
unsigned char Ansi1254Byte(char16_t c) {
    // ASCII characters are their own byte.
    if (c < 0x80) return static_cast<unsigned char>(c);
    switch (c) { // where the Turkish letters replace Latin-1's
    case 0x011E: return 0xD0;
    case 0x0130: return 0xDD;
    case 0x015E: return 0xDE;
    case 0x011F: return 0xF0;
    case 0x0131: return 0xFD;
    case 0x015F: return 0xFE;
    // These Latin-1 characters have no byte here, because the Turkish letters above take their
    // places.
    case 0x00D0: case 0x00DD: case 0x00DE: case 0x00F0: case 0x00FD: case 0x00FE: return 0;
    default: break;
    }
    // The remaining Latin-1 characters keep the same byte value.
    if (c >= 0xA0 && c <= 0xFF) return static_cast<unsigned char>(c);
    // Last, the 0x80 to 0x9F row is searched. A match at index i is byte 0x80 + i, and the zero
    // entries are skipped.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] && kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
    // Callers read 0 as "no byte". A NUL character never gets here from EncodeAnsi1254, because
    // control characters are blanked first.
    return 0;
}

} // namespace

std::string EncodeAnsi1254(const QString& s, bool name) {
    std::string out;
    // One byte per UTF-16 unit is reserved. Escapes take six bytes each, so the string can grow
    // past this.
    out.reserve(static_cast<size_t>(s.size()));
    static const char kHex[] = "0123456789ABCDEF";
    // Each UTF-16 unit is handled on its own. A character beyond U+FFFF comes out as two escapes,
    // one for each surrogate.
    for (QChar qc : s) {
        const char16_t c = qc.unicode();
        // A line end inside a value would start a new group: every control
        // character is a blank.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            out += ' ';
            continue;
        }
        // CAD programs refuse these in a table name, and a backslash escape too.
        if (name && (std::u16string_view(u"<>/\\\":;?*=`").find(c) != std::u16string_view::npos)) {
            out += '_';
            continue;
        }
        if (const unsigned char b = Ansi1254Byte(c)) {
            out += static_cast<char>(b);
            continue;
        }
        // A name gets "_" where a text would get an escape, so layer names never hold a backslash.
        if (name) {
            out += '_';
            continue;
        }
        out += "\\U+";
        // The four hex digits are the nibbles taken at shifts 12, 8, 4 and 0. For example, U+4E2D
        // gives 4, E, 2, D, written as "\U+4E2D".
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
    return out;
}

} // namespace dxf

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Stops at the first value that is not finite. An empty list counts as finite.
bool Finite(std::initializer_list<double> vs) {
    for (double v : vs)
        if (!std::isfinite(v)) return false;
    return true;
}

class Writer {
public:
    explicit Writer(platform::AtomicFile& f) : f_(f) {}
    // Pairs collect in memory and go to the file once the buffer reaches 1 MiB (1048576 bytes), so
    // a large plan never builds the whole file in memory.
    void Pair(std::string_view code, std::string_view value) {
        buf_.append(code);
        buf_ += "\r\n";
        buf_.append(value);
        buf_ += "\r\n";
        if (buf_.size() >= (1u << 20)) Flush();
    }
    void Pairs(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
        for (const auto& [code, value] : pairs) Pair(code, value);
    }
    void Real(std::string_view code, double v) { Pair(code, platform::FormatFixed(v, 6)); }
    // The first point of an entity takes codes 10, 20 and 30. LINE writes its second point by hand
    // with 11, 21 and 31.
    void Point(double x, double y) {
        Real("10", x);
        Real("20", y);
        Pair("30", "0.0");
    }
    // Once a write fails, ok_ stays false and later buffers are dropped unwritten. The final Flush
    // therefore reports a failure from any point in the export.
    bool Flush() {
        if (ok_ && !buf_.empty())
            ok_ = f_.Write(buf_);
        buf_.clear();
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    platform::AtomicFile& f_;
    std::string buf_;
    bool ok_ = true;
};

// A closed or open list of vertices as POLYLINE, VERTEX ... SEQEND.
void WritePolyline(Writer& w, const std::string& layer, std::span<const TPointF> pts, bool closed) {
    // Group 66 = 1 says VERTEX records follow. Bit 1 of group 70 joins the last vertex back to the
    // first.
    w.Pair("0", "POLYLINE");
    w.Pair("8", layer);
    w.Pair("66", "1");
    w.Pair("70", closed ? "1" : "0");
    for (const TPointF& p : pts) {
        w.Pair("0", "VERTEX");
        w.Pair("8", layer);
        w.Point(p.X, p.Y);
    }
    w.Pair("0", "SEQEND");
    w.Pair("8", layer);
}

// The 72 vertices are 5 degrees apart, and the first is not repeated because the closed flag joins
// the ends. For X1=0, X2=4, Y1=0, Y2=2, the centre is (2,1) with a=2 and b=1: vertex 0 is (4,1)
// and vertex 18 is (2,2).
std::vector<TPointF> EllipseVertices(const TKEllipse& e) {
    const double cx = (e.X1 + e.X2) / 2, cy = (e.Y1 + e.Y2) / 2;
    const double a = std::fabs(e.X2 - e.X1) / 2, b = std::fabs(e.Y2 - e.Y1) / 2;
    std::vector<TPointF> v(72);
    for (int i = 0; i < 72; ++i) {
        const double t = kTwoPi * i / 72;
        v[i] = {cx + a * std::cos(t), cy + b * std::sin(t)};
    }
    return v;
}

// Writes one shape; false when it is left out.
bool WriteShape(Writer& w, const TKShape* s, const std::string& layer) {
    // Each case checks its numbers before it writes anything, so a shape that is left out leaves
    // no partial entity in the file.
    switch (s->Type) {
    case stLine: {
        auto* l = static_cast<const TKLine*>(s);
        if (!Finite({l->X1, l->Y1, l->X2, l->Y2})) return false;
        w.Pair("0", "LINE");
        w.Pair("8", layer);
        w.Point(l->X1, l->Y1);
        w.Real("11", l->X2);
        w.Real("21", l->Y2);
        w.Pair("31", "0.0");
        return true;
    }
    case stCircle: {
        auto* c = static_cast<const TKCircle*>(s);
        if (!Finite({c->CX, c->CY, c->Radius})) return false;
        w.Pair("0", "CIRCLE");
        w.Pair("8", layer);
        w.Point(c->CX, c->CY);
        w.Real("40", c->Radius);
        return true;
    }
    case stPoint: {
        auto* p = static_cast<const TKPoint*>(s);
        if (!Finite({p->X, p->Y})) return false;
        w.Pair("0", "POINT");
        w.Pair("8", layer);
        w.Point(p->X, p->Y);
        return true;
    }
    case stText: {
        auto* t = static_cast<const TKText*>(s);
        if (!Finite({t->X, t->Y, t->Angle})) return false;
        // A height that is zero, negative or not finite becomes 2.5.
        const double h = t->Height > 0 && std::isfinite(t->Height) ? t->Height : 2.5;
        w.Pair("0", "TEXT");
        w.Pair("8", layer);
        w.Point(t->X, t->Y);
        w.Real("40", h);
        w.Pair("1", dxf::EncodeAnsi1254(t->Caption));
        // Group 50 is written only for a nonzero angle.
        if (t->Angle != 0) w.Real("50", t->Angle);
        return true;
    }
    case stRectangle: {
        auto* r = static_cast<const TKRectangle*>(s);
        if (!Finite({r->X1, r->Y1, r->X2, r->Y2})) return false;
        const TPointF corners[] = {{r->X1, r->Y1}, {r->X2, r->Y1}, {r->X2, r->Y2}, {r->X1, r->Y2}};
        WritePolyline(w, layer, corners, true);
        return true;
    }
    case stEllipse: {
        // The ellipse itself, not a circle of the mean radius.
        auto* e = static_cast<const TKEllipse*>(s);
        if (!Finite({e->X1, e->Y1, e->X2, e->Y2})) return false;
        WritePolyline(w, layer, EllipseVertices(*e), true);
        return true;
    }
    case stPolyline:
    case stPolygon: {
        auto* p = static_cast<const TKPolyline*>(s);
        // An empty vertex list, or any vertex that is not finite, drops the whole polyline.
        if (p->Vertices.empty()) return false;
        for (const TPointF& v : p->Vertices)
            if (!Finite({v.X, v.Y})) return false;
        WritePolyline(w, layer, p->Vertices, p->Closed);
        return true;
    }
    // Shape types not listed above are not exported.
    default:
        return false;
    }
}

// The DXF name of each exported layer. CAD programs take names that differ only
// in case for one layer, and the substitution of "_" can make two names one: a
// name already taken gets "_2", "_3" and so on, in the order of first use. A
// layer without a name is layer "0".
std::unordered_map<int, std::string> UniqueLayerNames(TCanvasModel& canvas, const std::vector<int>& ids) {
    std::unordered_map<int, std::string> names;
    // This holds the case-folded form of each name given so far. The bytes are decoded back from
    // Windows-1254 first, so the folding works on characters, not bytes.
    std::unordered_set<std::u16string> taken;
    dxf::TextDecoder ansi("ANSI_1254");
    auto fold = [&](const std::string& name) { return ansi.DecodeCodePage(name).toCaseFolded().toStdU16String(); };
    for (int id : ids) {
        const TKLayer* l = canvas.FindLayer(id);
        // An id without a layer gets no entry, and layerName in DXFSave then writes "0".
        if (!l) continue;
        const std::string base = l->Name.isEmpty() ? std::string("0") : dxf::EncodeAnsi1254(l->Name, true);
        std::string name = base;
        // The loop tries suffixes until the folded name is new. With layers "Wall" and "WALL", the
        // first keeps "Wall"; the second collides, so n=2 makes it "WALL_2".
        for (int n = 2; !taken.insert(fold(name)).second; ++n) name = base + "_" + std::to_string(n);
        names.emplace(id, name);
    }
    return names;
}

} // namespace

bool DXFSave(TCanvasModel& canvas, const QString& path) {
    try {
        platform::AtomicFile f(QFile::encodeName(path).toStdString());
        const auto& shapes = canvas.Shapes();

        // Layers in order of first use, hidden shapes included.
        std::vector<int> ids;
        // seen keeps each layer id in ids only once, in the order the shapes first use it.
        std::unordered_set<int> seen;
        for (const TKShape* s : shapes)
            if (s && seen.insert(s->Layer).second) ids.push_back(s->Layer);
        const std::unordered_map<int, std::string> names = UniqueLayerNames(canvas, ids);
        auto layerName = [&](int id) {
            const auto it = names.find(id);
            return it == names.end() ? std::string("0") : it->second;
        };

        double left = canvas.WorldLeft, bottom = canvas.WorldBottom, right = canvas.WorldRight, top = canvas.WorldTop;
        // The canvas's world window becomes the header extents unless one of its edges is not
        // finite.
        if (!Finite({left, bottom, right, top})) {
            // The extents of what is written instead of a window that cannot be.
            left = bottom = INFINITY;
            right = top = -INFINITY;
            for (const TKShape* s : shapes) {
                if (!s || !s->Visible || !Finite({s->XMin, s->XMax, s->YMin, s->YMax})) continue;
                left = std::fmin(left, s->XMin);
                bottom = std::fmin(bottom, s->YMin);
                right = std::fmax(right, s->XMax);
                top = std::fmax(top, s->YMax);
            }
            // When no visible shape has finite extents, left stays +inf and right stays -inf. The
            // comparison then fails and all four edges become 0.
            if (!(left <= right)) left = bottom = right = top = 0;
        }

        Writer w(f);
        w.Pairs({{"0", "SECTION"}, {"2", "HEADER"}, {"9", "$ACADVER"}, {"1", "AC1009"}, {"9", "$DWGCODEPAGE"},
                 {"3", "ANSI_1254"}, {"9", "$INSBASE"}, {"10", "0.0"}, {"20", "0.0"}, {"30", "0.0"},
                 {"9", "$EXTMIN"}});
        w.Point(left, bottom);
        w.Pair("9", "$EXTMAX");
        w.Point(right, top);
        w.Pairs({{"0", "ENDSEC"}, {"0", "SECTION"}, {"2", "TABLES"}, {"0", "TABLE"}, {"2", "LAYER"}});
        w.Pair("70", platform::FormatInt(static_cast<long long>(ids.size())));
        for (int id : ids) {
            if (!canvas.FindLayer(id)) continue;
            w.Pair("0", "LAYER");
            w.Pair("2", layerName(id));
            // Every layer is written with colour 7 and a continuous linetype.
            w.Pairs({{"70", "0"}, {"62", "7"}, {"6", "CONTINUOUS"}});
        }
        w.Pairs({{"0", "ENDTAB"}, {"0", "ENDSEC"}, {"0", "SECTION"}, {"2", "ENTITIES"}});
        int lastLayer = 0;
        std::string lastName;
        // named forces a lookup for the first shape, since 0 can be a real layer id. After that,
        // the name is looked up only when the layer changes from the shape before.
        bool named = false;
        for (const TKShape* s : shapes) {
            if (!s || !s->Visible) continue;
            if (!named || s->Layer != lastLayer) {
                lastLayer = s->Layer;
                lastName = layerName(lastLayer);
                named = true;
            }
            // A shape that WriteShape leaves out is simply skipped, and the export goes on.
            WriteShape(w, s, lastName);
        }
        w.Pair("0", "ENDSEC");
        w.Pair("0", "EOF");
        // Because of the short-circuit, the temporary file replaces the target only when every
        // buffered byte was written.
        return w.Flush() && f.Commit();
    } catch (const std::bad_alloc&) {
        return false;
    }
}
