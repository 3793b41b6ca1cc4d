// The navigation window's construction, creation, first show and shutdown.
#include "navigation/unavigation.h"

#include "canvas/DisplaySettings.h"
#include "canvas/TolvexCanvas.h"
#include "frame/FormPlacement.h"
#include "navigation/DepthLog.h"
#include "navigation/NavImport.h"
#include "navigation/NavGeodesy.h"
#include "navigation/NavLinks.h"
#include "survey/uSVP.h"
#include "navigation/NavNumbers.h"
#include "navigation/NavStatusBar.h"
#include "navigation/Screenshots.h"
#include "navigation/RealtimeData.h"
#include "navigation/UMsg.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/Guard.h"
#include "platform/ShutdownSignals.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"

#include <QApplication>
#include <QResizeEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QMenuBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Global pointer to the navigation window; the destructor clears it only when it still points at
// the window being destroyed.
TFNav* FNav = nullptr;

int RealtimeRunning = 0;
uint32_t GnssStartTick = 0;
uint32_t SounderWatchStartTick = 0;
uint32_t LastSounderTick = 0;
bool SounderTimeoutReported = false;
bool SounderActive = false;
bool FollowVesselOn = true;

// Gyro heading, grid convergence and vessel heading start at 1e-9 rather than 0, and
// ResetNavigationValues restores the same value.
double GyroHeading = 1e-9;
double SpeedKnots = 0;
double RtkAntennaHeight = 0, RtkTide = 0;
double OffsetACopy = 0, SoundVelocityCopy = 0, OffsetCCopy = 0, TideHeightCopy = 0;
int FixIndicatorQuality = 0;
double CurrentLatitude = 0, CurrentLongitude = 0, CurrentHeight = 0;
bool PositionValid = false;

double CurrentEasting = 0, CurrentNorthing = 0;
bool GridPositionValid = false;
double GridConvergence = 1e-9;
double VesselHeading = 1e-9;
int LatencySampleCount = 0;
double LatencyAverage = 0;

double TrueDepthHi = 0, TrueDepthLo = 0;
double AlarmDepth = 0;
bool NewDepthAvailable = false;
bool DepthLabelPending = false;

double LastTrackEasting = 0, LastTrackNorthing = 0;
bool TrackStarted = false;

// Each layer index stays -1 until EnsureStandardLayers resolves it by name on the plan canvas.
int GridLayerIndex = -1, TrackFixLayerIndex = -1, TrackNoFixLayerIndex = -1, TrackFloatLayerIndex = -1,
    TempShapeLayerIndex = -1, UserShapeLayerIndex = -1, EventLayerIndex = -1, VesselLayerIndex = -1;

std::string CurrentFilePath;

// Returns every navigation global to its starting value, including several declared outside this
// file: imported file times, GGA overlay text, fix quality, and the distance and selection modes.
// The constructor calls it first, so the window begins from these values whatever an earlier
// window left.
void ResetNavigationValues() {
    ImportedXYZFileTimes.clear();
    RealtimeRunning = 0;
    GnssStartTick = SounderWatchStartTick = LastSounderTick = 0;
    SounderTimeoutReported = SounderActive = false;
    FollowVesselOn = true;
    GyroHeading = 1e-9;
    SpeedKnots = RtkAntennaHeight = RtkTide = 0;
    OffsetACopy = SoundVelocityCopy = OffsetCCopy = TideHeightCopy = 0;
    FixIndicatorQuality = 0;
    CurrentLatitude = CurrentLongitude = CurrentHeight = 0;
    PositionValid = false;
    GGAOverlayText.clear();
    CurrentFixQuality = 0;
    CurrentEasting = CurrentNorthing = 0;
    GridPositionValid = false;
    GridConvergence = VesselHeading = 1e-9;
    LatencySampleCount = 0;
    LatencyAverage = 0;
    TrueDepthHi = TrueDepthLo = AlarmDepth = 0;
    NewDepthAvailable = DepthLabelPending = false;
    LastTrackEasting = LastTrackNorthing = 0;
    TrackStarted = false;
    GridLayerIndex = TrackFixLayerIndex = TrackNoFixLayerIndex = TrackFloatLayerIndex = TempShapeLayerIndex =
        UserShapeLayerIndex = EventLayerIndex = VesselLayerIndex = -1;
    CurrentFilePath.clear();
    DistanceMeasuring = TrackSelectMode = ShapeSelectMode = false;
    DistanceStartX = DistanceStartY = 0;
}

namespace {

// Object names let widgets and actions be found with findChild, as RealtimeButton does. An empty
// key sequence sets no shortcut.
QAction* AddItem(QMenu* menu, const char* name, const char* caption, const QKeySequence& key = {}) {
    auto* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
}

QMenu* AddMenu(QMenuBar* bar, const char* name, const char* caption) {
    auto* m = bar->addMenu(QString::fromUtf8(caption));
    m->setObjectName(QString::fromLatin1(name));
    // The menu's action gets the same name as the menu, so a lookup of either object by that name
    // finds a match.
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
}

QToolButton* AddButton(QToolBar* bar, const char* name, const char* caption) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(caption));
    // The buttons are text only and carry their captions, with no icons.
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(b);
    return b;
}

// The window sees its keys before the focused control, as with a key preview: an
// application filter takes each key press meant for a widget of the window once,
// at its first receiver (Qt hands an unaccepted press on to the parents, each
// through the filter again).
class KeyPreview : public QObject {
public:
    explicit KeyPreview(TFNav* nav) : QObject(nav), nav_(nav) {}

    // Release and shortcut-override events end the current press, so the next press is taken as
    // new. Only presses on widgets inside the navigation window are considered, and only F2, F3,
    // Escape and Delete reach FormKeyDown. A true result swallows the press before the focused
    // control sees it. A throw in FormKeyDown is caught by Guarded and leaves the press
    // unconsumed.
    bool eventFilter(QObject* watched, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t == QEvent::KeyRelease || t == QEvent::ShortcutOverride) {
            current_ = nullptr;
            return false;
        }
        if (t != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w->window() != nav_) return false;
        // The same event arriving at an ancestor of its first receiver is Qt passing an unaccepted
        // press up to the parents, so it is not previewed twice.
        if (e == current_ && receiver_ && receiver_ != w && w->isAncestorOf(receiver_)) return false;
        current_ = e;
        receiver_ = w;
        unsigned short key = VirtualKey(static_cast<QKeyEvent*>(e)->key());
        if (key == 0) return false;
        bool consumed = false;
        platform::Guarded([&] { consumed = nav_->FormKeyDown(key, 0); });
        return consumed;
    }

private:
    // Maps Qt keys to Windows virtual-key codes: Escape 27, Delete 46, F2 113, F3 114. Any other
    // key gives 0 and is not previewed.
    static unsigned short VirtualKey(int qtKey) {
        switch (qtKey) {
        case Qt::Key_Escape: return 27;
        case Qt::Key_Delete: return 46;
        case Qt::Key_F2: return 113;
        case Qt::Key_F3: return 114;
        default: return 0;
        }
    }
    TFNav* nav_;
    const QEvent* current_ = nullptr;
    // A QPointer reads as null once its widget is deleted, so a deleted receiver no longer takes
    // part in the repeat check.
    QPointer<QWidget> receiver_;
};

} // namespace

// Hooks each canvas callback to the matching member handler when the canvas exists. The key filter
// is installed on the whole application either way; it is parented to the window, so it is deleted
// with it.
void TFNav::AssignCanvasEvents() {
    if (fcad) {
        fcad->OnShapeNumberSelected = [this](TCanvasModel* s, short t, int n) { fcadShapeNumberSelected(s, t, n); };
        fcad->OnWorldMouseMove = [this](TCanvasModel* s, short sh, double x, double y, double m, double a) {
            fcadWorldMouseMove(s, sh, x, y, m, a);
        };
        fcad->OnWorldMouseDown = [this](TCanvasModel* s, short b, short sh, short a, double x, double y) {
            fcadWorldMouseDown(s, b, sh, a, x, y);
        };
        fcad->OnDrawBegin = [this](TCanvasModel* s, short t, double x, double y) { fcadDrawBegin(s, t, x, y); };
        fcad->OnDrawEnd = [this](TCanvasModel* s, short t, double x, double y) { fcadDrawEnd(s, t, x, y); };
        fcad->OnDblClick = [this](TTolvexCanvas* s) { fcadDblClick(s); };
    }
    qApp->installEventFilter(new KeyPreview(this));
}

// The order of steps matters. The globals are reset before anything reads them, and the menus and
// tool bars exist before WireSounderAndEvents and BindMenus run. FormCreate runs last inside
// Guarded, so a throw there is caught and does not end construction. tMap ticks every 200 ms.
// tEchogram gets an interval but no handler here, and tScreenshot gets its interval and start only
// in FormShow.
TFNav::TFNav(QWidget* parent) : QMainWindow(parent) {
    ResetNavigationValues();
    // Messages from the number helper go through ReportMessage, to the message window and the
    // day's event log.
    numbers_ = std::make_unique<TNavNumbers>([this](const std::string& m) { ReportMessage(m); });
    // Only the message window: the event log is what failed.
    SetEventLogFailureReporter([](const std::string& m) {
        // FMsg may not exist yet, or may exist no longer, so the reporter posts only when it does.
        if (FMsg) FMsg->Post(m, true);
    });
    geodesy_ = std::make_unique<TNavGeodesy>();
    setObjectName(QStringLiteral("FNav"));
    setWindowTitle(QStringLiteral("Quarnel"));
    resize(987, 541);
    BuildMenu();
    BuildToolBars();

    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    // Zero margins let the panel's content fill the whole central area.
    auto* lay = new QVBoxLayout(Panel4);
    lay->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(Panel4);

    sStatusBar = new TNavStatusBar(this, 7, 100);
    sStatusPanels = sStatusBar->Panels;
    setStatusBar(sStatusBar);
    pRealtime = sStatusBar; // the panel that holds the status bar: hiding it hides the bar

    tMap = new QTimer(this);
    tMap->setObjectName(QStringLiteral("tMap"));
    tMap->setInterval(200);
    connect(tMap, &QTimer::timeout, this, [this] { platform::Guarded([this] { tMapTimer(); }); });
    tEchogram = new QTimer(this);
    tEchogram->setObjectName(QStringLiteral("tEchogram"));
    tEchogram->setInterval(200);
    tScreenshot = new QTimer(this);
    tScreenshot->setObjectName(QStringLiteral("tScreenshot"));
    tLayoutCopy_ = new QTimer(this);
    tLayoutCopy_->setObjectName(QStringLiteral("tLayoutCopy"));
    tLayoutCopy_->setInterval(1000);
    connect(tLayoutCopy_, &QTimer::timeout, this, [this] { platform::Guarded([this] { PrepareLayoutCopy(); }); });
    // The timer is started here, so PrepareLayoutCopy runs every second from construction until
    // the window is destroyed.
    tLayoutCopy_->start();
    WireSounderAndEvents();
    BindMenus();

    platform::Guarded([this] { FormCreate(); });
    // The window registers as plan and survey host only after FormCreate; the destructor undoes
    // both registrations.
    SetPlanHost(this);
    SetSurveyHost(this);
}

// Teardown runs in this order: pending screenshots and layout saves first, then the keypads, then
// the host registrations. Each registration is cleared only if it still names this window. The
// event-log reporter, the owned objects and finally FNav follow.
TFNav::~TFNav() {
    screenshotWriter_.reset(); // writes what the worker still holds
    layoutSaves_.reset();
    FreeNumericKeypad();
    FreeSimpleKeyboard();
    if (TheSurveyHost() == this) SetSurveyHost(nullptr);
    if (ThePlanHost() == this) SetPlanHost(nullptr);
    SetEventLogFailureReporter({});
    NavLinks::DestroyOwnedObjects(this);
    if (FNav == this) FNav = nullptr;
}

void TFNav::SaveLayout() { NavLinks::SaveLayout(this); }

// True only while the Realtime button is checked and the plan's background is red.
bool TFNav::ShallowAlarmShown() { return Realtime && Realtime->isChecked() && fcad && fcad->BackColor == clRed; }

// The button is found by the object name AddButton gave it; the result is null if no child has
// that name.
QAbstractButton* TFNav::RealtimeButton() { return findChild<QAbstractButton*>(QStringLiteral("Realtime")); }

void TFNav::ShowLowFrequencyDepth(bool show) {
    // Does nothing while the realtime window does not exist.
    if (!fRealtime) return;
    if (show) fRealtime->ShowLowFrequencyDepth();
    else fRealtime->HideLowFrequencyDepth();
}

void TFNav::BuildMenu() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    File1 = AddMenu(MainMenu1, "File1", "File");
    New1 = AddItem(File1, "New1", "New", QKeySequence(Qt::CTRL | Qt::Key_N));
    Open1 = AddItem(File1, "Open1", "Open...", QKeySequence(Qt::CTRL | Qt::Key_O));
    Save1 = AddItem(File1, "Save1", "Save", QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveAs1 = AddItem(File1, "SaveAs1", "Save As...", QKeySequence(Qt::CTRL | Qt::Key_W));
    File1->addSeparator()->setObjectName("N1");
    Import1 = AddItem(File1, "Import1", "Import...", QKeySequence(Qt::CTRL | Qt::Key_I));
    Export1 = AddItem(File1, "Export1", "Export...", QKeySequence(Qt::CTRL | Qt::Key_X));
    File1->addSeparator()->setObjectName("N5");
    Exit1 = AddItem(File1, "Exit1", "Exit", QKeySequence(Qt::CTRL | Qt::Key_Q));

    // A key bound to two actions fires neither in Qt: the first item in menu order
    // keeps the shortcut, the later ones only show it.
    Zoom1 = AddMenu(MainMenu1, "Zoom1", "Zoom");
    In1 = AddItem(Zoom1, "In1", "In\tCtrl+I");
    Out1 = AddItem(Zoom1, "Out1", "Out\tCtrl+O");
    Extents1 = AddItem(Zoom1, "Extents1", "Extents", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
    Window1 = AddItem(Zoom1, "Window1", "Window\tCtrl+W");
    Dynamic1 = AddItem(Zoom1, "Dynamic1", "Dynamic", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));

    Settings1 = AddMenu(MainMenu1, "Settings1", "Tools");
    VesselShape1 = AddItem(Settings1, "VesselShape1", "Vessel Shape...");
    OpenLogFolder1 = AddItem(Settings1, "OpenLogFolder1", "Open Log Folder", QKeySequence(Qt::CTRL | Qt::Key_L));
    LatencyWatchSet1 = AddItem(Settings1, "LatencyWatchSet1", "Latency Watch/Set");
    TranslationEditor1 = AddItem(Settings1, "TranslationEditor1", "Translation Editor");

    // Object names do not follow captions here: ools1 is the Edit menu and Settings1 is the Tools
    // menu. Lookups by name use the object name.
    ools1 = AddMenu(MainMenu1, "ools1", "Edit");
    ClearUnfixedTracks1 = AddItem(ools1, "ClearUnfixedTracks1", "Clear tracks unfixed");
    ClearFixedTracks1 = AddItem(ools1, "ClearFixedTracks1", "Clear tracks fixed");
    ClearUserAddedShapes1 = AddItem(ools1, "ClearUserAddedShapes1", "Clear shapes user added");
    Deletetracksselected1 = AddItem(ools1, "Deletetracksselected1", "Delete tracks selected");
    ools1->addSeparator()->setObjectName("N2");
    Followvessel1 = AddItem(ools1, "Followvessel1", "Follow vessel");
    Donotfollowvessel1 = AddItem(ools1, "Donotfollowvessel1", "Do not follow vessel");
    ools1->addSeparator()->setObjectName("N7");
    MarkEvent1 = AddItem(ools1, "MarkEvent1", "Mark Event", QKeySequence(Qt::Key_F12));

    mWindow = AddMenu(MainMenu1, "mWindow", "Window");
    NavigationSettings1 = AddItem(mWindow, "NavigationSettings1", "Navigation Settings...");
    mRealtimeWindow1 = AddItem(mWindow, "mRealtimeWindow1", "Realtime Window...");
    Echogram1 = AddItem(mWindow, "Echogram1", "Echogram...\tCtrl+O");
    OffsetsandValues1 = AddItem(mWindow, "OffsetsandValues1", "Offsets...\tCtrl+O");
    mWindow->addSeparator()->setObjectName("N10");
    themeSelection1 = AddItem(mWindow, "themeSelection1", "Theme Selection...");
    SoundVelocityProfile1 = AddItem(mWindow, "SoundVelocityProfile1", "Sound Velocity Profile...");
    TolvexNTRIPClient1 = AddItem(mWindow, "TolvexNTRIPClient1", "Tolvex NTRIP Client...");
    GenerateRunline1 = AddItem(mWindow, "GenerateRunline1", "Generate Runline...");
    mWindow->addSeparator()->setObjectName("N9");
    Parameters1 = AddItem(mWindow, "Parameters1", "Device Settings...", QKeySequence(Qt::Key_F10));

    Help1 = AddMenu(MainMenu1, "Help1", "Help");
    RemoteSupport1 = AddItem(Help1, "RemoteSupport1", "Remote Support...");
    About1 = AddItem(Help1, "About1", "About...");

}

void TFNav::BuildToolBars() {
    tRealtime = new QToolBar(this);
    tRealtime->setObjectName(QStringLiteral("tRealtime"));
    tRealtime->setMovable(false);
    addToolBar(Qt::TopToolBarArea, tRealtime);
    Realtime = AddButton(tRealtime, "Realtime", "Realtime");
    Realtime->setCheckable(true); // a speed button of its own group, all up allowed
    tbRunline = AddButton(tRealtime, "tbRunline", "Runline");
    ConnectIcon = AddButton(tRealtime, "ConnectIcon", "Settings");
    tbFixed = AddButton(tRealtime, "tbFixed", "Fixed");
    tbFloat = AddButton(tRealtime, "tbFloat", "Float");
    tbAuto = AddButton(tRealtime, "tbAuto", "Auto");
    bSelectTracks = AddButton(tRealtime, "bSelectTracks", "Select Track");
    bDelSelected = AddButton(tRealtime, "bDelSelected", "Delete Slected");
    bFollowVessel = AddButton(tRealtime, "bFollowVessel", "Follow");
    ToolButton13 = AddButton(tRealtime, "ToolButton13", "No follow");

    // The break puts the drawing bar on a row of its own below the realtime bar; the shape bar
    // stands vertically at the left.
    addToolBarBreak(Qt::TopToolBarArea);
    tDraw = new QToolBar(this);
    tDraw->setObjectName(QStringLiteral("tDraw"));
    tDraw->setMovable(false);
    addToolBar(Qt::TopToolBarArea, tDraw);
    bOpen = AddButton(tDraw, "bOpen", "Open");
    bSave = AddButton(tDraw, "bSave", "Save");
    Zoomin = AddButton(tDraw, "Zoomin", "Zoom In");
    Zoomout = AddButton(tDraw, "Zoomout", "Zoom Out");
    Zoomextents = AddButton(tDraw, "Zoomextents", "Extents");
    Zoomwindow = AddButton(tDraw, "Zoomwindow", "Window");
    Zoomdynamic = AddButton(tDraw, "Zoomdynamic", "Dynamic");
    Zoompan = AddButton(tDraw, "Zoompan", "Pan");
    bMouseSelect = AddButton(tDraw, "bMouseSelect", "Select");
    ToolButton11 = AddButton(tDraw, "ToolButton11", "Clear User Shapes");
    btEventAdd = AddButton(tDraw, "btEventAdd", "Add Event");
    btEventReset = AddButton(tDraw, "btEventReset", "Reset Event");
    bExit = AddButton(tDraw, "bExit", "Exit");
    bRestart = AddButton(tDraw, "bRestart", "Restart");

    tShape = new QToolBar(this);
    tShape->setObjectName(QStringLiteral("tShape"));
    tShape->setMovable(false);
    tShape->setOrientation(Qt::Vertical);
    addToolBar(Qt::LeftToolBarArea, tShape);
    ToolButton7 = AddButton(tShape, "ToolButton7", "Point");
    ToolButton12 = AddButton(tShape, "ToolButton12", "Line");
    ToolButton21 = AddButton(tShape, "ToolButton21", "Rect");
    ToolButton23 = AddButton(tShape, "ToolButton23", "Polyline");
    ToolButton27 = AddButton(tShape, "ToolButton27", "Ellipse");
    ToolButton28 = AddButton(tShape, "ToolButton28", "Polygon");
    ToolButton29 = AddButton(tShape, "ToolButton29", "Spline");
    ToolButton30 = AddButton(tShape, "ToolButton30", "Arc");
    ToolButton31 = AddButton(tShape, "ToolButton31", "Circle");
}

void TFNav::FormCreate() {
    // Day folders; a folder that cannot be made is passed over.
    try {
        // Any exception is swallowed, here and for the icon below, so neither step can stop the
        // window from being created.
        CreateStartupDayFolders();
    } catch (...) {
    }
    // The icon beside the program, when there is one.
    try {
        std::string ico = platform::BesideProgram("Quarnel2.ico");
        if (platform::FileExists(ico)) {
            QIcon icon(QString::fromStdString(ico));
            if (!icon.isNull()) {
                QApplication::setWindowIcon(icon);
                setWindowIcon(icon);
            }
        }
    } catch (...) {
    }
    // The translation object, the language and the overlay font size come from
    // the settings file before any window shows a caption.
    std::string language = "en";
    {
        platform::IniFile ini;
        language = ini.ReadString("SETTINGS", "Language", "en");
        // A missing or non-numeric FontSize falls back to 40.
        DisplaySettings.OverlayFontSize =
            platform::StrToIntDef(ini.ReadString("OVERLAY_SETTINGS", "FontSize", "40"), 40);
    }
    SetupLanguage(language);
    // The two serial-port objects (GNSS and sounder) with their events, and the plan canvas.
    NavLinks::CreateOwnedObjects(this);
    // The canvas's events and the key preview.
    AssignCanvasEvents();
    // Lines are echoed to the settings dialog's monitor from the start.
    EchoToMonitor = true;
    // The real-time button.
    Realtime->setText(QStringLiteral("Start"));
    // The fixed size stops the button from following its caption's width.
    Realtime->setFixedSize(70, 28);
    QFont f(QStringLiteral("Segoe UI"), 10);
    f.setBold(true);
    Realtime->setFont(f);
    Realtime->setAutoRaise(false);
    NavLinks::SetButtonFontColor(Realtime, clNavy);
}

namespace {

// Keeps the plan at the view it was closed with through the resizes of the
// first show. The canvas fits its extents to each new client size by widening
// one axis, so a window that reaches its size in steps (layout, window manager)
// would open zoomed out, a little more at every start. While nothing but a
// resize has changed the view, each resize fits the stored view afresh.
class RestoredView : public QObject {
public:
    // Parented to the canvas, so it is destroyed with the canvas if it has not removed itself
    // before.
    RestoredView(TTolvexCanvas* cad, double left, double right, double top, double bottom)
        : QObject(cad), cad_(cad), view_{left, right, top, bottom} {
        // A canvas already on screen gets the stored view fitted at once. A hidden one records its
        // present view, and the first resize compares against it.
        if (cad->isVisible()) Fit(cad->width(), cad->height());
        else fitted_ = Current();
        cad->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == cad_ && event->type() == QEvent::Resize) {
            if (!Same(Current(), fitted_)) {
                // The operator or the vessel moved the view: resizes are the canvas's own again.
                cad_->removeEventFilter(this);
                // deleteLater rather than delete, because the object is still running inside its
                // own event filter.
                deleteLater();
            } else {
                const QSize size = static_cast<QResizeEvent*>(event)->size();
                Fit(size.width(), size.height());
            }
        }
        // The base result is false, so the canvas still receives the resize.
        return QObject::eventFilter(watched, event);
    }

private:
    using View = std::array<double, 4>; // left, right, top, bottom
    // Read in the order left, right, top, bottom, matching view_.
    View Current() const { return {cad_->WorldLeft, cad_->WorldRight, cad_->WorldTop, cad_->WorldBottom}; }
    bool Same(const View& a, const View& b) const {
        // The tolerance scales with the fitted view's width plus height: for a 1000 by 1000 view
        // it is 2e-6 world units. The negated comparison also counts a NaN coordinate as a change.
        const double tolerance = 1e-9 * (std::fabs(b[1] - b[0]) + std::fabs(b[2] - b[3]));
        for (size_t i = 0; i < a.size(); ++i)
            if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
        return true;
    }
    // Puts back the stored extents, lets the canvas fit them to the new size, and remembers the
    // result so the next resize can tell whether the view was touched.
    void Fit(int width, int height) {
        cad_->WorldLeft = view_[0];
        cad_->WorldRight = view_[1];
        cad_->WorldTop = view_[2];
        cad_->WorldBottom = view_[3];
        cad_->Resize(width, height);
        fitted_ = Current();
    }
    TTolvexCanvas* cad_;
    View view_, fitted_{};
};

} // namespace

void TFNav::FormShow() {
    // Runs before the layout is reopened and again after it, so the indices refer to the layers as
    // they stand once the file is loaded.
    EnsureStandardLayers(fcad);
    ApplyTranslations();
    try {
        platform::IniFile ini;
        std::string last = ini.ReadString("FILE", "Last File Saved", "");
        // A layout that fails to read fully is reported, but the show goes on.
        if (!NavLinks::ReopenLayout(this, last)) ReportMessage("Layout not read completely: " + last);
        if (fcad) {
            // The reopened file's vessel and grid shapes are dropped; the names match the ones
            // EnsureStandardLayers uses.
            for (const char* layer : {"~~Tolvex Vessel", "Tolvex Grid"}) {
                int id = fcad->LayerFindByName(QString::fromLatin1(layer));
                if (id >= 0) fcad->CadClearShapes(id);
            }
        }
        // The title carries the last saved file's name even when reopening it failed.
        setWindowTitle(QString::fromStdString("Quarnel - " + last));
        if (fcad) {
            try {
                // Without stored extents each axis defaults to 0..1000. If reading throws, all
                // four are set to those defaults together.
                double l = ini.ReadFloat("CANVAS", "PlanWorldLeft", 0), r = ini.ReadFloat("CANVAS", "PlanWorldRight", 1000),
                       t = ini.ReadFloat("CANVAS", "PlanWorldTop", 1000), b = ini.ReadFloat("CANVAS", "PlanWorldBottom", 0);
                fcad->WorldLeft = l;
                fcad->WorldRight = r;
                fcad->WorldTop = t;
                fcad->WorldBottom = b;
            } catch (...) {
                fcad->WorldLeft = 0;
                fcad->WorldRight = 1000;
                fcad->WorldTop = 1000;
                fcad->WorldBottom = 0;
            }
            // Grid autoscaling defaults to on, and both display modes default to 0.
            fcad->GridAutoScale = ini.ReadBool("CANVAS", "GridAutoScale", true);
            fcad->DepthSpeedDisplayMode = ini.ReadInteger("CANVAS", "DepthSpeedDisplayMode", 0);
            fcad->GGAOverlayPosition = ini.ReadInteger("CANVAS", "GGAOverlayPosition", 0);
        }
        // The interval is in seconds, 60 when absent. A value of 3,000,000 seconds would be 3e9 ms
        // and is clamped to INT_MAX; a negative value clamps to 0. Any value of 0 or less stops
        // the timer.
        int n = ini.ReadInteger("SCREENSHOT", "Interval", 60);
        NavLinks::ShowScreenshotInterval(n);
        // Seconds as milliseconds overflow an int beyond 24 days.
        tScreenshot->setInterval(static_cast<int>(std::clamp<long long>(n * 1000LL, 0, INT_MAX)));
        if (n > 0) tScreenshot->start();
        else tScreenshot->stop();
    } catch (...) {
    }
    EnsureStandardLayers(fcad);
    // Not the reopened file's last layer (often the vessel's, which the map tick empties).
    if (fcad && UserShapeLayerIndex >= 0) fcad->CurrentLayer = UserShapeLayerIndex;
    // The stored extents were written for the client size at exit: the aspect rule
    // fits them to the plan's size, now and at each resize until the view changes
    // (the window's placement below is the first), so that a metre has one length
    // on both axes and the view is the one closed with.
    if (fcad) new RestoredView(fcad, fcad->WorldLeft, fcad->WorldRight, fcad->WorldTop, fcad->WorldBottom);
    LoadFormPlacement(this, true);
    NavLinks::ShowCompanionWindows();
}

// Each standard layer is looked up by name and opened when not found, so each index holds either
// the existing layer or a newly opened one. A null canvas leaves the indices untouched.
void TFNav::EnsureStandardLayers(TTolvexCanvas* canvas) {
    if (!canvas) return;
    const std::pair<const char*, int*> layers[] = {
        {"Tolvex Grid", &GridLayerIndex},         {"track_fix", &TrackFixLayerIndex},
        {"track_nofix", &TrackNoFixLayerIndex},   {"track_float", &TrackFloatLayerIndex},
        {"tolvex_tempshape", &TempShapeLayerIndex}, {"tolvex_usershape", &UserShapeLayerIndex},
        {"event_number", &EventLayerIndex},       {"~~Tolvex Vessel", &VesselLayerIndex},
    };
    for (const auto& [name, id] : layers) {
        QString n = QString::fromLatin1(name);
        int found = canvas->LayerFindByName(n);
        *id = found == -1 ? canvas->LayerOpen(n) : found;
    }
}

void TFNav::FormCloseQuery() {
    // Realtime is disabled and queued events are processed, then 50 ms pass before the NTRIP
    // window and the ports are shut. Another 50 ms follow before the saves.
    Realtime->setEnabled(false);
    QCoreApplication::processEvents();
    QThread::msleep(50);
    // Every window's shutdown belongs here, not at the end of the event loop: a
    // restart launches the next instance as soon as this returns, and it must
    // find the caster and the correction port free.
    NavLinks::ShutDownNtripWindow();
    NavLinks::CloseOwnedPorts(this);
    QThread::msleep(50);
    // A failing save must not cost the placements and the plan's view.
    platform::Guarded([this] { NavLinks::SaveLayout(this); });
    // The end waits for the last save and tells how it went.
    platform::Guarded([this] { FinishSaves(); });
    DrainScreenshots();
    NavLinks::SavePlacements(this);
    NavLinks::CloseSettingsWindows();
    try {
        platform::IniFile ini;
        if (fcad) {
            // The canvas values are written as one batch through IniUpdate; FormShow reads the
            // same keys at the next start.
            platform::IniUpdate batch(ini);
            ini.WriteFloat("CANVAS", "PlanWorldLeft", fcad->WorldLeft);
            ini.WriteFloat("CANVAS", "PlanWorldRight", fcad->WorldRight);
            ini.WriteFloat("CANVAS", "PlanWorldTop", fcad->WorldTop);
            ini.WriteFloat("CANVAS", "PlanWorldBottom", fcad->WorldBottom);
            ini.WriteBool("CANVAS", "GridAutoScale", fcad->GridAutoScale);
            ini.WriteInteger("CANVAS", "DepthSpeedDisplayMode", fcad->DepthSpeedDisplayMode);
            ini.WriteInteger("CANVAS", "GGAOverlayPosition", fcad->GGAOverlayPosition);
        }
    } catch (const std::exception& e) {
        // Only a std::exception is caught here, and its text is shown.
        platform::ShowErrorText(e.what());
    }
}

void TFNav::Exit1Click(QObject*) {
    // The shutdown sequence saves the layout: once is enough.
    close();
}

void TFNav::About1Click(QObject*) { NavLinks::ShowAbout(); }

void TFNav::themeSelection1Click(QObject*) { NavLinks::ShowTheme(); }

void TFNav::ReportMessage(const std::string& text, bool show) {
    // The text goes to the message window when one exists, and to the day's event log in every
    // case.
    if (FMsg) FMsg->Post(text, show);
    AppendAutoEvent(text, DayEventLogFile());
}

void TFNav::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // FormShow runs on the first show only; later shows, such as after the window was hidden, do
    // not reread the layout or settings.
    if (!shownOnce_) {
        shownOnce_ = true;
        platform::Guarded([this] { FormShow(); });
    }
}

void TFNav::closeEvent(QCloseEvent* e) {
    // From here a log-out's or a closed terminal's signals must not end the
    // shutdown half-way.
    platform::ShutdownHasBegun();
    platform::Guarded([this] { FormCloseQuery(); });
    // The close is accepted whatever FormCloseQuery did, and the event loop is then told to quit.
    e->accept();
    QCoreApplication::quit();
}
