#pragma once
// The window "Tolvex NTRIP Client": caster address and credentials, connection
// profiles, the source table and the mount point, connect and disconnect, the
// position sent to the caster, the correction output port, the byte counters and
// a log. It owns the only NTRIP client, is created at start-up, connects by itself
// when that was stored, watches the received corrections for the base station,
// and lives until the program ends (closing only hides it).
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "receivers/uRTCMParsing.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class TTolvexNTRIPClient;

class TfrmNTRIPSettings : public QWidget {
    Q_OBJECT
public:
    explicit TfrmNTRIPSettings(QWidget* parent = nullptr);
    ~TfrmNTRIPSettings() override;

    // Controls
    QComboBox* boxProfile = nullptr;
    QPushButton* btnSaveProfile = nullptr;
    QLineEdit* edtServer = nullptr;
    QLineEdit* edtPort = nullptr;
    QLineEdit* edtUsername = nullptr;
    QLineEdit* edtPassword = nullptr;
    QRadioButton* rbFromGPS = nullptr;
    QRadioButton* rbManual = nullptr;
    QLineEdit* edtLatitude = nullptr;
    QLineEdit* edtLongitude = nullptr;
    QComboBox* boxMountpoint = nullptr;
    QPushButton* btnFetchSources = nullptr;
    QCheckBox* chkShowLog = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPlainTextEdit* memoLog = nullptr;
    QCheckBox* chkOutputPort = nullptr;
    QComboBox* boxOutputPort = nullptr;
    QComboBox* boxOutputBaud = nullptr;
    QLabel* lblBytesReceivedValue = nullptr;
    QLabel* lblBytesSentValue = nullptr;
    QLabel* lblBytesForwardedValue = nullptr;  // what a port took of the corrections
    QPushButton* btnConnect = nullptr;
    QPushButton* Button1 = nullptr;  // "RTCM Parsing"
    QPushButton* btnClose = nullptr;
    QTimer* tmrUpdate = nullptr;

    // Fields
    TTolvexNTRIPClient* Client = nullptr;
    std::string SettingsFileName;
    std::string ProfilesFileName;
    // The separate correction output port; null or closed when none is open.
    platform::SharedSerialPort OutputHandle;
    bool OutputEnabled = false;
    std::string GPSPortName;
    bool PendingConnect = false;
    bool DataFlowing = false;
    bool AutoConnect = false;
    platform::DateTime LastDataTime;
    // The last reported reference station (shared with the RTCM report).
    int BaseStationID = 0;
    double BaseLatitude = 0;
    double BaseLongitude = 0;
    // The received stream as the watch sees it (a frame cut between two chunks
    // is found when the rest arrives), and the bound on its log lines.
    rtcm::StationFrameStream StationStream;
    rtcm::StationLineGate StationLines;

    // The RTCM report behind the button "RTCM Parsing", run with one copy of the
    // client's received bytes when it holds at least 6 (RunRTCMReport).
    static std::function<void(TfrmNTRIPSettings* Window, const std::string& Data)> RTCMReport;

    // Handlers
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void btnConnectClick();
    void btnFetchSourcesClick();
    void boxProfileChange(int index);
    void btnSaveProfileClick();
    void chkShowLogClick();
    void btnCloseClick();
    void rbFromGPSClick();
    void rbManualClick();
    void tmrUpdateTimer();
    void chkOutputPortClick();
    void Button1Click();

    // The client's events
    void ClientStatusChanged(TTolvexNTRIPClient* Sender, int State, const std::string& Message);
    void ClientDataReceived(TTolvexNTRIPClient* Sender, const char* Data, int Length);
    void SourceTableReceived(TTolvexNTRIPClient* Sender, const std::vector<std::string>& List);
    void ClientLogMessage(TTolvexNTRIPClient* Sender, const std::string& Message);

    void LoadSettings();
    void SaveSettings();
    void LoadProfiles();
    void SaveProfile();
    void UpdatePositionControls();
    void AddLog(const std::string& Text);

    // Called from the navigation window: the open GNSS port (as a write handle that
    // the port refuses once it is closed or reopened) and its name such as "COM3".
    void SetGPSPort(const platform::SerialWriteHandle& Handle, const std::string& PortName);
    void SetGPSPort(const platform::SharedSerialPort& Port, const std::string& PortName);
    // The GNSS port has been closed: the corrections stop going to it.
    void ReleaseGPSPort();
    // The vessel position for the GGA sentence (every map tick and at the menu's
    // hand-over).
    void UpdateVesselPosition(double Latitude, double Longitude, double Altitude);

    void FillOutputPortList();
    void OpenOutputPort();
    void CloseOutputPort();
    void WriteOutputPort(const char* Data, int Length);

    static std::string RTCMMessageName(int Type);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void BuildControls();
    // Copies host, port, user name and password from the edits into the client.
    void CopyServerToClient();
    // The connect of the button (byOperator) or of the start-up: the settings
    // from the edits into the client, then the client's connect.
    void ConnectFromEdits(bool byOperator);
    // The client has given up reconnecting: the operator is told.
    void ReconnectGaveUp();
    // The gate's line of a changed base station into the window log and the
    // day's event log: when due, or at the end of the stream whatever the interval.
    void WriteStationLine(bool streamEnded);
    bool destroyed_ = false;
    bool centred_ = false;
};

extern TfrmNTRIPSettings* frmNTRIPSettings;
