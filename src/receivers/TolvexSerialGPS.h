#pragma once
// The serial-port object: owns one serial port, read as bytes come by a thread
// that stamps them with their arrival; on the GUI thread the poll timer cuts them
// into lines at LF, keeps an optional raw log, hands every line to its owner and
// reads the NMEA position sentences among them itself.
// Settings are plain public fields, copied in by the settings dialog while the
// port is closed; they take effect at the next Open.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/SerialPort.h"
#include "platform/SerialReader.h"

class QTimer;

class TTolvexSerialGPS : public QObject {
    Q_OBJECT
public:
    // Events: the owner binds them; an unassigned one is skipped. Each runs on the
    // GUI thread inside the call that raises it. The first argument is the sender.
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    using TSerialPortEvent = std::function<void(QObject* Sender, int Port)>;
    // The line is valid during the call only.
    using TSerialLineEvent = std::function<void(QObject* Sender, const char* Line)>;
    using TSerialSendEvent = std::function<void(QObject* Sender, std::string Text)>;
    using TPosition3DEvent =
        std::function<void(QObject* Sender, long double Latitude, long double Longitude, long double Altitude)>;
    using TSpeedEvent = std::function<void(QObject* Sender, long double Speed)>;
    using TFailureEvent = std::function<void(QObject* Sender, const std::string& Why)>;

    explicit TTolvexSerialGPS(QObject* Owner = nullptr);
    ~TTolvexSerialGPS() override;

    // What another thread is given to write into the open port (the NTRIP
    // corrections): refused once this port has been closed or reopened. Invalid
    // while the port is closed.
    platform::SerialWriteHandle Handle;
    bool Connected = false;
    int Port = 1;             // n of "COM<n>"
    int BaudRate = 9600;
    int DataBits = 4;         // code: byte size = code + 4
    int StopBits = 1;         // 1 one, 2 one and a half (two here), 3 two, other one
    int Parity = 0;           // 0 none, 1 odd, 2 even, 3 mark, 4 space; other: the device's
    uint8_t Priority = 3;     // kept for the settings dialog; unused
    int PollInterval = 50;    // ms
    bool LogEnabled = false;
    bool LogTimestamp = false;
    bool EnableDTR = false;
    bool EnableRTS = false;
    std::string LogFileName;  // the raw log

    double Latitude = 0;      // decimal degrees, south negative
    double Longitude = 0;     // decimal degrees, west negative
    double Altitude = 0;      // metres
    double Speed = 0;         // km/h
    double Course = 0;        // degrees
    bool CourseKnown = false; // an RMC or VTG line gave a course since the port opened
    int FixQuality = 0;
    int Satellites = 0;

    std::string LineBuffer;   // received characters not yet cut into lines
    QTimer* PollTimer = nullptr;
    QTimer* IdleTimer = nullptr;
    int IdleInterval = 10000; // ms
    bool DataSeen = false;
    bool IdleReported = false;
    // Path of the raw log while it is open, empty when none. Each line is one
    // checked append to the file.
    std::string RawLogFile;

    TSerialPortEvent OnConnect;
    TSerialPortEvent OnDisconnect;
    TNotifyEvent OnIdle;
    TNotifyEvent OnTimeout;   // never raised here; the owner may bind it
    TSerialLineEvent OnNewCommand;
    TSerialSendEvent OnSend;
    TPosition3DEvent OnPosition3DChange;
    TSpeedEvent OnSpeedChange;
    // The raw log could not be written: "Unable to write to <path>". Raised once
    // per opening of the port, from the event loop after the poll that met it
    // (never inside the line loop); the object itself shows nothing.
    TFailureEvent OnLogFailure;

    std::string TimeFormat = "hhnnsszzz";   // not read here
    std::string DateFormat = "YYYY-MM-DD";  // not read here

    void Open();
    void Close();
    void SendString(const std::string& Text);

    // "COM7" or "7" (any letter case, not trimmed) to 1..20; 1 when no number.
    static int PortNumberFromName(const std::string& Name);
    // "COM" and the decimal number.
    static std::string PortName(int N);
    // The rate when it is one the settings offer, else 9600.
    static int ValidBaud(int Rate);

    int GetFixQuality() const { return FixQuality; }
    int GetSatellites() const { return Satellites; }
    long double GetCourse() const { return Course; }
    long double GetLatitude() const { return Latitude; }
    long double GetLongitude() const { return Longitude; }
    long double GetAltitude() const { return Altitude; }

    // When the line being handed on arrived at the port: valid in the handlers of
    // a line; afterwards that of the last line.
    const platform::Arrival& LineArrival() const { return lineArrival_; }
    // Hands on at once the lines that arrived by the tick, ahead of the poll: an
    // owner that pairs the lines of two ports handles them in their order of
    // arrival, whichever poll comes first after a busy spell.
    void HandleArrivedBy(int64_t tick);
    // Bytes that have arrived and wait for the poll.
    size_t ArrivedWaiting() const { return reader_ ? reader_->Waiting() : 0; }

    // The port object itself, for a window that needs more than the write handle.
    const platform::SharedSerialPort& SharedPort() const { return port_; }
    // The port settings the fields stand for.
    platform::SerialSettings PortSettings() const;

private:
    friend struct TolvexSerialGPSTestAccess;

    void PollTimerTick();
    void IdleTimerTick();
    void ProcessLines();
    void LogRawLine(const std::string& Line);

    void DispatchSentence(const std::string& Line);
    void ParseGGA(const std::string& Sentence);
    void ParseRMC(const std::string& Sentence);
    void ParseVTG(const std::string& Sentence);
    void ParseZDA(const std::string& Sentence);
    void ParseGSA(const std::string& Sentence);
    void UpdateSpeed(double Kmh);

    platform::SharedSerialPort port_;
    // Reads the open port; none while closed.
    std::unique_ptr<platform::SerialReader> reader_;
    platform::Arrival lineArrival_;
    bool rawLogFailed_ = false;
};
