// The settings dialog's window: its tabs and controls, the wiring of their
// handlers, show and close, and the port monitor.
#include "survey/UGPS.h"

#include "platform/Guard.h"
#include "survey/NavsetColorBox.h"
#include "survey/SounderFormats.h"
#include "survey/SurveyHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <initializer_list>

// The destructor clears this pointer only while it still points at the dialog being destroyed.
TFGPS* FGPS = nullptr;

namespace {

// The baud rates in the order the selector lists them; Selector sets the shown default, 9600, as
// edit text.
const char* const kBaudRates[] = {"110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",  "14400",
                                  "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
const char* const kDelays[] = {"1",   "5",   "10",  "100",  "200",  "300",  "400",   "500",   "600",   "700",
                               "800", "900", "1000", "2000", "3000", "5000", "10000", "20000", "50000", "100000"};

// Sets the Qt object name and returns the widget as its own type, so that creating, naming and
// assigning fit in one expression.
template <class T>
T* Named(T* w, const std::string& name) {
    w->setObjectName(QString::fromStdString(name));
    return w;
}

// The selector is editable, so the operator may type a value not in the list. The start text is
// set as edit text, so it need not be one of the entries.
QComboBox* Selector(QWidget* parent, const std::string& name, std::initializer_list<const char*> entries, const char* text) {
    auto* c = Named(new QComboBox(parent), name);
    c->setEditable(true);
    for (const char* e : entries) c->addItem(QString::fromLatin1(e));
    c->setEditText(QString::fromLatin1(text));
    return c;
}

// Same as the list version, for fixed arrays whose length comes from the type.
template <size_t N>
QComboBox* Selector(QWidget* parent, const std::string& name, const char* const (&entries)[N], const char* text) {
    auto* c = Named(new QComboBox(parent), name);
    c->setEditable(true);
    for (const char* e : entries) c->addItem(QString::fromLatin1(e));
    c->setEditText(QString::fromLatin1(text));
    return c;
}

QLineEdit* Edit(QWidget* parent, const char* name, const char* text = "") {
    auto* e = Named(new QLineEdit(parent), name);
    e->setText(QString::fromLatin1(text));
    return e;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption, bool checked) {
    auto* c = Named(new QCheckBox(QString::fromLatin1(caption), parent), name);
    c->setChecked(checked);
    return c;
}

// The start colour is set here, during BuildControls and before ConnectHandlers, so no change
// handler is connected yet to see it.
TNavsetColorBox* Colour(QWidget* parent, const char* name, TColor c) {
    auto* b = Named(new TNavsetColorBox(parent), name);
    b->SetSelected(c);
    return b;
}

QGroupBox* Group(QWidget* parent, const char* caption, const char* name) {
    return Named(new QGroupBox(QString::fromLatin1(caption), parent), name);
}

// The label takes the field's parent and is named after the field with an "l" prefix, such as
// lPort or lSPort. The field must therefore be named and parented first.
void AddRow(QFormLayout* form, const char* caption, QWidget* field) {
    auto* l = new QLabel(QString::fromLatin1(caption), field->parentWidget());
    l->setObjectName(QStringLiteral("l") + field->objectName());
    l->setBuddy(field);
    form->addRow(l, field);
}

// Black background with bold green text; firstLine becomes the memo's whole initial content.
QPlainTextEdit* Memo(QWidget* parent, const char* name, const char* firstLine, bool wrap) {
    auto* m = Named(new QPlainTextEdit(parent), name);
    QPalette p = m->palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Text, QColor(0, 255, 0));
    m->setPalette(p);
    QFont f = m->font();
    f.setBold(true);
    m->setFont(f);
    m->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m->setPlainText(QString::fromLatin1(firstLine));
    return m;
}

// Lines of a memo as the operator counts them: an empty memo holds none.
int LineCount(const QPlainTextEdit* m) { return m->document()->isEmpty() ? 0 : m->document()->blockCount(); }

} // namespace

// The order matters: the controls must exist before ConnectHandlers wires them. FormCreate runs
// after the wiring, so any edit or check it changes already fires its handler.
TFGPS::TFGPS(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FGPS"));
    setWindowTitle(QStringLiteral("Settings"));
    // The dialog stays above other windows and shows only a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    BuildControls();
    ConnectHandlers();
    FormCreate();
}

TFGPS::~TFGPS() {
    if (FGPS == this) FGPS = nullptr;
}

void TFGPS::BuildControls() {
    auto* top = new QVBoxLayout(this);
    // The dialog takes the size its layout asks for, and the operator cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    top->addWidget(PageControl1);

    // ---- GPS Settings ----
    GPSTabSheet = Named(new QWidget(PageControl1), "GPSTabSheet");
    PageControl1->addTab(GPSTabSheet, QStringLiteral("GPS Settings"));
    // ---- Sensor (SBES) Settings ----
    SensorTabSheet = Named(new QWidget(PageControl1), "SensorTabSheet");
    PageControl1->addTab(SensorTabSheet, QStringLiteral("Sensor (SBES) Settings"));

    // Holds addresses of the member pointers, so that one builder can fill either port's set of
    // controls.
    struct PortControls {
        QComboBox **port, **baud, **width, **stop, **parity, **priority, **delay, **log, **logTime, **dtr, **rts;
    };
    auto buildPort = [](QWidget* sheet, const char* groupCaption, const char* groupName, bool sounder,
                        PortControls pc) -> std::pair<QGroupBox*, QGroupBox*> {
        // Sounder controls get an "S" prefix, such as SBaudRate, which matches their member names.
        auto name = [sounder](const char* n) { return (sounder ? std::string("S") : std::string()) + n; };
        auto* ports = Group(sheet, groupCaption, groupName);
        auto* form = new QFormLayout(ports);
        *pc.port = Named(new QComboBox(ports), name("Port"));
        (*pc.port)->setEditable(true);
        // The list offers COM1 to COM211, and COM1 is shown at the start.
        for (int n = 1; n <= 211; ++n) (*pc.port)->addItem(QStringLiteral("COM%1").arg(n));
        (*pc.port)->setEditText(QStringLiteral("COM1"));
        AddRow(form, "Port No", *pc.port);
        *pc.baud = Selector(ports, name("BaudRate"), kBaudRates, "9600");
        AddRow(form, "Baud Rate", *pc.baud);
        *pc.width = Selector(ports, name("DataWidth"), {"5", "6", "7", "8"}, "8");
        AddRow(form, "Data Width", *pc.width);
        *pc.stop = Selector(ports, name("StopBits"), {"1", "1.5", "2"}, "1");
        AddRow(form, "Stop Bits", *pc.stop);
        *pc.parity = Selector(ports, name("Parity"), {"Even", "Mark", "None", "Odd", "Space"}, "None");
        AddRow(form, "Parity", *pc.parity);

        // The optional group gets a separate object name per port, so the two groups do not share
        // a name.
        auto* opt = Group(sheet, "Optional Settings", sounder ? "gbSOptional" : "gbOptional");
        auto* oform = new QFormLayout(opt);
        *pc.priority = Selector(opt, name("Priority"),
                                {"Higher", "Highest", "Idle", "Lower", "Lowest", "Normal", "TimeCritical"}, "Normal");
        AddRow(oform, "Priority", *pc.priority);
        *pc.delay = Selector(opt, name("Delay"), kDelays, "5");
        AddRow(oform, "Delay", *pc.delay);
        *pc.log = Selector(opt, name("NMEALog"), {"True", "False"}, "False");
        AddRow(oform, "NMEA LOG", *pc.log);
        *pc.logTime = Selector(opt, name("LogTime"), {"True", "False"}, "False");
        AddRow(oform, "Log Time", *pc.logTime);
        *pc.dtr = Selector(opt, name("EnableDTR"), {"True", "False"}, "True");
        AddRow(oform, "Enable DTR", *pc.dtr);
        *pc.rts = Selector(opt, name("EnableRTS"), {"True", "False"}, "True");
        AddRow(oform, "Enable RTS", *pc.rts);
        return {ports, opt};
    };

    {
        auto* grid = new QGridLayout(GPSTabSheet);
        // The GPS port group fills the first row, and the gyro check and GPS Set button fill the
        // second.
        auto [ports, opt] = buildPort(GPSTabSheet, "GPS Port Settings", "gbGPSPort", false,
                                     {&Port, &BaudRate, &DataWidth, &StopBits, &Parity, &Priority, &Delay, &NMEALog,
                                      &LogTime, &EnableDTR, &EnableRTS});
        grid->addWidget(ports, 0, 0);
        grid->addWidget(opt, 0, 1);
        GPSSet = Named(new QPushButton(QStringLiteral("GPS Set"), GPSTabSheet), "GPSSet");
        GyroEnabled = Check(GPSTabSheet, "GyroEnabled", "Enable Gyro", false);
        grid->addWidget(GyroEnabled, 1, 0);
        grid->addWidget(GPSSet, 1, 1, Qt::AlignRight);
    }
    {
        auto* grid = new QGridLayout(SensorTabSheet);
        // The same builder, with the sounder prefix, fills the sensor tab's first row.
        auto [ports, opt] = buildPort(SensorTabSheet, "NMEA Sensor Port Settings", "gbSensorPort", true,
                                     {&SPort, &SBaudRate, &SDataWidth, &SStopBits, &SParity, &SPriority, &SDelay,
                                      &SNMEALog, &SLogTime, &SEnableDTR, &SEnableRTS});
        grid->addWidget(ports, 0, 0);
        grid->addWidget(opt, 0, 1);
        auto* msg = Group(SensorTabSheet, "SBESMessage", "SBESMessage");
        auto* mform = new QFormLayout(msg);
        cSBESMessage = Named(new QComboBox(msg), "cSBESMessage");
        cSBESMessage->setEditable(true);
        // The format entries follow the table's order. The start text and the start pattern both
        // come from the table's first entry, so the two controls agree before the operator changes
        // either.
        for (const auto& f : SounderFormats()) cSBESMessage->addItem(QString::fromLatin1(f.name));
        cSBESMessage->setEditText(QStringLiteral("Tolvex SMT"));
        mform->addRow(cSBESMessage);
        eSBESFormat = Edit(msg, "eSBESFormat", SounderFormats()[0].defaultPattern);
        mform->addRow(eSBESFormat);
        grid->addWidget(msg, 1, 0, 1, 2);
        SensorEnabled = Check(SensorTabSheet, "SensorEnabled", "Sensor Enabled", false);
        SensorSet = Named(new QPushButton(QStringLiteral("SBES Set"), SensorTabSheet), "SensorSet");
        grid->addWidget(SensorEnabled, 2, 0);
        grid->addWidget(SensorSet, 2, 1, Qt::AlignRight);
    }

    // ---- Godetic Parameters ----
    ParametersTabSheet = Named(new QWidget(PageControl1), "ParametersTabSheet");
    PageControl1->addTab(ParametersTabSheet, QStringLiteral("Godetic Parameters"));
    {
        auto* grid = new QGridLayout(ParametersTabSheet);
        auto* tm = Group(ParametersTabSheet, "TM Parameters", "gbTM");
        auto* tmf = new QFormLayout(tm);
        AddRow(tmf, "Central Meridian", edCM = Edit(tm, "edCM"));
        AddRow(tmf, "Reference Latitude", edRL = Edit(tm, "edRL"));
        AddRow(tmf, "Scale Factor", edSF = Edit(tm, "edSF"));
        AddRow(tmf, "False Easting", edFE = Edit(tm, "edFE"));
        AddRow(tmf, "False Northing", edFN = Edit(tm, "edFN"));
        tmf->addRow(cbUseTMProjection = Check(tm, "cbUseTMProjection", "Use Projection", true));

        auto* datum = Group(ParametersTabSheet, "Datum", "gbDatum");
        auto* dl = new QVBoxLayout(datum);
        auto* nameRow = new QFormLayout();
        AddRow(nameRow, "Name of Datum", edNameOfDatum = Edit(datum, "edNameOfDatum"));
        dl->addLayout(nameRow);
        auto* ell = Group(datum, "Ellipsoid", "gbEllipsoid");
        auto* ef = new QFormLayout(ell);
        AddRow(ef, "Semi Major Axis", edSMA = Edit(ell, "edSMA"));
        AddRow(ef, "Flattening", edIF = Edit(ell, "edIF"));
        dl->addWidget(ell);
        auto* tp = Group(datum, "Transformation Parameters from WGS-84", "gbTransformation");
        auto* tf = new QFormLayout(tp);
        AddRow(tf, "X Rotation", edRX = Edit(tp, "edRX"));
        AddRow(tf, "Y Rotation", edRY = Edit(tp, "edRY"));
        AddRow(tf, "Z Rotation", edRZ = Edit(tp, "edRZ"));
        AddRow(tf, "X Shift", edSX = Edit(tp, "edSX"));
        AddRow(tf, "Y Shift", edSY = Edit(tp, "edSY"));
        AddRow(tf, "Z Shift", edSZ = Edit(tp, "edSZ"));
        AddRow(tf, "Scale Factor", edPPM = Edit(tp, "edPPM"));
        dl->addWidget(tp);
        cbUseDTP = Check(datum, "cbUseDTP", "Use DTP", true);
        // Checked and disabled, so the operator cannot turn the datum transformation off here.
        cbUseDTP->setEnabled(false);
        dl->addWidget(cbUseDTP);

        auto* lcc = Group(ParametersTabSheet, "LCC Parameters", "gbLCC");
        auto* lf = new QFormLayout(lcc);
        AddRow(lf, "Standard Parallel 1", eLCCSP1 = Edit(lcc, "eLCCSP1"));
        AddRow(lf, "Standard Parallel 2", eLCCSP2 = Edit(lcc, "eLCCSP2"));
        AddRow(lf, "Scale Factor", eLCCSF = Edit(lcc, "eLCCSF"));
        AddRow(lf, "Central Parallel", eLCCCP = Edit(lcc, "eLCCCP"));
        AddRow(lf, "Central Meridian", eLCCM = Edit(lcc, "eLCCM"));
        AddRow(lf, "False Easting", eLCCFE = Edit(lcc, "eLCCFE"));
        AddRow(lf, "False Norhing", eLCCFN = Edit(lcc, "eLCCFN"));
        lf->addRow(cbUseLCCProjection = Check(lcc, "cbUseLCCProjection", "Use Projection", false));
        lf->addRow(cLambert1 = Check(lcc, "cLambert1", "Use Lambert 1", false));

        grid->addWidget(tm, 0, 0);
        // The datum group spans both rows of the second column, beside the TM and LCC groups.
        grid->addWidget(datum, 0, 1, 2, 1);
        grid->addWidget(lcc, 1, 0);
    }

    // ---- Global Setting ----
    tGlobalSetting = Named(new QWidget(PageControl1), "tGlobalSetting");
    PageControl1->addTab(tGlobalSetting, QStringLiteral("Global Setting"));
    {
        auto* grid = new QGridLayout(tGlobalSetting);
        auto* g = Group(tGlobalSetting, "Grid Settings", "gbGrid");
        auto* gf = new QFormLayout(g);
        gf->addRow(cbGridVisible = Check(g, "cbGridVisible", "Show Grid", true));
        gf->addRow(cbAutoGrid = Check(g, "cbAutoGrid", "Auto Scale", false));
        AddRow(gf, "Grid Spacing X", edGridSpacingX = Edit(g, "edGridSpacingX", "100"));
        AddRow(gf, "Grid Spacing Y", edGridSpacingY = Edit(g, "edGridSpacingY", "100"));
        AddRow(gf, "Grid Color", cbGridColor = Colour(g, "cbGridColor", clSilver));

        auto* d = Group(tGlobalSetting, "Depth Labels", "gbDepthLabels");
        auto* df = new QFormLayout(d);
        df->addRow(cbShowDepthLabels = Check(d, "cbShowDepthLabels", "Show Depth Labels", true));
        AddRow(df, "Label Spacing (m)", edDepthLabelSpacing = Edit(d, "edDepthLabelSpacing", "10"));
        AddRow(df, "Font Name", edDepthLabelFontName = Edit(d, "edDepthLabelFontName", "Arial"));
        AddRow(df, "Font Size", edDepthLabelFontSize = Edit(d, "edDepthLabelFontSize", "12"));
        AddRow(df, "Text Color", cbTextColor = Colour(d, "cbTextColor", clBlack));

        auto* e = Group(tGlobalSetting, "Event Labels", "gbEventLabels");
        auto* ef = new QFormLayout(e);
        AddRow(ef, "Font Size", edEventLabelFontSize = Edit(e, "edEventLabelFontSize", "24"));
        AddRow(ef, "Text Color", cbEventLabelColor = Colour(e, "cbEventLabelColor", clRed));

        auto* s = Group(tGlobalSetting, "Screenshot", "gbScreenshot");
        auto* sf = new QFormLayout(s);
        // Unlike its neighbours, this edit starts empty.
        AddRow(sf, "Inteval (second)", eScreenshotInterval = Edit(s, "eScreenshotInterval"));

        auto* o = Group(tGlobalSetting, "Depth/Speed Overlay", "gbOverlay");
        auto* of = new QFormLayout(o);
        AddRow(of, "Font Size", edOverlayFontSize = Edit(o, "edOverlayFontSize", "40"));
        AddRow(of, "Depth Color", cbOverlayDepthColor = Colour(o, "cbOverlayDepthColor", clNavy));
        AddRow(of, "Speed Color", cbOverlaySpeedColor = Colour(o, "cbOverlaySpeedColor", clBlack));

        grid->addWidget(g, 0, 0);
        grid->addWidget(d, 0, 1);
        grid->addWidget(e, 1, 0);
        grid->addWidget(s, 1, 1);
        grid->addWidget(o, 2, 0);
    }

    // ---- I/O Port Monitor ----
    TabSheet1 = Named(new QWidget(PageControl1), "TabSheet1");
    PageControl1->addTab(TabSheet1, QStringLiteral("I/O Port Monitor"));
    {
        auto* v = new QVBoxLayout(TabSheet1);
        MemoGPS = Memo(TabSheet1, "MemoGPS", "NMEA POSITION DATA", true);
        MemoSensor = Memo(TabSheet1, "MemoSensor", "NMEA SENSOR DATA", false);
        v->addWidget(MemoGPS);
        v->addWidget(MemoSensor);
    }

    auto* bottom = new QHBoxLayout();
    // Qt reads "&&" in a caption as one literal ampersand.
    LockStateCheck1 = Check(this, "LockStateCheck1", "SAVE && LOCK SETTINGS", false);
    BitBtn2 = Named(new QPushButton(QStringLiteral("Close"), this), "BitBtn2");
    bottom->addWidget(LockStateCheck1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn2);
    top->addLayout(bottom);
}

void TFGPS::ConnectHandlers() {
    // Each check box's toggled signal reaches its member handler through GuardedSlot. Toggled is
    // also emitted when the program calls setChecked, so program-set states run the handlers too.
    auto onToggle = [this](QCheckBox* box, void (TFGPS::*handler)()) {
        connect(box, &QCheckBox::toggled, this, platform::GuardedSlot(this, handler));
    };
    onToggle(LockStateCheck1, &TFGPS::LockStateCheck1Click);
    onToggle(cbGridVisible, &TFGPS::cbGridVisibleClick);
    onToggle(cbAutoGrid, &TFGPS::cbAutoGridClick);
    onToggle(cbShowDepthLabels, &TFGPS::cbShowDepthLabelsClick);
    onToggle(cbUseTMProjection, &TFGPS::cbUseTMProjectionClick);
    onToggle(cbUseLCCProjection, &TFGPS::cbUseLCCProjectionClick);
    onToggle(cLambert1, &TFGPS::cLambert1Click);

    connect(BitBtn2, &QPushButton::clicked, this, platform::GuardedSlot([this] { BitBtn2Click(); }));
    connect(GPSSet, &QPushButton::clicked, this, platform::GuardedSlot([this] { GPSSetClick(); }));
    connect(SensorSet, &QPushButton::clicked, this, platform::GuardedSlot([this] { SensorSetClick(); }));

    // The operator's choice of a format: picking an entry or typing a name.
    connect(cSBESMessage, &QComboBox::textActivated, this, platform::GuardedSlot([this] { cSBESMessageChange(cSBESMessage); }));
    connect(cSBESMessage->lineEdit(), &QLineEdit::textEdited, this,
            platform::GuardedSlot([this] { cSBESMessageChange(cSBESMessage); }));

    // Edits whose change handler runs for the program's own writes too.
    connect(edEventLabelFontSize, &QLineEdit::textChanged, this,
            platform::GuardedSlot([this] { edEventLabelFontSizeChange(edEventLabelFontSize); }));
    // The flag is set on every change, including program writes, before the shared handler runs.
    connect(eScreenshotInterval, &QLineEdit::textChanged, this, platform::GuardedSlot([this] {
                screenshotIntervalFilled_ = true;
                edEventLabelFontSizeChange(eScreenshotInterval);
            }));
    connect(edOverlayFontSize, &QLineEdit::textChanged, this, platform::GuardedSlot([this] { edOverlayFontSizeChange(); }));

    // Colour selectors: the operator's choice only.
    connect(cbGridColor, &TNavsetColorBox::colorChanged, this, platform::GuardedSlot([this] { cbGridColorChange(); }));
    connect(cbEventLabelColor, &TNavsetColorBox::colorChanged, this, platform::GuardedSlot([this] { cbEventLabelColorChange(); }));
    connect(cbOverlayDepthColor, &TNavsetColorBox::colorChanged, this,
            platform::GuardedSlot([this] { cbOverlayDepthColorChange(); }));
    connect(cbOverlaySpeedColor, &TNavsetColorBox::colorChanged, this,
            platform::GuardedSlot([this] { cbOverlaySpeedColorChange(); }));

    // Every change to a memo runs its line-limit check.
    connect(MemoGPS, &QPlainTextEdit::textChanged, this, platform::GuardedSlot([this] { MemoGPSChange(); }));
    connect(MemoSensor, &QPlainTextEdit::textChanged, this, platform::GuardedSlot([this] { MemoSensorChange(); }));
    // Mouse events of a plain-text edit go to its viewport, so the filter sits on each viewport
    // rather than on the memo itself.
    MemoGPS->viewport()->installEventFilter(this);
    MemoSensor->viewport()->installEventFilter(this);
}

void TFGPS::FormCreate() { RestoreAll(); }

// Show events from the window system, such as a restore from minimised, are skipped, so FormShow
// runs only when the program shows the dialog.
void TFGPS::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous()) platform::Guarded([this] { FormShow(); });
}

// Escape, the title-bar close and the close() in BitBtn2Click all reach reject through QDialog, so
// each way out empties both memos.
void TFGPS::reject() {
    platform::Guarded([this] { FormCloseQuery(); });
    QDialog::reject();
}

void TFGPS::FormCloseQuery() {
    MemoSensor->clear();
    MemoGPS->clear();
}

void TFGPS::BitBtn2Click() { close(); }

// The monitor tab and the bottom row stay enabled, whatever the lock state.
void TFGPS::SetSettingsTabsEnabled(bool enabled) {
    for (QWidget* w : {GPSTabSheet, SensorTabSheet, ParametersTabSheet, tGlobalSetting}) w->setEnabled(enabled);
}

// ---- Monitor ----

void TFGPS::MemoGPSChange() {
    // Past 100 lines the whole memo is cleared, not trimmed. The clear emits textChanged again,
    // but the empty memo counts 0 lines, so the clearing stops there.
    if (LineCount(MemoGPS) > 100) MemoGPS->clear();
}

void TFGPS::MemoSensorChange() {
    if (LineCount(MemoSensor) > 100) MemoSensor->clear();
}

// Both memos' viewports lead here, so pressing on either memo pauses the echo until the button is
// released.
void TFGPS::MemoGPSMouseDown() {
    if (SurveyHost* host = TheSurveyHost()) host->SetEchoToMonitor(false);
}

void TFGPS::MemoGPSMouseUp() {
    if (SurveyHost* host = TheSurveyHost()) host->SetEchoToMonitor(true);
}

// The base result is returned, so the memo still receives its mouse events, and selecting text
// keeps working.
bool TFGPS::eventFilter(QObject* watched, QEvent* e) {
    if (watched == MemoGPS->viewport() || watched == MemoSensor->viewport()) {
        if (e->type() == QEvent::MouseButtonPress) platform::Guarded([this] { MemoGPSMouseDown(); });
        else if (e->type() == QEvent::MouseButtonRelease) platform::Guarded([this] { MemoGPSMouseUp(); });
    }
    return QDialog::eventFilter(watched, e);
}

void TFGPS::EchoGpsLine(const std::string& line) {
    // Lines that arrive while the dialog is hidden are dropped. Each byte becomes one Latin-1
    // character.
    if (isVisible()) MemoGPS->appendPlainText(QString::fromLatin1(line.data(), static_cast<int>(line.size())));
}

void TFGPS::EchoSensorLine(const std::string& line) {
    if (isVisible()) MemoSensor->appendPlainText(QString::fromLatin1(line.data(), static_cast<int>(line.size())));
}
