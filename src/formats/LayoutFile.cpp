#include "formats/LayoutFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "canvas/CanvasModel.h"
#include "canvas/Shapes.h"
#include "formats/DXFText.h"
#include "platform/LargePages.h"
#include "platform/TextFile.h"

namespace layoutfile {

namespace {

constexpr char kMagic[4] = {'Q', 'J', 'D', '1'};
constexpr size_t kPiece = 64 * 1024;

// ---------------------------------------------------------------- writing

void PutReal(std::string& s, double v) {
    char buf[400]; // the longest fixed double with six decimals is about 316 characters
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
    // A value that rounds to zero is written without its sign, whatever its side.
    if (t == "-0.000000") t = "0.000000";
    s.append(t);
}

void PutInt(std::string& s, int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, static_cast<size_t>(r.ptr - buf));
}

// Words of a record: reals and integers, each after one blank.
struct Line {
    std::string& s;
    Line& R(double v) {
        s += ' ';
        PutReal(s, v);
        return *this;
    }
    Line& I(int64_t v) {
        s += ' ';
        PutInt(s, v);
        return *this;
    }
};

// Names and texts as the reader gets them back: a line feed or carriage return
// inside would end the record (or start a new one), so control characters become blanks.
std::string CleanText(const QString& text) {
    std::string out = text.toUtf8().toStdString();
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

// The reader takes the font name as one word; "0" keeps the font that text
// creation gives.
std::string FontWord(const QString& name) {
    std::string w = CleanText(name);
    if (w.empty() || w.find(' ') != std::string::npos) return "0";
    return w;
}

// Room for n elements or more in memory asked to be backed by large pages: the first
// touch of a copy's fresh memory is the dear part of a save on the GUI thread
// (a fault every 4 KiB, far dearer on a virtual machine), and a large page takes
// five hundred of them at once. What v holds is kept.
// A quarter more is taken, so that a plan that grows a little finds room.
template <class T>
void Room(std::vector<T>& v, size_t n) {
    if (v.capacity() >= n) return;
    std::vector<T> fresh;
    fresh.reserve(n + n / 4);
    platform::AdviseLargePages(fresh.data(), fresh.capacity() * sizeof(T));
    fresh.insert(fresh.end(), v.begin(), v.end());
    v.swap(fresh);
}

// The shape as its own class, or nullptr when it is not of it: the exact class
// first, which a million shapes pass far quicker than a cast through the hierarchy.
template <class T>
const T* As(const TKShape* shape) {
    if (typeid(*shape) == typeid(T)) return static_cast<const T*>(shape);
    return dynamic_cast<const T*>(shape);
}

enum Kind : uint8_t { kLine, kCircle, kPoint, kText, kPolyline, kPolygon, kSpline, kArc3P, kRectangle, kEllipse };

// The copy of one shape: its record's fields without the text work, taken on the
// GUI thread at the cost of a few stores.
void CopyShape(Snapshot& out, const TKShape* shape) {
    Snapshot::Shape c{};
    c.layer = shape->Layer;
    c.pen = shape->PenFg;
    c.width = shape->PenWidth;
    switch (shape->Type) {
    case stLine:
        if (auto* l = As<TKLine>(shape)) {
            c.kind = kLine;
            c.d[0] = l->X1, c.d[1] = l->Y1, c.d[2] = l->X2, c.d[3] = l->Y2;
            break;
        }
        return;
    case stCircle:
        if (auto* k = As<TKCircle>(shape)) {
            c.kind = kCircle;
            c.d[0] = k->CX, c.d[1] = k->CY, c.d[2] = k->Radius;
            break;
        }
        return;
    case stPoint:
        if (auto* p = As<TKPoint>(shape)) {
            c.kind = kPoint;
            c.d[0] = p->X, c.d[1] = p->Y, c.d[2] = p->Z;
            break;
        }
        return;
    case stText:
        if (auto* t = As<TKText>(shape)) {
            c.kind = kText;
            c.d[0] = t->X, c.d[1] = t->Y, c.d[2] = t->Height, c.d[3] = t->Angle;
            c.i[0] = t->FontIndex;
            c.i[1] = (t->Bold ? 1 : 0) | (t->Italic ? 2 : 0);
            c.first = static_cast<uint32_t>(out.texts.size());
            out.texts.push_back(FontWord(t->FontName) + ' ' + CleanText(t->Caption));
            break;
        }
        return;
    case stPolyline:
    case stPolygon:
    case stSpline:
    case stArc3P:
        if (auto* p = As<TKPolyline>(shape)) {
            c.kind = p->Type == stSpline ? kSpline : p->Type == stArc3P ? kArc3P : p->Closed ? kPolygon : kPolyline;
            c.i[0] = p->PointCount();
            c.first = static_cast<uint32_t>(out.vertices.size());
            c.count = static_cast<uint32_t>(p->Vertices.size());
            if (out.vertices.capacity() - out.vertices.size() < p->Vertices.size())
                Room(out.vertices, 2 * out.vertices.size() + p->Vertices.size());
            out.vertices.insert(out.vertices.end(), p->Vertices.begin(), p->Vertices.end());
            break;
        }
        return;
    case stRectangle:
        if (auto* r = As<TKRectangle>(shape)) {
            c.kind = kRectangle;
            c.d[0] = r->X1, c.d[1] = r->Y1, c.d[2] = r->X2, c.d[3] = r->Y2, c.d[4] = r->Z;
            c.i[0] = r->BrushFg;
            c.i[1] = r->BrushStyle;
            break;
        }
        return;
    case stEllipseLayout:
    case stEllipse:
        if (auto* e = As<TKEllipse>(shape)) {
            c.kind = kEllipse;
            c.d[0] = e->X1, c.d[1] = e->Y1, c.d[2] = e->X2, c.d[3] = e->Y2;
            break;
        }
        return;
    default:
        return;
    }
    out.shapes.push_back(c);
}

void PutShape(std::string& s, const Snapshot& snap, const Snapshot::Shape& c) {
    static const char* const kKeywords[] = {"LINE",  "CIRCLE", "POINT", "TEXT",      "POLYLINE",
                                            "POLYGON", "SPLINE", "ARC3P", "RECTANGLE", "ELLIPSE"};
    s += kKeywords[c.kind];
    Line l{s};
    switch (c.kind) {
    case kLine:
    case kEllipse:
        l.R(c.d[0]).R(c.d[1]).R(c.d[2]).R(c.d[3]).I(c.layer).I(c.pen).I(c.width);
        break;
    case kCircle:
        l.R(c.d[0]).R(c.d[1]).R(c.d[2]).I(c.layer).I(c.pen).I(c.width);
        break;
    case kPoint:
        l.R(c.d[0]).R(c.d[1]).I(c.layer).I(c.pen).I(c.width).R(c.d[2]);
        break;
    case kText:
        l.R(c.d[0]).R(c.d[1]).I(c.layer).I(c.i[0]).I(c.pen).R(c.d[2]).R(c.d[3]).I(c.i[1] & 1).I(c.i[1] >> 1);
        s += ' ';
        s += snap.texts[c.first];
        break;
    case kRectangle:
        l.R(c.d[0]).R(c.d[1]).R(c.d[2]).R(c.d[3]).I(c.layer).I(c.pen).I(c.width).I(c.i[0]).I(c.i[1]).R(c.d[4]);
        break;
    default: // the polyline family
        l.I(c.layer).I(c.i[0]).I(c.pen).I(c.width);
        s += '\n';
        for (uint32_t k = c.first; k < c.first + c.count; ++k) {
            PutReal(s, snap.vertices[k].X);
            s += ' ';
            PutReal(s, snap.vertices[k].Y);
            s += '\n';
        }
        return;
    }
    s += '\n';
}

} // namespace

Snapshot TakeSnapshot(TCanvasModel& canvas) {
    Snapshot out;
    TakeSnapshot(canvas, out);
    return out;
}

void TakeSnapshot(TCanvasModel& canvas, Snapshot& out) {
    out.layers.clear();
    out.shapes.clear();
    out.vertices.clear();
    out.texts.clear();
    out.world[0] = canvas.WorldLeft, out.world[1] = canvas.WorldRight;
    out.world[2] = canvas.WorldBottom, out.world[3] = canvas.WorldTop;
    for (const TKLayer* l : canvas.Layers()) out.layers.push_back(CleanText(l->Name));
    // Holes are passed over: closing them would cost the GUI thread a pass over
    // the whole plan and the next paint its culling blocks.
    const auto& shapes = canvas.ShapeSlots();
    Room(out.shapes, canvas.LiveShapeCount());
    // The shapes lie apart on the heap: the next ones are fetched while one is copied.
    constexpr size_t kAhead = 8;
    const size_t n = shapes.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(shapes[i + kAhead]);
        if (const TKShape* shape = shapes[i]) CopyShape(out, shape);
    }
}

void MakeRoom(Snapshot& into, size_t shapes, size_t vertices) {
    Room(into.shapes, shapes);
    Room(into.vertices, vertices);
    // Every page written once; the capacity stays.
    into.shapes.resize(into.shapes.capacity());
    into.shapes.clear();
    into.vertices.resize(into.vertices.capacity());
    into.vertices.clear();
}

std::string RecordText(const Snapshot& snap, const platform::DateTime& when) {
    std::string s;
    s.reserve(256 + snap.layers.size() * 32 + snap.shapes.size() * 72 + snap.vertices.size() * 24);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%02d", when.year, when.month, when.day,
                  when.hour, when.minute, when.second, when.msec / 10);
    s += "# Zewmark - QJD\n# Created on: ";
    s += stamp;
    s += "\n#\nWORLD";
    Line{s}.R(snap.world[0]).R(snap.world[1]).R(snap.world[2]).R(snap.world[3]);
    s += '\n';
    for (const std::string& name : snap.layers) {
        s += "LAYER ";
        s += name;
        s += '\n';
    }
    for (const Snapshot::Shape& c : snap.shapes) PutShape(s, snap, c);
    return s;
}

namespace {

// ---------------------------------------------------------------- reading

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words of one record line.
struct Scanner {
    const char* p;
    const char* end;

    std::string_view Word() {
        while (p < end && IsBlank(*p)) ++p;
        const char* b = p;
        while (p < end && !IsBlank(*p)) ++p;
        return {b, static_cast<size_t>(p - b)};
    }
    std::string_view Rest() const { return {p, static_cast<size_t>(end - p)}; }
};

// Fields in their order: once one is missing or unreadable, it and every later
// one keep their defaults.
struct Fields {
    Scanner sc;
    bool ok = true;

    // The number at the start of a word, an optional "+" before it.
    template <class T>
    bool Number(T& value) {
        if (!ok) return false;
        std::string_view w = sc.Word();
        const char* b = w.data();
        const char* e = b + w.size();
        if (b < e && *b == '+') {
            ++b;
            if (b < e && *b == '-') b = e; // "+-" is no number
        }
        T v{};
        std::from_chars_result r;
        if constexpr (std::is_floating_point_v<T>)
            r = std::from_chars(b, e, v, std::chars_format::general);
        else
            r = std::from_chars(b, e, v);
        // from_chars reads "nan" and "inf"; out of range ("1e999") is unreadable as well.
        if (b == e || r.ec != std::errc() || r.ptr == b) return ok = false;
        if constexpr (std::is_floating_point_v<T>)
            if (!std::isfinite(v)) return ok = false;
        value = v;
        return true;
    }
    bool Real(double& v) { return Number(v); }
    bool Int(int32_t& v) { return Number(v); }
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Whether the whole text is UTF-8, checked in pieces so that no copy of a large
// text is made; a piece never ends inside a character.
bool IsUtf8(std::string_view text) {
    constexpr size_t kStep = 1 << 20;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = std::min(text.size(), at + kStep);
        for (int back = 0; back < 3 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
             ++back)
            --end;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString piece = utf8.decode(QByteArrayView(text.data() + at, static_cast<qsizetype>(end - at)));
        if (utf8.hasError()) return false;
        at = end;
    }
    return true;
}

class Reader {
public:
    // This program writes UTF-8; the Windows program wrote the ANSI code page of
    // the Turkish installations, so a text that is no UTF-8 is read as Windows-1254.
    Reader(TCanvasModel& canvas, std::string_view text) : c_(canvas), text_(text), utf8_(IsUtf8(text)) {}

    // False when a polyline lacked vertex lines.
    bool Run() {
        std::string_view line;
        while (NextLine(line)) {
            if (line.empty() || line.front() == '#') continue;
            Fields f{Scanner{line.data(), line.data() + line.size()}};
            const std::string_view key = f.sc.Word();
            if (key == "LINE")
                Line(f);
            else if (key == "POINT")
                Point(f);
            else if (key == "POLYLINE" || key == "POLYGON" || key == "SPLINE" || key == "ARC3P")
                Polyline(f, key);
            else if (key == "TEXT")
                Text(f);
            else if (key == "CIRCLE")
                Circle(f);
            else if (key == "RECTANGLE")
                Rectangle(f);
            else if (key == "ELLIPSE")
                Ellipse(f);
            else if (key == "ARC")
                Arc(f);
            else if (key == "LAYER")
                Layer(f);
            else if (key == "WORLD")
                World(f);
        }
        return complete_;
    }

private:
    bool NextLine(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        const char* b = text_.data() + pos_;
        const void* nl = std::memchr(b, '\n', text_.size() - pos_);
        const size_t len = nl ? static_cast<size_t>(static_cast<const char*>(nl) - b) : text_.size() - pos_;
        line = {b, len};
        pos_ += len + 1;
        return true;
    }

    QString FromText(std::string_view s) {
        if (utf8_) return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
        return ansi_.DecodeCodePage(s);
    }

    // The canvas layer of a layer id written in the file: the k-th LAYER record
    // names the layer, and its id in this plan is whatever LayerOpen gave. Names
    // are trimmed, so two records may name one layer; ids are therefore never
    // taken as written, in either mode. An id the file never named goes to
    // "Default", not to some layer of this plan that happens to hold the number.
    int LayerOf(int32_t fileId) {
        if (fileId >= 0 && static_cast<size_t>(fileId) < fileLayers_.size()) return fileLayers_[fileId];
        const int d = c_.LayerFindByName(QStringLiteral("Default"));
        return d >= 0 ? d : c_.LayerOpen(QStringLiteral("Default"));
    }

    // Gives a shape the reader built its id and puts it on top of the drawing.
    void Append(std::unique_ptr<TKShape> s) {
        s->Id = c_.NextShapeId++;
        c_.AppendShape(s.release());
    }

    // The record's pen on a shape made with the canvas's operations; colour 0
    // keeps the pen the shape was created with.
    void PenRule(int id, int32_t colour, int32_t width) {
        if (colour == 0) return;
        c_.SetShapePenFg(id, colour);
        c_.SetShapePenWidth(id, width);
    }
    static void PenRule(TKShape& s, int32_t colour, int32_t width) {
        if (colour == 0) return;
        s.PenFg = colour;
        s.PenWidth = width;
    }

    void World(Fields& f) {
        double l = c_.WorldLeft, r = c_.WorldRight, b = c_.WorldBottom, t = c_.WorldTop;
        f.Real(l), f.Real(r), f.Real(b), f.Real(t);
        // Only a window the canvas can draw: a bad record must not blank the plan.
        if (!(std::isfinite(r - l) && std::isfinite(t - b) && r > l && t > b)) return;
        c_.WorldLeft = l;
        c_.WorldRight = r;
        c_.WorldBottom = b;
        c_.WorldTop = t;
        c_.Dirty = true;
    }

    void Layer(Fields& f) {
        fileLayers_.push_back(c_.LayerOpen(FromText(Trim(f.sc.Rest()))));
    }

    void Line(Fields& f) {
        double x1, y1, x2, y2;
        int32_t layer, colour = 0, width = 1;
        if (!(f.Real(x1) && f.Real(y1) && f.Real(x2) && f.Real(y2) && f.Int(layer))) return;
        f.Int(colour), f.Int(width);
        PenRule(c_.DrawLine(x1, y1, x2, y2, LayerOf(layer)), colour, width);
    }

    void Circle(Fields& f) {
        double cx, cy, r;
        int32_t layer, colour = 0, width = 1;
        if (!(f.Real(cx) && f.Real(cy) && f.Real(r) && f.Int(layer))) return;
        f.Int(colour), f.Int(width);
        PenRule(c_.DrawCircle(cx, cy, r, LayerOf(layer)), colour, width);
    }

    void Point(Fields& f) {
        auto p = std::make_unique<TKPoint>();
        int32_t layer, colour = 0, width = 1;
        if (!(f.Real(p->X) && f.Real(p->Y) && f.Int(layer))) return;
        f.Int(colour), f.Int(width), f.Real(p->Z);
        p->PointSize = 3;
        p->Layer = LayerOf(layer);
        p->PenFg = colour;
        p->PenWidth = width;
        p->UpdateExtents();
        Append(std::move(p));
    }

    void Rectangle(Fields& f) {
        auto r = std::make_unique<TKRectangle>();
        int32_t layer, colour = 0, width = 1, brush = 0, style = 0;
        if (!(f.Real(r->X1) && f.Real(r->Y1) && f.Real(r->X2) && f.Real(r->Y2) && f.Int(layer))) return;
        f.Int(colour), f.Int(width), f.Int(brush), f.Int(style), f.Real(r->Z);
        r->Layer = LayerOf(layer);
        r->PenFg = colour;
        r->PenWidth = width;
        r->BrushFg = brush;
        r->BrushStyle = static_cast<uint8_t>(style & 0xFF);
        r->Rounded = false;
        r->CornerRadius = 10;
        r->UpdateExtents();
        Append(std::move(r));
    }

    void Ellipse(Fields& f) {
        auto e = std::make_unique<TKEllipse>();
        int32_t layer, colour = 0, width = 1;
        if (!(f.Real(e->X1) && f.Real(e->Y1) && f.Real(e->X2) && f.Real(e->Y2) && f.Int(layer))) return;
        f.Int(colour), f.Int(width);
        e->Type = stEllipse;
        e->Layer = LayerOf(layer);
        PenRule(*e, colour, width);
        e->UpdateExtents();
        Append(std::move(e));
    }

    void Arc(Fields& f) {
        auto a = std::make_unique<TKArc>();
        int32_t layer, colour = 0, width = 1;
        if (!(f.Real(a->X1) && f.Real(a->Y1) && f.Real(a->X2) && f.Real(a->Y2) && f.Real(a->X3) && f.Real(a->Y3) &&
              f.Int(layer)))
            return;
        f.Int(colour), f.Int(width);
        a->Layer = LayerOf(layer);
        PenRule(*a, colour, width);
        a->UpdateExtents();
        Append(std::move(a));
    }

    void Text(Fields& f) {
        double x, y, height = 10, angle = 0;
        int32_t layer, fontIndex, colour = 0, bold = 0, italic = 0;
        if (!(f.Real(x) && f.Real(y) && f.Int(layer) && f.Int(fontIndex))) return;
        f.Int(colour), f.Real(height), f.Real(angle), f.Int(bold), f.Int(italic);
        std::string_view fontName, text;
        if (f.ok) {
            fontName = f.sc.Word();
            if (!fontName.empty()) {
                text = f.sc.Rest();
                if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
            }
        }
        const int id = c_.TextAdd(LayerOf(layer), FromText(text), x, y, fontIndex);
        if (colour != 0) c_.SetShapePenFg(id, colour);
        if (auto* t = dynamic_cast<TKText*>(c_.FindShape(id))) {
            t->Height = height;
            t->Angle = angle;
            t->Bold = bold != 0;
            t->Italic = italic != 0;
            if (!fontName.empty() && fontName != "0") t->FontName = FromText(fontName);
            t->UpdateExtents();
            c_.ShapeChanged(id);
        }
    }

    void Polyline(Fields& f, std::string_view key) {
        int32_t layer, count, colour = 0, width = 1;
        if (!(f.Int(layer) && f.Int(count))) return;
        f.Int(colour), f.Int(width);
        auto p = std::make_unique<TKPolyline>();
        p->Type = key == "POLYGON" ? stPolygon : key == "SPLINE" ? stSpline : key == "ARC3P" ? stArc3P : stPolyline;
        p->Closed = key == "POLYGON";
        p->Layer = LayerOf(layer);
        PenRule(*p, colour, width);
        // The count is only a promise: nothing is reserved for it, and the lines
        // taken are at most those the text still holds.
        for (int32_t i = 0; i < count; ++i) {
            std::string_view v;
            if (!NextLine(v)) {
                complete_ = false; // short of its vertices: dropped
                return;
            }
            Fields vf{Scanner{v.data(), v.data() + v.size()}};
            double x, y;
            if (vf.Real(x) && vf.Real(y)) p->AddPoint(x, y);
        }
        Append(std::move(p));
    }

    TCanvasModel& c_;
    std::string_view text_;
    size_t pos_ = 0;
    bool utf8_;
    dxf::TextDecoder ansi_{"ANSI_1254"};
    bool complete_ = true;
    std::vector<int> fileLayers_;
};

// One pass of inflate: the output goes to sink piece by piece.
InflateResult InflatePass(const std::function<int64_t(char*, int64_t)>& read,
                          const std::function<bool(const char*, size_t)>& sink) {
    z_stream zs{};
    if (inflateInit2(&zs, 15) != Z_OK) return InflateResult::Damaged;
    std::unique_ptr<char[]> in(new char[kPiece]), out(new char[kPiece]);
    bool eof = false;
    InflateResult result = InflateResult::Damaged;
    for (;;) {
        if (zs.avail_in == 0 && !eof) {
            const int64_t n = read(in.get(), static_cast<int64_t>(kPiece));
            if (n < 0) break;
            eof = n == 0;
            zs.next_in = reinterpret_cast<Bytef*>(in.get());
            zs.avail_in = static_cast<uInt>(n);
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.get());
        zs.avail_out = static_cast<uInt>(kPiece);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const size_t produced = kPiece - zs.avail_out;
        if (produced && !sink(out.get(), produced)) {
            result = InflateResult::TooLarge;
            break;
        }
        if (rc == Z_STREAM_END) {
            result = InflateResult::Complete;
            break;
        }
        if (rc == Z_BUF_ERROR) {
            if (eof) {
                result = InflateResult::Truncated;
                break;
            }
            continue;
        }
        if (rc != Z_OK) break; // data error, a dictionary asked for, memory
    }
    inflateEnd(&zs);
    return result;
}

} // namespace

std::string RecordText(TCanvasModel& canvas, const platform::DateTime& when) {
    return RecordText(TakeSnapshot(canvas), when);
}

bool Deflate(std::string_view text, const std::function<bool(const char*, size_t)>& sink) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    std::unique_ptr<char[]> out(new char[4 * kPiece]);
    const char* next = text.data();
    size_t left = text.size();
    bool ok = true;
    for (;;) {
        if (zs.avail_in == 0 && left > 0) {
            const size_t n = std::min<size_t>(left, size_t(1) << 30);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
            zs.avail_in = static_cast<uInt>(n);
            next += n;
            left -= n;
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.get());
        zs.avail_out = static_cast<uInt>(4 * kPiece);
        const int rc = deflate(&zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        const size_t produced = 4 * kPiece - zs.avail_out;
        if (produced && !sink(out.get(), produced)) {
            ok = false;
            break;
        }
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            ok = false;
            break;
        }
    }
    deflateEnd(&zs);
    return ok;
}

InflateResult Inflate(const std::function<int64_t(char*, int64_t)>& read, const std::function<bool()>& rewind,
                      std::string& out, int64_t limit) {
    out.clear();
    int64_t total = 0;
    const InflateResult counted = InflatePass(read, [&](const char*, size_t n) {
        total += static_cast<int64_t>(n);
        return total <= limit;
    });
    if (counted == InflateResult::Damaged || counted == InflateResult::TooLarge) return counted;
    if (!rewind()) return InflateResult::Damaged;
    try {
        out.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        return InflateResult::TooLarge;
    }
    size_t at = 0;
    const InflateResult stored = InflatePass(read, [&](const char* p, size_t n) {
        if (n > out.size() - at) return false; // the input changed between the passes
        std::memcpy(out.data() + at, p, n);
        at += n;
        return true;
    });
    if (stored != counted || at != out.size()) {
        out.clear();
        return InflateResult::Damaged;
    }
    return stored;
}

InflateResult Inflate(std::string_view stream, std::string& out, int64_t limit) {
    size_t at = 0;
    return Inflate(
        [&](char* buf, int64_t cap) {
            const size_t n = std::min<size_t>(static_cast<size_t>(cap), stream.size() - at);
            std::memcpy(buf, stream.data() + at, n);
            at += n;
            return static_cast<int64_t>(n);
        },
        [&] {
            at = 0;
            return true;
        },
        out, limit);
}

bool ApplyRecordText(TCanvasModel& canvas, std::string_view text, bool merge, bool cutLastLine) {
    if (cutLastLine) {
        const size_t nl = text.rfind('\n');
        text = nl == std::string_view::npos ? std::string_view() : text.substr(0, nl + 1);
    }
    try {
        if (!merge) {
            canvas.ClearShapesAndLayers();
            canvas.LayerOpen(QStringLiteral("Default"));
        }
        const bool complete = Reader(canvas, text).Run();
        canvas.Dirty = true;
        canvas.Invalidate();
        return complete;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace layoutfile

bool layoutfile::WriteFile(const std::string& path, std::string_view text) {
    try {
        platform::AtomicFile f(path);
        return f.Write(std::string_view(kMagic, 4)) &&
               Deflate(text, [&f](const char* p, size_t n) { return f.Write(std::string_view(p, n)); }) && f.Commit();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CadSave(TCanvasModel& canvas, const QString& path, int) {
    try {
        // The text is complete before the file is touched.
        return layoutfile::WriteFile(QFile::encodeName(path).toStdString(),
                                     layoutfile::RecordText(canvas, platform::Now()));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CadLoad(TCanvasModel& canvas, const QString& path, int, int, int mode) {
    using layoutfile::InflateResult;
    // A FIFO or a device named by the operator or by the settings must not hang
    // the program: only a regular file of a size the reader can take is opened.
    const int fd = platform::OpenRegularFile(QFile::encodeName(path).toStdString());
    if (fd < 0) return false;
    struct stat st {};
    QFile f;
    if (::fstat(fd, &st) != 0 || st.st_size > layoutfile::kMaxRecordText ||
        !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    std::string text;
    bool cut = false;
    try {
        char head[4];
        const qint64 got = f.read(head, 4);
        // Shorter than the magic is no layout (an empty file is what a save cut
        // off by a full disk leaves), and an empty plan must not stand in for it.
        if (got < 4) return false;
        if (got == 4 && std::memcmp(head, layoutfile::kMagic, 4) == 0) {
            // The magic alone is an empty layout; after it, one zlib stream.
            if (!f.atEnd()) {
                const InflateResult r = layoutfile::Inflate(
                    [&f](char* buf, int64_t cap) { return static_cast<int64_t>(f.read(buf, cap)); },
                    [&f] { return f.seek(4); }, text);
                if (r == InflateResult::Damaged || r == InflateResult::TooLarge) return false;
                cut = r == InflateResult::Truncated;
            }
        } else {
            // Uncompressed text, counted as it is read: the size the file system
            // gives is not trusted (a device or a growing file).
            text.reserve(static_cast<size_t>(std::clamp<qint64>(f.size(), 0, layoutfile::kMaxRecordText)));
            text.assign(head, static_cast<size_t>(got));
            char buf[64 * 1024];
            for (;;) {
                const qint64 n = f.read(buf, sizeof buf);
                if (n < 0) return false;
                if (n == 0) break;
                if (static_cast<int64_t>(text.size()) + n > layoutfile::kMaxRecordText) return false;
                text.append(buf, static_cast<size_t>(n));
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    f.close();
    const bool handled = layoutfile::ApplyRecordText(canvas, text, mode != 0, cut);
    return handled && !cut;
}
