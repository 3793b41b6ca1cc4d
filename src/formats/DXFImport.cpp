// The DXF reader. The file is walked as (group code, value) pairs: a line that is
// not a group code where one belongs means the file is not DXF text, and an
// entity type is only ever the value of a group 0, so a HATCH's "2/SOLID" or a
// layer called LINE never starts a shape. Shapes are built aside and handed to
// the canvas only when the whole file has been read.
#include "formats/DXFImport.h"


#include <QFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

#include "canvas/CanvasModel.h"
#include "canvas/Shapes.h"
#include "formats/DXFText.h"
#include "platform/LargePages.h"
#include "platform/TextFile.h"
#include "platform/VectorState.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// Coordinates beyond this are no survey drawing; the canvas's fit ignores them too.
constexpr double kMaxCoord = 1e15;
// Larger files are not read (a million entities take about 150 MB); the same
// bound as the layout reader's.
constexpr long long kMaxFileBytes = 1LL << 30;
// A text value longer than this is no label on a plan.
constexpr size_t kMaxTextBytes = 1 << 20;


inline std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A group-code line: an optional sign and digits, nothing else.
bool ParseCode(std::string_view s, int& code) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), code);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// An integer value: leading sign and digits, the rest ignored, no digits 0; held
// to the int range.
int IntValue(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long long v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) return (!s.empty() && s.front() == '-') ? INT32_MIN : INT32_MAX;
    if (ec != std::errc()) return 0;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

// A real value: a leading number, the rest ignored, no number 0. "nan", "inf" and
// numbers beyond the double range set bad, so that the entity is left out.
double RealValue(std::string_view s, bool& bad) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::invalid_argument) return 0.0;
    if (ec == std::errc::result_out_of_range) {
        // Too small is 0; too large cannot be drawn.
        const std::string_view num(s.data(), static_cast<size_t>(ptr - s.data()));
        const size_t e = num.find_first_of("eE");
        if (e != std::string_view::npos && e + 1 < num.size() && num[e + 1] == '-') return 0.0;
        bad = true;
        return 0.0;
    }
    if (!std::isfinite(v)) bad = true;
    return v;
}

// The file seen through one buffer that is refilled as the reading moves on, so
// that a drawing of hundreds of megabytes is never held whole: its bytes pass
// through the same few pages, which a first import in a fresh process would
// otherwise meet, and pay for, one by one. A section is read again from its
// offset, which the sections' index records.
class FileWindow {
public:
    FileWindow(int fd, long long limit) : fd_(fd), limit_(limit), buf_(kFirstBytes) {}
    ~FileWindow() { ::close(fd_); }
    FileWindow(const FileWindow&) = delete;
    FileWindow& operator=(const FileWindow&) = delete;

    // Empties the window onto the byte at offset.
    void Seek(long long offset) {
        base_ = offset;
        fill_ = 0;
    }
    const char* Begin() const { return buf_.data(); }
    const char* End() const { return buf_.data() + fill_; }
    long long Offset(const char* p) const { return base_ + (p - buf_.data()); }
    // Keeps the bytes from p on, moved to the front, and reads more after them;
    // p moves with its byte. False when nothing more came: the end of the file,
    // a read error or the bound passed (which Failed tells apart).
    bool More(const char*& p) {
        if (error_ || tooLarge_) return false;
        const size_t keep = static_cast<size_t>(End() - p);
        const size_t from = static_cast<size_t>(p - buf_.data());
        if (from > 0) {
            std::memmove(buf_.data(), p, keep);
            base_ += static_cast<long long>(from);
            fill_ = keep;
        }
        // A line longer than the buffer: it grows, at most to the file's bound.
        if (fill_ == buf_.size()) buf_.resize(buf_.size() * 2);
        p = buf_.data();
        for (;;) {
            const long long at = base_ + static_cast<long long>(fill_);
            // One byte past the bound is asked for, so that a file that grew past
            // it while read is seen.
            const long long left = limit_ + 1 - std::min(at, limit_ + 1);
            const size_t room = std::min<size_t>(buf_.size() - fill_, static_cast<size_t>(left));
            if (room == 0) {
                tooLarge_ = true;
                return false;
            }
            const ssize_t n = ::pread(fd_, buf_.data() + fill_, room, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error_ = true;
                return false;
            }
            if (n == 0) return false;
            fill_ += static_cast<size_t>(n);
            if (base_ + static_cast<long long>(fill_) > limit_) {
                tooLarge_ = true;
                return false;
            }
            return true;
        }
    }
    // Why the reading stopped early, or null.
    const char* Failed() const { return tooLarge_ ? kTooLarge : error_ ? "Cannot read file" : nullptr; }
    static constexpr const char* kTooLarge = "drawing too large";

private:
    static constexpr size_t kFirstBytes = size_t(1) << 20;
    int fd_;
    long long limit_;
    std::vector<char> buf_;
    long long base_ = 0; // the file offset of buf_[0]
    size_t fill_ = 0;
    bool error_ = false, tooLarge_ = false;
};

// The (group code, value) pairs from an offset on. A pair's value stays valid
// only until the next pair is read.
class PairReader {
public:
    enum Result { kPair, kEnd, kBroken };
    PairReader(FileWindow& w, long long offset) : w_(w) {
        w_.Seek(offset);
        p_ = end_ = w_.Begin();
    }
    Result Next() {
        std::string_view line;
        if (!PlainCode()) {
            if (!Line(line)) return kEnd;
            if (!ParseCode(Trim(line), code)) return Trim(line).empty() && OnlyBlanksLeft() ? kEnd : kBroken;
        }
        if (!Line(line)) return kEnd; // a code without its value: the file is cut there
        value = Trim(line);
        raw = line;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        return kPair;
    }
    // The file offset of the next pair.
    long long Pos() const { return w_.Offset(p_); }
    int code = 0;
    std::string_view value; // trimmed of blanks, tabs and CR
    std::string_view raw;   // only the line end removed

private:
    bool Refill() {
        const bool more = w_.More(p_);
        end_ = w_.End();
        return more;
    }
    // Blank lines at the very end of a file are no broken group code.
    bool OnlyBlanksLeft() {
        for (;;) {
            for (const char* q = p_; q < end_; ++q)
                if (*q != ' ' && *q != '\t' && *q != '\r' && *q != '\n') return false;
            p_ = end_;
            if (!Refill()) return true;
        }
    }
    // The group-code line as CAD programs write it (blanks, at most nine digits,
    // blanks or a CR, the LF) read in one pass; anything else, a line cut by the
    // buffer's end included, is left to the general reading, which gives the
    // same code.
    bool PlainCode() {
        const char* q = p_;
        while (q < end_ && *q == ' ') ++q;
        int v = 0, digits = 0;
        while (q < end_ && digits < 9 && static_cast<unsigned>(*q - '0') < 10) {
            v = v * 10 + (*q++ - '0');
            ++digits;
        }
        if (digits == 0) return false;
        while (q < end_ && (*q == ' ' || *q == '\t' || *q == '\r')) ++q;
        if (q == end_ || *q != '\n') return false;
        code = v;
        p_ = q + 1;
        return true;
    }
    bool Line(std::string_view& out) {
        if (p_ == end_ && !Refill()) return false;
        size_t scanned = 0;
        for (;;) {
            // Most lines are a few characters long: looked at byte by byte before
            // a long one is left to memchr.
            const char* e = p_ + scanned;
            const char* const near = end_ - e > 32 ? e + 32 : end_;
            while (e < near && *e != '\n') ++e;
            if (e == near && e < end_) {
                const void* nl = std::memchr(e, '\n', static_cast<size_t>(end_ - e));
                e = nl ? static_cast<const char*>(nl) : end_;
            }
            if (e < end_) {
                out = std::string_view(p_, static_cast<size_t>(e - p_));
                p_ = e + 1;
                return true;
            }
            scanned = static_cast<size_t>(end_ - p_);
            if (!Refill()) {
                // The last line of the file, without its line end.
                out = std::string_view(p_, static_cast<size_t>(end_ - p_));
                p_ = end_;
                return true;
            }
        }
    }
    FileWindow& w_;
    const char* p_;
    const char* end_;
};

struct Section {
    long long begin = -1; // the file offset of the first pair after the section's name
    bool Found() const { return begin >= 0; }
};

enum class Scan { kOk, kBroken };

// Finds the first HEADER, TABLES, BLOCKS and ENTITIES sections. Every pair it
// walks must be well formed.
Scan IndexSections(FileWindow& w, long long begin, Section& header, Section& tables, Section& blocks,
                   Section& entities) {
    PairReader r(w, begin);
    for (;;) {
        PairReader::Result res = r.Next();
        if (res == PairReader::kBroken) return Scan::kBroken;
        if (res == PairReader::kEnd) return Scan::kOk;
        if (r.code != 0) continue;
        if (r.value == "EOF") return Scan::kOk;
        if (r.value != "SECTION") continue;
        res = r.Next();
        if (res == PairReader::kBroken) return Scan::kBroken;
        if (res == PairReader::kEnd) return Scan::kOk;
        if (r.code != 2) continue;
        Section* s = nullptr;
        if (r.value == "HEADER") s = &header;
        else if (r.value == "TABLES") s = &tables;
        else if (r.value == "BLOCKS") s = &blocks;
        else if (r.value == "ENTITIES") s = &entities;
        if (s && !s->Found()) s->begin = r.Pos();
        // The usual order puts the other three first: the entity pass reads and
        // checks the rest, so the bulk of the file is not walked twice.
        if (s == &entities && header.Found() && tables.Found() && blocks.Found()) return Scan::kOk;
        // Skip to the section's end, so that its contents are never taken for a section.
        for (;;) {
            res = r.Next();
            if (res == PairReader::kBroken) return Scan::kBroken;
            if (res == PairReader::kEnd) return Scan::kOk;
            if (r.code == 0 && r.value == "ENDSEC") break;
        }
    }
}

// Walks the entries of a section: begin(type) at each group 0, pair(code, value)
// for the pairs of the entry, end(complete) when it is closed by the next group 0
// (complete) or cut off by the end of the file. Stops at ENDSEC.
template <class Begin, class Pair, class End>
Scan WalkSection(FileWindow& w, const Section& s, Begin begin, Pair pair, End finish) {
    PairReader r(w, s.begin);
    bool open = false;
    for (;;) {
        const PairReader::Result res = r.Next();
        if (res == PairReader::kBroken) return Scan::kBroken;
        if (res == PairReader::kEnd) {
            if (open) finish(false);
            return Scan::kOk;
        }
        if (r.code == 0) {
            if (open) {
                if (!finish(true)) return Scan::kOk;
            }
            open = false;
            if (r.value == "ENDSEC") return Scan::kOk;
            begin(r.value);
            open = true;
            continue;
        }
        if (open) pair(r);
    }
}

// How an entity's object coordinates lie in the world.
enum class Ocs { kPlain, kMirrored, kTilted };

Ocs ClassifyExtrusion(double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    if (!(len > 0) || !std::isfinite(len)) return len == 0 ? Ocs::kPlain : Ocs::kTilted;
    if (std::fabs(x) / len > 1e-9 || std::fabs(y) / len > 1e-9) return Ocs::kTilted;
    return z > 0 ? Ocs::kPlain : Ocs::kMirrored;
}

bool Within(double v) { return std::isfinite(v) && v >= -kMaxCoord && v <= kMaxCoord; }

bool ExtentsUsable(const TKShape& s) { return Within(s.XMin) && Within(s.XMax) && Within(s.YMin) && Within(s.YMax); }

enum class Kind {
    kOther, kLine, kCircle, kArc, kEllipse, kSolid, kPoint, kSpline, kText, kMText,
    kLwPolyline, kPolyline, kVertex, kSeqEnd, kInsert
};

Kind KindOf(std::string_view t) {
    static const std::unordered_map<std::string_view, Kind> kinds = {
        {"LINE", Kind::kLine},         {"CIRCLE", Kind::kCircle},   {"ARC", Kind::kArc},
        {"ELLIPSE", Kind::kEllipse},   {"SOLID", Kind::kSolid},     {"TRACE", Kind::kSolid},
        {"POINT", Kind::kPoint},       {"SPLINE", Kind::kSpline},   {"TEXT", Kind::kText},
        {"MTEXT", Kind::kMText},       {"LWPOLYLINE", Kind::kLwPolyline}, {"POLYLINE", Kind::kPolyline},
        {"VERTEX", Kind::kVertex},     {"SEQEND", Kind::kSeqEnd},   {"INSERT", Kind::kInsert},
    };
    const auto it = kinds.find(t);
    return it == kinds.end() ? Kind::kOther : it->second;
}

// The group values of one entry.
struct Entry {
    Kind kind = Kind::kOther;
    bool bad = false;   // a value that cannot be drawn, or a text too long
    bool paper = false; // on a layout sheet, not in the model
    int color = -1;
    int flags = 0;
    double ex = 0, ey = 0, ez = 1; // extrusion
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
    double g40 = 0, g41 = 0, g42 = 0, g50 = 0, g51 = 0;
    std::string name; // group 2
    std::string text; // group 1
    bool hasText = false;
    std::string chunks;    // MTEXT group 3
    std::vector<TPointF> points;
    bool pendingX = false;
    double px = 0;
    std::vector<double> xs, ys;

    void Reset(Kind k) {
        kind = k;
        bad = false;
        paper = false;
        color = -1;
        flags = 0;
        ex = ey = 0;
        ez = 1;
        x0 = y0 = x1 = y1 = x2 = y2 = x3 = y3 = 0;
        g40 = g41 = g42 = g50 = g51 = 0;
        name.clear();
        text.clear();
        hasText = false;
        chunks.clear();
        points.clear();
        pendingX = false;
        xs.clear();
        ys.clear();
        switch (k) {
        case Kind::kArc: g51 = 360; break;
        case Kind::kEllipse: g40 = 1; g42 = kTwoPi; break;
        case Kind::kText: case Kind::kMText: g40 = 2.5; break;
        case Kind::kInsert: g41 = g42 = 1; break;
        default: break;
        }
    }

    void Pair(const PairReader& r) {
        const int code = r.code;
        const std::string_view v = r.value;
        auto real = [&] { return RealValue(v, bad); };
        switch (code) {
        case 1:
            // MTEXT is cut into chunks anywhere, blanks included: its pieces are
            // kept as written.
            text.assign(kind == Kind::kMText ? r.raw : v);
            hasText = true;
            return;
        case 2: name.assign(v); return;
        case 3:
            if (kind == Kind::kMText) {
                if (chunks.size() + r.raw.size() > kMaxTextBytes) bad = true;
                else chunks.append(r.raw);
            }
            return;
        case 62: color = IntValue(v); return;
        case 67: paper = IntValue(v) != 0; return;
        case 70: flags = IntValue(v); return;
        case 210: ex = real(); return;
        case 220: ey = real(); return;
        case 230: ez = real(); return;
        case 10:
        case 20: {
            const double c = real();
            const bool isY = code == 20;
            if (kind == Kind::kLwPolyline) {
                if (isY && pendingX) points.push_back({px, c});
                if (!isY) px = c;
                pendingX = !isY;
            } else if (kind == Kind::kSpline) {
                (isY ? ys : xs).push_back(c);
            } else {
                (isY ? y0 : x0) = c;
            }
            return;
        }
        default: break;
        }
        // The remaining codes matter only to some kinds; others ignore them, so
        // that an unused value never leaves an entity out.
        switch (kind) {
        case Kind::kLine:
        case Kind::kSolid:
        case Kind::kEllipse:
            switch (code) {
            case 11: x1 = real(); return;
            case 21: y1 = real(); return;
            case 12: if (kind == Kind::kSolid) x2 = real(); return;
            case 22: if (kind == Kind::kSolid) y2 = real(); return;
            case 13: if (kind == Kind::kSolid) x3 = real(); return;
            case 23: if (kind == Kind::kSolid) y3 = real(); return;
            case 40: if (kind == Kind::kEllipse) g40 = real(); return;
            case 41: if (kind == Kind::kEllipse) g41 = real(); return;
            case 42: if (kind == Kind::kEllipse) g42 = real(); return;
            default: return;
            }
        case Kind::kCircle:
        case Kind::kArc:
            if (code == 40) g40 = real();
            else if (code == 50 && kind == Kind::kArc) g50 = real();
            else if (code == 51 && kind == Kind::kArc) g51 = real();
            return;
        case Kind::kText:
        case Kind::kMText:
            if (code == 40) g40 = real();
            else if (code == 50) g50 = real();
            return;
        case Kind::kInsert:
            if (code == 41) g41 = real();
            else if (code == 42) g42 = real();
            else if (code == 50) g50 = real();
            return;
        default: return;
        }
    }

    Ocs Plane() const { return ClassifyExtrusion(ex, ey, ez); }
};

struct InsertCopy {
    const TKBlock* block = nullptr;
    double x = 0, y = 0, sx = 1, sy = 1, cosr = 1, sinr = 0;
    bool mirrored = false;
    TColor color = -1; // -1: the block lines' own colour
};

// One import: what is read from the file before anything reaches the canvas.
class Import {
public:
    Import(TCanvasModel& canvas, const std::string& codePage) : canvas_(canvas), decoder_(codePage) {}
    ~Import() {
        for (TKShape* s : shapes_) delete s;
        for (TKBlock* b : blocks_) delete b;
    }

    TColor contrast7 = 0;  // what colour 7 is drawn in on this plan
    TColor layerColor = 0; // the target layer's colour as the LAYER entries leave it
    bool layerColorSet = false;
    int layerWidth = 1;
    bool tooLarge = false;

    // A colour number to a colour value, -1 for none.
    TColor Color(int aci) const {
        if (aci == 7) return contrast7;
        return AciToColor(aci);
    }
    TColor ShapeColor(int aci) const {
        const TColor c = aci < 0 ? -1 : Color(aci);
        return c >= 0 ? c : layerColor;
    }

    void LayerEntry(const Entry& e) {
        if (e.name.empty() || e.color < 0) return;
        const TColor c = Color(e.color);
        if (c < 0) return;
        layerColor = c;
        layerColorSet = true;
    }

    // ---- Blocks ----
    void BeginBlock(const Entry& e) {
        open_.reset(new TKBlock);
        open_->Name = decoder_.Decode(e.name);
        open_->BaseX = e.bad ? 0 : e.x0;
        open_->BaseY = e.bad ? 0 : e.y0;
    }
    void EndBlock() {
        if (open_) blocks_.push_back(open_.release());
    }
    void DropOpenBlock() { open_.reset(); }
    bool BlockOpen() const { return open_ != nullptr; }
    void BlockLine(const Entry& e) {
        if (!open_ || e.bad) return;
        auto l = std::make_unique<TKLine>();
        l->X1 = e.x0;
        l->Y1 = e.y0;
        l->X2 = e.x1;
        l->Y2 = e.y1;
        l->PenFg = 0;
        l->UpdateExtents();
        if (!ExtentsUsable(*l)) return;
        open_->Shapes.push_back(l.release());
    }

    // ---- Entities ----
    void Entity(Entry& e) {
        // A title block on a layout sheet would stretch the view over the model.
        if (e.bad || e.paper) return;
        switch (e.kind) {
        case Kind::kLine: return Line(e);
        case Kind::kCircle: return Circle(e);
        case Kind::kArc: return Arc(e);
        case Kind::kEllipse: return Ellipse(e);
        case Kind::kSolid: return Solid(e);
        case Kind::kPoint: return Point(e);
        case Kind::kSpline: return Spline(e);
        case Kind::kText: case Kind::kMText: return Text(e);
        case Kind::kLwPolyline: return Polyline(e, e.points);
        case Kind::kInsert: return Insert(e);
        default: return;
        }
    }

    // POLYLINE: the header, then its VERTEX records.
    void PolylineHeader(const Entry& e) {
        poly_ = e;
        poly_.points.clear();
        polyOpen_ = true;
    }
    bool PolylineOpen() const { return polyOpen_; }
    void Vertex(const Entry& v) {
        if (!polyOpen_) return;
        if (v.bad) poly_.bad = true;
        // Face records of a polyface mesh and the frame of a spline-fitted
        // polyline are no vertices of the line.
        if ((v.flags & 16) || ((v.flags & 128) && !(v.flags & 64))) return;
        poly_.points.push_back({v.x0, v.y0});
    }
    void EndPolyline() {
        if (!polyOpen_) return;
        polyOpen_ = false;
        if (poly_.bad || poly_.paper) return;
        // 3D polylines and meshes lie in world coordinates; only 2D ones in the
        // object plane.
        if (poly_.flags & (8 | 16 | 64)) {
            poly_.ex = poly_.ey = 0;
            poly_.ez = 1;
        }
        Polyline(poly_, poly_.points);
    }
    void DropPolyline() { polyOpen_ = false; }

    // Hands everything to the canvas.
    int Commit(int layer);

    long long Count() const { return static_cast<long long>(shapes_.size()) + insertLines_; }
    // Room for the shapes of an ENTITIES section of so many bytes, at the
    // shortest an entity is written, so that the list is not moved and faulted
    // in again as it grows; the pages not written cost address space only.
    void ReserveFor(size_t sectionBytes) {
        constexpr size_t kShortestEntity = 48;
        shapes_.reserve(std::min<size_t>(sectionBytes / kShortestEntity, kDXFMaxShapes + 1));
        platform::AdviseLargePages(shapes_.data(), shapes_.capacity() * sizeof(TKShape*));
    }

private:
    bool Store(std::unique_ptr<TKShape> s) {
        if (!ExtentsUsable(*s)) return false;
        if (Count() + 1 > kDXFMaxShapes) {
            tooLarge = true;
            return false;
        }
        shapes_.push_back(s.release());
        return true;
    }

    void Line(const Entry& e) {
        auto l = std::make_unique<TKLine>();
        l->X1 = e.x0;
        l->Y1 = e.y0;
        l->X2 = e.x1;
        l->Y2 = e.y1;
        l->PenFg = ShapeColor(e.color);
        l->PenWidth = layerWidth;
        l->UpdateExtents();
        Store(std::move(l));
    }

    void Circle(const Entry& e) {
        const Ocs o = e.Plane();
        if (o == Ocs::kTilted) return;
        auto c = std::make_unique<TKCircle>();
        c->CX = o == Ocs::kMirrored ? -e.x0 : e.x0;
        c->CY = e.y0;
        c->Radius = e.g40;
        c->PenFg = ShapeColor(e.color);
        c->PenWidth = layerWidth;
        c->UpdateExtents();
        Store(std::move(c));
    }

    std::unique_ptr<TKPolyline> NewPolyline(const Entry& e, bool closed) {
        auto p = std::make_unique<TKPolyline>();
        p->Closed = closed;
        p->Type = closed ? stPolygon : stPolyline;
        p->PenFg = ShapeColor(e.color);
        return p;
    }

    void Arc(const Entry& e) {
        const Ocs o = e.Plane();
        if (o == Ocs::kTilted) return;
        double start = e.g50, end = e.g51, cx = e.x0;
        if (o == Ocs::kMirrored) {
            // Mirrored about the y axis: the arc runs the other way round.
            start = 180 - e.g51;
            end = 180 - e.g50;
            cx = -cx;
        }
        double sweep = end - start;
        if (sweep < 0) sweep += 360;
        auto p = NewPolyline(e, false);
        p->Vertices.reserve(21);
        for (int i = 0; i <= 20; ++i) {
            const double a = (start + i * sweep / 20) * kPi / 180;
            p->AddPoint(cx + e.g40 * std::cos(a), e.y0 + e.g40 * std::sin(a));
        }
        Store(std::move(p));
    }

    void Ellipse(const Entry& e) {
        const Ocs o = e.Plane();
        if (o == Ocs::kTilted) return;
        const double mx = e.x1, my = e.y1;
        // The minor axis is the extrusion crossed with the major axis: with the
        // extrusion pointing down the parameter runs clockwise.
        const double nz = o == Ocs::kMirrored ? -1 : 1;
        const double nx = -nz * my * e.g40, ny = nz * mx * e.g40;
        const bool closed = std::fabs(e.g42 - e.g41) >= kTwoPi - 0.01;
        double sweep = e.g42 - e.g41;
        if (sweep < 0) sweep += kTwoPi;
        auto p = NewPolyline(e, closed);
        p->Vertices.reserve(37);
        for (int i = 0; i <= 36; ++i) {
            if (closed && i == 36) {
                const TPointF first = p->Vertices.front();
                p->AddPoint(first.X, first.Y);
                break;
            }
            const double t = e.g41 + i * sweep / 36, c = std::cos(t), s = std::sin(t);
            p->AddPoint(e.x0 + mx * c + nx * s, e.y0 + my * c + ny * s);
        }
        Store(std::move(p));
    }

    void Solid(const Entry& e) {
        const Ocs o = e.Plane();
        if (o == Ocs::kTilted) return;
        const double m = o == Ocs::kMirrored ? -1 : 1;
        auto p = NewPolyline(e, true);
        p->AddPoint(m * e.x0, e.y0);
        p->AddPoint(m * e.x1, e.y1);
        p->AddPoint(m * e.x3, e.y3);
        if (e.x2 != e.x3 || e.y2 != e.y3) p->AddPoint(m * e.x2, e.y2);
        Store(std::move(p));
    }

    void Point(const Entry& e) {
        auto p = std::make_unique<TKPoint>();
        p->X = e.x0;
        p->Y = e.y0;
        p->PenFg = layerColor;
        p->PenWidth = layerWidth;
        p->UpdateExtents();
        Store(std::move(p));
    }

    void Spline(const Entry& e) {
        if (e.xs.size() < 2 || e.xs.size() != e.ys.size()) return;
        auto p = NewPolyline(e, e.flags & 1);
        p->Vertices.reserve(e.xs.size());
        for (size_t i = 0; i < e.xs.size(); ++i) p->AddPoint(e.xs[i], e.ys[i]);
        Store(std::move(p));
    }

    void Polyline(const Entry& e, const std::vector<TPointF>& pts) {
        if (pts.size() < 2) return;
        const Ocs o = e.Plane();
        if (o == Ocs::kTilted) return;
        const double m = o == Ocs::kMirrored ? -1 : 1;
        auto p = NewPolyline(e, e.flags & 1);
        p->Vertices.reserve(pts.size());
        for (const TPointF& v : pts) p->AddPoint(m * v.X, v.Y);
        Store(std::move(p));
    }

    void Text(const Entry& e) {
        const bool mtext = e.kind == Kind::kMText;
        if (!e.hasText && e.chunks.empty()) return;
        if (e.text.size() + e.chunks.size() > kMaxTextBytes) return;
        const Ocs o = mtext ? Ocs::kPlain : e.Plane();
        if (o == Ocs::kTilted) return;
        std::string raw = e.chunks;
        raw.append(e.text);
        if (raw.empty()) return;
        QString s = dxf::DecodeUnicodeEscapes(decoder_.Decode(raw));
        s = mtext ? dxf::StripMTextFormatting(s) : dxf::StripTextFormatting(s);
        if (s.isEmpty()) return;
        auto t = std::make_unique<TKText>();
        t->X = o == Ocs::kMirrored ? -e.x0 : e.x0;
        t->Y = e.y0;
        t->Caption = s;
        t->SetText(s);
        t->FontIndex = -1;
        t->UpdateExtents(); // with the default height of 10, as the canvas makes texts
        t->Angle = o == Ocs::kMirrored ? 180 - e.g50 : e.g50;
        t->Align = 0;
        t->Justify = 2;
        t->Height = e.g40 > 0.1 ? e.g40 : 2.5;
        t->PenFg = layerColor;
        Store(std::move(t));
    }

    void Insert(const Entry& e) {
        const Ocs o = e.Plane();
        if (o == Ocs::kTilted) return;
        // Only a block of this file: a block of the same name from another
        // drawing is another symbol.
        const TKBlock* b = FindBlock(blocks_, decoder_.Decode(e.name));
        if (!b || b->Shapes.empty()) return;
        const long long n = static_cast<long long>(b->Shapes.size());
        if (Count() + n > kDXFMaxShapes) {
            tooLarge = true;
            return;
        }
        InsertCopy c;
        c.block = b;
        c.x = e.x0;
        c.y = e.y0;
        c.sx = e.g41;
        c.sy = e.g42;
        const double r = e.g50 * kPi / 180;
        c.cosr = std::cos(r);
        c.sinr = std::sin(r);
        c.mirrored = o == Ocs::kMirrored;
        c.color = -1;
        if (e.color >= 1 && e.color <= 255) c.color = Color(e.color);
        inserts_.push_back(c);
        shapes_.push_back(nullptr); // where its lines go in the draw order
        insertLines_ += n - 1;
    }

    TCanvasModel& canvas_;
    dxf::TextDecoder decoder_;
    std::vector<TKShape*> shapes_; // null: the next insert's lines
    std::vector<InsertCopy> inserts_;
    long long insertLines_ = 0; // lines the inserts add beyond their placeholders
    std::vector<TKBlock*> blocks_;
    std::unique_ptr<TKBlock> open_;
    Entry poly_;
    bool polyOpen_ = false;
};

int Import::Commit(int layer) {
    // The blocks of an earlier import of this file name go with its shapes.
    std::vector<TKBlock*>& all = canvas_.Blocks;
    for (auto it = all.begin(); it != all.end();) {
        if ((*it)->Layer == layer) {
            delete *it;
            it = all.erase(it);
        } else {
            ++it;
        }
    }
    for (TKBlock* b : blocks_) b->Layer = layer;
    all.insert(all.end(), blocks_.begin(), blocks_.end());
    blocks_.clear();

    canvas_.ReserveShapes(static_cast<size_t>(Count()), layer);
    int count = 0;
    size_t next = 0;
    auto add = [&](TKShape* s) {
        s->Layer = layer;
        s->Id = canvas_.NextShapeId++;
        canvas_.AppendShape(s);
        ++count;
    };
    for (TKShape*& s : shapes_) {
        if (s) {
            add(s);
            s = nullptr;
            continue;
        }
        const InsertCopy& c = inserts_[next++];
        const double m = c.mirrored ? -1 : 1;
        for (const TKShape* src : c.block->Shapes) {
            if (src->Type != stLine) continue;
            const auto* l = static_cast<const TKLine*>(src);
            auto place = [&](double px, double py, double& X, double& Y) {
                const double dx = (px - c.block->BaseX) * c.sx, dy = (py - c.block->BaseY) * c.sy;
                X = m * (dx * c.cosr - dy * c.sinr + c.x);
                Y = dx * c.sinr + dy * c.cosr + c.y;
            };
            auto n = std::make_unique<TKLine>();
            place(l->X1, l->Y1, n->X1, n->Y1);
            place(l->X2, l->Y2, n->X2, n->Y2);
            n->PenFg = c.color >= 0 ? c.color : l->PenFg;
            n->UpdateExtents();
            if (!ExtentsUsable(*n)) continue;
            add(n.release());
        }
    }
    return count;
}

const char* const kTooLarge = FileWindow::kTooLarge;

const char* const kChanged = "file changed while it was read";

const char* const kNoEndMarker = "file ends before its end marker 0/EOF";

// Whether the file's last pair is its end marker, group 0 with the value EOF,
// after which come only blanks, line ends and the end-of-file character that DOS
// programs wrote. A file without it was cut short: a copy still arriving, a
// download that stopped, another program still saving it. Only the tail is read;
// a read that fails or comes back short counts as no marker (the passes that
// follow tell why).
bool EndsWithEndMarker(int fd, long long size) {
    auto readAt = [fd](char* buf, size_t n, long long at) {
        for (size_t got = 0; got < n;) {
            const ssize_t r = ::pread(fd, buf + got, n - got, at + static_cast<long long>(got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    };
    auto trailing = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1a'; };
    char buf[4096];
    // The end of the last line that holds more than blanks.
    long long end = size;
    for (;;) {
        if (end <= 0) return false;
        const long long from = std::max(0LL, end - static_cast<long long>(sizeof buf));
        const size_t n = static_cast<size_t>(end - from);
        if (!readAt(buf, n, from)) return false;
        size_t k = n;
        while (k > 0 && trailing(buf[k - 1])) --k;
        end = from + static_cast<long long>(k);
        if (k > 0) break;
    }
    // That line and the one before it: "EOF" and the code 0, each trimmed. A
    // line of a file cut short that reads EOF can only be a value of group 0:
    // a code line holds digits.
    constexpr long long kTail = 256;
    const long long from = std::max(0LL, end - kTail);
    const size_t n = static_cast<size_t>(end - from);
    if (!readAt(buf, n, from)) return false;
    std::string_view tail(buf, n);
    const size_t last = tail.rfind('\n');
    if (last == std::string_view::npos || Trim(tail.substr(last + 1)) != "EOF") return false;
    tail = tail.substr(0, last);
    const size_t before = tail.rfind('\n');
    if (before == std::string_view::npos) {
        if (from > 0) return false; // no code line is padded that far
        if (tail.substr(0, 3) == "\xEF\xBB\xBF") tail.remove_prefix(3);
    } else {
        tail.remove_prefix(before + 1);
    }
    int code = -1;
    return ParseCode(Trim(tail), code) && code == 0;
}

// The version of the file that the reading began with. The passes read sections
// again from the offsets of the first one, so a drawing rewritten in between
// (another program still saving it, a copy still arriving) would be read from
// two versions into one plan, or taken for broken where its offsets moved; one
// saved anew under its name would show what is no longer there.
struct Version {
    struct stat opened {};
    std::string name;
    // Whether the descriptor still holds the bytes it was opened with and the
    // name still leads to it.
    bool Same(int fd) const {
        struct stat now {}, named {};
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        // The change time too: a copy tool that puts the modification time back
        // after a rewrite of the same size cannot put it back.
        return ::fstat(fd, &now) == 0 && now.st_size == opened.st_size && same(now.st_mtim, opened.st_mtim) &&
               same(now.st_ctim, opened.st_ctim) && ::stat(name.c_str(), &named) == 0 &&
               named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    }
};

// A descriptor of the regular file, or -1 with why set for a missing file, a FIFO
// or device, or a file beyond the bound.
int OpenDrawing(const QString& path, std::string& why, Version& version) {
    const std::string name = QFile::encodeName(path).toStdString();
    const int fd = platform::OpenRegularFile(name, &why);
    if (fd < 0) {
        // The caller names the file already.
        const std::string tail = ": " + name;
        if (why.size() > tail.size() && why.compare(why.size() - tail.size(), tail.size(), tail) == 0)
            why.resize(why.size() - tail.size());
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size > kMaxFileBytes) {
        why = st.st_size > kMaxFileBytes ? kTooLarge : "Cannot read file";
        ::close(fd);
        return -1;
    }
    version.opened = st;
    version.name = name;
    return fd;
}

std::string HeaderCodePage(FileWindow& w, const Section& header) {
    std::string cp = "ANSI_1252";
    if (!header.Found()) return cp;
    PairReader r(w, header.begin);
    bool next = false;
    while (r.Next() == PairReader::kPair) {
        if (r.code == 0 && r.value == "ENDSEC") break;
        if (r.code == 9) next = r.value == "$DWGCODEPAGE";
        else if (next && r.code == 3) {
            cp = std::string(r.value);
            break;
        }
    }
    return cp;
}

// The LAYER entries of the TABLES section: the colour of the target layer.
Scan ReadLayers(FileWindow& w, Import& im, const Section& tables) {
    if (!tables.Found()) return Scan::kOk;
    Entry e;
    bool layerEntry = false;
    return WalkSection(
        w, tables,
        [&](std::string_view t) {
            layerEntry = t == "LAYER";
            e.Reset(Kind::kOther);
            e.color = 7; // a layer without a colour number is drawn in colour 7
        },
        [&](const PairReader& r) {
            if (!layerEntry) return;
            if (r.code == 2) e.name.assign(r.value);
            else if (r.code == 62) e.color = IntValue(r.value);
        },
        [&](bool complete) {
            if (complete && layerEntry) im.LayerEntry(e);
            return true;
        });
}

// The BLOCKS section: the lines of each block, for the INSERTs.
Scan ReadBlocks(FileWindow& w, Import& im, const Section& blocks) {
    if (!blocks.Found()) return Scan::kOk;
    Entry e;
    enum { kNone, kHeader, kLine } what = kNone;
    const Scan s = WalkSection(
        w, blocks,
        [&](std::string_view t) {
            what = kNone;
            if (t == "BLOCK") {
                im.DropOpenBlock();
                e.Reset(Kind::kOther);
                what = kHeader;
            } else if (t == "ENDBLK") {
                im.EndBlock();
            } else if (t == "LINE" && im.BlockOpen()) {
                e.Reset(Kind::kLine);
                what = kLine;
            }
        },
        [&](const PairReader& r) {
            if (what != kNone) e.Pair(r);
        },
        [&](bool complete) {
            if (!complete) return true;
            if (what == kHeader) im.BeginBlock(e);
            else if (what == kLine) im.BlockLine(e);
            return true;
        });
    im.DropOpenBlock(); // a block without ENDBLK is not kept
    return s;
}

// The ENTITIES section: the shapes, kept aside in the import.
Scan ReadEntities(FileWindow& w, Import& im, const Section& entities) {
    Entry e;
    const Scan s = WalkSection(
        w, entities,
        [&](std::string_view t) {
            const Kind k = KindOf(t);
            if (im.PolylineOpen() && k != Kind::kVertex) {
                im.EndPolyline(); // SEQEND, or a record that ends the list without one
            }
            e.Reset(k);
        },
        [&](const PairReader& r) {
            if (e.kind != Kind::kOther && e.kind != Kind::kSeqEnd) e.Pair(r);
        },
        [&](bool complete) {
            if (!complete) {
                // The file ends inside this entity: what it would draw is unknown.
                im.DropPolyline();
                return true;
            }
            if (e.kind == Kind::kPolyline) im.PolylineHeader(e);
            else if (e.kind == Kind::kVertex) im.Vertex(e);
            else im.Entity(e);
            return !im.tooLarge;
        });
    if (s == Scan::kOk && !im.tooLarge) im.EndPolyline(); // a POLYLINE right before ENDSEC
    return s;
}

// Replaces the shapes of the layer of an earlier import of this file name by the
// import's, fits the view and asks for a repaint. The number of shapes made.
int Place(TCanvasModel& canvas, Import& im, const QString& layerName, int existing) {
    if (existing >= 0) canvas.CadClearShapes(existing);
    const int layer = canvas.LayerOpen(layerName);
    canvas.DXFLayerId = layer;
    if (TKLayer* l = canvas.FindLayer(layer)) {
        l->Visible = true;
        l->Locked = true;
        if (im.layerColorSet) l->PenFg = im.layerColor;
    }
    const int count = im.Commit(GetOrCreateDXFLayer(canvas, std::string()));
    canvas.WorldExtents();
    canvas.Dirty = true;
    canvas.Invalidate();
    return count;
}

// True when shapes were drawn; note then says why they may not be the whole
// drawing. False with why.
bool Load(TCanvasModel& canvas, const QString& path, std::string& why, std::string& note) {
    platform::CleanVectorState();
    Version version;
    const int fd = OpenDrawing(path, why, version);
    if (fd < 0) return false;
    const long long size = version.opened.st_size;
    FileWindow w(fd, kMaxFileBytes);
    long long begin = 0;
    {
        char bom[3];
        if (::pread(fd, bom, 3, 0) == 3 && std::memcmp(bom, "\xEF\xBB\xBF", 3) == 0) begin = 3;
    }
    // A file cut short is still read, but where it gives nothing the cut is the
    // reason, not what the missing part would have held.
    const bool ended = EndsWithEndMarker(fd, size);
    // Checked after every pass, the last one included: a file that changed
    // explains whatever else went wrong, and a read that stopped early is no end
    // of the file.
    auto fine = [&](Scan scan) {
        if (!version.Same(fd)) {
            why = kChanged;
            return false;
        }
        if (const char* stopped = w.Failed()) {
            why = stopped;
            return false;
        }
        if (scan == Scan::kBroken) why = "not an ASCII DXF file";
        return scan != Scan::kBroken;
    };

    // Between two passes a test may change the file.
    auto passed = [&](int pass, Scan scan) {
        if (!fine(scan)) return false;
        if (DXFAfterPassForTests) DXFAfterPassForTests(pass);
        return true;
    };

    Section header, tables, blocks, entities;
    if (!passed(1, IndexSections(w, begin, header, tables, blocks, entities))) return false;
    if (!entities.Found()) {
        why = ended ? "ENTITIES section not found" : kNoEndMarker;
        return false;
    }

    const QString layerName = QStringLiteral("_dxf_") + path.mid(path.lastIndexOf(u'/') + 1);
    const int existing = canvas.LayerFindByName(layerName);
    const TKLayer* old = existing >= 0 ? canvas.FindLayer(existing) : nullptr;

    Import im(canvas, HeaderCodePage(w, header));
    if (!passed(2, Scan::kOk)) return false;
    im.contrast7 = canvas.GetContrastColor(clWhite);
    im.layerColor = old ? old->PenFg : 0;
    im.layerWidth = old ? old->PenWidth : 1;
    im.ReserveFor(static_cast<size_t>(std::max(0LL, size - entities.begin)));
    if (!passed(3, ReadLayers(w, im, tables)) || !passed(4, ReadBlocks(w, im, blocks)) ||
        !fine(ReadEntities(w, im, entities)))
        return false;
    if (im.tooLarge) {
        why = kTooLarge;
        return false;
    }
    // A file cut before its first whole shape keeps the earlier import, as one
    // cut before its ENTITIES does.
    if (!ended && im.Count() == 0) {
        why = kNoEndMarker;
        return false;
    }
    // The file is read: now the layer of an earlier import gives way.
    if (Place(canvas, im, layerName, existing) > 0) {
        if (!ended) note = kNoEndMarker;
        return true;
    }
    why = "no shape the plan can draw";
    return false;
}

} // namespace

std::function<void(int pass)> DXFAfterPassForTests;

TColor AciToColor(int aci) {
    static constexpr TColor kBasic[10] = {
        -1,       0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0,
    };
    if (aci >= 1 && aci <= 9) return kBasic[aci];
    if (aci >= 10 && aci <= 255) return platform::RGBToColor((17 * aci) % 256, (37 * aci) % 256, (53 * aci) % 256);
    return -1;
}

int GetOrCreateDXFLayer(TCanvasModel& canvas, const std::string&) { return canvas.DXFLayerId; }

TKBlock* FindBlock(const std::vector<TKBlock*>& blocks, const QString& name) {
    for (TKBlock* b : blocks)
        if (b->Name == name) return b;
    return nullptr;
}

TKBlock* FindBlock(const TCanvasModel& canvas, const QString& name) { return FindBlock(canvas.Blocks, name); }

bool DXFLoad(TCanvasModel& canvas, const QString& path, std::string* error, std::string* warning) {
    std::string why, note;
    bool ok = false;
    try {
        ok = Load(canvas, path, why, note);
    } catch (const std::bad_alloc&) {
        why = "not enough memory";
    }
    if (error) *error = ok ? std::string() : why;
    if (warning) *warning = ok ? note : std::string();
    return ok;
}

bool DXFLoadReplace(TCanvasModel& canvas, const QString& path, std::string* error, std::string* warning) {
    return DXFLoad(canvas, path, error, warning);
}
