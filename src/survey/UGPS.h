#pragma once
// The settings dialog: the two serial ports (GNSS receiver and echo sounder), the
// sounder sentence format, the gyro switch, the datum and projection parameters,
// the grid, label and overlay display settings and the screenshot interval.
//
// Its controls are the live source of these settings: the navigation window reads
// them while it runs, and the program-wide DisplaySettings block is filled from
// them. It restores every control from the settings file while it is created and
// writes them only when the operator ticks "SAVE && LOCK SETTINGS", which saves
// everything and locks the settings tabs; unticking unlocks them.
//
// Check boxes run their handlers whenever their state changes (by the operator or
// by the dialog itself, as the restore and the projection exclusion rely on);
// selectors and edits run theirs only where a handler is named below.
#include <QDialog>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/Colors.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TNavsetColorBox;
class TTolvexCanvas;
class TTolvexSerialGPS;

// ---- Port settings ----

// A port tab's selectors as they show.
struct PortSelectorTexts {
    std::string Port, BaudRate, DataWidth, StopBits, Parity, Priority, Delay, NMEALog, LogTime, EnableDTR, EnableRTS;
};

// The serial-port object's settings as the operator chose them, every one checked.
struct PortChoice {
    int Port = 1;
    int BaudRate = 9600;
    int DataBits = 4;   // byte size - 4
    int StopBits = 1;   // 1 one, 2 one and a half, 3 two
    int Parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t Priority = 0;
    int PollInterval = 50;
    bool LogEnabled = false;
    bool LogTimestamp = false;
    bool EnableDTR = false;
    bool EnableRTS = false;
    std::string LogFileName;
};

// A port setting that cannot be applied as chosen; the text says which and why.
class PortSettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks the selectors' texts of one port ("GPS" or "Sensor" in the messages).
// Throws PortSettingsError for any value the port cannot take as it stands: no
// value is ever replaced by another (no 9600 for 56000, no COM20 for COM25).
PortChoice ParsePortSettings(const PortSelectorTexts& texts, const std::string& portTitle,
                             const std::string& logFileName);
// Sets the object's port fields from a checked choice. Nothing is opened or closed.
void ApplyPortSettings(const PortChoice& choice, TTolvexSerialGPS& port);

// The raw logs of today: DayLogFolder + date + " QZY_GNSS_V3.log" / " QZY_SBES_V3.log".
std::string GnssRawLogName();
std::string SounderRawLogName();

// ---- Values checked before the settings are saved ----

// Empty when the flattening text can be used: empty (no datum yet) or a number f
// with 0 < f < 0.01. The settings key "InverseFlattening" holds f itself, so an
// inverse flattening such as 298.257 typed there is refused with a hint.
std::string CheckFlattening(const std::string& text);

// ---- The canvas's grid ----

// Copies a grid into the plan canvas: both spacings 0 with automatic spacing (the
// canvas then chooses its own), else the given ones.
void CopyGridToCanvas(TTolvexCanvas& canvas, bool visible, bool autoGrid, double spacingX, double spacingY,
                      TColor color);

class TFGPS : public QDialog {
    Q_OBJECT
public:
    explicit TFGPS(QWidget* parent = nullptr);
    ~TFGPS() override;

    QTabWidget* PageControl1 = nullptr;
    QWidget *GPSTabSheet = nullptr, *SensorTabSheet = nullptr, *ParametersTabSheet = nullptr,
            *tGlobalSetting = nullptr, *TabSheet1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QCheckBox* LockStateCheck1 = nullptr;

    // "GPS Settings"
    QComboBox *Port = nullptr, *BaudRate = nullptr, *DataWidth = nullptr, *StopBits = nullptr, *Parity = nullptr,
              *Priority = nullptr, *Delay = nullptr, *NMEALog = nullptr, *LogTime = nullptr, *EnableDTR = nullptr,
              *EnableRTS = nullptr;
    QPushButton* GPSSet = nullptr;
    QCheckBox* GyroEnabled = nullptr;

    // "Sensor (SBES) Settings"
    QComboBox *SPort = nullptr, *SBaudRate = nullptr, *SDataWidth = nullptr, *SStopBits = nullptr,
              *SParity = nullptr, *SPriority = nullptr, *SDelay = nullptr, *SNMEALog = nullptr, *SLogTime = nullptr,
              *SEnableDTR = nullptr, *SEnableRTS = nullptr;
    QPushButton* SensorSet = nullptr;
    QCheckBox* SensorEnabled = nullptr;
    QComboBox* cSBESMessage = nullptr;
    QLineEdit* eSBESFormat = nullptr;

    // "Godetic Parameters"
    QLineEdit *edSMA = nullptr, *edIF = nullptr, *edRX = nullptr, *edRY = nullptr, *edRZ = nullptr, *edSX = nullptr,
              *edSY = nullptr, *edSZ = nullptr, *edPPM = nullptr, *edCM = nullptr, *edRL = nullptr, *edSF = nullptr,
              *edFE = nullptr, *edFN = nullptr, *edNameOfDatum = nullptr;
    QCheckBox *cbUseTMProjection = nullptr, *cbUseDTP = nullptr;
    QLineEdit *eLCCSP1 = nullptr, *eLCCSP2 = nullptr, *eLCCSF = nullptr, *eLCCCP = nullptr, *eLCCM = nullptr,
              *eLCCFE = nullptr, *eLCCFN = nullptr;
    QCheckBox *cbUseLCCProjection = nullptr, *cLambert1 = nullptr;

    // "Global Setting"
    QCheckBox *cbGridVisible = nullptr, *cbAutoGrid = nullptr, *cbShowDepthLabels = nullptr;
    QLineEdit *edGridSpacingX = nullptr, *edGridSpacingY = nullptr, *edDepthLabelSpacing = nullptr,
              *edDepthLabelFontName = nullptr, *edDepthLabelFontSize = nullptr, *edEventLabelFontSize = nullptr,
              *eScreenshotInterval = nullptr, *edOverlayFontSize = nullptr;
    TNavsetColorBox *cbGridColor = nullptr, *cbTextColor = nullptr, *cbEventLabelColor = nullptr,
                    *cbOverlayDepthColor = nullptr, *cbOverlaySpeedColor = nullptr;

    // "I/O Port Monitor"
    QPlainTextEdit *MemoGPS = nullptr, *MemoSensor = nullptr;

    // ---- Operations ----
    void FormCreate();
    void FormShow();
    void FormCloseQuery();
    void BitBtn2Click();
    // Ticked: checks, saves everything, writes the summary to the day's event log
    // and locks the settings tabs. Unticked: unlocks.
    void LockStateCheck1Click();

    // The port copies into the navigation window's ZGPS1 and ZSENSOR. They throw
    // PortSettingsError, copying nothing, when a value cannot be applied as chosen;
    // the sounder copy is skipped without a message while "Sensor Enabled" is
    // unticked and its settings are unusable. The real-time start calls them
    // directly (a disabled button would ignore a click).
    void GPSSetClick();
    void SensorSetClick();

    // The sounder-format change. With the selector itself as Sender (the operator's
    // choice) the chosen format's default pattern replaces the pattern, and "OTHER"
    // empties it. With any other Sender (the real-time data window's one-shot after
    // start-up) a pattern already there is kept: the default goes in only where the
    // pattern is empty, and "OTHER" keeps what is stored. Both show or hide the
    // real-time data window's low-frequency depth box for the format.
    void cSBESMessageChange(QObject* Sender = nullptr);

    void MemoGPSChange();
    void MemoSensorChange();
    void MemoGPSMouseDown();
    void MemoGPSMouseUp();

    // Live display handlers.
    void cbGridVisibleClick();
    void cbGridColorChange();
    void cbAutoGridClick();
    void cbShowDepthLabelsClick();
    void edEventLabelFontSizeChange(QObject* Sender);
    void cbEventLabelColorChange();
    void edOverlayFontSizeChange();
    void cbOverlayDepthColorChange();
    void cbOverlaySpeedColorChange();
    void cbUseTMProjectionClick();
    void cbUseLCCProjectionClick();
    void cLambert1Click();

    // The monitor echo of the navigation window's line handlers: appends the line
    // while the dialog is visible.
    void EchoGpsLine(const std::string& line);
    void EchoSensorLine(const std::string& line);

    // The port selectors of one tab as they show.
    PortSelectorTexts GpsPortTexts() const;
    PortSelectorTexts SensorPortTexts() const;

    // Empty when the settings may be saved; otherwise what must be changed first.
    std::string CheckBeforeSave() const;

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void ConnectHandlers();
    void RestoreAll();
    void SaveAll();
    void AppendSummary();
    void SetSettingsTabsEnabled(bool enabled);
    // Every field of DisplaySettings from the controls.
    void FillDisplaySettings();
    // The block's grid into the canvas (when the navigation window and its canvas exist).
    void CopyBlockGridToCanvas();
    static TTolvexCanvas* Canvas();
    static void RepaintCanvas();

    // The screenshot interval edit is filled by the navigation window's first
    // show; until then a save must not write its empty text over the stored value.
    bool screenshotIntervalFilled_ = false;
};

extern TFGPS* FGPS;
