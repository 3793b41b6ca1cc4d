/*
 * Links the navigation window TFNav to the serial ports, the plan canvas and the companion windows
 * it works with; the companion windows are reached through global pointers. CreateOwnedObjects
 * makes the GNSS and sounder ports and the canvas, and routes the ports' callbacks into TFNav's
 * handlers. DestroyOwnedObjects empties those callbacks again, and CloseOwnedPorts closes the
 * ports. The remaining functions read or drive the other windows' widgets; each checks its window
 * pointer first and gives an empty or default value when that window does not exist. The sound
 * velocity profile is reached through a replaceable hook held in a function-local static.
 */
#include "navigation/NavLinks.h"

#include "frame/About.h"
#include "frame/FormPlacement.h"
#include "frame/Themes.h"
#include "frame/uTheme.h"
#include "navigation/RealtimeData.h"
#include "navigation/URunlines.h"
#include "navigation/UMsg.h"
#include "navigation/uCanvas.h"
#include "navigation/uJoystick.h"
#include "navigation/unavigation.h"
#include "formats/LayoutFile.h"
#include "platform/Application.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "canvas/TolvexCanvas.h"
#include "receivers/TolvexSerialGPS.h"
#include "receivers/uNTRIPSettings.h"
#include "survey/Bathymetry.h"
#include "survey/Latency.h"
#include "survey/NavsetColorBox.h"
#include "survey/UGPS.h"
#include "survey/UShape.h"
#include "survey/unavset.h"
#include "survey/uSVP.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>
#include <QToolButton>

namespace NavLinks {


void CreateOwnedObjects(TFNav* nav) {
    // Both ports are made with nav as parent. The GNSS port gets every callback, while the sounder
    // port gets only the line and log-failure callbacks. Each lambda captures nav, which is why
    // DestroyOwnedObjects clears them.
    nav->ZGPS1 = new TTolvexSerialGPS(nav);
    nav->ZGPS1->setObjectName(QStringLiteral("ZGPS1"));
    nav->ZGPS1->OnConnect = [nav](QObject*, int port) { nav->ZGPS1Connect(port); };
    nav->ZGPS1->OnDisconnect = [nav](QObject*, int port) { nav->ZGPS1Disconnect(port); };
    nav->ZGPS1->OnIdle = [nav](QObject*) { nav->ZGPS1Idle(); };
    nav->ZGPS1->OnTimeout = [nav](QObject*) { nav->ZGPS1Timeout(); };
    nav->ZGPS1->OnNewCommand = [nav](QObject*, const char* line) {
        // LineArrival is read inside the callback, so the handler gets the arrival time of the
        // line being delivered, not the time it is handled.
        nav->ZGPS1NewCommand(line, nav->ZGPS1->LineArrival());
    };
    nav->ZGPS1->OnPosition3DChange = [nav](QObject*, long double lat, long double lon, long double alt) {
        // The port reports long double values, and the window's handlers take double.
        nav->ZGPS1Position3DChange(static_cast<double>(lat), static_cast<double>(lon), static_cast<double>(alt));
    };
    nav->ZGPS1->OnSpeedChange = [nav](QObject*, long double kmh) { nav->ZGPS1SpeedChange(static_cast<double>(kmh)); };
    nav->ZGPS1->OnSend = [nav](QObject*, std::string text) { nav->ZGPS1Send(text); };
    nav->ZSENSOR = new TTolvexSerialGPS(nav);
    nav->ZSENSOR->setObjectName(QStringLiteral("ZSENSOR"));
    nav->ZSENSOR->OnNewCommand = [nav](QObject*, const char* line) {
        nav->ZSENSORNewCommand(line, nav->ZSENSOR->LineArrival());
    };
    // A log failure from either port goes to the same handler, together with its reason.
    for (TTolvexSerialGPS* p : {nav->ZGPS1, nav->ZSENSOR})
        p->OnLogFailure = [nav](QObject*, const std::string& why) { nav->PortLogFailure(why); };
    nav->fcad = new TTolvexCanvas(nav->Panel4);
    nav->fcad->setObjectName(QStringLiteral("fcad"));
    // Panel4 must already have a layout; QWidget::layout() gives null otherwise.
    nav->Panel4->layout()->addWidget(nav->fcad);
    // The plan takes the theme's panel colour; white while no theme is applied.
    nav->fcad->SetBackColor(platform::FromQColor(PlanStartColor()));
}

void DestroyOwnedObjects(TFNav* nav) {
    // The ports go with the window; their events must not reach a half-destroyed window.
    for (TTolvexSerialGPS* p : {nav->ZGPS1, nav->ZSENSOR}) {
        if (!p) continue;
        p->OnConnect = nullptr;
        p->OnDisconnect = nullptr;
        p->OnIdle = nullptr;
        p->OnTimeout = nullptr;
        p->OnNewCommand = nullptr;
        p->OnPosition3DChange = nullptr;
        p->OnSpeedChange = nullptr;
        p->OnSend = nullptr;
        p->OnLogFailure = nullptr;
    }
}

void CloseOwnedPorts(TFNav* nav) {
    // Each port closes in its own try block, so a throw from the GNSS port does not keep the
    // sounder port from closing. Exceptions from Close are swallowed.
    try {
        if (nav->ZGPS1) nav->ZGPS1->Close();
    } catch (...) {
    }
    try {
        if (nav->ZSENSOR) nav->ZSENSOR->Close();
    } catch (...) {
    }
}

void SetButtonFontColor(QToolButton* b, TColor c) {
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, platform::ToQColor(c));
    b->setPalette(p);
    // The colour is also stored as a property beside the palette, so that it can be read back as
    // the TColor value.
    b->setProperty("fontColor", static_cast<qlonglong>(c));
}

bool ReopenLayout(TFNav* nav, const std::string& path) {
    // A layout that is gone is simply not reopened; one that is there but cannot
    // be read (a folder, a loop of links) is reported, or the exit save would take
    // its place in the settings without a word.
    if (!nav->fcad || path.empty() || platform::NothingAt(path)) return true;
    const bool read = CadLoad(*nav->fcad, QString::fromStdString(path), -1, -1, 0);
    // The current file's folder is shown whether or not the load succeeded.
    nav->ShowCurrentFileFolder(path);
    return read;
}

void SaveLayout(TFNav* nav) { nav->Save1Click(); }

void ShowScreenshotInterval(int seconds) {
    if (FGPS && FGPS->eScreenshotInterval) FGPS->eScreenshotInterval->setText(QString::number(seconds));
}

void ShowCompanionWindows() {
    if (Offsets) Offsets->show();
    if (fJoystick) fJoystick->show();
}

void SavePlacements(TFNav* nav) {
    // Windows that do not exist are skipped; the navigation window itself is saved along with the
    // others.
    for (QWidget* w : std::initializer_list<QWidget*>{Offsets, Navset, nav, fRealtime, fSVP,
                                                      fRunline1, fWaterfal, fJoystick})
        if (w) SaveFormPlacement(w);
}

void CloseSettingsWindows() {
    for (QWidget* w : std::initializer_list<QWidget*>{Navset, Offsets, FGPS, fRealtime,
                                                      fRunline1, fWaterfal})
        if (w) w->close();
}

void ShutDownNtripWindow() {
    if (frmNTRIPSettings) frmNTRIPSettings->FormDestroy();
}

void ShowAbout() {
    if (formAbout) formAbout->exec();
}

void ShowTheme() {
    if (!fTheme) return;
    fTheme->show();
    fTheme->raise();
    fTheme->activateWindow();
}

// Empty when the settings dialog does not exist; otherwise the text the combo box shows.
std::string SounderFormatName() { return FGPS ? FGPS->cSBESMessage->currentText().toStdString() : std::string(); }

void SendToGnss(const std::string& text) {
    // Goes through the global FNav rather than a passed window, and sends nothing when FNav or its
    // GNSS port is missing.
    if (FNav && FNav->ZGPS1) FNav->ZGPS1->SendString(text);
}

std::string GnssLogFileName() { return FNav && FNav->ZGPS1 ? FNav->ZGPS1->LogFileName : std::string(); }

// False when the window or the sounder port is missing, as well as when the port is not connected.
bool SounderPortOpen() { return FNav && FNav->ZSENSOR && FNav->ZSENSOR->Connected; }
bool EchogramRunning() { return FNav && FNav->tEchogram && FNav->tEchogram->isActive(); }
void ShowOffsets() {
    if (Offsets) Offsets->show();
}

void ShowNavset(bool show) {
    if (Navset) Navset->setVisible(show);
}
void CloseNavset() {
    if (Navset) Navset->close();
}
void ShowWaterfall(bool show) {
    if (fWaterfal) fWaterfal->setVisible(show);
}
void ClickSounderFormatChange() {
    // Runs the dialog's own change handler with fRealtime, the same path a format change in the
    // dialog takes.
    if (FGPS) FGPS->cSBESMessageChange(fRealtime);
}

std::string SounderPattern() { return FGPS ? FGPS->eSBESFormat->text().toStdString() : std::string(); }

void EchoSensorLine(const std::string& line) {
    // Lines are echoed only while the dialog is visible.
    if (FGPS && FGPS->isVisible() && FGPS->MemoSensor) FGPS->MemoSensor->appendPlainText(QString::fromStdString(line));
}

void ShowBattery(double level) {
    if (fJoystick) fJoystick->ShowBattery(level);
}

void CopyPortSettings() {
    if (!FGPS) return;
    // Runs the dialog's GNSS handler and then its sensor set handler.
    FGPS->GPSSetClick();
    FGPS->SensorSetClick();
}

bool SensorEnabled() { return FGPS && FGPS->SensorEnabled->isChecked(); }
bool GyroEnabled() { return FGPS && FGPS->GyroEnabled->isChecked(); }

namespace {
// An edit's text, and its name as the dialog shows it: the caption beside it and
// the box it stands in, as three boxes have a "Scale Factor" ("Scale Factor (TM
// Parameters)").
GeodesyEdit EditOf(const QLineEdit* e) {
    QString name = e->objectName();
    // Uses FGPS, so callers must check it first. A label named "l" plus the edit's object name
    // replaces that name. For example, edit "edSF" with label "ledSF" reading "Scale Factor",
    // inside a box titled "TM Parameters", is named "Scale Factor (TM Parameters)". Without such a
    // label the object name stays.
    if (const auto* label = FGPS->findChild<QLabel*>(QStringLiteral("l") + e->objectName())) name = label->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(e->parentWidget()))
        name += QStringLiteral(" (") + box->title().trimmed() + QStringLiteral(")");
    return {e->text().toStdString(), name.toStdString()};
}
} // namespace

std::optional<GeodesyTexts> DialogGeodesyTexts() {
    // nullopt only when the dialog does not exist; the texts are otherwise taken as shown, saved
    // or not.
    if (!FGPS) return std::nullopt;
    const TFGPS& d = *FGPS;
    GeodesyTexts t;
    t.sma = EditOf(d.edSMA);
    t.flattening = EditOf(d.edIF);
    t.ppm = EditOf(d.edPPM);
    t.rx = EditOf(d.edRX);
    t.ry = EditOf(d.edRY);
    t.rz = EditOf(d.edRZ);
    t.sx = EditOf(d.edSX);
    t.sy = EditOf(d.edSY);
    t.sz = EditOf(d.edSZ);
    t.cm = EditOf(d.edCM);
    t.rl = EditOf(d.edRL);
    t.sf = EditOf(d.edSF);
    t.fe = EditOf(d.edFE);
    t.fn = EditOf(d.edFN);
    t.lccSp1 = EditOf(d.eLCCSP1);
    t.lccSp2 = EditOf(d.eLCCSP2);
    t.lccSf = EditOf(d.eLCCSF);
    t.lccCp = EditOf(d.eLCCCP);
    t.lccCm = EditOf(d.eLCCM);
    t.lccFe = EditOf(d.eLCCFE);
    t.lccFn = EditOf(d.eLCCFN);
    t.datumName = d.edNameOfDatum->text().toStdString();
    t.useDtp = d.cbUseDTP->isChecked();
    t.useTm = d.cbUseTMProjection->isChecked();
    t.useLcc = d.cbUseLCCProjection->isChecked();
    t.lambert1 = d.cLambert1->isChecked();
    return t;
}

std::optional<NavProjection> ChosenProjection() {
    if (!FGPS) return std::nullopt;
    // Reads only the two Lambert boxes, through the same ProjectionOf mapping that Build uses.
    return ProjectionOf(FGPS->cbUseLCCProjection->isChecked(), FGPS->cLambert1->isChecked());
}

void SetMonitorGpsWhite() {
    if (!FGPS || !FGPS->MemoGPS) return;
    QPalette p = FGPS->MemoGPS->palette();
    p.setColor(QPalette::Base, Qt::white);
    FGPS->MemoGPS->setPalette(p);
}

void EchoGpsLine(const std::string& line) {
    if (FGPS && FGPS->isVisible() && FGPS->MemoGPS) FGPS->MemoGPS->appendPlainText(QString::fromStdString(line));
}

bool OffsetsVisible() { return Offsets && Offsets->isVisible(); }

std::array<std::string, 4> OffsetsTexts() {
    // Default texts used when the offsets window does not exist, in the order of the fields below:
    // OffsetA, SV, OffsetC, TideHt.
    if (!Offsets) return {"0", "1500", "0", "0"};
    return {Offsets->OffsetA->text().toStdString(), Offsets->SV->text().toStdString(),
            Offsets->OffsetC->text().toStdString(), Offsets->TideHt->text().toStdString()};
}

NavsetSnapshot NavsetValues() {
    NavsetSnapshot v;
    // A default-constructed snapshot when the window does not exist.
    if (!Navset) return v;
    v.vesselColor = Navset->VesselColor->Selected();
    v.vesselWidth = Navset->VesselWidth->text().toStdString();
    v.fixColor = Navset->ColorTracklines1->Selected();
    v.floatColor = Navset->ColorTracklines0->Selected();
    v.trackWidth = Navset->TrackWidth->text().toStdString();
    v.trackDistance = Navset->TrackDistance->text().toStdString();
    v.lineOrDot = Navset->cLineOrDot->isChecked();
    return v;
}

std::optional<std::string> DepthAlarmText() {
    if (!Navset) return std::nullopt;
    return Navset->edDepthAlert1->text().toStdString();
}

std::optional<TColor> PlanColor() {
    if (!Navset) return std::nullopt;
    return Navset->fcadColor->Selected();
}

namespace {
SoundVelocityProfileHook& ProfileHook() {
    // A function-local static, so the hook is made on first use and stays empty until one is set.
    static SoundVelocityProfileHook hook;
    return hook;
}
} // namespace

void SetSoundVelocityProfileHook(SoundVelocityProfileHook hook) { ProfileHook() = std::move(hook); }

void UseSoundVelocityWindow() {
    // The hook is asked each time a profile is wanted. It gives an empty ProfileLine while no
    // profile is in use. The function it returns checks fSVP again at each call, and gives nullopt
    // once the window is gone.
    SetSoundVelocityProfileHook([]() -> depthlog::ProfileLine {
        if (!fSVP || !fSVP->ProfileInUse()) return {};
        return [](int line) { return fSVP ? fSVP->ColumnReadingAt(line) : std::nullopt; };
    });
}

depthlog::ProfileLine SoundVelocityProfile() {
    auto& hook = ProfileHook();
    // An empty ProfileLine when no hook has been set.
    return hook ? hook() : depthlog::ProfileLine();
}

std::array<std::string, 5> VesselShapeTexts() {
    // Five empty strings when the shape window does not exist.
    if (!FShape) return {};
    return {FShape->edAmount->text().toStdString(), FShape->edInterval->text().toStdString(),
            FShape->edRadious->text().toStdString(), FShape->edLArrow->text().toStdString(),
            FShape->edBArrow->text().toStdString()};
}

std::optional<std::array<std::string, 4>> SoundVelocityLists() {
    // nullopt when the window or its profile box is missing, or the box is unchecked.
    if (!fSVP || !fSVP->cUseSVP || !fSVP->cUseSVP->isChecked()) return std::nullopt;
    std::array<std::string, 4> lists;
    for (int n = 1; n <= 4; ++n) {
        // List n (1 to 4) goes to index n - 1, and every line ends in a newline, so an empty list
        // gives an empty text.
        std::string& text = lists[size_t(n - 1)];
        for (const std::string& line : fSVP->List(n)) text += line + "\n";
    }
    return lists;
}

void LatencyTickStarted() {
    // Latency ticks are counted only while that window exists.
    if (fLatency) fLatency->TickStarted();
}

void LatencyTickEnded() {
    if (fLatency) fLatency->TickEnded();
}

void UpdateNtripPosition(double lat, double lon, double h) {
    if (frmNTRIPSettings) frmNTRIPSettings->UpdateVesselPosition(lat, lon, h);
}

void HandGnssPortToNtrip(const platform::SharedSerialPort& port, const std::string& portName) {
    // A null port is never handed over.
    if (frmNTRIPSettings && port) frmNTRIPSettings->SetGPSPort(port, portName);
}

void TakeGnssPortFromNtrip() {
    if (frmNTRIPSettings) frmNTRIPSettings->ReleaseGPSPort();
}

} // namespace NavLinks
