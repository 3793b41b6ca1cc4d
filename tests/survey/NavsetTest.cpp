/*
 * Tests the navigation settings window TNavset, whose changes reach the map through a Plan of
 * callbacks: canvas check, layer lookup by name, pen width and colour, background, repaint and map
 * tick interval. FakePlan records each call, so the tests can check which layers a change reaches,
 * what an empty or invalid text becomes, what close stores in the settings file and what show
 * restores. The last test drops the fake and runs against the navigation window's own canvas and
 * timer through the FNav global.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "canvas/TolvexCanvas.h"
#include "navigation/unavigation.h"
#include "platform/DayFolders.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "survey/NavsetColorBox.h"
#include "survey/unavset.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <map>

using namespace testing_support;

namespace {

// A plan that records what the window does to it.
struct FakePlan {
    // When false, canvasExists reports no canvas, and the window is expected to make no other plan
    // call.
    bool canvas = true;
    // Maps layer names to indices. track_nofix is left out, so a track width reaches only indices
    // 1 and 2, and erasing the vessel entry makes the lookup return -1.
    std::map<std::string, int> layers{{"track_fix", 1}, {"track_float", 2}, {"~~Tolvex Vessel", 7}};
    std::map<int, int> penWidth;
    std::map<int, TColor> penColor;
    std::vector<TColor> backColors;
    int repaints = 0;
    // Records every interval asked for, in order; setMapInterval always reports success.
    std::vector<int> intervals;

    // The callbacks capture this, so the FakePlan must outlive any window that holds the returned
    // Plan.
    TNavset::Plan Ops() {
        TNavset::Plan p;
        p.canvasExists = [this] { return canvas; };
        p.layerFindByName = [this](const std::string& n) {
            auto it = layers.find(n);
            return it == layers.end() ? -1 : it->second;
        };
        p.setLayerPenWidth = [this](int l, int w) { penWidth[l] = w; };
        p.setLayerPenFg = [this](int l, TColor c) { penColor[l] = c; };
        p.setBackColor = [this](TColor c) { backColors.push_back(c); };
        p.repaint = [this] { ++repaints; };
        p.setMapInterval = [this](int ms) {
            intervals.push_back(ms);
            return true;
        };
        return p;
    }
};

// The operator picks a colour from the list.
void Pick(TNavsetColorBox* box, TColor c) {
    // Colours are the items' data as int, so the lookup casts. ASSERT_GE ends the helper if the
    // colour is not in the list. Setting the index and then emitting activated reproduces an
    // operator's choice for the window's handlers.
    int i = box->findData(static_cast<int>(c));
    ASSERT_GE(i, 0);
    box->setCurrentIndex(i);
    Q_EMIT box->activated(i);
}

} // namespace

TEST(Navset, FirstShowWithoutSettingsFile) {
    TempHome home;
    FakePlan plan;
    TNavset w;
    w.PlanOps = plan.Ops();
    w.show();
    EXPECT_EQ(w.windowTitle(), "Navigation Settings");
    // Colours are the window's own, not black on a black plan.
    EXPECT_EQ(w.VesselColor->Selected(), clNavy);
    EXPECT_EQ(w.ColorTracklines1->Selected(), clGreen);
    EXPECT_EQ(w.ColorTracklines0->Selected(), clYellow);
    EXPECT_EQ(w.fcadColor->Selected(), clWhite);
    EXPECT_EQ(w.VesselWidth->text(), "3");
    EXPECT_EQ(w.TrackWidth->text(), "3");
    EXPECT_EQ(w.TrackDistance->text(), "20");
    EXPECT_TRUE(w.cLineOrDot->isChecked());
    EXPECT_EQ(w.edDepthAlert1->text(), "1");
    EXPECT_EQ(w.eVesselUpdateRate->text(), "500");
    // The restored widths reach the plan; the colours wait for the map tick.
    EXPECT_EQ(plan.penWidth, (std::map<int, int>{{1, 3}, {2, 3}, {7, 3}}));
    EXPECT_TRUE(plan.penColor.empty());
    EXPECT_TRUE(plan.backColors.empty());
    EXPECT_TRUE(plan.intervals.empty());
}

TEST(Navset, CloseStoresEveryValueAndShowRestoresIt) {
    TempHome home;
    FakePlan plan;
    {
        TNavset w;
        w.PlanOps = plan.Ops();
        w.show();
        w.VesselWidth->setText("5");
        w.TrackWidth->setText("4");
        w.TrackDistance->setText("35");
        w.VesselColor->SetSelected(clRed);
        w.ColorTracklines1->SetSelected(clBlue);
        w.ColorTracklines0->SetSelected(0x123456);
        w.fcadColor->SetSelected(clSilver);
        w.cLineOrDot->setChecked(false);
        w.edDepthAlert1->setText("2.5");
        w.eVesselUpdateRate->setText("750");
        w.close();
        EXPECT_FALSE(w.isVisible());
        // Colours are stored as integers: clRed as 255, clBlue as 16711680, 0x123456 as 1193046
        // and clSilver as 12632256. The fcadColor box is stored under BackgroundColor and
        // edDepthAlert1 under edDepthAlert, in this order with CRLF ends.
        EXPECT_NE(ReadAll(home.SettingsFile())
                      .find("[NAVIGATION_SETTINGS]\r\nVesselWidth=5\r\nTrackWidth=4\r\nTrackDistance=35\r\n"
                            "VesselColor=255\r\nColorTracklines1=16711680\r\nColorTracklines0=1193046\r\n"
                            "BackgroundColor=12632256\r\ncLineOrDot=0\r\nedDepthAlert=2.5\r\n"),
                  std::string::npos)
            << ReadAll(home.SettingsFile());
        platform::IniFile ini;
        // Close also stores the window position, under the Navset section.
        EXPECT_TRUE(ini.ValueExists("Navset", "Left"));

        // Shown again in the same run: the stored values, and the rate as it was.
        w.show();
        EXPECT_EQ(w.eVesselUpdateRate->text(), "750");
        EXPECT_EQ(w.VesselWidth->text(), "5");
        EXPECT_EQ(w.ColorTracklines0->Selected(), 0x123456);
    }
    // A fresh window reads the file written by the close above; the earlier window was destroyed
    // at the end of its block.
    TNavset next;
    next.PlanOps = plan.Ops();
    next.show();
    EXPECT_EQ(next.VesselWidth->text(), "5");
    EXPECT_EQ(next.TrackWidth->text(), "4");
    EXPECT_EQ(next.TrackDistance->text(), "35");
    EXPECT_EQ(next.VesselColor->Selected(), clRed);
    EXPECT_EQ(next.ColorTracklines1->Selected(), clBlue);
    EXPECT_EQ(next.ColorTracklines0->Selected(), 0x123456);
    EXPECT_EQ(next.fcadColor->Selected(), clSilver);
    EXPECT_FALSE(next.cLineOrDot->isChecked());
    EXPECT_EQ(next.edDepthAlert1->text(), "2.5");
    EXPECT_EQ(next.eVesselUpdateRate->text(), "500"); // the rate is not stored
}

TEST(Navset, EmptyTextsAreGuarded) {
    TempHome home;
    FakePlan plan;
    TNavset w;
    w.PlanOps = plan.Ops();
    w.show();
    plan.penWidth.clear();
    plan.repaints = 0;
    // An emptied edit is filled with a fallback instead of being converted: 2 for both widths, 0
    // for the depth alert and 1 for the track distance. The fallback width still reaches the plan,
    // followed by a repaint.
    w.TrackWidth->setText("");
    EXPECT_EQ(w.TrackWidth->text(), "2");
    // The two existing track layers get width 2; "track_nofix" does not exist.
    EXPECT_EQ(plan.penWidth, (std::map<int, int>{{1, 2}, {2, 2}}));
    EXPECT_GE(plan.repaints, 1);

    w.VesselWidth->setText("");
    EXPECT_EQ(w.VesselWidth->text(), "2");
    EXPECT_EQ(plan.penWidth[7], 2);

    w.edDepthAlert1->setText("");
    EXPECT_EQ(w.edDepthAlert1->text(), "0");
    w.TrackDistance->setText("");
    EXPECT_EQ(w.TrackDistance->text(), "1");
}

TEST(Navset, UpdateRateSetsTheMapTickInterval) {
    TempHome home;
    FakePlan plan;
    TNavset w;
    w.PlanOps = plan.Ops();
    // Texts below 50 are raised to 50 and an empty text gives 500, so the sequence 20, "", 1000,
    // 50, 49 gives 50, 500, 1000, 50, 50. The window is never shown here, so the interval is set
    // while it is hidden.
    for (const char* t : {"20", "", "1000", "50", "49"}) w.eVesselUpdateRate->setText(t);
    EXPECT_EQ(plan.intervals, (std::vector<int>{50, 500, 1000, 50, 50}));

    // The arrows move in steps of 50 within 0..5000 and run the same change.
    w.eVesselUpdateRate->setText("4980");
    // Up from 4980 stops at the upper bound of 5000 rather than reaching 5030; Down then takes one
    // step of 50.
    w.udVesselUpdateRate->Up();
    EXPECT_EQ(w.eVesselUpdateRate->text(), "5000");
    w.udVesselUpdateRate->Down();
    EXPECT_EQ(w.eVesselUpdateRate->text(), "4950");
    ASSERT_FALSE(plan.intervals.empty());
    EXPECT_EQ(plan.intervals.back(), 4950);
}

TEST(Navset, TextsThatAreNotWholeNumbersReportTheConversionError) {
    TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt usePrompt(&prompt);
    FakePlan plan;
    TNavset w;
    w.PlanOps = plan.Ops();
    w.show();
    plan.penWidth.clear();
    // A text that is not a whole number raises one error prompt that quotes it, and the plan is
    // left unchanged.
    w.TrackWidth->setText("2a");
    EXPECT_EQ(prompt.Texts("error"), std::vector<QString>{"'2a' is not a valid integer value"});
    EXPECT_TRUE(plan.penWidth.empty());

    w.eVesselUpdateRate->setText("fast");
    ASSERT_FALSE(prompt.Texts("error").empty());
    EXPECT_EQ(prompt.Texts("error").back(), "'fast' is not a valid integer value");
    EXPECT_TRUE(plan.intervals.empty());
}

TEST(Navset, ColourChangesActOnThePlan) {
    TempHome home;
    FakePlan plan;
    TNavset w;
    w.PlanOps = plan.Ops();
    w.show();
    Pick(w.fcadColor, clBlack);
    EXPECT_EQ(plan.backColors, std::vector<TColor>{clBlack});
    Pick(w.VesselColor, clLime);
    EXPECT_EQ(plan.penColor[7], clLime);

    // Before the navigation window has made its vessel layer, nothing changes on
    // the plan; the map tick applies the colour at its next tick.
    plan.layers.erase("~~Tolvex Vessel");
    plan.penColor.clear();
    Pick(w.VesselColor, clRed);
    EXPECT_TRUE(plan.penColor.empty());
    EXPECT_EQ(w.VesselColor->Selected(), clRed);

    // Without a canvas, no operation reaches the plan.
    plan.canvas = false;
    Pick(w.fcadColor, clWhite);
    w.TrackWidth->setText("9");
    EXPECT_EQ(plan.backColors.size(), 1u);
    // Index 1 keeps the width sent at show; 9 never reached the plan.
    EXPECT_NE(plan.penWidth[1], 9);
}

TEST(Navset, ArrowsWriteTheirPositionIntoTheEdit) {
    TempHome home;
    FakePlan plan;
    TNavset w;
    w.PlanOps = plan.Ops();
    w.show();
    w.TrackWidth->setText("14");
    // TrackWidth's arrows stop at 15 and TrackDistance's at 0. Each step writes its position into
    // the edit, and that edit change reaches the plan as typing would.
    w.udTrackWidth->Up();
    EXPECT_EQ(w.TrackWidth->text(), "15");
    w.udTrackWidth->Up();
    EXPECT_EQ(w.TrackWidth->text(), "15");
    EXPECT_EQ(plan.penWidth[1], 15);
    w.TrackDistance->setText("0");
    w.udTrackDistance->Down();
    EXPECT_EQ(w.TrackDistance->text(), "0");
}

// The window against the navigation window's own plan and map tick.
TEST(Navset, ActsOnTheNavigationWindowsCanvasAndMapTick) {
    TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt usePrompt(&prompt);
    InitDayFolders();
    {
        // Before the navigation window exists, changes reach nothing and fail nothing.
        TNavset alone;
        alone.show();
        alone.TrackWidth->setText("6");
        alone.eVesselUpdateRate->setText("300");
        Pick(alone.fcadColor, clBlack);
    }
    // Assigns the global FNav that the window looks to for its plan and map tick.
    // EnsureStandardLayers creates the track layers checked below, track_nofix included.
    FNav = new TFNav();
    ASSERT_NE(FNav->fcad, nullptr);
    FNav->EnsureStandardLayers(FNav->fcad);
    TTolvexCanvas* plan = FNav->fcad;
    {
        TNavset w;
        w.show();
        // With no PlanOps set, the window acts on the real canvas: one TrackWidth change sets all
        // three track layers, unlike the fake, which has no track_nofix.
        w.TrackWidth->setText("7");
        for (const char* layer : {"track_fix", "track_float", "track_nofix"})
            EXPECT_EQ(plan->GetLayerPenWidth(plan->LayerFindByName(layer)), 7) << layer;
        w.VesselWidth->setText("4");
        const int vessel = plan->LayerFindByName("~~Tolvex Vessel");
        ASSERT_GE(vessel, 0);
        EXPECT_EQ(plan->GetLayerPenWidth(vessel), 4);
        Pick(w.VesselColor, clFuchsia);
        EXPECT_EQ(plan->GetLayerPenFg(vessel), clFuchsia);
        Pick(w.fcadColor, clTeal);
        EXPECT_EQ(plan->BackColor, clTeal);
        w.eVesselUpdateRate->setText("250");
        EXPECT_EQ(FNav->tMap->interval(), 250);
    }
    // FNav is deleted and reset to nullptr before the final check, which confirms that no step in
    // the whole test, including those done before the navigation window existed, raised an error.
    delete FNav;
    FNav = nullptr;
    EXPECT_TRUE(prompt.Texts("error").empty());
}
