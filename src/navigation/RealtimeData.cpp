/*
 * Builds and runs the small always-on-top realtime data window: a tool bar of picture buttons, a
 * GPS status box of value labels that start as "---", and two depth boxes for high and low
 * frequency. Button handlers reach the navigation window through FNav or through NavLinks calls.
 * The hide button toggles a compact mode whose state is btHideImageIndex; assigning that index
 * also swaps the button's picture. Box colours are stored both in the palette and in a "boxColor"
 * property, and a single-shot timer runs once after creation and then deletes itself.
 */
#include "navigation/RealtimeData.h"

#include "navigation/NavTexts.h"
#include "navigation/RealtimeToolImages.h"
#include "frame/FormPlacement.h"
#include "navigation/NavLinks.h"
#include "navigation/unavigation.h"
#include "platform/DayFolders.h"
#include "platform/Guard.h"
#include "platform/Paths.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

TfRealtime* fRealtime = nullptr;

// The index is kept even while no button is attached, so Attach can apply it later.
TButtonImageIndex& TButtonImageIndex::operator=(int index) {
    index_ = index;
    if (button_) button_->setIcon(realtimeimages::ToolIcon(index));
    return *this;
}

void TButtonImageIndex::Attach(QToolButton* button) {
    button_ = button;
    *this = index_;
}

namespace {

QLabel* Caption(QWidget* parent, const char* text, int x, int y) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->move(x, y);
    return l;
}

// Each value label starts as "---" with its own point size, weight and text colour; the colour
// goes into the palette's WindowText role.
QLabel* Value(QWidget* parent, const char* name, int x, int y, int w, int h, TColor color, int pt, bool bold) {
    auto* l = new QLabel(QStringLiteral("---"), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, h);
    QFont f = l->font();
    f.setPointSize(pt);
    f.setBold(bold);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, platform::ToQColor(color));
    l->setPalette(p);
    return l;
}

// A button shows its picture alone: the hint is its tool tip, as a text it would
// not fit the button.
QToolButton* Tool(QToolBar* bar, const char* name, const char* hint, int imageIndex) {
    auto* b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromUtf8(hint));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIcon(realtimeimages::ToolIcon(imageIndex));
    b->setFixedSize(30, 26);
    bar->addWidget(b);
    return b;
}

QGroupBox* DepthBox(QWidget* parent, const char* name, const char* title, int y, TColor color, QLabel** label,
                    const char* labelName) {
    auto* g = new QGroupBox(QString::fromUtf8(title), parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setGeometry(4, y, 184, 95);
    // Set through SetBoxColor so that BoxColor can later read the same TColor back.
    TfRealtime::SetBoxColor(g, color);
    auto* l = new QLabel(QStringLiteral("---"), g);
    l->setObjectName(QString::fromLatin1(labelName));
    l->setGeometry(4, 18, 176, 72);
    l->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Consolas"));
    f.setPixelSize(52);
    f.setBold(true);
    l->setFont(f);
    *label = l;
    return g;
}

} // namespace

TfRealtime::TfRealtime(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("fRealtime"));
    setWindowTitle(QStringLiteral("Realtime Data"));
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    resize(192, 382);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setGeometry(0, 0, 192, 30);
    using namespace realtimeimages;
    // The size the buttons draw their pictures at: a button on a tool bar takes the bar's.
    ToolBar1->setIconSize(kToolImageSize);
    // btHide is the only button tied to an image index, since its picture changes with compact
    // mode; the other buttons keep the picture given here.
    btHide = Tool(ToolBar1, "btHide", "Hide Window", kEnterCompact);
    btHideImageIndex.Attach(btHide);
    ToolButton2 = Tool(ToolBar1, "ToolButton2", "Navigation Settings", kZoomIn);
    ToolButton3 = Tool(ToolBar1, "ToolButton3", "GPS Settings", kZoomOut);
    // The separator's action takes the object name ToolButton1.
    ToolBar1->addSeparator()->setObjectName(QStringLiteral("ToolButton1"));
    btOpenLogFolder = Tool(ToolBar1, "btOpenLogFolder", "Open Log Folder", kLogFolder);
    btShowOffsets = Tool(ToolBar1, "btShowOffsets", "Show Offsets", kOffsets);
    // One lambda serves all five buttons through a pointer to member; each click runs its handler
    // inside platform::Guarded.
    auto bind = [this](QToolButton* b, void (TfRealtime::*h)()) {
        connect(b, &QToolButton::clicked, this, [this, h] { platform::Guarded([this, h] { (this->*h)(); }); });
    };
    bind(btHide, &TfRealtime::btHideClick);
    bind(ToolButton2, &TfRealtime::ToolButton2Click);
    bind(ToolButton3, &TfRealtime::ToolButton3Click);
    bind(btOpenLogFolder, &TfRealtime::btOpenLogFolderClick);
    bind(btShowOffsets, &TfRealtime::btShowOffsetsClick);

    GPSGroupBox = new QGroupBox(QStringLiteral(" GPS Status "), this);
    GPSGroupBox->setObjectName(QStringLiteral("GPSGroupBox"));
    GPSGroupBox->setGeometry(4, 36, 184, 148);
    GPSGroupBox->setStyleSheet(QStringLiteral("QGroupBox::title { color: #000080; font-weight: bold; }"));
    SetBoxColor(GPSGroupBox, clWhite);
    Caption(GPSGroupBox, "Fix Type", 8, 20);
    Fixed = Value(GPSGroupBox, "Fixed", 90, 20, 90, 18, clGreen, 9, true);
    Caption(GPSGroupBox, "Speed", 8, 42);
    Speed = Value(GPSGroupBox, "Speed", 90, 40, 90, 22, clNavy, 12, true);
    Caption(GPSGroupBox, "Satellites", 8, 68);
    SatelliteLabel = Value(GPSGroupBox, "SatelliteLabel", 90, 68, 90, 18, clBlack, 9, false);
    Caption(GPSGroupBox, "Antenna Ht.", 8, 92);
    LAntennaH = Value(GPSGroupBox, "LAntennaH", 90, 92, 90, 18, clBlack, 9, false);
    Caption(GPSGroupBox, "Tide Ht.", 8, 118);
    LTideHt = Value(GPSGroupBox, "LTideHt", 90, 114, 90, 22, clTeal, 12, true);

    // The high box spans y 186 to 281 and the low box 287 to 382, which is why the window starts
    // 382 high.
    DepthFrameHi = DepthBox(this, "DepthFrameHi", " Depth (High Freq.) ", 186, clLime, &lDepthHi, "lDepthHi");
    DepthFrameLo = DepthBox(this, "DepthFrameLo", " Depth (Low Freq.) ", 287, clYellow, &lDepthLo, "lDepthLo");

    // Once, 10 s after creation: let the settings dialog match the low-frequency
    // box to the sounder format it read from the settings file.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { platform::Guarded([this] { Timer1Timer(); }); });
    Timer1->start();
}

// Runs on every show, not only the first, so the stored placement is applied each time the window
// appears.
void TfRealtime::FormShow() { LoadFormPlacement(this, false); }

void TfRealtime::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    platform::Guarded([this] { FormShow(); });
}

void TfRealtime::Timer1Timer() {
    NavLinks::ClickSounderFormatChange();
    // The timer is scheduled for deletion and its pointer cleared once its single run is over; the
    // null check lets a later call skip this cleanup.
    if (Timer1) {
        Timer1->deleteLater();
        Timer1 = nullptr;
    }
}

void TfRealtime::btHideClick() {
    // Index 0 stands for the full layout, so this branch enters compact mode, and index 1 leaves
    // it; any other value does nothing.
    if (btHideImageIndex == 0) {
        if (FNav) {
            FNav->tRealtime->hide();
            FNav->tDraw->hide();
            FNav->pRealtime->hide();
        }
        // Closed as its own close does, which stores what was typed there: leaving
        // compact mode shows it again, and its show reads the settings back.
        NavLinks::CloseNavset();
        if (FNav) {
            bool vis = FNav->isVisible();
            // Changing a window flag hides a visible window in Qt, so FNav is shown again only
            // when it was visible before.
            FNav->setWindowFlag(Qt::FramelessWindowHint, true);
            FNav->MainMenu1->hide();
            if (vis) FNav->show();
        }
        // Assigning 1 also redraws btHide's picture through TButtonImageIndex.
        btHideImageIndex = 1;
        NavLinks::ShowWaterfall(false);
        if (FNav) FNav->tShape->hide();
        // This window hides itself as well, after FNav's parts above and the waterfall.
        hide();
    } else if (btHideImageIndex == 1) {
        show();
        if (FNav) {
            FNav->tRealtime->show();
            FNav->tDraw->show();
            FNav->pRealtime->show();
        }
        NavLinks::ShowNavset(true);
        if (FNav) {
            bool vis = FNav->isVisible();
            FNav->setWindowFlag(Qt::FramelessWindowHint, false);
            FNav->MainMenu1->show();
            if (vis) FNav->show();
        }
        btHideImageIndex = 0;
        // The waterfall comes back only when the sounder port is open and FNav's tEchogram is
        // active; otherwise it stays hidden.
        if (NavLinks::SounderPortOpen() && FNav && FNav->tEchogram->isActive()) NavLinks::ShowWaterfall(true);
        if (FNav) FNav->tShape->show();
    }
}

void TfRealtime::ToolButton2Click() {
    // Clicks FNav's Zoomin button, so that button's own handler runs; without FNav nothing
    // happens.
    if (FNav) FNav->Zoomin->click();
}

void TfRealtime::ToolButton3Click() {
    // Clicks FNav's Zoomout button the same way.
    if (FNav) FNav->Zoomout->click();
}
void TfRealtime::btShowOffsetsClick() { NavLinks::ShowOffsets(); }

std::string TfRealtime::LogFolderToOpen(const std::string& rawLogName, const std::string& dayLogFolder) {
    // The day log folder stands for a file inside it.
    return navtexts::FolderAboveFile(rawLogName.empty() ? dayLogFolder : rawLogName);
}

void TfRealtime::btOpenLogFolderClick() {
    std::string folder = LogFolderToOpen(NavLinks::GnssLogFileName(), DayLogFolder);
    // A missing folder is created first, so the desktop has an existing folder to open.
    if (!platform::DirExists(folder)) platform::MakeDirs(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void TfRealtime::ShowLowFrequencyDepth() {
    // Showing and growing to 387 happen only while the box is hidden, so repeated calls leave the
    // height alone; hiding below shrinks the window to 289 the same way.
    if (DepthFrameLo->isHidden()) {
        DepthFrameLo->show();
        SetClientHeight(387);
    }
}

void TfRealtime::HideLowFrequencyDepth() {
    if (!DepthFrameLo->isHidden()) {
        DepthFrameLo->hide();
        SetClientHeight(289);
    }
}

void TfRealtime::SetBoxColor(QWidget* box, TColor c) {
    // Kept as a property so BoxColor can return the TColor exactly as given instead of rebuilding
    // it from the palette's QColor.
    box->setProperty("boxColor", static_cast<qlonglong>(c));
    box->setAutoFillBackground(true);
    QPalette p = box->palette();
    p.setColor(QPalette::Window, platform::ToQColor(c));
    box->setPalette(p);
}

TColor TfRealtime::BoxColor(const QWidget* box) {
    QVariant v = box->property("boxColor");
    // A widget never passed to SetBoxColor falls back to its palette's window colour.
    return v.isValid() ? static_cast<TColor>(v.toLongLong()) : platform::FromQColor(box->palette().color(QPalette::Window));
}

// The client height here is the widget's full height, and resizing keeps the current width.
void TfRealtime::SetClientHeight(int h) { resize(width(), h); }
int TfRealtime::ClientHeight() const { return height(); }
