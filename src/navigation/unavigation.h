#pragma once
// The navigation window: the program's main window. It owns the two serial-port
// objects (GNSS receiver and echo sounder) and the plan canvas, starts and stops
// real time, turns each GNSS line into the vessel's position on the plan, and
// carries the menus and tool bars from which the other windows are opened.
//
// Its handlers share state through the program-wide run-time values declared
// below; each value has one writer and is read on the GUI thread only.
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "canvas/DisplaySettings.h"
#include "navigation/FixHistory.h"
#include "navigation/VesselTrack.h"
#include "platform/Colors.h"
#include "platform/SerialReader.h"
#include "platform/WorkQueue.h"
#include "survey/SurveyHost.h"

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;
class TNavGeodesy;
class TNavNumbers;
class TNavStatusBar;
class TCanvasModel;
class TTolvexCanvas;
class TTolvexSerialGPS;
class TTolvexNumericKeypad;
class TTolvexSimpleKeyboard;
class QUrl;
struct SounderFormat;
namespace layoutfile {
struct Snapshot;
}
namespace screenshots {
class TWriter;
}
namespace depthlog {
class TDepthLog;
class TOnceReports;
}

class TFNav : public QMainWindow, public SurveyHost {
    Q_OBJECT
public:
    explicit TFNav(QWidget* parent = nullptr);
    ~TFNav() override;

    // ---- Menu ----
    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction *New1 = nullptr, *Open1 = nullptr, *Save1 = nullptr, *SaveAs1 = nullptr, *Import1 = nullptr,
            *Export1 = nullptr, *Exit1 = nullptr;
    QMenu* Zoom1 = nullptr;
    QAction *In1 = nullptr, *Out1 = nullptr, *Extents1 = nullptr, *Window1 = nullptr, *Dynamic1 = nullptr;
    QMenu* Settings1 = nullptr; // "Tools"
    QAction *VesselShape1 = nullptr, *OpenLogFolder1 = nullptr, *LatencyWatchSet1 = nullptr,
            *TranslationEditor1 = nullptr;
    QMenu* ools1 = nullptr; // "Edit"
    QAction *ClearUnfixedTracks1 = nullptr, *ClearFixedTracks1 = nullptr, *ClearUserAddedShapes1 = nullptr,
            *Deletetracksselected1 = nullptr, *Followvessel1 = nullptr, *Donotfollowvessel1 = nullptr,
            *MarkEvent1 = nullptr;
    QMenu* mWindow = nullptr;
    QAction *NavigationSettings1 = nullptr, *mRealtimeWindow1 = nullptr, *Echogram1 = nullptr,
            *OffsetsandValues1 = nullptr, *themeSelection1 = nullptr, *SoundVelocityProfile1 = nullptr,
            *TolvexNTRIPClient1 = nullptr, *GenerateRunline1 = nullptr, *Parameters1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction *RemoteSupport1 = nullptr, *About1 = nullptr;

    // ---- Tool bars ----
    QToolBar* tRealtime = nullptr;
    // The real-time speed button: checkable, down while real time runs.
    QToolButton* Realtime = nullptr;
    QToolButton *tbRunline = nullptr, *ConnectIcon = nullptr, *tbFixed = nullptr, *tbFloat = nullptr,
                *tbAuto = nullptr, *bSelectTracks = nullptr, *bDelSelected = nullptr, *bFollowVessel = nullptr,
                *ToolButton13 = nullptr;
    QToolBar* tDraw = nullptr;
    QToolButton *bOpen = nullptr, *bSave = nullptr, *Zoomin = nullptr, *Zoomout = nullptr, *Zoomextents = nullptr,
                *Zoomwindow = nullptr, *Zoomdynamic = nullptr, *Zoompan = nullptr, *bMouseSelect = nullptr,
                *ToolButton11 = nullptr, *btEventAdd = nullptr, *btEventReset = nullptr, *bExit = nullptr,
                *bRestart = nullptr;
    QToolBar* tShape = nullptr;
    QToolButton *ToolButton7 = nullptr, *ToolButton12 = nullptr, *ToolButton21 = nullptr, *ToolButton23 = nullptr,
                *ToolButton27 = nullptr, *ToolButton28 = nullptr, *ToolButton29 = nullptr, *ToolButton30 = nullptr,
                *ToolButton31 = nullptr;

    // ---- Panels, status bar, timers ----
    QWidget* Panel4 = nullptr;    // the plan's panel
    QWidget* pRealtime = nullptr; // holds the status bar
    TNavStatusBar* sStatusBar = nullptr;
    std::vector<QLabel*> sStatusPanels; // the status bar's seven panels
    QTimer* tMap = nullptr;        // the map tick, 200 ms, off until GNSS data flows
    QTimer* tEchogram = nullptr;   // the sounder watch, 200 ms
    QTimer* tScreenshot = nullptr; // screenshots

    // ---- Run-time fields ----
    TTolvexNumericKeypad* NumericKeypad = nullptr;
    TTolvexSimpleKeyboard* SimpleKeyboard = nullptr;
    // Points the on-screen keypad or keyboard at a field and shows it in the
    // window's lower corner or centred at its foot; made on the first request.
    void ShowNumericKeypad(QWidget* target) override;
    void ShowSimpleKeyboard(QWidget* target) override;
    TTolvexSerialGPS* ZGPS1 = nullptr;   // GNSS receiver
    TTolvexSerialGPS* ZSENSOR = nullptr; // echo sounder
    TTolvexCanvas* fcad = nullptr;       // the plan
    // Received lines go to the settings dialog's monitor only while this is set.
    bool EchoToMonitor = false;

    // ---- What the windows below ask of this one ----
    TTolvexCanvas* PlanCanvas() override { return fcad; }
    bool ShallowAlarmShown() override;
    QTimer* MapTimer() override { return tMap; }
    QTimer* ScreenshotTimer() override { return tScreenshot; }
    TTolvexSerialGPS* GnssReceiver() override { return ZGPS1; }
    TTolvexSerialGPS* SounderReceiver() override { return ZSENSOR; }
    void SetEchoToMonitor(bool echo) override { EchoToMonitor = echo; }
    void SaveLayout() override;
    QAbstractButton* RealtimeButton() override;
    void ShowLowFrequencyDepth(bool show) override;

    // ---- Life cycle ----
    void FormCreate();
    void FormShow();
    // Closing asks nothing and never refuses.
    void FormCloseQuery();
    // Opens the standard layers that are missing and keeps their ids.
    void EnsureStandardLayers(TTolvexCanvas* canvas);
    void Exit1Click(QObject* Sender = nullptr);
    void About1Click(QObject* Sender = nullptr);
    void themeSelection1Click(QObject* Sender = nullptr);
    // File > Export...: the plan as an R12 DXF file (unavigation_export.cpp).
    void Export1Click(QObject* Sender = nullptr);

    // ---- Language (unavigation_language.cpp) ----
    // Creation: makes the translation object when there is none, switches it to
    // the given code unless "en", binds the status bar's double click and the
    // "Translation Editor" item, and shows the code in status panel 4.
    void SetupLanguage(const std::string& language);
    void ApplyTranslations();
    void ToggleLanguage();
    void TranslationEditor1Click(QObject* Sender = nullptr);

    // ---- Real time ----
    void RealtimeClick(QObject* Sender = nullptr);
    // Takes the settings dialog's datum and projection fields as they stand (saved
    // or not) for this run: builds the projection from them and writes them as a
    // start block into the day's geodesy log. Fields that give no usable projection,
    // or no dialog at all, are reported once, saying that fields corrected later
    // take effect at the next start; positions are then not projected, and nothing
    // else is taken instead. Throws when the log cannot be written.
    void WriteGeodesySessionLog();
    // Follows the dialog's two Lambert boxes: the map tick calls it, so a change
    // during a run projects from the next tick on, with the numbers taken at the
    // start. Each change to a projection that could be built is stated: a block of
    // the parameters now in force in the day's geodesy log and a line in the event
    // log (a log that cannot be written is reported, and the change stands). A
    // change to a projection whose fields were not usable is reported instead.
    void FollowProjectionChoice();

    // ---- GNSS port events ----
    // at: when the line arrived at the port (a line handed on without a port: now).
    void ZGPS1NewCommand(const std::string& line, const platform::Arrival& at = platform::Arrival::Now());
    void ZGPS1Connect(int port);
    void ZGPS1Disconnect(int port);
    void ZGPS1Idle();
    void ZGPS1Timeout();
    void ZGPS1Send(const std::string& text);
    // Either port's raw log could not be written (the port says so once per
    // opening): told in the error display.
    void PortLogFailure(const std::string& why);
    void ZGPS1Position3DChange(double latitude, double longitude, double altitude);
    void ZGPS1SpeedChange(double kmh);

    // ---- Sounder port (unavigation_sounder.cpp) ----
    // A sounding's row carries the time of its own line and the fix current then.
    void ZSENSORNewCommand(const std::string& line, const platform::Arrival& at = platform::Arrival::Now());
    // The echogram tick: the sounder watch, then one echogram column.
    void tEchogramTimer();
    void ZSENSORTimeout();
    void Echogram1Click(QObject* Sender = nullptr);

    // ---- Events (unavigation_events.cpp) ----
    void btEventAddClick(QObject* Sender = nullptr);
    void btEventResetClick(QObject* Sender = nullptr);

    // ---- Drawing-file commands (unavigation_files.cpp) ----
    // New asks first; Open merges a layout file; Save is the automatic save into
    // the day's layout folder that the next start reopens; Save As writes a chosen file.
    void New1Click(QObject* Sender = nullptr);
    void Open1Click(QObject* Sender = nullptr);
    void Save1Click(QObject* Sender = nullptr);
    void SaveAs1Click(QObject* Sender = nullptr);
    // Records the path as the current file and shows the folder above its folder
    // in status panel 3.
    void ShowCurrentFileFolder(const std::string& path);

    // ---- Menus, window openers, restart and exit (unavigation_menus.cpp) ----
    // A test's spy on the bound menu items and tool buttons: called with the
    // handler's name first; true takes the call and the handler does not run.
    std::function<bool(const char* handler)> HandlerSpy;
    // Starts a program detached (restart, remote support); false when it could not start.
    std::function<bool(const QString& program)> LaunchProgram;
    // Shows a folder in the desktop's file manager.
    std::function<void(const QUrl& folder)> OpenFolder;
    void ConnectIconClick(QObject* Sender = nullptr);
    void Parameters1Click(QObject* Sender = nullptr);
    void OffsetsandValues1Click(QObject* Sender = nullptr);
    void NavigationSettings1Click(QObject* Sender = nullptr);
    void VesselShape1Click(QObject* Sender = nullptr);
    void SoundVelocityProfile1Click(QObject* Sender = nullptr);
    void LatencyWatchSet1Click(QObject* Sender = nullptr);
    void mRealtimeWindow1Click(QObject* Sender = nullptr);
    void tbRunlineClick(QObject* Sender = nullptr);
    void OpenLogFolder1Click(QObject* Sender = nullptr);
    void Generate1Click(QObject* Sender = nullptr);
    void TolvexNTRIPClient1Click(QObject* Sender = nullptr);
    void RemoteSupport1Click(QObject* Sender = nullptr);
    void bRestartClick(QObject* Sender = nullptr);
    void bExitClick(QObject* Sender = nullptr);
    // The status bar's click: opens the current file's folder when panel 3 was clicked.
    void OpenCurrentFileFolder();
    void FreeNumericKeypad();
    void FreeSimpleKeyboard();

    // Waits until every layout save handed to the worker is written, and applies
    // the results (event line, settings key, title, or the failure message).
    void FinishSaves();
    // Pages in, on the save worker, a copy large enough for the plan (a timer asks
    // every second), so that the next save's copy costs the GUI thread no fresh memory.
    void PrepareLayoutCopy();

    // ---- Screenshots (unavigation_screenshot.cpp) ----
    // Grabs every monitor; the pictures are encoded and written on a worker.
    void tScreenshotTimer();
    // Waits until every picture handed to the worker is written, and reports.
    void DrainScreenshots();

    // ---- Map tick ----
    void tMapTimer();
    // A position is current while the GGA line that gave its fix is at most this old.
    static constexpr int64_t kFixMaxAgeMs = 2000;
    // Whether the latest position comes from a fix that is still current.
    bool FixCurrent() const;
    // The position state the GNSS handlers have built so far.
    fixhistory::FixState LiveFixState() const;
    // The position state in force when a line arrived at tick: an earlier one when
    // GNSS lines of a later arrival have been handled already; nullopt when the
    // tick is older than the states kept.
    std::optional<fixhistory::FixState> FixStateAt(int64_t tick) const;
    // The datum and projection the map projects with (taken at each real-time start).
    const TNavGeodesy& Projection() const { return *geodesy_; }

    // ---- Plan interaction (unavigation_plan.cpp) ----
    // The nine drawing tools of tShape: point, line, rectangle, polyline, ellipse,
    // polygon, spline, arc, circle.
    void ToolButton10Click(QObject* Sender = nullptr);
    void ToolButton9Click(QObject* Sender = nullptr);
    void ToolButton16Click(QObject* Sender = nullptr);
    void ToolButton14Click(QObject* Sender = nullptr);
    void ToolButton19Click(QObject* Sender = nullptr);
    void ToolButton15Click(QObject* Sender = nullptr);
    void ToolButton17Click(QObject* Sender = nullptr);
    void ToolButton20Click(QObject* Sender = nullptr);
    void ToolButton18Click(QObject* Sender = nullptr);
    void ZoomwindowClick(QObject* Sender = nullptr);
    void ZoomdynamicClick(QObject* Sender = nullptr);
    void ZoominClick(QObject* Sender = nullptr);
    void ZoomoutClick(QObject* Sender = nullptr);
    void ZoomextentsClick(QObject* Sender = nullptr);
    void bFollowVesselClick(QObject* Sender = nullptr);
    void ToolButton13Click(QObject* Sender = nullptr);
    // Clearing the user's shapes and the three track layers, each after a question.
    void ToolButton11Click(QObject* Sender = nullptr);
    void tbFixedClick(QObject* Sender = nullptr);
    void tbFloatClick(QObject* Sender = nullptr);
    void tbAutoClick(QObject* Sender = nullptr);
    void bMouseSelectClick(QObject* Sender = nullptr);
    void bSelectTracksClick(QObject* Sender = nullptr);
    void bDelSelectedClick(QObject* Sender = nullptr);
    // The canvas's events.
    void fcadShapeNumberSelected(TCanvasModel* Sender, short ShapeType, int ShapeNumber);
    void fcadWorldMouseMove(TCanvasModel* Sender, short Shift, double X, double Y, double Magnitude, double Angle);
    void fcadWorldMouseDown(TCanvasModel* Sender, short Button, short Shift, short Action, double X, double Y);
    void fcadDrawBegin(TCanvasModel* Sender, short ShapeType, double X, double Y);
    void fcadDrawEnd(TCanvasModel* Sender, short ShapeType, double X, double Y);
    void fcadDblClick(TTolvexCanvas* Sender);
    // The window's keys, seen before the focused control: Esc, F2, F3, Delete.
    // True when the key is consumed (Delete).
    bool FormKeyDown(unsigned short& Key, int Shift);

    // ---- Import of backgrounds (unavigation_import.cpp) ----
    // File > Import...: KML/KMZ, XYZ or DXF onto a layer named after the file.
    void Import1Click(QObject* Sender = nullptr);
    // The KML reader's converter: WGS 84 to the plan's grid with the map's own
    // datum and projection; leaves X and Y alone for a position it cannot project.
    void KMLToLocalGrid(double* X, double* Y, double Latitude, double Longitude);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Connects the plan's tool buttons and menu items, the canvas's six events and
    void AssignCanvasEvents();
    // Asks, then empties one layer found by name and writes the event line.
    void ClearTrackLayer(const char* layerName, const QString& question, const std::string& eventLine);
    // The polygon selections at the end of a selection drawing.
    void FinishSelection(bool tracks);
    // The id of the polyline that the drawing in progress made at its first click; -1 when none.
    int drawnPolylineId_ = -1;
    void BuildMenu();
    void BuildToolBars();
    // Binds the sounder, echogram and event handlers and starts the log sync timer.
    void WireSounderAndEvents();
    // Binds the menu items and tool buttons to their handlers, the status bar's click
    // and the screenshot timer.
    void BindMenus();
    // Runs a bound handler inside the guard, past the spy.
    void RunHandler(const char* name, const std::function<void()>& handler);
    // Hands the worker's finished screenshots to the reports.
    void TakeScreenshotResults();
    // Removes the shapes that are never saved: the grid and the vessel symbol.
    void ClearUnsavedLayers();
    // Shows a message in the message window (when show is set) and appends it to
    // the day's event log.
    void ReportMessage(const std::string& text, bool show = true);
    // A GNSS line or event at tick starts a new position state; the one it
    // replaces is kept for the soundings that came before it.
    void BeginFixState(int64_t tick);
    // The grid position of a state's latitude and longitude, with the projection
    // in force at the monotonic tick its line arrived; nullopt without a usable one.
    std::optional<std::pair<double, double>> GridPositionOf(const fixhistory::FixState& state, int64_t tick) const;
    // The sounder handler's jobs (unavigation_sounder.cpp).
    struct Sounding;
    // The sounder talks: its watch, the echogram and depth boxes, the monitor echo.
    void NoteSounderLine(const std::string& line, const platform::Arrival& at, const SounderFormat* format);
    // Scans the line and takes the draft; false when the line gives no depth to correct.
    bool ReadSounding(const std::string& line, Sounding& s);
    // Corrects the raw depths for sound velocity and draft; false when a setting
    // needed for it is not usable (reported once).
    bool CorrectSounding(Sounding& s);
    // The depth captions, the echogram's sounding and the shallow alarm.
    void ShowSounding(const Sounding& s);
    // The row of the day's files, with the time and the fix of the line's arrival.
    void LogSounding(const Sounding& s, const platform::Arrival& at);
    // Map tick pieces.
    void ReadVesselShapeValues();
    // The symbol at the last grid position; drawn as not current when current is false.
    void DrawVesselSymbol(bool current);
    // The real-time data window's values and the plan's status line for fix quality q.
    void ShowFixStatus(int q);
    // Without a current fix: the vessel symbol drawn as not current.
    void ShowFixLost();
    // The heading over true north: the gyro's when the gyro is enabled, else the
    // course over ground; nullopt while that source has given none.
    std::optional<double> SourceHeading() const;
    bool gyroHeadingSeen_ = false; // an HDT line has given the gyro's heading
    // The port stopped the map tick: the plan shows at once that there is no fix.
    void MarkFixLost();
    bool vesselDrawnCurrent_ = false;
    void TrackStep();
    void DepthLabelStep();
    // The fix's latitude and longitude, and its grid position or, when it has
    // none, that it is not projected.
    void ShowPositionInStatusBar(bool projected);

    bool shownOnce_ = false;
    // Settings texts read as numbers on every line or tick.
    std::unique_ptr<TNavNumbers> numbers_;
    // The datum and projection taken at the latest real-time start.
    std::unique_ptr<TNavGeodesy> geodesy_;
    // The grid of the track's last point: a track never joins two grids.
    std::string trackGridKey_;
    // The receiver's latest word on the fix: without one the position is stale.
    bool gnssNoFix_ = true;
    // Monotonic tick of the latest GGA line with a fix; 0 when there is none.
    int64_t lastGgaFixTick_ = 0;
    // The position states before the live one, and the tick the live one began.
    fixhistory::TFixHistory fixHistory_;
    int64_t fixStateSince_ = 0;
    // The last good values of the vessel-shape and navigation settings texts.
    vesseltrack::ShapeValues vesselShape_;
    int vesselWidth_ = 1, trackWidth_ = 1;
    double trackDistance_ = 0;
    // The day's coordinates and plain XYZ files, and the sounder problems already reported.
    std::unique_ptr<depthlog::TDepthLog> depthLog_;
    std::unique_ptr<depthlog::TOnceReports> sounderReports_;
    QTimer* tLogRetry_ = nullptr; // writes rows that waited for a file that takes them again
    QTimer* tLayoutCopy_ = nullptr; // keeps a copy for the next layout save paged in
    // Encodes and writes the screenshots off the GUI thread.
    std::unique_ptr<screenshots::TWriter> screenshotWriter_;
    // Layout saves: the record text is taken on the GUI thread, deflated and
    // written on a worker, one after the other; what the save changes besides the
    // file is done on the GUI thread once the file is whole.
    struct LayoutSaveResult {
        std::string path; // empty: a copy made ready for the next save
        bool saveAs = false;
        bool ok = false;
        std::shared_ptr<layoutfile::Snapshot> warmed;
        bool released = false; // a copy given back: nothing to apply
    };
    std::unique_ptr<platform::WorkQueue<LayoutSaveResult>> layoutSaves_;
    std::shared_ptr<layoutfile::Snapshot> spareSnapshot_;
    bool layoutCopyWarming_ = false;
    void EnsureLayoutSaves();
    void SubmitLayoutSave(const std::string& path, bool saveAs);
    void TakeLayoutSaveResults();
    // Lets go of a copy of the plan on the worker: freeing it costs about what making it did.
    void ReleaseLayoutCopy(std::shared_ptr<layoutfile::Snapshot> copy);
    // Reported once until a save succeeds again, or a grab gives a picture again.
    bool screenshotSaveReported_ = false, screenshotGrabReported_ = false;
};

extern TFNav* FNav;

// Puts every run-time value below back to its start-up value; a new navigation
// window starts a new run.
void ResetNavigationValues();

// ---- Run-time values of the navigation window's unit ----
// Real time (written by the real-time start and stop).
extern int RealtimeRunning;                // 0 idle, 1 running
extern uint32_t GnssStartTick;             // ms; non-zero while started
extern uint32_t SounderWatchStartTick;     // ms; non-zero while the sounder watch runs
extern uint32_t LastSounderTick;           // ms of the latest sounder line
extern bool SounderTimeoutReported;
extern bool SounderActive;
extern bool FollowVesselOn;                // initially true

// GNSS line handling.
extern double GyroHeading;                 // degrees
extern double SpeedKnots;
extern double RtkAntennaHeight, RtkTide;   // m
extern double OffsetACopy, SoundVelocityCopy, OffsetCCopy, TideHeightCopy;
extern int FixIndicatorQuality;
extern double CurrentLatitude, CurrentLongitude, CurrentHeight; // WGS 84 degrees, m
// True while the latest position came with a fix; a receiver without a fix (or
// no position yet) gives no position to project.
extern bool PositionValid;

// Map tick.
// GGAOverlayText and CurrentFixQuality: canvas/DisplaySettings.h, which the canvas reads.
extern double CurrentEasting, CurrentNorthing; // m
extern bool GridPositionValid;             // a grid position has been computed from a real fix
extern double GridConvergence;             // degrees
extern double VesselHeading;               // degrees clockwise from grid north
extern int LatencySampleCount;
extern double LatencyAverage;              // ms

// Sounder (written by the sounder handler).
extern double TrueDepthHi, TrueDepthLo;    // corrected depths, m; 0 while there is no bottom
extern double AlarmDepth;                  // m, from the navigation settings at every line
extern bool NewDepthAvailable;
// A sounding arrived that no depth label has used yet.
extern bool DepthLabelPending;

// Track state.
extern double LastTrackEasting, LastTrackNorthing;
extern bool TrackStarted;

// The standard layers' ids.
extern int GridLayerIndex, TrackFixLayerIndex, TrackNoFixLayerIndex, TrackFloatLayerIndex, TempShapeLayerIndex,
    UserShapeLayerIndex, EventLayerIndex, VesselLayerIndex;

extern std::string CurrentFilePath;

// Plan interaction.
extern bool DistanceMeasuring;
extern double DistanceStartX, DistanceStartY; // both 0 when no measurement runs
extern bool TrackSelectMode;                   // the next finished polygon selects tracks
extern bool ShapeSelectMode;                   // the next finished polygon selects shapes of all layers

// The plan distance of two world points.
double PlanDistance(double x1, double y1, double x2, double y2);
// The direction from (a, b) to (c, d) in radians, 0 to 2 pi; called with (start Y,
// start X, end Y, end X) it is the grid bearing clockwise from grid north.
double PlanBearing(double a, double b, double c, double d);
