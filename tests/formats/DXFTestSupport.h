#pragma once
// Helpers of the DXF tests: what GDAL's CSV export says about a drawing, a text
// form of the shapes on a layer, and point-to-polyline distances for comparing
// curves drawn with different numbers of chords.
#include <QString>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas/CanvasModel.h"

namespace dxftest {

struct Pt {
    double x = 0, y = 0;
};

// One feature of `ogr2ogr -f CSV /vsistdout/ f.dxf -lco GEOMETRY=AS_WKT`.
struct Feature {
    std::string type;                  // LINESTRING, POINT, POLYGON, MULTILINESTRING, ...
    std::vector<std::vector<Pt>> parts; // the innermost coordinate lists
    std::vector<std::string> fields;    // every CSV field, the WKT first
};

// Splits CSV text (quoted fields may hold commas, quotes and line ends).
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
    if (rows.back().empty()) rows.pop_back();
    (void)any;
    return rows;
}

inline Feature ParseWkt(const std::string& wkt) {
    Feature f;
    size_t i = 0;
    while (i < wkt.size() && wkt[i] != ' ' && wkt[i] != '(') f.type += wkt[i++];
    // Innermost groups: a '(' followed by no other '(' before its ')'.
    for (size_t open = wkt.find('(', i); open != std::string::npos; open = wkt.find('(', open + 1)) {
        const size_t close = wkt.find(')', open);
        const size_t next = wkt.find('(', open + 1);
        if (close == std::string::npos || (next != std::string::npos && next < close)) continue;
        std::vector<Pt> part;
        std::string body = wkt.substr(open + 1, close - open - 1);
        size_t at = 0;
        while (at < body.size()) {
            size_t comma = body.find(',', at);
            if (comma == std::string::npos) comma = body.size();
            const std::string tuple = body.substr(at, comma - at);
            Pt p;
            if (std::sscanf(tuple.c_str(), "%lf %lf", &p.x, &p.y) == 2) part.push_back(p);
            at = comma + 1;
        }
        f.parts.push_back(part);
    }
    return f;
}

inline std::vector<Feature> ParseOgrCsv(const std::string& text) {
    std::vector<Feature> out;
    const auto rows = ParseCsv(text);
    for (size_t r = 1; r < rows.size(); ++r) {
        Feature f = ParseWkt(rows[r].empty() ? std::string() : rows[r][0]);
        f.fields = rows[r];
        out.push_back(f);
    }
    return out;
}

inline double DistToSegment(Pt p, Pt a, Pt b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = std::fmax(0, std::fmin(1, t));
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

inline double DistToPolyline(Pt p, const std::vector<Pt>& line) {
    if (line.size() == 1) return std::hypot(p.x - line[0].x, p.y - line[0].y);
    double d = INFINITY;
    for (size_t i = 0; i + 1 < line.size(); ++i) d = std::fmin(d, DistToSegment(p, line[i], line[i + 1]));
    return d;
}

inline double LongestSegment(const std::vector<Pt>& line) {
    double m = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i)
        m = std::fmax(m, std::hypot(line[i + 1].x - line[i].x, line[i + 1].y - line[i].y));
    return m;
}

// Two chord approximations of one curve: every vertex of each lies on the other
// within the sagitta of the longer chords.
inline bool SameCurve(const std::vector<Pt>& a, const std::vector<Pt>& b, double* worst = nullptr) {
    const double tol = 1e-6 + 0.05 * std::fmax(LongestSegment(a), LongestSegment(b));
    double w = 0;
    for (const Pt& p : a) w = std::fmax(w, DistToPolyline(p, b));
    for (const Pt& p : b) w = std::fmax(w, DistToPolyline(p, a));
    if (worst) *worst = w;
    return w <= tol;
}

inline std::vector<Pt> Vertices(const TKShape* s) {
    std::vector<Pt> v;
    switch (s->Type) {
    case stLine: {
        auto* l = static_cast<const TKLine*>(s);
        v = {{l->X1, l->Y1}, {l->X2, l->Y2}};
        break;
    }
    case stPoint: {
        auto* p = static_cast<const TKPoint*>(s);
        v = {{p->X, p->Y}};
        break;
    }
    case stText: {
        auto* t = static_cast<const TKText*>(s);
        v = {{t->X, t->Y}};
        break;
    }
    case stCircle: {
        auto* c = static_cast<const TKCircle*>(s);
        v = {{c->CX, c->CY}};
        break;
    }
    case stPolyline: case stPolygon: {
        auto* p = static_cast<const TKPolyline*>(s);
        for (const TPointF& q : p->Vertices) v.push_back({q.X, q.Y});
        break;
    }
    default: break;
    }
    return v;
}

// One line per shape on the layer, in draw order: type, closed flag, colour,
// width, vertices (and radius, text, height, angle where the kind has them).
inline std::string Signature(TCanvasModel& c, int layer) {
    std::string out;
    char buf[96];
    for (TKShape* s : c.Shapes()) {
        if (!s || s->Layer != layer) continue;
        std::snprintf(buf, sizeof buf, "%d c%06X w%d", int(s->Type), unsigned(s->PenFg), int(s->PenWidth));
        out += buf;
        if (s->Type == stPolyline || s->Type == stPolygon)
            out += static_cast<const TKPolyline*>(s)->Closed ? " closed" : " open";
        for (const Pt& p : Vertices(s)) {
            std::snprintf(buf, sizeof buf, " %.9g,%.9g", p.x, p.y);
            out += buf;
        }
        if (s->Type == stCircle) {
            std::snprintf(buf, sizeof buf, " r%.9g", static_cast<const TKCircle*>(s)->Radius);
            out += buf;
        }
        if (s->Type == stText) {
            auto* t = static_cast<const TKText*>(s);
            std::snprintf(buf, sizeof buf, " h%.9g a%.9g j%d/%d ", t->Height, t->Angle, int(t->Align), int(t->Justify));
            out += buf + t->Caption.toStdString();
        }
        out += '\n';
    }
    return out;
}

} // namespace dxftest
