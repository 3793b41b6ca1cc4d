// The NTRIP window's correction paths: the hand-over of the GNSS port and of the
// vessel position from the navigation window, the separate output port, and the
// watch of every received chunk for the reference station.
#include "receivers/uNTRIPSettings.h"

#include "platform/Formats.h"
#include "receivers/TolvexNTRIPClient.h"
#include "receivers/uRTCMParsing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Indices 0 to 5 follow the baud box; any other, including -1 for no selection, gives 115200.
int BaudForIndex(int index) {
    static const int kBauds[] = {4800, 9600, 19200, 38400, 57600, 115200};
    return index >= 0 && index < 6 ? kBauds[index] : 115200;
}

} // namespace

void TfrmNTRIPSettings::SetGPSPort(const platform::SerialWriteHandle& Handle, const std::string& PortName) {
    // The handle reaches a client only when one exists, but the port name is stored either way.
    if (Client) {
        Client->SetSerialHandle(Handle);
        AddLog("Serial port handle connected");
    }
    if (!PortName.empty()) {
        GPSPortName = PortName;
        // Item 0 always stands for the GPS input port; only its label follows the name.
        if (boxOutputPort->count() > 0) boxOutputPort->setItemText(0, Q(PortName + " This Port (GPS)"));
    }
}

void TfrmNTRIPSettings::SetGPSPort(const platform::SharedSerialPort& Port, const std::string& PortName) {
    // A fresh write handle is made from the port for each hand-over.
    SetGPSPort(platform::SerialWriteHandle(Port), PortName);
}

void TfrmNTRIPSettings::ReleaseGPSPort() {
    if (Client) Client->ReleaseSerialHandle();
}

void TfrmNTRIPSettings::UpdateVesselPosition(double Latitude, double Longitude, double Altitude) {
    // In manual mode neither the edits nor the client's position follow the vessel.
    if (rbManual->isChecked()) return;
    edtLatitude->setText(Q(platform::FormatFixed(Latitude, 8)));
    edtLongitude->setText(Q(platform::FormatFixed(Longitude, 8)));
    if (Client) Client->SetPosition(Latitude, Longitude, Altitude);
}

void TfrmNTRIPSettings::FillOutputPortList() {
    boxOutputPort->clear();
    // Index 0 is special: OpenOutputPort and WriteOutputPort treat it as the GPS port the client
    // itself writes into.
    boxOutputPort->addItem(QStringLiteral("This port (GPS)"));
    for (const auto& name : platform::ListSerialPorts()) boxOutputPort->addItem(Q(name));
    boxOutputPort->setCurrentIndex(0);
}

void TfrmNTRIPSettings::chkOutputPortClick() {
    if (chkOutputPort->isChecked()) OpenOutputPort();
    else CloseOutputPort();
    // Saved after either branch, also when the open failed and unticked the box.
    SaveSettings();
}

void TfrmNTRIPSettings::OpenOutputPort() {
    if (OutputEnabled) CloseOutputPort();
    const int item = boxOutputPort->currentIndex();
    if (item < 0) {
        AddLog("No output port selected");
        chkOutputPort->setChecked(false);
        return;
    }
    // No port of its own: the client forwards into the GPS port.
    if (item == 0) {
        OutputHandle.reset();
        OutputEnabled = true;
        if (Client) Client->ForwardToSerial = true;
        AddLog("Output enabled: Using GPS input port");
        return;
    }
    if (Client) Client->ForwardToSerial = false;
    const std::string name = boxOutputPort->currentText().toStdString();
    const std::string device = platform::SerialDeviceFor(name);
    // O_NONBLOCK keeps the open from waiting on the line, O_NOCTTY keeps the device from becoming
    // the controlling terminal.
    const int fd = device.empty() ? -1 : ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        AddLog("Failed to open output port: " + name);
        chkOutputPort->setChecked(false);
        return;
    }
    // The output is always 8N1 with DTR and RTS raised; only the baud rate comes from the window.
    platform::SerialSettings s;
    s.baud = BaudForIndex(boxOutputBaud->currentIndex());
    s.dataBits = 8;
    s.parity = 'N';
    s.stopBits = 1;
    s.dtr = true;
    s.rts = true;
    auto port = std::make_shared<platform::SerialPort>();
    // Adopt makes the port exclusive and configures it; it closes the descriptor
    // when it refuses.
    if (!port->Adopt(fd, s)) {
        OutputHandle.reset();
        AddLog("Failed to configure output port");
        chkOutputPort->setChecked(false);
        return;
    }
    OutputHandle = port;
    OutputEnabled = true;
    AddLog("Output port opened: " + name + " @ " + boxOutputBaud->currentText().toStdString());
}

void TfrmNTRIPSettings::CloseOutputPort() {
    if (OutputHandle && OutputHandle->IsOpen()) {
        OutputHandle->Close();
        OutputHandle.reset();
        AddLog("Output port closed");
    }
    // Reset and forwarding restored also when no port was open, so the client writes into the GPS
    // port again.
    OutputHandle.reset();
    OutputEnabled = false;
    if (Client) Client->ForwardToSerial = true;
}

void TfrmNTRIPSettings::WriteOutputPort(const char* Data, int Length) {
    // Item 0 is skipped because the client has already written the chunk into the GPS port.
    if (!OutputEnabled || boxOutputPort->currentIndex() == 0 || !OutputHandle || !OutputHandle->IsOpen()) return;
    // Only bytes the port took count as forwarded; a Length of 0 writes nothing.
    if (Length > 0 && OutputHandle->Write(Data, static_cast<size_t>(Length)) && Client)
        Client->BytesForwarded += Length;
}

void TfrmNTRIPSettings::ClientDataReceived(TTolvexNTRIPClient*, const char* Data, int Length) {
    LastDataTime = platform::Now();
    if (OutputEnabled && OutputHandle && OutputHandle->IsOpen()) WriteOutputPort(Data, Length);
    if (Length > 0) {
        // The known station goes in and the result is written back, so ChangedStations compares
        // each chunk with the station seen last.
        rtcm::BaseStationMemory memory{BaseStationID, BaseLatitude, BaseLongitude};
        const auto frames = StationStream.Feed(reinterpret_cast<const uint8_t*>(Data), static_cast<size_t>(Length));
        for (const auto& f : rtcm::ChangedStations(frames, memory)) StationLines.Changed(f.arp.stationId, f.position);
        BaseStationID = memory.BaseStationID;
        BaseLatitude = memory.BaseLatitude;
        BaseLongitude = memory.BaseLongitude;
    }
    // However often the caster changes its station, the logs get a line at most
    // every 10 s; the newest change is written once that time has passed.
    WriteStationLine(false);
}

void TfrmNTRIPSettings::WriteStationLine(bool streamEnded) {
    const int64_t now = platform::TickMs();
    // At the end of the stream the pending line is written at once; otherwise only when its 10 s
    // are up.
    const std::string text = streamEnded ? StationLines.Flush(now) : StationLines.Due(now);
    if (text.empty()) return;
    AddLog("Base #" + text);
    rtcm::AppendBaseStationEvent(text);  // a failed event line goes unreported
}

std::string TfrmNTRIPSettings::RTCMMessageName(int Type) { return rtcm::RTCMMessageName(Type); }

void TfrmNTRIPSettings::Button1Click() {
    // One copy: the worker goes on appending while the report is made.
    const std::string data = Client ? Client->LastData() : std::string();
    // Fewer than 6 bytes are not parsed; the report is skipped when RTCMReport is unset.
    if (data.size() < 6) {
        AddLog("No RTCM data to parse");
        return;
    }
    if (RTCMReport) RTCMReport(this, data);
}
