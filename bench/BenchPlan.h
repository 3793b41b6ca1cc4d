#pragma once
// A survey day's plan at any size: survey lines 20 m apart with fixes 1 m apart
// (track segments and sounding points), a planned polyline of ten vertices every
// fifth shape, a label now and then; ten kilometres east to west from its
// south-west corner.
#include <QString>

#include "canvas/CanvasModel.h"

inline void DrawSurveyPlan(TCanvasModel& c, int shapes, double east = 500000.0, double north = 4500000.0) {
    const int tracks = c.LayerOpen("track_fix"), points = c.LayerOpen("soundings"),
              plan = c.LayerOpen("tolvex_usershape"), events = c.LayerOpen("event_number");
    for (int i = 0; i < shapes; ++i) {
        const double e = east + (i % 10000) * 1.013, n = north + (i / 10000) * 20.0 + (i % 7) * 0.001;
        if (i % 5 == 0) {
            TPointPairVector v;
            for (int k = 0; k < 10; ++k) v.push_back({e + k * 2.5, n + (k % 3) * 0.125});
            c.SetShapePenFg(c.DrawPolyline(v, plan, false), 0x00FF00);
        } else if (i % 1000 == 1) {
            c.TextAdd(events, QString::number(i), e, n, -1);
        } else if (i % 2) {
            c.SetShapePenFg(c.DrawLine(e, n, e + 1.013, n + 0.002, tracks), 0x0000FF);
        } else {
            c.DrawPoint(e, n, points);
        }
    }
}
