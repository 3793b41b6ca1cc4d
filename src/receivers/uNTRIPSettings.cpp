/*
 * Builds and runs the NTRIP settings window. The constructor lays out the controls and wires every
 * signal through the platform guard, then FormCreate makes the client, hooks its callbacks to this
 * window, starts the half-second timer and loads profiles and then settings. Settings live in the
 * "NTRIP" section of the settings ini file and are written back on connect, on disconnect, when
 * auto-connect changes and at shutdown. Client events drive the button text, the window title, the
 * auto-connect flag and re-showing a hidden window. The timer runs the deferred start-up connect,
 * the 30-second silence watch, the counters and the held station line.
 */
#include "receivers/uNTRIPSettings.h"

#include "platform/Formats.h"
#include "platform/Guard.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/TranslationPass.h"
#include "receivers/NtripProfiles.h"
#include "receivers/TolvexNTRIPClient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

// The single window; the destructor clears this pointer only when it still points at the window
// being destroyed.
TfrmNTRIPSettings* frmNTRIPSettings = nullptr;
// The report behind Button1 starts as RunRTCMReport; being a static std::function, it is shared by
// all windows and can be reassigned.
std::function<void(TfrmNTRIPSettings*, const std::string&)> TfrmNTRIPSettings::RTCMReport = RunRTCMReport;

namespace {

constexpr const char* kSection = "NTRIP";
constexpr const char* kCaption = "Tolvex NTRIP Client";
// The caster the form offers before anything is stored.
constexpr const char* kDefaultServer = "caster.centipede.fr";

// Q and S convert between std::string and QString, the std::string side holding UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// "###,###,###,##0": groups of three digits separated by ",".
std::string GroupThousands(int64_t v) {
    // Works on the magnitude and puts the sign back at the end: -1234567 gives the digits
    // "1234567", walked from the right into "1,234,567", then "-1,234,567".
    std::string digits = std::to_string(v < 0 ? -v : v);
    std::string out;
    int n = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // n counts the digits already placed, so a comma goes in front before the 4th, 7th, ...
        // digit: 1000 becomes "1,000" and 999 gets no comma.
        if (n && n % 3 == 0) out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++n;
    }
    return v < 0 ? "-" + out : out;
}

} // namespace

TfrmNTRIPSettings::TfrmNTRIPSettings(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmNTRIPSettings"));
    // A dialog-style window with a title and a close button, and no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromLatin1(kCaption));
    BuildControls();
    // Starts the 30-second silence watch in tmrUpdateTimer from construction until the time is
    // next set.
    LastDataTime = platform::Now();
    // FormCreate needs the controls from BuildControls (the timer and the combo boxes), so it must
    // follow it.
    platform::Guarded([this] { FormCreate(); });
    // The program ends without destroying its windows one by one; the shutdown
    // work (settings saved, output port closed, client disconnected) runs when
    // the event loop ends, or here at destruction, whichever comes first.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { FormDestroy(); });
    RegisterTranslatedWindow(this);
}

// FormDestroy does nothing here if aboutToQuit has already run it, because destroyed_ is set on
// its first run.
TfrmNTRIPSettings::~TfrmNTRIPSettings() {
    FormDestroy();
    if (frmNTRIPSettings == this) frmNTRIPSettings = nullptr;
}

// Every control gets an object name and this window as its Qt parent. The signal connections are
// made only at the end, so the initial setChecked and setCurrentIndex calls here run no handlers.
void TfrmNTRIPSettings::BuildControls() {
    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto edit = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // No button is made the automatic default for the Enter key.
        b->setAutoDefault(false);
        return b;
    };
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(false);
        return c;
    };

    boxProfile = combo("boxProfile");
    // Index 0 is always the placeholder; stored profiles start at index 1, which boxProfileChange
    // relies on.
    boxProfile->addItem(QStringLiteral("<New Profile>"));
    btnSaveProfile = button("btnSaveProfile", "+");
    edtServer = edit("edtServer", QString::fromLatin1(kDefaultServer));
    edtPort = edit("edtPort", QStringLiteral("2101"));
    edtUsername = edit("edtUsername", {});
    edtPassword = edit("edtPassword", {});
    edtPassword->setEchoMode(QLineEdit::Password);
    rbFromGPS = new QRadioButton(QStringLiteral("From GPS"), this);
    rbFromGPS->setObjectName(QStringLiteral("rbFromGPS"));
    rbFromGPS->setChecked(true);
    rbManual = new QRadioButton(QStringLiteral("Manual"), this);
    rbManual->setObjectName(QStringLiteral("rbManual"));
    edtLatitude = edit("edtLatitude", QStringLiteral("0.0"));
    edtLongitude = edit("edtLongitude", QStringLiteral("0.0"));
    // Disabled to match the "From GPS" mode checked above.
    edtLatitude->setEnabled(false);
    edtLongitude->setEnabled(false);
    boxMountpoint = combo("boxMountpoint");
    btnFetchSources = button("btnFetchSources", "Fetch Sources");
    chkShowLog = new QCheckBox(QStringLiteral("Show Log"), this);
    chkShowLog->setObjectName(QStringLiteral("chkShowLog"));
    chkShowLog->setChecked(true);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);
    memoLog = new QPlainTextEdit(this);
    memoLog->setObjectName(QStringLiteral("memoLog"));
    memoLog->setReadOnly(true);
    memoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Older lines drop off the top once the log holds 100.
    memoLog->setMaximumBlockCount(100);
    memoLog->setMinimumHeight(140);
    chkOutputPort = new QCheckBox(QStringLiteral("Enable"), this);
    chkOutputPort->setObjectName(QStringLiteral("chkOutputPort"));
    boxOutputPort = combo("boxOutputPort");
    boxOutputBaud = combo("boxOutputBaud");
    for (const char* b : {"4800", "9600", "19200", "38400", "57600", "115200"}) boxOutputBaud->addItem(QString::fromLatin1(b));
    // Index 5 is "115200". The stored OutputBaud setting is this index, not the rate.
    boxOutputBaud->setCurrentIndex(5);
    auto green = [](QLabel* l) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0, 128, 0));
        l->setPalette(p);
    };
    lblBytesReceivedValue = label("lblBytesReceivedValue", "0");
    lblBytesSentValue = label("lblBytesSentValue", "0");
    lblBytesForwardedValue = label("lblBytesForwardedValue", "0");
    green(lblBytesReceivedValue);
    green(lblBytesSentValue);
    green(lblBytesForwardedValue);
    btnConnect = button("btnConnect", "Connect");
    Button1 = button("Button1", "RTCM Parsing");
    btnClose = button("btnClose", "Close");
    tmrUpdate = new QTimer(this);
    tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
    // Fires every 500 ms once FormCreate starts it.
    tmrUpdate->setInterval(500);

    // Four columns (label, field, label, field); rows with one field span columns 1 to 3.
    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(label("lblProfile", "Profile"), row, 0);
    {
        auto* h = new QHBoxLayout;
        h->addWidget(boxProfile, 1);
        h->addWidget(btnSaveProfile);
        btnSaveProfile->setFixedWidth(32);
        grid->addLayout(h, row, 1, 1, 3);
    }
    ++row;
    grid->addWidget(label("lblServer", "Server Address"), row, 0);
    grid->addWidget(edtServer, row, 1);
    grid->addWidget(label("lblPort", "Port"), row, 2);
    grid->addWidget(edtPort, row, 3);
    ++row;
    grid->addWidget(label("lblUsername", "Username"), row, 0);
    grid->addWidget(edtUsername, row, 1);
    grid->addWidget(label("lblPassword", "Password"), row, 2);
    grid->addWidget(edtPassword, row, 3);
    ++row;
    grid->addWidget(label("lblOutputPosition", "Output Position"), row, 0);
    {
        auto* h = new QHBoxLayout;
        h->addWidget(rbFromGPS);
        h->addWidget(rbManual);
        h->addStretch(1);
        grid->addLayout(h, row, 1, 1, 3);
    }
    ++row;
    grid->addWidget(label("lblLatitude", "Latitude (deg)"), row, 0);
    grid->addWidget(edtLatitude, row, 1);
    grid->addWidget(label("lblLongitude", "Longitude (deg)"), row, 2);
    grid->addWidget(edtLongitude, row, 3);
    ++row;
    grid->addWidget(label("lblMountpoint", "Mountpoint"), row, 0);
    grid->addWidget(boxMountpoint, row, 1, 1, 2);
    grid->addWidget(btnFetchSources, row, 3);
    ++row;
    grid->addWidget(label("lblOutputPort", "Output Port"), row, 0);
    {
        auto* h = new QHBoxLayout;
        h->addWidget(chkOutputPort);
        h->addWidget(boxOutputPort, 1);
        h->addWidget(label("lblBaud", "Baud"));
        h->addWidget(boxOutputBaud);
        grid->addLayout(h, row, 1, 1, 3);
    }
    ++row;
    grid->addWidget(label("lblBytesReceived", "Bytes Received"), row, 0);
    grid->addWidget(lblBytesReceivedValue, row, 1);
    grid->addWidget(label("lblBytesSent", "Bytes Sent"), row, 2);
    grid->addWidget(lblBytesSentValue, row, 3);
    ++row;
    grid->addWidget(label("lblBytesForwarded", "Bytes Forwarded"), row, 0);
    grid->addWidget(lblBytesForwardedValue, row, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnConnect);
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(pbProgress);
    top->addWidget(chkShowLog);
    top->addWidget(memoLog, 1);
    top->addLayout(buttons);

    // A hidden log leaves its place empty rather than resizing the window.
    QSizePolicy keep = memoLog->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    memoLog->setSizePolicy(keep);
    resize(560, 520);
    // The window is fixed at whichever of 560x520 and the layout's size hint is larger in each
    // dimension, so the operator cannot resize it.
    setFixedSize(size().expandedTo(sizeHint()));

    using platform::GuardedSlot;
    connect(btnConnect, &QPushButton::clicked, this, GuardedSlot(this, &TfrmNTRIPSettings::btnConnectClick));
    connect(btnFetchSources, &QPushButton::clicked, this, GuardedSlot(this, &TfrmNTRIPSettings::btnFetchSourcesClick));
    // activated is emitted only for the operator's choice, so LoadProfiles selecting an entry from
    // code does not overwrite the edits.
    connect(boxProfile, &QComboBox::activated, this, [this](int i) { platform::Guarded([&] { boxProfileChange(i); }); });
    connect(btnSaveProfile, &QPushButton::clicked, this, GuardedSlot(this, &TfrmNTRIPSettings::btnSaveProfileClick));
    // toggled also fires for setChecked from code, so the log's visibility always follows the
    // check box.
    connect(chkShowLog, &QCheckBox::toggled, this, GuardedSlot(this, &TfrmNTRIPSettings::chkShowLogClick));
    connect(btnClose, &QPushButton::clicked, this, GuardedSlot(this, &TfrmNTRIPSettings::btnCloseClick));
    // A radio button or check box set from code (a profile being loaded) runs its
    // click handler just as the operator's click does, so the window is set up the
    // same way whoever set the button.
    connect(rbFromGPS, &QRadioButton::toggled, this, [this](bool on) {
        if (on) platform::Guarded([this] { rbFromGPSClick(); });
    });
    connect(rbManual, &QRadioButton::toggled, this, [this](bool on) {
        if (on) platform::Guarded([this] { rbManualClick(); });
    });
    // Setting the check box from LoadSettings runs chkOutputPortClick, as for a click.
    connect(chkOutputPort, &QCheckBox::toggled, this, GuardedSlot(this, &TfrmNTRIPSettings::chkOutputPortClick));
    connect(Button1, &QPushButton::clicked, this, GuardedSlot(this, &TfrmNTRIPSettings::Button1Click));
    connect(tmrUpdate, &QTimer::timeout, this, GuardedSlot(this, &TfrmNTRIPSettings::tmrUpdateTimer));
}

// The order matters. The file names come first because LoadProfiles and LoadSettings read them.
// The port list is filled before LoadSettings so the stored port name can be found. The client
// exists before the settings touch the check box and radio buttons. The timer runs before
// PendingConnect is set, so the first tick within 500 ms acts on it.
void TfrmNTRIPSettings::FormCreate() {
    SettingsFileName = platform::SettingsFileName();
    ProfilesFileName = ntrip_profiles::ProfilesFile();
    FillOutputPortList();
    // Deleted explicitly in FormDestroy after its Disconnect.
    Client = new TTolvexNTRIPClient(this);
    // Each callback captures this; FormDestroy deletes the client before the window is gone.
    Client->OnStatusChange = [this](TTolvexNTRIPClient* s, int st, const std::string& m) { ClientStatusChanged(s, st, m); };
    Client->OnDataReceived = [this](TTolvexNTRIPClient* s, const char* d, int n) { ClientDataReceived(s, d, n); };
    Client->OnSourceTable = [this](TTolvexNTRIPClient* s, const std::vector<std::string>& l) { SourceTableReceived(s, l); };
    Client->OnLog = [this](TTolvexNTRIPClient* s, const std::string& m) { ClientLogMessage(s, m); };
    Client->OnReconnectGiveUp = [this](TTolvexNTRIPClient*) { ReconnectGaveUp(); };
    tmrUpdate->start();
    LoadProfiles();
    LoadSettings();
    AddLog("Tolvex NTRIP Client initialized");
}

void TfrmNTRIPSettings::showEvent(QShowEvent* e) {
    // Centres over the owner's top-level window on the first show only; later shows keep wherever
    // the operator moved it.
    if (!centred_ && parentWidget()) {
        centred_ = true;
        const QWidget* owner = parentWidget()->window();
        move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(e);
    // Runs on every show, so the latitude and longitude edits match the radio buttons.
    platform::Guarded([this] { FormShow(); });
}

void TfrmNTRIPSettings::FormShow() { UpdatePositionControls(); }

void TfrmNTRIPSettings::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // The timer stops first so that no tick reaches the client while it is torn down.
    tmrUpdate->stop();
    // Each step runs in its own guard, so a failure in saving does not skip closing the port or
    // disconnecting.
    platform::Guarded([this] { SaveSettings(); });
    platform::Guarded([this] { CloseOutputPort(); });
    if (Client) {
        // Disconnect before delete, so the client stops before its memory goes.
        Client->Disconnect();
        delete Client;
        Client = nullptr;
    }
    // After the disconnect, which hands over the chunks still on their way.
    platform::Guarded([this] { WriteStationLine(true); });
}

void TfrmNTRIPSettings::LoadSettings() {
    platform::IniFile ini(SettingsFileName);
    const std::string server = ini.ReadString(kSection, "Server", kDefaultServer);
    const std::string port = ini.ReadString(kSection, "Port", "2101");
    const std::string user = ini.ReadString(kSection, "Username", "");
    const std::string password = ini.ReadString(kSection, "Password", "");
    const std::string mount = ini.ReadString(kSection, "MountPoint", "");
    const bool manual = ini.ReadBool(kSection, "UseManualPosition", false);
    const std::string lat = ini.ReadString(kSection, "Latitude", "0.0");
    const std::string lon = ini.ReadString(kSection, "Longitude", "0.0");
    const std::string outPort = ini.ReadString(kSection, "OutputPort", "");
    // The default 5 selects 115200 in the baud list.
    const int outBaud = ini.ReadInteger(kSection, "OutputBaud", 5);
    const bool outEnabled = ini.ReadBool(kSection, "OutputEnabled", false);
    const bool autoConnect = ini.ReadBool(kSection, "AutoConnect", false);

    edtServer->setText(Q(server));
    edtPort->setText(Q(port));
    edtUsername->setText(Q(user));
    edtPassword->setText(Q(password));
    // The mount point list is empty until a source table arrives, so the stored mount point
    // becomes its only entry and is selected.
    if (!mount.empty()) {
        boxMountpoint->addItem(Q(mount));
        boxMountpoint->setCurrentIndex(boxMountpoint->count() - 1);
    }
    // Checking a button that is already checked emits no toggle (the default "From GPS" case),
    // hence the explicit UpdatePositionControls below.
    if (manual) rbManual->setChecked(true);
    else rbFromGPS->setChecked(true);
    edtLatitude->setText(Q(lat));
    edtLongitude->setText(Q(lon));
    // The match is exact and case-sensitive. An empty or unknown stored name leaves the list's
    // current selection.
    const int found = boxOutputPort->findText(Q(outPort), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!outPort.empty() && found >= 0) boxOutputPort->setCurrentIndex(found);
    // An out-of-range stored index, e.g. 9, clears the selection (-1) instead of picking a rate.
    boxOutputBaud->setCurrentIndex(outBaud >= 0 && outBaud < boxOutputBaud->count() ? outBaud : -1);
    // Read before the check box below saves the settings, so that save writes the
    // stored value back unchanged.
    AutoConnect = autoConnect;
    chkOutputPort->setChecked(outEnabled);
    UpdatePositionControls();
    // Only arms the connect; the timer's next tick performs it, after the window and the client
    // are fully set up.
    if (AutoConnect && !boxMountpoint->currentText().isEmpty()) {
        PendingConnect = true;
        AddLog("Auto-connect enabled - will connect on startup");
    }
}

// Writes every value back under the keys LoadSettings reads. The baud is stored as its list index,
// so the round trip selects the same entry.
void TfrmNTRIPSettings::SaveSettings() {
    platform::IniFile ini(SettingsFileName);
    platform::IniUpdate batch(ini);
    ini.WriteString(kSection, "Server", S(edtServer->text()));
    ini.WriteString(kSection, "Port", S(edtPort->text()));
    ini.WriteString(kSection, "Username", S(edtUsername->text()));
    ini.WriteString(kSection, "Password", S(edtPassword->text()));
    ini.WriteString(kSection, "MountPoint", S(boxMountpoint->currentText()));
    ini.WriteBool(kSection, "UseManualPosition", rbManual->isChecked());
    ini.WriteString(kSection, "Latitude", S(edtLatitude->text()));
    ini.WriteString(kSection, "Longitude", S(edtLongitude->text()));
    ini.WriteString(kSection, "OutputPort", S(boxOutputPort->currentText()));
    ini.WriteInteger(kSection, "OutputBaud", boxOutputBaud->currentIndex());
    ini.WriteBool(kSection, "OutputEnabled", chkOutputPort->isChecked());
    ini.WriteBool(kSection, "AutoConnect", AutoConnect);
}

void TfrmNTRIPSettings::CopyServerToClient() {
    Client->Host = S(edtServer->text());
    // A port that does not parse as an integer, e.g. "abc", becomes 2101.
    Client->Port = platform::StrToIntDef(S(edtPort->text()), 2101);
    Client->Username = S(edtUsername->text());
    Client->Password = S(edtPassword->text());
}

void TfrmNTRIPSettings::btnConnectClick() { ConnectFromEdits(true); }

void TfrmNTRIPSettings::ConnectFromEdits(bool byOperator) {
    if (!Client) return;
    // When connected, the same button disconnects. A manual disconnect clears AutoConnect and
    // stores it at once, so the next start-up does not connect by itself.
    if (Client->Connected) {
        AddLog("Disconnecting (manual)...");
        AutoConnect = false;
        SaveSettings();
        Client->AutoReconnect = false;
        Client->Disconnect();
        // The worker's own end of stream is not handed over once it is told to stop.
        WriteStationLine(true);
        btnConnect->setText(QStringLiteral("Connect"));
        return;
    }
    // With no mount point, nothing is sent to the client and the button text stays as it is.
    if (boxMountpoint->currentText().isEmpty()) {
        AddLog("Please select a mountpoint first");
        return;
    }
    // The edits are saved before connecting, so what is tried is also what is stored.
    SaveSettings();
    CopyServerToClient();
    Client->MountPoint = S(boxMountpoint->currentText());
    Client->ManualPosition = rbManual->isChecked();
    // Unparsable coordinates become 0.0.
    Client->StoreLatLon(platform::StrToFloatDef(S(edtLatitude->text()), 0.0),
                        platform::StrToFloatDef(S(edtLongitude->text()), 0.0));
    AddLog("Position: " + S(edtLatitude->text()) + ", " + S(edtLongitude->text()));
    AddLog("Connecting to " + S(edtServer->text()) + ":" + S(edtPort->text()) + "/" + S(boxMountpoint->currentText()));
    Client->AutoReconnect = true;
    if (byOperator) {
        // The operator's connect starts a fresh count of automatic attempts.
        Client->ReconnectCount = 0;
        Client->Connect();
    } else {
        // The start-up path calls ConnectRetrying and leaves ReconnectCount as it is.
        Client->ConnectRetrying();
    }
    btnConnect->setText(QStringLiteral("Disconnect"));
}

void TfrmNTRIPSettings::ReconnectGaveUp() {
    // raise brings the window in front even if it was already visible.
    show();
    raise();
    AddLog("Reconnect attempts used up - showing NTRIP settings");
    rtcm::AppendNtripEvent("NTRIP Connection lost: reconnect attempts used up");  // a failed event line goes unreported
}

// The source table uses the edits' server and credentials, not those of the last connect.
void TfrmNTRIPSettings::btnFetchSourcesClick() {
    if (!Client) return;
    CopyServerToClient();
    AddLog("Fetching source table...");
    // Re-enabled when the table arrives, or when the client reports Disconnected or Error, so a
    // second request cannot start meanwhile.
    btnFetchSources->setEnabled(false);
    Client->FetchSourceTable();
}

void TfrmNTRIPSettings::SourceTableReceived(TTolvexNTRIPClient*, const std::vector<std::string>& List) {
    btnFetchSources->setEnabled(true);
    // The list is replaced: a stored mount point that is missing from the table is lost, and the
    // first entry is selected.
    boxMountpoint->clear();
    for (const auto& m : List) boxMountpoint->addItem(Q(m));
    if (!List.empty()) boxMountpoint->setCurrentIndex(0);
    AddLog("Found " + std::to_string(List.size()) + " mount points");
}

void TfrmNTRIPSettings::ClientStatusChanged(TTolvexNTRIPClient*, int State, const std::string&) {
    // A disconnect or error also flushes the held station line as the end of the stream.
    if (State == nsDisconnected || State == nsError) {
        btnFetchSources->setEnabled(true);
        WriteStationLine(true);
    }
    // The window is shown again only if data had been flowing, so a failed first attempt does not
    // pop it up.
    if ((State == nsDisconnected || State == nsError) && DataFlowing) {
        DataFlowing = false;
        if (!isVisible()) {
            show();
            AddLog("Connection lost - showing NTRIP settings");
        }
    }
    if (State == nsReceiving) {
        DataFlowing = true;
        // The first reception arms auto-connect and stores it, so it is a working stream, not a
        // bare connect, that makes the next start-up connect.
        if (!AutoConnect) {
            AutoConnect = true;
            SaveSettings();
            AddLog("Auto-connect enabled for next startup");
        }
    }
    static const char* kButton[] = {"Connect", "Connecting...", "Disconnect", "Disconnect", "Connect"};
    static const char* kTitle[] = {"Disconnected", "Connecting...", "Connected", "Receiving Data", "Error"};
    // The state indexes both tables: e.g. 3 gives the button "Disconnect" and the caption with " -
    // Receiving Data". Other values change neither the button nor the title.
    if (State >= 0 && State <= 4) {
        btnConnect->setText(QString::fromLatin1(kButton[State]));
        setWindowTitle(QString::fromLatin1(kCaption) + " - " + QString::fromLatin1(kTitle[State]));
    }
}

void TfrmNTRIPSettings::ClientLogMessage(TTolvexNTRIPClient*, const std::string& Message) { AddLog(Message); }

// Each line starts with the time in the pattern "hh:nn:ss", then a space and the text.
void TfrmNTRIPSettings::AddLog(const std::string& Text) {
    // The memo keeps its newest 100 lines (maximumBlockCount).
    memoLog->appendPlainText(Q(platform::FormatDateTimePattern("hh:nn:ss", platform::Now()) + " " + Text));
}

void TfrmNTRIPSettings::tmrUpdateTimer() {
    if (!Client) return;
    // A caster gone quiet brings no chunk to write the held station line.
    WriteStationLine(false);
    // Cleared before use, so the start-up connect is tried on one tick only, and skipped if the
    // client is already connected.
    if (PendingConnect) {
        PendingConnect = false;
        if (!Client->Connected) {
            AddLog("Auto-reconnecting...");
            ConnectFromEdits(false);
        }
    }
    // Only while data was flowing, still connected and hidden. Once shown, the window is visible,
    // so this does not repeat until it is hidden again.
    if (DataFlowing && Client->Connected && !isVisible() &&
        platform::ToEpochMs(platform::Now()) - platform::ToEpochMs(LastDataTime) > 30000) {
        show();
        AddLog("No data received for 30 seconds - showing NTRIP settings");
    }
    const int64_t received = Client->BytesReceived;
    lblBytesReceivedValue->setText(Q(GroupThousands(received)));
    lblBytesSentValue->setText(Q(GroupThousands(Client->BytesSent)));
    lblBytesForwardedValue->setText(Q(GroupThousands(Client->BytesForwarded)));
    // A full bar every 5000 bytes, one percent per 50: 12345 received gives 2345 / 50 = 46.
    pbProgress->setValue(static_cast<int>((received % 5000) / 50));
}

void TfrmNTRIPSettings::UpdatePositionControls() {
    const bool manual = rbManual->isChecked();
    // In GPS mode the edits are disabled, read-only and take the button background colour; in
    // manual mode they are editable.
    for (QLineEdit* e : {edtLatitude, edtLongitude}) {
        e->setEnabled(manual);
        e->setReadOnly(!manual);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, palette().color(manual ? QPalette::Base : QPalette::Button));
        e->setPalette(p);
    }
    // The client, when there is one, follows the mode at once, not only at the next connect.
    if (Client) Client->ManualPosition = manual;
}

void TfrmNTRIPSettings::rbFromGPSClick() { UpdatePositionControls(); }
void TfrmNTRIPSettings::rbManualClick() { UpdatePositionControls(); }

// The hidden log keeps its space (set in BuildControls).
void TfrmNTRIPSettings::chkShowLogClick() { memoLog->setVisible(chkShowLog->isChecked()); }

// Only hides the window; nothing is stopped, so the connection carries on.
void TfrmNTRIPSettings::btnCloseClick() { close(); }

void TfrmNTRIPSettings::LoadProfiles() {
    boxProfile->clear();
    boxProfile->addItem(QStringLiteral("<New Profile>"));
    for (const auto& name : ntrip_profiles::ProfileNames(ProfilesFileName)) boxProfile->addItem(Q(name));
    // Selects the first stored profile, if any, without loading its fields; see the activated
    // connection.
    boxProfile->setCurrentIndex(boxProfile->count() > 1 ? 1 : 0);
}

void TfrmNTRIPSettings::boxProfileChange(int index) {
    // The placeholder (index 0) changes no field.
    if (index <= 0 || !platform::FileExists(ProfilesFileName)) return;
    const auto lines = ntrip_profiles::ProfileLines(ProfilesFileName);
    // Entry i maps to ProfileLines()[i - 1], so the names and the lines must come in the same
    // order. An index past the lines is ignored.
    if (static_cast<size_t>(index) > lines.size()) return;
    const auto f = ntrip_profiles::SplitTabs(lines[index - 1]);
    // Fields 1 to 4 are server, port, user and password. Position fields 5 and 6 are set only when
    // present, so a line with 5 or 6 fields leaves the coordinates as they are.
    if (f.size() >= 5) {
        edtServer->setText(Q(f[1]));
        edtPort->setText(Q(f[2]));
        edtUsername->setText(Q(f[3]));
        edtPassword->setText(Q(f[4]));
    }
    if (f.size() >= 7) {
        edtLatitude->setText(Q(f[5]));
        edtLongitude->setText(Q(f[6]));
    }
}

void TfrmNTRIPSettings::btnSaveProfileClick() { SaveProfile(); }

void TfrmNTRIPSettings::SaveProfile() {
    ntrip_profiles::Profile p;
    p.server = S(edtServer->text());
    p.port = S(edtPort->text());
    p.username = S(edtUsername->text());
    p.password = S(edtPassword->text());
    p.latitude = S(edtLatitude->text());
    p.longitude = S(edtLongitude->text());
    // The name is built from server, port and user only, so the latitude and longitude do not
    // change it.
    p.name = ntrip_profiles::ProfileName(p.server, p.port, p.username);
    if (ntrip_profiles::SaveProfile(ProfilesFileName, p.name, ntrip_profiles::ProfileLine(p)))
        AddLog("Profile saved: " + p.name);
    else
        AddLog("Error saving profile");
    // The list is rebuilt and the saved profile reselected by exact name. If it is not found,
    // LoadProfiles' choice stays.
    LoadProfiles();
    const int i = boxProfile->findText(Q(p.name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) boxProfile->setCurrentIndex(i);
}
