// The settings dialog's live side: the display settings block, the grid on the
// plan canvas, the screenshot timer, the projection boxes and the sounder format.
#include "survey/UGPS.h"

#include "canvas/DisplaySettings.h"
#include "canvas/TolvexCanvas.h"
#include "platform/Formats.h"
#include "survey/NavsetColorBox.h"
#include "survey/SounderFormats.h"
#include "survey/SurveyHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <climits>

namespace {

// Reads an edit's text as a number through the platform conversions, falling back to the given
// default. The defaults passed below match the defaults in the settings table, so an unreadable
// edit shows the same value the file would restore.
double NumberOr(const QLineEdit* e, double def) { return platform::StrToFloatDef(e->text().toStdString(), def); }
int WholeOr(const QLineEdit* e, int def) { return platform::StrToIntDef(e->text().toStdString(), def); }

} // namespace

// With automatic spacing both spacings go in as 0, whatever was typed. For example, autoGrid with
// 50 and 50 gives the canvas 0 and 0. The canvas's automatic-scale flag is left as it is here.
void CopyGridToCanvas(TTolvexCanvas& canvas, bool visible, bool autoGrid, double spacingX, double spacingY,
                      TColor color) {
    canvas.GridVisible = visible;
    canvas.GridSpacingX = autoGrid ? 0 : spacingX;
    canvas.GridSpacingY = autoGrid ? 0 : spacingY;
    canvas.GridColor = color;
}

// Empty or blank text passes because no datum is entered yet. "0.00335281" passes. "298.257" fails
// with a hint to type about 0.0033528, which is 1/298.257. Values from 0.01 to 100, or 0 and
// below, fail without a hint.
std::string CheckFlattening(const std::string& text) {
    if (platform::TrimCopy(text).empty()) return {};
    const auto f = platform::ParseDouble(text);
    if (!f) {
        return "The flattening \"" + text + "\" is not a number (write it with \".\" as the decimal separator, "
               "for example 0.00335281).";
    }
    if (*f > 0 && *f < 0.01) return {};
    std::string hint;
    if (*f > 100) {
        hint = " It looks like an inverse flattening 1/f: for 1/f = " + text + " type " +
               platform::FormatGeneral(1.0 / *f, 9) + ".";
    }
    return "The flattening \"" + text + "\" is outside 0 to 0.01. The field holds the flattening f itself "
           "(about 0.0034 for the usual ellipsoids), not its inverse." + hint;
}

// Null when there is no survey host or it has no plan canvas yet. Every caller checks before using
// it.
TTolvexCanvas* TFGPS::Canvas() {
    SurveyHost* host = TheSurveyHost();
    return host ? host->PlanCanvas() : nullptr;
}

void TFGPS::RepaintCanvas() {
    if (TTolvexCanvas* c = Canvas()) c->Refresh();
}

// Also enables or disables the spacing edits to match the automatic-grid box. Unreadable texts
// take the fallbacks: "abc" as the X spacing gives 100.
void TFGPS::FillDisplaySettings() {
    auto& b = DisplaySettings;
    b.OverlayFontSize = WholeOr(edOverlayFontSize, 40);
    b.OverlayDepthColor = cbOverlayDepthColor->Selected();
    b.OverlaySpeedColor = cbOverlaySpeedColor->Selected();
    b.GridVisible = cbGridVisible->isChecked();
    b.AutoGrid = cbAutoGrid->isChecked();
    b.GridSpacingX = NumberOr(edGridSpacingX, 100);
    b.GridSpacingY = NumberOr(edGridSpacingY, 100);
    b.GridColor = cbGridColor->Selected();
    b.ShowDepthLabels = cbShowDepthLabels->isChecked();
    edGridSpacingX->setEnabled(!b.AutoGrid);
    edGridSpacingY->setEnabled(!b.AutoGrid);
    b.DepthLabelSpacing = NumberOr(edDepthLabelSpacing, 10);
    b.DepthLabelFontName = edDepthLabelFontName->text().toStdString();
    b.DepthLabelFontSize = WholeOr(edDepthLabelFontSize, 12);
    b.DepthLabelTextColor = cbTextColor->Selected();
    b.EventLabelFontSize = WholeOr(edEventLabelFontSize, 24);
    b.EventLabelTextColor = cbEventLabelColor->Selected();
}

// Copies from the block, not the controls, so FillDisplaySettings must run first; RestoreAll and
// the lock both do.
void TFGPS::CopyBlockGridToCanvas() {
    if (TTolvexCanvas* c = Canvas()) {
        const auto& b = DisplaySettings;
        CopyGridToCanvas(*c, b.GridVisible, b.AutoGrid, b.GridSpacingX, b.GridSpacingY, b.GridColor);
    }
}

// Without a canvas this returns before the block is touched. The box's state reaches the block at
// the next FillDisplaySettings.
void TFGPS::cbGridVisibleClick() {
    TTolvexCanvas* c = Canvas();
    if (!c) return;
    c->GridVisible = cbGridVisible->isChecked();
    c->GridColor = cbGridColor->Selected();
    DisplaySettings.GridVisible = cbGridVisible->isChecked();
    c->Refresh();
}

// The block is updated even when no canvas exists yet.
void TFGPS::cbGridColorChange() {
    DisplaySettings.GridColor = cbGridColor->Selected();
    if (TTolvexCanvas* c = Canvas()) {
        c->GridColor = DisplaySettings.GridColor;
        c->Refresh();
    }
}

// The spacings come from the edits, not the block, and the block's spacings are left unchanged.
void TFGPS::cbAutoGridClick() {
    DisplaySettings.AutoGrid = cbAutoGrid->isChecked();
    edGridSpacingX->setEnabled(!DisplaySettings.AutoGrid);
    edGridSpacingY->setEnabled(!DisplaySettings.AutoGrid);
    if (TTolvexCanvas* c = Canvas()) {
        c->GridSpacingX = DisplaySettings.AutoGrid ? 0 : NumberOr(edGridSpacingX, 100);
        c->GridSpacingY = DisplaySettings.AutoGrid ? 0 : NumberOr(edGridSpacingY, 100);
        // The canvas chooses its own step while its automatic grid is on, whatever
        // the spacings: unticking here is what makes the typed spacings show.
        c->GridAutoScale = DisplaySettings.AutoGrid;
        c->Refresh();
    }
}

void TFGPS::cbShowDepthLabelsClick() { DisplaySettings.ShowDepthLabels = cbShowDepthLabels->isChecked(); }

// One handler serves both the event-label size edit and the screenshot-interval edit, and Sender
// tells them apart. The label size is re-read and repainted in either case. Only the interval edit
// reaches the timer.
void TFGPS::edEventLabelFontSizeChange(QObject* Sender) {
    DisplaySettings.EventLabelFontSize = WholeOr(edEventLabelFontSize, 24);
    RepaintCanvas();
    SurveyHost* host = TheSurveyHost();
    QTimer* screenshot = host ? host->ScreenshotTimer() : nullptr;
    if (Sender != eScreenshotInterval || !screenshot) return;
    // Whole seconds. "90" gives 90000 ms. "0" or a negative number stops the timer, and unreadable
    // text counts as 60. The product is capped at INT_MAX, so 3000000 seconds gives 2147483647 ms.
    const long long n = WholeOr(eScreenshotInterval, 60);
    const long long ms = std::min<long long>(n * 1000, INT_MAX);
    if (n > 0) {
        screenshot->setInterval(static_cast<int>(ms));
        screenshot->start();
    } else {
        screenshot->stop();
    }
}

void TFGPS::cbEventLabelColorChange() {
    DisplaySettings.EventLabelTextColor = cbEventLabelColor->Selected();
    RepaintCanvas();
}

void TFGPS::edOverlayFontSizeChange() {
    DisplaySettings.OverlayFontSize = WholeOr(edOverlayFontSize, 40);
    RepaintCanvas();
}

void TFGPS::cbOverlayDepthColorChange() {
    DisplaySettings.OverlayDepthColor = cbOverlayDepthColor->Selected();
    RepaintCanvas();
}

void TFGPS::cbOverlaySpeedColorChange() {
    DisplaySettings.OverlaySpeedColor = cbOverlaySpeedColor->Selected();
    RepaintCanvas();
}

// Setting the other box runs its own handler, which sets this box to the state it
// already has: exactly one of the two stays ticked.
void TFGPS::cbUseTMProjectionClick() { cbUseLCCProjection->setChecked(!cbUseTMProjection->isChecked()); }
void TFGPS::cbUseLCCProjectionClick() { cbUseTMProjection->setChecked(!cbUseLCCProjection->isChecked()); }

// Ticked, it disables both eLCCSP1 and eLCCSP2; their texts are kept and still saved.
void TFGPS::cLambert1Click() {
    eLCCSP1->setEnabled(!cLambert1->isChecked());
    eLCCSP2->setEnabled(!cLambert1->isChecked());
}

void TFGPS::cSBESMessageChange(QObject* Sender) {
    // A name not among the sounder formats leaves the pattern and the low-frequency box untouched.
    const SounderFormat* f = FindSounderFormat(cSBESMessage->currentText().toStdString());
    if (!f) return;
    const bool operatorChoice = Sender == cSBESMessage;
    if (operatorChoice || eSBESFormat->text().isEmpty()) {
        // "OTHER" has an empty default: the operator writes the pattern.
        eSBESFormat->setText(QString::fromLatin1(f->defaultPattern));
    }
    using Box = SounderFormat::LowFrequencyBox;
    SurveyHost* host = TheSurveyHost();
    // Formats marked Keep leave the low-frequency depth box as it is.
    if (!host || f->lowFrequencyBox == Box::Keep) return;
    host->ShowLowFrequencyDepth(f->lowFrequencyBox == Box::Show);
}
