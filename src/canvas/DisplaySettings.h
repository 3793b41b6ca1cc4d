#pragma once
// The program-wide block of display settings. The settings dialog fills it from its
// controls; start-up preloads the three overlay values; the canvas overlays and the
// map tick read it. GUI thread only.
#include <string>

#include "platform/Colors.h"

struct TDisplaySettings {
    bool GridVisible = true;
    bool AutoGrid = false;
    double GridSpacingX = 100.0;
    double GridSpacingY = 100.0;
    TColor GridColor = clSilver;
    bool ShowDepthLabels = true;
    double DepthLabelSpacing = 10.0;
    std::string DepthLabelFontName = "Arial";
    int DepthLabelFontSize = 12;
    TColor DepthLabelTextColor = clBlack;
    int EventLabelFontSize = 24;
    TColor EventLabelTextColor = clRed;
    int OverlayFontSize = 40;
    TColor OverlayDepthColor = clNavy;
    TColor OverlaySpeedColor = clBlack;
};

extern TDisplaySettings DisplaySettings;

// The position status box over the plan: the map tick writes both, the canvas
// draws them.
extern std::string GGAOverlayText; // the position status line; empty until the first tick
extern int CurrentFixQuality;
