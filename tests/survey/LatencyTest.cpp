/*
 * Tests the latency meter and its window. TLatencyMeter times each Start/Stop pair on the clock's
 * monotonic tick and keeps a count and a mean. LatencyColor compares a reading with a tolerance.
 * TfLatency restores the tolerance from the settings file, stores it, colours its frame from the
 * current reading and measures map ticks only while it is visible. Each test installs a FakeClock
 * or ScriptedPrompt through a scoped guard and uses a TempHome so the settings file starts empty.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "survey/Latency.h"

#include <QGroupBox>
#include <QLineEdit>

using namespace testing_support;

TEST(LatencyMeter, MeasuresTheMonotonicTickAcrossAMinute) {
    // 09:59:59.980 to 10:00:00.040: the "hhnnsszzz" texts differ by 40060, the
    // tick took 60 ms.
    platform::FakeClock clock({2026, 1, 15, 9, 59, 59, 980});
    platform::ScopedClock use(&clock);
    TLatencyMeter m;
    EXPECT_FALSE(m.Stop()); // nothing started
    EXPECT_EQ(m.Count(), 0);

    m.Start();
    clock.Advance(60);
    ASSERT_TRUE(m.Stop());
    EXPECT_EQ(m.Current(), 60);
    EXPECT_DOUBLE_EQ(m.Mean(), 60);

    // A wall clock set back while the tick runs does not matter.
    m.Start();
    // Set moves only the wall time back, while AdvanceTick moves the monotonic tick alone; Current
    // reads 15, so the meter measures the tick and not the wall time.
    clock.Set({2026, 1, 15, 8, 0, 0, 0});
    clock.AdvanceTick(15);
    ASSERT_TRUE(m.Stop());
    EXPECT_EQ(m.Current(), 15);

    m.Start();
    // A zero-length tick still counts as a sample and pulls the mean down to 25 rather than being
    // dropped.
    clock.AdvanceTick(0);
    m.Stop();
    EXPECT_EQ(m.Count(), 3);
    EXPECT_DOUBLE_EQ(m.Mean(), 25); // (60 + 15 + 0) / 3
    EXPECT_FALSE(m.Stop());         // each start ends once
}

TEST(LatencyMeter, ColourAgainstTheTolerance) {
    struct Case {
        int64_t current, tolerance;
        TColor colour;
    } cases[] = {{499, 500, 0x00FF00}, {500, 500, 0x0000FF}, {501, 500, 0x0000FF}, {0, 0, 0x0000FF}, {0, 1, 0x00FF00}};
    for (const auto& c : cases) EXPECT_EQ(LatencyColor(c.current, c.tolerance), c.colour) << c.current;
}

TEST(LatencyWindow, ToleranceIsRestoredAndStoredAtEveryChange) {
    struct Case {
        const char* stored; // nullptr: no key
        const char* shown;
    } cases[] = {{nullptr, "500"}, {"abc", "500"}, {"300", "300"}, {"$20", "32"}};
    for (const auto& c : cases) {
        TempHome home;
        if (c.stored) platform::IniFile().WriteString("LATENCY", "eLatencyTol", c.stored);
        TfLatency w;
        EXPECT_EQ(w.windowTitle(), "Latency");
        EXPECT_EQ(w.eLatencyTol->text(), c.shown);
        EXPECT_FALSE(w.eCurrentLatency->isEnabled());
        EXPECT_FALSE(w.eLatencyAveraged->isEnabled());
    }

    TempHome home;
    TfLatency w;
    // Nothing changed at creation, so nothing was written.
    EXPECT_FALSE(platform::IniFile().ValueExists("LATENCY", "eLatencyTol"));
    // Every edit writes the text exactly as typed, empty and non-numeric texts included, with the
    // section header and CRLF line ends checked below.
    for (const char* typed : {"", "3", "30", "300", "30x"}) {
        w.eLatencyTol->setText(typed);
        EXPECT_EQ(platform::IniFile().ReadString("LATENCY", "eLatencyTol", "?"), typed);
    }
    EXPECT_NE(ReadAll(home.SettingsFile()).find("[LATENCY]\r\neLatencyTol=30x\r\n"), std::string::npos);
}

TEST(LatencyWindow, FrameColourFollowsTheCurrentValue) {
    TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt usePrompt(&prompt);
    TfLatency w;
    const TColor initial = w.FrameColor();
    w.eCurrentLatency->setText("499");
    EXPECT_EQ(w.FrameColor(), 0x00FF00);
    EXPECT_EQ(w.gLatency->palette().color(QPalette::Window), QColor(0, 255, 0));
    w.eCurrentLatency->setText("500");
    EXPECT_EQ(w.FrameColor(), 0x0000FF);
    EXPECT_NE(initial, w.FrameColor());

    // A tolerance being retyped leaves the colour alone and reports nothing.
    w.eLatencyTol->setText("");
    // With the tolerance empty, a new reading leaves the colour from the last valid comparison; a
    // reading of abc does the same, and neither raises a prompt.
    w.eCurrentLatency->setText("10");
    EXPECT_EQ(w.FrameColor(), 0x0000FF);
    w.eLatencyTol->setText("20");
    w.eCurrentLatency->setText("abc");
    EXPECT_EQ(w.FrameColor(), 0x0000FF);
    w.eCurrentLatency->setText("19");
    EXPECT_EQ(w.FrameColor(), 0x00FF00);
    EXPECT_TRUE(prompt.log.empty());
}

TEST(LatencyWindow, MapTickIsMeasuredOnlyWhileTheWindowIsVisible) {
    TempHome home;
    platform::FakeClock clock;
    platform::ScopedClock use(&clock);
    TfLatency w;
    // The window starts hidden, so this start/end pair adds no sample and leaves the edit empty.
    w.TickStarted();
    clock.Advance(30);
    w.TickEnded();
    EXPECT_EQ(w.Meter.Count(), 0);
    EXPECT_EQ(w.eCurrentLatency->text(), "");

    w.show();
    w.TickStarted();
    clock.Advance(42);
    w.TickEnded();
    EXPECT_EQ(w.eCurrentLatency->text(), "42");
    EXPECT_EQ(w.eLatencyAveraged->text(), "42.0");
    EXPECT_EQ(w.FrameColor(), 0x00FF00);

    w.TickStarted();
    clock.Advance(601);
    w.TickEnded();
    EXPECT_EQ(w.eCurrentLatency->text(), "601");
    // The averaged edit shows one decimal: (42 + 601) / 2 = 321.5; 601 is not below the default
    // tolerance of 500, so the frame turns 0x0000FF.
    EXPECT_EQ(w.eLatencyAveraged->text(), "321.5");
    EXPECT_EQ(w.FrameColor(), 0x0000FF);

    // A tick that began while hidden is not measured when it ends visible.
    w.hide();
    w.TickStarted();
    w.show();
    clock.Advance(5);
    w.TickEnded();
    EXPECT_EQ(w.Meter.Count(), 2);
    EXPECT_EQ(w.eCurrentLatency->text(), "601");
}
