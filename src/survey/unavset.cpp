/*
 * Navigation-settings window: vessel width and colour, the map's update rate, the background
 * colour, two track colours with width and spacing, line-or-dot, and a shallow-water depth. Width,
 * vessel colour, background and update-rate changes apply at once through PlanOps. PlanOps is a
 * set of function objects built by ProgramPlan that look up the plan canvas on every call and do
 * nothing without it. A program show reads every field except the update rate from the ini
 * section, and close writes them back. TNavsetUpDown is a pair of arrow buttons stepping an
 * integer edit within a range.
 */
#include "survey/unavset.h"

#include "canvas/TolvexCanvas.h"
#include "frame/FormPlacement.h"
#include "frame/Themes.h"
#include "platform/Formats.h"
#include "platform/Guard.h"
#include "platform/IniFile.h"
#include "platform/TranslationPass.h"
#include "survey/NavsetColorBox.h"
#include "survey/SurveyHost.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

TNavset* Navset = nullptr;

namespace {
// The ini section every field is read from and written to.
const char* const kSection = "NAVIGATION_SETTINGS";
const char* const kVesselLayer = "~~Tolvex Vessel";
// All three track layers get the same pen width.
const char* const kTrackLayers[] = {"track_fix", "track_float", "track_nofix"};
} // namespace

// Text that platform::ParseInt rejects raises std::runtime_error naming that text. The handlers
// that call this run inside platform::Guarded.
int NavsetStrToInt(const QString& text) {
    auto v = platform::ParseInt(text.toStdString());
    if (!v) throw std::runtime_error("'" + text.toStdString() + "' is not a valid integer value");
    return *v;
}

// ---------------------------------------------------------------------------

TNavsetUpDown::TNavsetUpDown(QLineEdit* associate, int min, int max, int step, QWidget* parent)
    : QWidget(parent), associate_(associate), min_(min), max_(max), step_(step), position_(min) {
    // Two stacked 16 by 11 px arrows. They take no focus, so typing stays in the edit, and they
    // auto-repeat while held. The start position is the edit's number clamped to min..max, else
    // min.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    for (auto* b : {up_, down_}) {
        b->setFixedSize(16, 11);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        layout->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, [this] { platform::Guarded([this] { Up(); }); });
    connect(down_, &QToolButton::clicked, this, [this] { platform::Guarded([this] { Down(); }); });
    if (auto v = platform::ParseInt(associate_->text().toStdString())) position_ = std::clamp(*v, min_, max_);
}

void TNavsetUpDown::Move(int delta) {
    // The edit's number is the starting point when it holds one, as with a buddy
    // edit; otherwise the arrows go on from their own position.
    if (auto v = platform::ParseInt(associate_->text().toStdString())) position_ = std::clamp(*v, min_, max_);
    // With range 0..5000 step 50 and the edit at 480, one step up gives 530; at 4990 it stops at
    // 5000.
    position_ = std::clamp(position_ + delta, min_, max_);
    // setText emits textChanged, so the edit's change handler runs for every arrow step.
    associate_->setText(QString::number(position_));
}

// ---------------------------------------------------------------------------

TNavset::Plan TNavset::ProgramPlan() {
    // Every operation looks the navigation window and its canvas up afresh: the
    // window is made before its canvas, and either may be missing at any moment.
    Plan p;
    // The canvas comes through the survey host; no host or no canvas gives null. Each operation
    // below then does nothing, layerFindByName answers -1, and setMapInterval returns false.
    const auto plan = []() -> TTolvexCanvas* {
        SurveyHost* host = TheSurveyHost();
        return host ? host->PlanCanvas() : nullptr;
    };
    p.canvasExists = [plan] { return plan() != nullptr; };
    p.layerFindByName = [plan](const std::string& name) {
        TTolvexCanvas* c = plan();
        return c ? c->LayerFindByName(QString::fromStdString(name)) : -1;
    };
    p.setLayerPenWidth = [plan](int layer, int width) {
        if (TTolvexCanvas* c = plan()) c->SetLayerPenWidth(layer, width);
    };
    p.setLayerPenFg = [plan](int layer, TColor color) {
        if (TTolvexCanvas* c = plan()) c->SetLayerPenFg(layer, color);
    };
    p.setBackColor = [plan](TColor color) {
        if (TTolvexCanvas* c = plan()) c->SetBackColor(color);
    };
    p.repaint = [plan] {
        TTolvexCanvas* c = plan();
        if (!c) return;
        // The canvas is invalidated and then repainted immediately, not on a later paint cycle.
        c->Invalidate();
        c->RepaintNow();
    };
    p.setMapInterval = [](int ms) {
        SurveyHost* host = TheSurveyHost();
        QTimer* map = host ? host->MapTimer() : nullptr;
        if (!map) return false;
        map->setInterval(ms);
        return true;
    };
    return p;
}

// PlanOps is built in the initialiser list, before the body, so the handler run at the end of the
// constructor can already use it.
TNavset::TNavset(QWidget* parent) : QWidget(parent), PlanOps(ProgramPlan()) {
    setObjectName(QStringLiteral("Navset"));
    setWindowTitle(QStringLiteral("Navigation Settings"));
    // CustomizeWindowHint with only title and close hints leaves no minimise or maximise buttons;
    // the window stays above others.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setAutoFillBackground(true);
    FollowLook();

    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    // The pattern also accepts an empty string, so an edit can be cleared. The change handlers
    // then put a default back.
    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    auto* outer = new QVBoxLayout(this);

    gbVessel = new QGroupBox(QStringLiteral(" Vessel Color && Width"), this);
    named(gbVessel, "gbVessel");
    auto* gv = new QGridLayout(gbVessel);
    VesselColor = new TNavsetColorBox(gbVessel);
    named(VesselColor, "VesselColor");
    VesselColor->SetSelected(kDefaultVesselColor);
    VesselWidth = new QLineEdit(QStringLiteral("2"), gbVessel);
    named(VesselWidth, "VesselWidth");
    VesselWidth->setMaxLength(2);
    VesselWidth->setValidator(new QRegularExpressionValidator(digits, VesselWidth));
    VesselWidth->setFixedWidth(36);
    // Width arrows run 0..15 in steps of 1; the update-rate arrows below run 0..5000 in steps of
    // 50.
    udVesselWidth = new TNavsetUpDown(VesselWidth, 0, 15, 1, gbVessel);
    named(udVesselWidth, "udVesselWidth");
    lUpdateRate = new QLabel(QStringLiteral("Update Rate (ms)"), gbVessel);
    named(lUpdateRate, "lUpdateRate");
    eVesselUpdateRate = new QLineEdit(QStringLiteral("500"), gbVessel);
    named(eVesselUpdateRate, "eVesselUpdateRate");
    eVesselUpdateRate->setFixedWidth(50);
    lUpdateRate->setBuddy(eVesselUpdateRate);
    udVesselUpdateRate = new TNavsetUpDown(eVesselUpdateRate, 0, 5000, 50, gbVessel);
    named(udVesselUpdateRate, "udVesselUpdateRate");
    gv->addWidget(VesselColor, 0, 0);
    gv->addWidget(VesselWidth, 0, 1);
    gv->addWidget(udVesselWidth, 0, 2);
    gv->addWidget(lUpdateRate, 1, 0);
    gv->addWidget(eVesselUpdateRate, 1, 1);
    gv->addWidget(udVesselUpdateRate, 1, 2);
    outer->addWidget(gbVessel);

    gbBackground = new QGroupBox(QStringLiteral("Background Color"), this);
    named(gbBackground, "gbBackground");
    auto* gb = new QHBoxLayout(gbBackground);
    fcadColor = new TNavsetColorBox(gbBackground);
    named(fcadColor, "fcadColor");
    fcadColor->SetSelected(kDefaultBackgroundColor);
    gb->addWidget(fcadColor);
    outer->addWidget(gbBackground);

    gbTracks = new QGroupBox(QStringLiteral(" Track Lines (Fixed/Float)"), this);
    named(gbTracks, "gbTracks");
    auto* gt = new QGridLayout(gbTracks);
    ColorTracklines1 = new TNavsetColorBox(gbTracks);
    named(ColorTracklines1, "ColorTracklines1");
    ColorTracklines1->SetSelected(kDefaultFixedTrackColor);
    ColorTracklines0 = new TNavsetColorBox(gbTracks);
    named(ColorTracklines0, "ColorTracklines0");
    ColorTracklines0->SetSelected(kDefaultFloatTrackColor);
    lTrackWidth = new QLabel(QStringLiteral("Wid."), gbTracks);
    named(lTrackWidth, "lTrackWidth");
    TrackWidth = new QLineEdit(QStringLiteral("2"), gbTracks);
    named(TrackWidth, "TrackWidth");
    TrackWidth->setMaxLength(2);
    TrackWidth->setFixedWidth(36);
    lTrackWidth->setBuddy(TrackWidth);
    udTrackWidth = new TNavsetUpDown(TrackWidth, 0, 15, 1, gbTracks);
    named(udTrackWidth, "udTrackWidth");
    lTrackDistance = new QLabel(QStringLiteral("Dist (m)"), gbTracks);
    named(lTrackDistance, "lTrackDistance");
    TrackDistance = new QLineEdit(QStringLiteral("20"), gbTracks);
    named(TrackDistance, "TrackDistance");
    TrackDistance->setMaxLength(8);
    TrackDistance->setValidator(new QRegularExpressionValidator(digits, TrackDistance));
    TrackDistance->setFixedWidth(60);
    lTrackDistance->setBuddy(TrackDistance);
    udTrackDistance = new TNavsetUpDown(TrackDistance, 0, 500, 1, gbTracks);
    named(udTrackDistance, "udTrackDistance");
    cLineOrDot = new QCheckBox(QStringLiteral("Draw as Line"), gbTracks);
    named(cLineOrDot, "cLineOrDot");
    gt->addWidget(ColorTracklines1, 0, 0, 1, 3);
    gt->addWidget(ColorTracklines0, 1, 0, 1, 3);
    gt->addWidget(lTrackWidth, 2, 0);
    gt->addWidget(TrackWidth, 2, 1);
    gt->addWidget(udTrackWidth, 2, 2);
    gt->addWidget(lTrackDistance, 3, 0);
    gt->addWidget(TrackDistance, 3, 1);
    gt->addWidget(udTrackDistance, 3, 2);
    gt->addWidget(cLineOrDot, 4, 0, 1, 3);
    outer->addWidget(gbTracks);

    gbAlert = new QGroupBox(QStringLiteral("Alert"), this);
    named(gbAlert, "gbAlert");
    auto* ga = new QHBoxLayout(gbAlert);
    lShallowWater = new QLabel(QStringLiteral("Shallow Water"), gbAlert);
    named(lShallowWater, "lShallowWater");
    edDepthAlert1 = new QLineEdit(QStringLiteral("0.5"), gbAlert);
    named(edDepthAlert1, "edDepthAlert1");
    edDepthAlert1->setFixedWidth(60);
    lShallowWater->setBuddy(edDepthAlert1);
    lDepthUnit = new QLabel(QStringLiteral("m"), gbAlert);
    named(lDepthUnit, "lDepthUnit");
    ga->addWidget(lShallowWater);
    ga->addWidget(edDepthAlert1);
    ga->addWidget(lDepthUnit);
    outer->addWidget(gbAlert);

    // Text changes run for the code's writes as for typing (the arrows and the
    // restore rely on it); the colour boxes report the operator's choice only.
    auto onText = [this](QLineEdit* e, void (TNavset::*handler)()) {
        connect(e, &QLineEdit::textChanged, this, [this, handler] { platform::Guarded([&] { (this->*handler)(); }); });
    };
    onText(TrackWidth, &TNavset::TrackWidthChange);
    onText(VesselWidth, &TNavset::VesselWidthChange);
    onText(edDepthAlert1, &TNavset::edDepthAlert1Change);
    onText(TrackDistance, &TNavset::TrackDistanceChange);
    onText(eVesselUpdateRate, &TNavset::eVesselUpdateRateChange);
    connect(VesselColor, &TNavsetColorBox::colorChanged, this,
            [this] { platform::Guarded([this] { VesselColorChange(); }); });
    connect(fcadColor, &TNavsetColorBox::colorChanged, this,
            [this] { platform::Guarded([this] { fcadColorChange(); }); });
    // The up-down control writes its value into the edit when it is made, so the
    // map tick starts at the update rate shown (500 ms), not at the form's 200 ms.
    platform::Guarded([this] { eVesselUpdateRateChange(); });

    // The window is frozen at the size its layout asks for.
    adjustSize();
    setFixedSize(size());
    RegisterTranslatedWindow(this);
}

TNavset::~TNavset() {
    if (Navset == this) Navset = nullptr;
}

void TNavset::FormShow() {
    LoadFormPlacement(this, false);
    platform::IniFile ini;
    // Each setText fires its change handler, so restored widths reach the canvas immediately. The
    // ini defaults (3 for widths, 1 for the alert) differ from the constructor's initial texts.
    VesselWidth->setText(QString::fromStdString(ini.ReadString(kSection, "VesselWidth", "3")));
    TrackWidth->setText(QString::fromStdString(ini.ReadString(kSection, "TrackWidth", "3")));
    TrackDistance->setText(QString::fromStdString(ini.ReadString(kSection, "TrackDistance", "20")));
    VesselColor->SetSelected(ini.ReadInteger(kSection, "VesselColor", kDefaultVesselColor));
    ColorTracklines1->SetSelected(ini.ReadInteger(kSection, "ColorTracklines1", kDefaultFixedTrackColor));
    ColorTracklines0->SetSelected(ini.ReadInteger(kSection, "ColorTracklines0", kDefaultFloatTrackColor));
    fcadColor->SetSelected(ini.ReadInteger(kSection, "BackgroundColor", kDefaultBackgroundColor));
    {
        // The blocker keeps the restore from emitting the check box's toggled signal.
        const QSignalBlocker block(cLineOrDot);
        cLineOrDot->setChecked(ini.ReadBool(kSection, "cLineOrDot", true));
    }
    edDepthAlert1->setText(QString::fromStdString(ini.ReadString(kSection, "edDepthAlert", "1")));
}

void TNavset::FormCloseQuery() {
    {
        platform::IniFile ini;
        // All nine writes happen within the IniUpdate's scope, which ends before the form
        // placement is saved. Edit contents are stored as typed, colours as integers.
        platform::IniUpdate batch(ini);
        ini.WriteString(kSection, "VesselWidth", VesselWidth->text().toStdString());
        ini.WriteString(kSection, "TrackWidth", TrackWidth->text().toStdString());
        ini.WriteString(kSection, "TrackDistance", TrackDistance->text().toStdString());
        ini.WriteInteger(kSection, "VesselColor", VesselColor->Selected());
        ini.WriteInteger(kSection, "ColorTracklines1", ColorTracklines1->Selected());
        ini.WriteInteger(kSection, "ColorTracklines0", ColorTracklines0->Selected());
        ini.WriteInteger(kSection, "BackgroundColor", fcadColor->Selected());
        ini.WriteBool(kSection, "cLineOrDot", cLineOrDot->isChecked());
        ini.WriteString(kSection, "edDepthAlert", edDepthAlert1->text().toStdString());
    }
    SaveFormPlacement(this);
}

void TNavset::FormHide() { SaveFormPlacement(this); }

void TNavset::FollowLook() {
    // Under the "Windows" look the window background is white; any other look takes every role
    // from the application palette.
    if (ActiveThemeName() == QLatin1String("Windows")) {
        QPalette white;
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
    } else {
        setPalette(QPalette()); // every role from the application's palette
    }
}

void TNavset::changeEvent(QEvent* e) {
    // The base class handles the event first.
    QWidget::changeEvent(e);
    // Every look is set together with its style, so a new look arrives here as a
    // style change (its name is already the active one).
    if (e->type() == QEvent::StyleChange) FollowLook();
}

void TNavset::fcadColorChange() {
    // Without a canvas the choice is kept only in the colour box.
    if (PlanOps.canvasExists()) PlanOps.setBackColor(fcadColor->Selected());
}

void TNavset::TrackWidthChange() {
    // An empty edit is refilled with "2". That setText re-enters this handler, which applies width
    // 2, and this call then applies it again.
    if (TrackWidth->text().isEmpty()) TrackWidth->setText(QStringLiteral("2"));
    if (!PlanOps.canvasExists()) return;
    // Text that is not an integer throws here, after the empty check, so nothing is applied.
    const int w = NavsetStrToInt(TrackWidth->text());
    for (const char* name : kTrackLayers) {
        const int layer = PlanOps.layerFindByName(name);
        if (layer >= 0) PlanOps.setLayerPenWidth(layer, w);
    }
    PlanOps.repaint();
}

void TNavset::VesselWidthChange() {
    if (VesselWidth->text().isEmpty()) VesselWidth->setText(QStringLiteral("2"));
    if (!PlanOps.canvasExists()) return;
    // A missing vessel layer leaves the canvas unchanged and skips the repaint.
    const int layer = PlanOps.layerFindByName(kVesselLayer);
    if (layer < 0) return;
    PlanOps.setLayerPenWidth(layer, NavsetStrToInt(VesselWidth->text()));
    PlanOps.repaint();
}

void TNavset::VesselColorChange() {
    if (!PlanOps.canvasExists()) return;
    const int layer = PlanOps.layerFindByName(kVesselLayer);
    if (layer < 0) return;
    PlanOps.setLayerPenFg(layer, VesselColor->Selected());
    PlanOps.repaint();
}

void TNavset::edDepthAlert1Change() {
    // An empty alert edit becomes "0"; nothing else is applied here.
    if (edDepthAlert1->text().isEmpty()) edDepthAlert1->setText(QStringLiteral("0"));
}

void TNavset::TrackDistanceChange() {
    // An empty distance becomes "1"; it is only stored, not applied here.
    if (TrackDistance->text().isEmpty()) TrackDistance->setText(QStringLiteral("1"));
}

void TNavset::eVesselUpdateRateChange() {
    const QString t = eVesselUpdateRate->text();
    // Empty text means 500 ms, and anything below 50 becomes 50, so "20" gives 50. Without a map
    // timer setMapInterval returns false and the rate is simply not applied.
    int interval = t.isEmpty() ? 500 : NavsetStrToInt(t);
    if (interval < 50) interval = 50;
    PlanOps.setMapInterval(interval);
}

void TNavset::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous shows come from the window system, for example restoring from minimised. Only
    // shows requested by the program reload the ini values, so restoring keeps unsaved edits.
    if (!e->spontaneous()) platform::Guarded([this] { FormShow(); });
}

void TNavset::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // Placement is saved only when the program hides the window, not on a system-side hide.
    if (!e->spontaneous()) platform::Guarded([this] { FormHide(); });
}

void TNavset::closeEvent(QCloseEvent* e) {
    platform::Guarded([this] { FormCloseQuery(); });
    // The close is always accepted after the settings and placement are saved.
    e->accept();
}
