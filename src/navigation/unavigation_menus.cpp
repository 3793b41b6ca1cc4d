// The main menu's and tool bars' bindings, the window openers, the NTRIP and
// remote-support items, restart and exit, and the current file's folder.
//
// A window that does not exist is passed over.
#include "navigation/unavigation.h"

#include "frame/FormPlacement.h"
#include "frame/TolvexKeyboard.h"
#include "navigation/NavLinks.h"
#include "navigation/NavStatusBar.h"
#include "navigation/NavTexts.h"
#include "navigation/RealtimeData.h"
#include "navigation/Screenshots.h"
#include "navigation/URunlines.h"
#include "platform/Application.h"
#include "platform/Guard.h"
#include "platform/ShutdownSignals.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"
#include "receivers/TolvexSerialGPS.h"
#include "receivers/uNTRIPSettings.h"
#include "survey/Bathymetry.h"
#include "survey/Latency.h"
#include "survey/UGPS.h"
#include "survey/UShape.h"
#include "survey/uSVP.h"
#include "survey/unavset.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cstdlib>

namespace {

// Shows a window and brings it to the front; nothing when it does not exist.
void ShowWindow(QWidget* w) {
    if (!w) return;
    w->show();
    w->raise();
}

} // namespace

void TFNav::RunHandler(const char* name, const std::function<void()>& handler) {
    platform::Guarded([&] {
        if (HandlerSpy && HandlerSpy(name)) return;
        handler();
    });
}

void TFNav::BindMenus() {
    LaunchProgram = [](const QString& program) { return QProcess::startDetached(program, {}); };
    OpenFolder = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };

    using Handler = void (TFNav::*)(QObject*);
    auto item = [this](QAction* a, const char* name, Handler h) {
        connect(a, &QAction::triggered, this, [this, a, name, h] { RunHandler(name, [&] { (this->*h)(a); }); });
    };
    // clicked() comes from the operator's click and from click(); a speed button
    // has already toggled its down state when it fires.
    auto button = [this](QToolButton* b, const char* name, Handler h) {
        connect(b, &QToolButton::clicked, this, [this, b, name, h] { RunHandler(name, [&] { (this->*h)(b); }); });
    };
    item(New1, "New1Click", &TFNav::New1Click);
    item(Open1, "Open1Click", &TFNav::Open1Click);
    item(Save1, "Save1Click", &TFNav::Save1Click);
    item(SaveAs1, "SaveAs1Click", &TFNav::SaveAs1Click);
    item(Exit1, "Exit1Click", &TFNav::Exit1Click);
    item(VesselShape1, "VesselShape1Click", &TFNav::VesselShape1Click);
    item(OpenLogFolder1, "OpenLogFolder1Click", &TFNav::OpenLogFolder1Click);
    item(LatencyWatchSet1, "LatencyWatchSet1Click", &TFNav::LatencyWatchSet1Click);
    item(MarkEvent1, "btEventAddClick", &TFNav::btEventAddClick);
    item(NavigationSettings1, "NavigationSettings1Click", &TFNav::NavigationSettings1Click);
    item(mRealtimeWindow1, "mRealtimeWindow1Click", &TFNav::mRealtimeWindow1Click);
    item(Echogram1, "Echogram1Click", &TFNav::Echogram1Click);
    item(OffsetsandValues1, "OffsetsandValues1Click", &TFNav::OffsetsandValues1Click);
    item(themeSelection1, "themeSelection1Click", &TFNav::themeSelection1Click);
    item(SoundVelocityProfile1, "SoundVelocityProfile1Click", &TFNav::SoundVelocityProfile1Click);
    item(TolvexNTRIPClient1, "TolvexNTRIPClient1Click", &TFNav::TolvexNTRIPClient1Click);
    item(GenerateRunline1, "Generate1Click", &TFNav::Generate1Click);
    item(Parameters1, "Parameters1Click", &TFNav::Parameters1Click);
    item(RemoteSupport1, "RemoteSupport1Click", &TFNav::RemoteSupport1Click);
    item(About1, "About1Click", &TFNav::About1Click);
    item(Import1, "Import1Click", &TFNav::Import1Click);
    item(Export1, "Export1Click", &TFNav::Export1Click);
    item(TranslationEditor1, "TranslationEditor1Click", &TFNav::TranslationEditor1Click);
    // Menu items that do what a button does. "Delete tracks selected" has no
    // handler: the Delete key reaches FormKeyDown instead.
    item(Window1, "ZoomwindowClick", &TFNav::ZoomwindowClick);
    item(Dynamic1, "ZoomdynamicClick", &TFNav::ZoomdynamicClick);
    item(In1, "ZoominClick", &TFNav::ZoominClick);
    item(Out1, "ZoomoutClick", &TFNav::ZoomoutClick);
    item(Extents1, "ZoomextentsClick", &TFNav::ZoomextentsClick);
    item(Followvessel1, "bFollowVesselClick", &TFNav::bFollowVesselClick);
    item(Donotfollowvessel1, "ToolButton13Click", &TFNav::ToolButton13Click);
    item(ClearUserAddedShapes1, "ToolButton11Click", &TFNav::ToolButton11Click);
    item(ClearFixedTracks1, "tbFixedClick", &TFNav::tbFixedClick);
    item(ClearUnfixedTracks1, "tbFloatClick", &TFNav::tbFloatClick);

    button(Realtime, "RealtimeClick", &TFNav::RealtimeClick);
    button(tbRunline, "tbRunlineClick", &TFNav::tbRunlineClick);
    button(ConnectIcon, "ConnectIconClick", &TFNav::ConnectIconClick);
    button(bOpen, "Open1Click", &TFNav::Open1Click);
    button(bSave, "Save1Click", &TFNav::Save1Click);
    button(btEventAdd, "btEventAddClick", &TFNav::btEventAddClick);
    button(btEventReset, "btEventResetClick", &TFNav::btEventResetClick);
    button(bExit, "bExitClick", &TFNav::bExitClick);
    button(bRestart, "bRestartClick", &TFNav::bRestartClick);
    button(Zoomwindow, "ZoomwindowClick", &TFNav::ZoomwindowClick);
    button(Zoomdynamic, "ZoomdynamicClick", &TFNav::ZoomdynamicClick);
    button(Zoomin, "ZoominClick", &TFNav::ZoominClick);
    button(Zoomout, "ZoomoutClick", &TFNav::ZoomoutClick);
    button(Zoomextents, "ZoomextentsClick", &TFNav::ZoomextentsClick);
    button(bFollowVessel, "bFollowVesselClick", &TFNav::bFollowVesselClick);
    button(ToolButton13, "ToolButton13Click", &TFNav::ToolButton13Click);
    button(ToolButton11, "ToolButton11Click", &TFNav::ToolButton11Click);
    button(tbFixed, "tbFixedClick", &TFNav::tbFixedClick);
    button(tbFloat, "tbFloatClick", &TFNav::tbFloatClick);
    button(tbAuto, "tbAutoClick", &TFNav::tbAutoClick);
    button(bMouseSelect, "bMouseSelectClick", &TFNav::bMouseSelectClick);
    button(bSelectTracks, "bSelectTracksClick", &TFNav::bSelectTracksClick);
    button(bDelSelected, "bDelSelectedClick", &TFNav::bDelSelectedClick);
    // The nine drawing tools of tShape, top to bottom.
    button(ToolButton7, "ToolButton10Click", &TFNav::ToolButton10Click);
    button(ToolButton12, "ToolButton9Click", &TFNav::ToolButton9Click);
    button(ToolButton21, "ToolButton16Click", &TFNav::ToolButton16Click);
    button(ToolButton23, "ToolButton14Click", &TFNav::ToolButton14Click);
    button(ToolButton27, "ToolButton19Click", &TFNav::ToolButton19Click);
    button(ToolButton28, "ToolButton15Click", &TFNav::ToolButton15Click);
    button(ToolButton29, "ToolButton17Click", &TFNav::ToolButton17Click);
    button(ToolButton30, "ToolButton20Click", &TFNav::ToolButton20Click);
    button(ToolButton31, "ToolButton18Click", &TFNav::ToolButton18Click);

    sStatusBar->OnClick = [this] { OpenCurrentFileFolder(); };

    connect(tScreenshot, &QTimer::timeout, this, [this] { platform::Guarded([this] { tScreenshotTimer(); }); });
    screenshotWriter_ = std::make_unique<screenshots::TWriter>([this] {
        // On the worker: the reports are made on the GUI thread.
        QMetaObject::invokeMethod(
            this, [this] { platform::Guarded([this] { TakeScreenshotResults(); }); }, Qt::QueuedConnection);
    });
}

// ---- Window openers ----

void TFNav::ConnectIconClick(QObject*) { ShowWindow(FGPS); }

void TFNav::Parameters1Click(QObject*) {
    if (FGPS) FGPS->setVisible(true); // not brought to the front
}

void TFNav::OffsetsandValues1Click(QObject*) { ShowWindow(Offsets); }
void TFNav::NavigationSettings1Click(QObject*) { ShowWindow(Navset); }
void TFNav::VesselShape1Click(QObject*) { ShowWindow(FShape); }
void TFNav::SoundVelocityProfile1Click(QObject*) { ShowWindow(fSVP); }
void TFNav::LatencyWatchSet1Click(QObject*) { ShowWindow(fLatency); }
void TFNav::mRealtimeWindow1Click(QObject*) { ShowWindow(fRealtime); }
void TFNav::tbRunlineClick(QObject*) { ShowWindow(fRunline1); }

void TFNav::OpenLogFolder1Click(QObject*) {
    if (fRealtime && fRealtime->btOpenLogFolder) fRealtime->btOpenLogFolder->click();
}

void TFNav::Generate1Click(QObject*) {
    // The plan is saved before lines are generated on it.
    Save1Click(Save1);
    if (fRunline1) {
        LoadFormPlacement(fRunline1, false);
        ShowWindow(fRunline1);
    }
}

void TFNav::TolvexNTRIPClient1Click(QObject*) {
    if (!frmNTRIPSettings) frmNTRIPSettings = new TfrmNTRIPSettings(this);
    if (ZGPS1 && ZGPS1->Connected && ZGPS1->SharedPort()) {
        // The shared port object, never its descriptor: after the port closes, a
        // number the next opened file reuses must not receive corrections.
        frmNTRIPSettings->SetGPSPort(ZGPS1->SharedPort(), "COM" + std::to_string(ZGPS1->Port));
        frmNTRIPSettings->UpdateVesselPosition(static_cast<double>(ZGPS1->GetLatitude()),
                                               static_cast<double>(ZGPS1->GetLongitude()),
                                               static_cast<double>(ZGPS1->GetAltitude()));
    }
    ShowWindow(frmNTRIPSettings);
}

void TFNav::RemoteSupport1Click(QObject*) {
    // Only an executable file of that name in the working folder; no shell.
    const QFileInfo program(QDir::current().absoluteFilePath(QStringLiteral("Vorsup")));
    if (!program.isFile() || !program.isExecutable()) return;
    if (LaunchProgram) LaunchProgram(program.absoluteFilePath());
}

void TFNav::bRestartClick(QObject*) {
    // The new instance starts once this one has saved its settings and layout and
    // let go of its ports (they are opened exclusively).
    close();
    const QString self = QString::fromStdString(platform::ProgramPath());
    if (!LaunchProgram || !LaunchProgram(self))
        platform::GetPrompt().Error(QStringLiteral("Quarnel could not be started again: ") + self);
}

void TFNav::bExitClick(QObject*) {
    // The immediate end, but not at the cost of the tracks since the last save.
    platform::ShutdownHasBegun();
    platform::Guarded([this] {
        NavLinks::SaveLayout(this);
        FinishSaves();
    });
    DrainScreenshots();
    platform::SyncPendingAppends();
    std::_Exit(255);
}

// ---- Status bar ----

void TFNav::OpenCurrentFileFolder() {
    if (!sStatusBar || sStatusBar->PanelCount() <= 3) return;
    const QRect panel = sStatusBar->Panels[3]->geometry();
    const int x = sStatusBar->ClickPos.x();
    if (x < panel.x() || x > panel.x() + panel.width()) return;
    if (CurrentFilePath.empty()) return;
    // A path is not URL text: "#" and "%" in a folder name must stay characters.
    if (OpenFolder) OpenFolder(QUrl::fromLocalFile(QString::fromStdString(navtexts::FolderAboveFile(CurrentFilePath))));
}

// ---- Keypads ----

void TFNav::FreeNumericKeypad() {
    delete NumericKeypad;
    NumericKeypad = nullptr;
}

void TFNav::FreeSimpleKeyboard() {
    delete SimpleKeyboard;
    SimpleKeyboard = nullptr;
}
