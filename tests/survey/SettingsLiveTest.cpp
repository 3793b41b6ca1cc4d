// The settings dialog acting at once: the grid on the plan canvas, the screenshot
// timer, the display block, the projection boxes, the sounder format and the monitor.
#include "SettingsTestSupport.h"

#include "canvas/TolvexCanvas.h"
#include "survey/SounderFormats.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

using settingstest::SettingsDialog;

namespace {

// Fixture for tests that need the plan canvas. The navigation window is made right after the base
// set-up, so FNav and its canvas exist before any dialog is created.
class SettingsWithPlan : public SettingsDialog {
protected:
    void SetUp() override {
        SettingsDialog::SetUp();
        NewNavigationWindow();
    }
    // Valid only after SetUp has made the navigation window. The dialog's grid handlers write into
    // this same canvas.
    TTolvexCanvas& Plan() { return *FNav->fcad; }
    // The operator picks a format from the list.
    static void ChooseFormat(TFGPS& d, const char* name) {
        // findText returns -1 for a name the list lacks, and that index leaves no item selected.
        d.cSBESMessage->setCurrentIndex(d.cSBESMessage->findText(QString::fromLatin1(name)));
        // Qt does not emit textActivated when the index is changed from code, so the signal is
        // raised by hand to run the handler an operator's pick would run.
        Q_EMIT d.cSBESMessage->textActivated(d.cSBESMessage->currentText());
    }
    // The low-frequency depth box belongs to the real-time window, not the dialog, so it is read
    // through the global fRealtime.
    static bool LowFrequencyBoxShown() { return !fRealtime->DepthFrameLo->isHidden(); }
};

TEST_F(SettingsWithPlan, TheRestoreCopiesTheGridIntoTheCanvas) {
    Write("GRID_SETTINGS", "GridVisible", "1");
    Write("GRID_SETTINGS", "GridSpacingX", "250");
    // "abc" checks the fallback: a spacing that is no number becomes 100.
    Write("GRID_SETTINGS", "GridSpacingY", "abc");
    // Colours are stored as integers, and 255 comes back as clRed.
    Write("GRID_SETTINGS", "GridColor", "255");
    {
        NewDialog();
        EXPECT_TRUE(Plan().GridVisible);
        EXPECT_EQ(Plan().GridSpacingX, 250);
        EXPECT_EQ(Plan().GridSpacingY, 100);
        EXPECT_EQ(Plan().GridColor, clRed);
        // Dropping the dialog makes the next NewDialog restore afresh from the file, now with
        // AutoGrid added.
        DropDialogs();
    }
    Write("GRID_SETTINGS", "AutoGrid", "1");
    NewDialog();
    EXPECT_EQ(Plan().GridSpacingX, 0) << "the canvas chooses its own spacing";
    EXPECT_EQ(Plan().GridSpacingY, 0);
}

TEST_F(SettingsWithPlan, ShowGridAndGridColourActAtOnce) {
    TFGPS& d = NewDialog();
    // The canvas counts its invalidations, so a rise shows the change was repainted and not only
    // stored.
    const int before = Plan().InvalidateCount;
    d.cbGridVisible->setChecked(false);
    EXPECT_FALSE(Plan().GridVisible);
    EXPECT_FALSE(DisplaySettings.GridVisible);
    EXPECT_GT(Plan().InvalidateCount, before);
    d.cbGridColor->SetSelected(clBlue); // set from code: nothing happens yet
    EXPECT_EQ(Plan().GridColor, clSilver);
    // Ticking the grid again copies the selector's colour into the canvas, so the blue set from
    // code arrives only now.
    d.cbGridVisible->setChecked(true);
    EXPECT_TRUE(Plan().GridVisible);
    EXPECT_EQ(Plan().GridColor, clBlue) << "shown in the colour the selector shows";
    d.cbGridColor->SetSelected(clLime);
    // The change handler is called by hand, as the selector's signal would call it. Afterwards the
    // canvas and the display block hold the same colour.
    d.cbGridColorChange();
    EXPECT_EQ(Plan().GridColor, clLime);
    EXPECT_EQ(DisplaySettings.GridColor, clLime);
}

TEST_F(SettingsWithPlan, AutoScaleAndTheTypedSpacings) {
    TFGPS& d = NewDialog();
    // Ticking automatic spacing disables both edits and zeroes both canvas spacings.
    d.cbAutoGrid->setChecked(true);
    EXPECT_FALSE(d.edGridSpacingX->isEnabled());
    EXPECT_FALSE(d.edGridSpacingY->isEnabled());
    EXPECT_EQ(Plan().GridSpacingX, 0);
    EXPECT_EQ(Plan().GridSpacingY, 0);
    EXPECT_TRUE(Plan().GridAutoScale);
    d.edGridSpacingX->setText("250");
    d.edGridSpacingY->setText("abc");
    // Unticking reads the edits as they stand: 250 stays 250 and "abc" falls back to 100.
    d.cbAutoGrid->setChecked(false);
    EXPECT_TRUE(d.edGridSpacingX->isEnabled());
    EXPECT_EQ(Plan().GridSpacingX, 250);
    EXPECT_EQ(Plan().GridSpacingY, 100);
    EXPECT_FALSE(Plan().GridAutoScale) << "the typed spacings are drawn";
    EXPECT_EQ(DisplaySettings.GridSpacingX, 100) << "the block keeps the spacings of the last restore or save";
    // The next show puts the block's spacings back.
    d.show();
    // The show puts the block's 100 over the typed 250.
    EXPECT_EQ(Plan().GridSpacingX, 100);
    d.hide();
}

TEST_F(SettingsWithPlan, TheScreenshotIntervalDrivesTheTimer) {
    TFGPS& d = NewDialog();
    QTimer* t = FNav->tScreenshot;
    // Each text change starts or stops the timer at once. The edit holds seconds and the timer
    // takes milliseconds, so 30 becomes 30000.
    d.eScreenshotInterval->setText("0");
    EXPECT_FALSE(t->isActive());
    d.eScreenshotInterval->setText("30");
    EXPECT_TRUE(t->isActive());
    EXPECT_EQ(t->interval(), 30000);
    // A text that is no number falls back to 60 seconds, and the timer keeps running.
    d.eScreenshotInterval->setText("x");
    EXPECT_TRUE(t->isActive());
    EXPECT_EQ(t->interval(), 60000);
    // Zero and negative intervals both stop the timer.
    d.eScreenshotInterval->setText("-5");
    EXPECT_FALSE(t->isActive());
}

TEST_F(SettingsWithPlan, LabelSizesActAtOnceOrAtTheSave) {
    TFGPS& d = NewDialog();
    d.edEventLabelFontSize->setText("36");
    EXPECT_EQ(DisplaySettings.EventLabelFontSize, 36);
    // A size that is no number falls back to 24.
    d.edEventLabelFontSize->setText("big");
    EXPECT_EQ(DisplaySettings.EventLabelFontSize, 24);
    d.edOverlayFontSize->setText("55");
    EXPECT_EQ(DisplaySettings.OverlayFontSize, 55);
    d.edDepthLabelFontSize->setText("18");
    EXPECT_EQ(DisplaySettings.DepthLabelFontSize, 12) << "depth labels wait for the save";
    d.cbShowDepthLabels->setChecked(false);
    EXPECT_FALSE(DisplaySettings.ShowDepthLabels);
    // Ticking the lock box saves, and the save is what copies the depth-label size into the block.
    d.LockStateCheck1->setChecked(true);
    EXPECT_EQ(DisplaySettings.DepthLabelFontSize, 18);
}

TEST_F(SettingsWithPlan, ColourSelectorsReachTheBlock) {
    TFGPS& d = NewDialog();
    // SetSelected fires no change, so each change handler is called by hand to carry its colour
    // into the display block.
    d.cbEventLabelColor->SetSelected(clGreen);
    d.cbEventLabelColorChange();
    d.cbOverlayDepthColor->SetSelected(clTeal);
    d.cbOverlayDepthColorChange();
    d.cbOverlaySpeedColor->SetSelected(clPurple);
    d.cbOverlaySpeedColorChange();
    EXPECT_EQ(DisplaySettings.EventLabelTextColor, clGreen);
    EXPECT_EQ(DisplaySettings.OverlayDepthColor, clTeal);
    EXPECT_EQ(DisplaySettings.OverlaySpeedColor, clPurple);
}

TEST_F(SettingsDialog, TheProjectionBoxesExcludeEachOther) {
    TFGPS& d = NewDialog();
    // True when exactly one of the two boxes is ticked.
    auto exactlyOne = [&] { return d.cbUseTMProjection->isChecked() != d.cbUseLCCProjection->isChecked(); };
    // Ticking one box unticks the other, and unticking one ticks the other.
    d.cbUseLCCProjection->setChecked(true);
    EXPECT_TRUE(exactlyOne());
    EXPECT_FALSE(d.cbUseTMProjection->isChecked());
    d.cbUseLCCProjection->setChecked(false);
    EXPECT_TRUE(d.cbUseTMProjection->isChecked());
    d.cbUseTMProjection->setChecked(false);
    EXPECT_TRUE(d.cbUseLCCProjection->isChecked());
    // A click turns TM on while LCC is ticked, so the handler must untick LCC.
    d.cbUseTMProjection->click();
    EXPECT_TRUE(exactlyOne());
    EXPECT_TRUE(d.cbUseTMProjection->isChecked());
    // Lambert 1 needs no standard parallels, whichever projection is chosen.
    d.cLambert1->setChecked(true);
    EXPECT_FALSE(d.eLCCSP1->isEnabled());
    EXPECT_FALSE(d.eLCCSP2->isEnabled());
    d.cLambert1->setChecked(false);
    EXPECT_TRUE(d.eLCCSP1->isEnabled());
}

TEST_F(SettingsWithPlan, ChoosingAFormatPutsItsPatternAndSetsTheDepthBox) {
    TFGPS& d = NewDialog();
    // Each known format writes its own scanf-style pattern into the edit and shows or hides the
    // low-frequency box.
    ChooseFormat(d, "NMEA DBT");
    EXPECT_EQ(d.eSBESFormat->text(), "%*6s,%*lf,%*1s,%lf");
    EXPECT_FALSE(LowFrequencyBoxShown());
    ChooseFormat(d, "Tolvex XDR H/L");
    EXPECT_EQ(d.eSBESFormat->text(), "%*8s,%lf,%*8s,%lf");
    EXPECT_TRUE(LowFrequencyBoxShown());
    // "OTHER" clears the pattern and leaves the box in whatever state the previous format set.
    ChooseFormat(d, "OTHER");
    EXPECT_EQ(d.eSBESFormat->text(), "") << "the operator writes the pattern";
    EXPECT_TRUE(LowFrequencyBoxShown()) << "the box stays as it was";
    // A typed name that is none of the formats changes nothing.
    d.eSBESFormat->setText("%*10s,%lf");
    // setEditText changes only the text, so the handler is called by hand with the combo box.
    d.cSBESMessage->setEditText("Tolvex XYZ");
    d.cSBESMessageChange(d.cSBESMessage);
    EXPECT_EQ(d.eSBESFormat->text(), "%*10s,%lf");
    // Checks every entry of the format table, so a new format must also fill in its default
    // pattern.
    for (const auto& f : SounderFormats()) {
        ChooseFormat(d, f.name);
        EXPECT_EQ(d.eSBESFormat->text().toStdString(), f.defaultPattern) << f.name;
    }
}

TEST_F(SettingsWithPlan, TheStartUpRunKeepsAStoredPattern) {
    // Each case gives the stored format, the stored pattern key, the pattern expected after the
    // start-up run, and whether the low-frequency box shows.
    struct Stored {
        const char* format;
        const char* pattern; // nullptr: no key
        const char* after;
        bool lowBox;
    };
    const Stored cases[] = {
        {"NMEA DPT", "%*6s , %lf", "%*6s , %lf", false},      // the operator's own pattern stays
        {"NMEA DPT", "", "%*6s,%lf", false},                 // an empty one gets the default
        {"Tolvex XDR LO", nullptr, "%*8s,%*lf,%*8s,%lf", true}, // a missing one is the default already
        {"OTHER", "%*10s,%lf", "%*10s,%lf", false},         // "OTHER" keeps what is stored
        {"OTHER", "", "", false},
    };
    for (const auto& c : cases) {
        // Emptying the file makes each case start from nothing stored.
        testing_support::WriteAll(home.SettingsFile(), "");
        Write("SENSOR COMUNICATION SETTINGS", "cSBESMessage", c.format);
        if (c.pattern) Write("SENSOR COMUNICATION SETTINGS", "eSBESFormat", c.pattern);
        // Each case starts with the box hidden, so the "OTHER" rows, which leave the box alone,
        // expect it hidden.
        fRealtime->HideLowFrequencyDepth();
        TFGPS& d = NewDialog();
        // With no argument this keeps a non-empty stored pattern and puts the format's default in
        // place of an empty one.
        d.cSBESMessageChange(); // the real-time data window's one-shot
        EXPECT_EQ(d.eSBESFormat->text().toStdString(), c.after) << c.format << " / " << (c.pattern ? c.pattern : "-");
        EXPECT_EQ(LowFrequencyBoxShown(), c.lowBox) << c.format;
        DropDialogs();
    }
}

TEST_F(SettingsWithPlan, TheMonitorEchoesWhileVisibleAndEmptiesAtOneHundredLines) {
    TFGPS& d = NewDialog();
    d.EchoGpsLine("$GPGGA,hidden");
    // The block count stays at 1, so the hidden echo added nothing.
    EXPECT_EQ(d.MemoGPS->document()->blockCount(), 1) << "no echo while the dialog is hidden";
    d.show();
    // The memo's first block is the header, so 99 echoes bring it to 100 blocks.
    for (int i = 1; i <= 99; ++i) d.EchoGpsLine("$GPGGA," + std::to_string(i));
    EXPECT_EQ(d.MemoGPS->document()->blockCount(), 100);
    EXPECT_EQ(d.MemoGPS->document()->firstBlock().text(), "NMEA POSITION DATA");
    // The line that would be the 101st clears the memo instead of being added.
    d.EchoGpsLine("$GPGGA,100");
    EXPECT_TRUE(d.MemoGPS->document()->isEmpty()) << "the 101st line empties the memo";
    d.EchoGpsLine("$GPGGA,101");
    // After the clear the memo holds only the new line, with no header.
    EXPECT_EQ(d.MemoGPS->toPlainText(), "$GPGGA,101");

    d.EchoSensorLine("$SDDPT,12.3,0.5");
    // The sensor memo counts its header plus the one echoed line.
    EXPECT_EQ(d.MemoSensor->document()->blockCount(), 2);
    // Closing hides the dialog and empties both memos.
    d.BitBtn2Click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.MemoGPS->document()->isEmpty());
    EXPECT_TRUE(d.MemoSensor->document()->isEmpty());
}

TEST_F(SettingsWithPlan, HoldingTheMouseOnTheMonitorPausesTheEcho) {
    TFGPS& d = NewDialog();
    FNav->EchoToMonitor = true;
    QWidget* vp = d.MemoSensor->viewport();
    // A left press on the memo's viewport. sendEvent delivers it synchronously, so the flag can be
    // checked right after.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), vp->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &press);
    EXPECT_FALSE(FNav->EchoToMonitor);
    // The release holds no buttons, and it turns echoing back on.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), vp->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &release);
    EXPECT_TRUE(FNav->EchoToMonitor);
}

} // namespace
