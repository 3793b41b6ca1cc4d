/*
 * Tests the vessel-geometry window against a temporary home's settings file. The window reads the
 * VESSEL_SHAPE keys as numbers when it starts, falling back to a default for a text that is no
 * number. "Default" fills the edits without storing anything, and the save button writes the edit
 * texts exactly as typed, then hides the window. `Shape()` gives the parsed shape, and none when a
 * text such as "wide" is not a number.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/IniFile.h"
#include "survey/UShape.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace testing_support;

namespace {
// Reads the five edits in a fixed order, amount, radius, interval, bow arrow and side arrow, which
// every expected vector below follows.
std::vector<std::string> Edits(const TFShape& w) {
    return {w.edAmount->text().toStdString(), w.edRadious->text().toStdString(), w.edInterval->text().toStdString(),
            w.edBArrow->text().toStdString(), w.edLArrow->text().toStdString()};
}
} // namespace

// With no VESSEL_SHAPE section the side arrow starts at 0; "Default" sets it to 10 and leaves the
// other four edits as they were.
TEST(VesselShape, DefaultsWithoutASectionAndTheDefaultButton) {
    TempHome home;
    TFShape w;
    EXPECT_EQ(w.windowTitle(), "Vessel Geometry");
    EXPECT_EQ(Edits(w), (std::vector<std::string>{"2", "10", "10", "100", "0"}));
    w.bDefault->click();
    EXPECT_EQ(Edits(w), (std::vector<std::string>{"2", "10", "10", "100", "10"}));
    // Nothing is stored by "Default".
    EXPECT_FALSE(platform::IniFile().SectionExists("VESSEL_SHAPE"));
    // After "Default", `Shape()` parses the edits: 2 circles and a side arrow of 10.
    ASSERT_TRUE(w.Shape());
    EXPECT_EQ(w.Shape()->circles, 2);
    EXPECT_DOUBLE_EQ(w.Shape()->sideArrow, 10);
}

// The keys are written with the exact spellings the window reads, "Cirecle" and "Radious"
// included, otherwise the window would fall back to its defaults.
TEST(VesselShape, StoredValuesAreReadAsNumbers) {
    TempHome home;
    {
        platform::IniFile ini;
        ini.WriteString("VESSEL_SHAPE", "Number of circles", "2.5");
        ini.WriteString("VESSEL_SHAPE", "Cirecle offset interval", "2.50");
        ini.WriteString("VESSEL_SHAPE", "Radious of first circle", "abc");
        ini.WriteString("VESSEL_SHAPE", "Arrow length to bow", "1E3");
        ini.WriteString("VESSEL_SHAPE", "Left right offset of arrow", "-4");
    }
    TFShape w;
    // amount, radius, interval, bow, side
    EXPECT_EQ(Edits(w), (std::vector<std::string>{"2", "10", "2.5", "1000", "-4"}));
}

TEST(VesselShape, SaveAndHideStoresTheTextsUnchanged) {
    TempHome home;
    TFShape w;
    w.show();
    w.edAmount->setText("3");
    w.edInterval->setText("5.5");
    w.edRadious->setText("wide");
    w.edBArrow->setText("80");
    w.edLArrow->setText("12");
    w.BitBtn1->click();
    EXPECT_FALSE(w.isVisible());
    // The expected block fixes the key order and the CRLF line ends, so "wide" is stored as typed
    // even though it is not a number.
    EXPECT_NE(ReadAll(home.SettingsFile())
                  .find("[VESSEL_SHAPE]\r\nNumber of circles=3\r\nCirecle offset interval=5.5\r\n"
                        "Radious of first circle=wide\r\nArrow length to bow=80\r\n"
                        "Left right offset of arrow=12\r\n"),
              std::string::npos)
        << ReadAll(home.SettingsFile());
    EXPECT_FALSE(w.Shape()); // "wide" is not a number

    // The next start shows the default for the text that is not a number.
    TFShape again;
    // The stored "wide" is read as no number, so the radius shows its default 10 while the other
    // four come back as saved.
    EXPECT_EQ(Edits(again), (std::vector<std::string>{"3", "10", "5.5", "80", "12"}));
}
