#include "navigation/NavLinks.h"

#include "frame/About.h"
#include "frame/FormPlacement.h"
#include "navigation/RealtimeData.h"
#include "navigation/UMsg.h"
#include "navigation/uJoystick.h"
#include "navigation/unavigation.h"
#include "platform/IniFile.h"
#include "receivers/TolvexSerialGPS.h"

#include <QPalette>
#include <QTimer>
#include <QToolButton>

namespace NavLinks {


void CreateOwnedObjects(TFNav* nav) {
    nav->ZGPS1 = new TTolvexSerialGPS(nav);
    nav->ZGPS1->setObjectName(QStringLiteral("ZGPS1"));
    nav->ZGPS1->OnConnect = [nav](QObject*, int port) { nav->ZGPS1Connect(port); };
    nav->ZGPS1->OnDisconnect = [nav](QObject*, int port) { nav->ZGPS1Disconnect(port); };
    nav->ZGPS1->OnIdle = [nav](QObject*) { nav->ZGPS1Idle(); };
    nav->ZGPS1->OnTimeout = [nav](QObject*) { nav->ZGPS1Timeout(); };
    nav->ZGPS1->OnNewCommand = [nav](QObject*, const char* line) { nav->ZGPS1NewCommand(line); };
    nav->ZGPS1->OnPosition3DChange = [nav](QObject*, long double lat, long double lon, long double alt) {
        nav->ZGPS1Position3DChange(static_cast<double>(lat), static_cast<double>(lon), static_cast<double>(alt));
    };
    nav->ZGPS1->OnSpeedChange = [nav](QObject*, long double kmh) { nav->ZGPS1SpeedChange(static_cast<double>(kmh)); };
    nav->ZGPS1->OnSend = [nav](QObject*, std::string text) { nav->ZGPS1Send(text); };
    nav->ZSENSOR = new TTolvexSerialGPS(nav);
    nav->ZSENSOR->setObjectName(QStringLiteral("ZSENSOR"));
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
    }
}

void CloseOwnedPorts(TFNav* nav) {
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
    b->setProperty("fontColor", static_cast<qlonglong>(c));
}

void EnsureStandardLayers(TTolvexCanvas*) {}
void ReopenLayout(TFNav*, const std::string&) {}
void RestoreCanvasView(TFNav*, const platform::IniFile&) {}
void StoreCanvasView(TFNav*, platform::IniFile&) {}
void SaveLayout(TFNav*) {}

void ShowScreenshotInterval(int) {}

void ShowCompanionWindows() {
    if (fJoystick) fJoystick->show();
}

void SavePlacements(TFNav* nav) {
    SaveFormPlacement(nav);
    if (fRealtime) SaveFormPlacement(fRealtime);
    if (fJoystick) SaveFormPlacement(fJoystick);
}

void CloseSettingsWindows() {
    if (fRealtime) fRealtime->close();
}

void ShowAbout() {
    if (formAbout) formAbout->exec();
}

std::string SounderFormatName() { return {}; }

void SendToGnss(const std::string& text) {
    if (FNav && FNav->ZGPS1) FNav->ZGPS1->SendString(text);
}

std::string GnssLogFileName() { return FNav && FNav->ZGPS1 ? FNav->ZGPS1->LogFileName : std::string(); }

bool SounderPortOpen() { return FNav && FNav->ZSENSOR && FNav->ZSENSOR->Connected; }
bool EchogramRunning() { return FNav && FNav->tEchogram && FNav->tEchogram->isActive(); }
void ShowOffsets() {}
void ShowNavset(bool) {}
void ShowWaterfall(bool) {}
void ClickSounderFormatChange() {}

void CopyPortSettings() {}
bool SensorEnabled() { return false; }
bool GyroEnabled() { return false; }
void SetMonitorGpsWhite() {}
void EchoGpsLine(const std::string&) {}

bool OffsetsVisible() { return false; }
std::array<std::string, 4> OffsetsTexts() { return {"0", "1500", "0", "0"}; }

NavsetSnapshot NavsetValues() { return {}; }
std::array<std::string, 5> VesselShapeTexts() { return {}; }

void LatencyTickStarted() {}
void LatencyTickEnded() {}
void UpdateNtripPosition(double, double, double) {}

void MarkVesselLayer(TFNav*) {}
void FollowOrRefresh(TFNav*, bool, double, double) {}
void ShowDepthAndSpeed(TFNav*, double, double, double) {}
int FindLayer(TFNav*, const char*) { return -1; }
void ClearLayer(TFNav*, int) {}
void SetLayerPen(TFNav*, int, TColor, int) {}
void DrawLine(TFNav*, double, double, double, double, int) {}
void DrawCircle(TFNav*, double, double, double, int) {}
void DrawPoint(TFNav*, double, double, int) {}
void AddDepthLabel(TFNav*, double, double, double) {}

} // namespace NavLinks
