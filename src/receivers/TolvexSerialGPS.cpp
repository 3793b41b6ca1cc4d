/*
 * Drives one serial GNSS port. Open configures and purges the port, starts a reader that stamps
 * incoming bytes with their arrival, and starts the poll and idle timers; Close stops them and
 * clears the fix. Each poll tick drains the reader one chunk at a time into LineBuffer, and
 * ProcessLines cuts that into lines for the raw log, for OnNewCommand and, for "$" lines, for
 * DispatchSentence, which updates position, speed and course. The idle timer raises OnIdle once
 * per quiet spell, and the handlers run inside these calls.
 */
#include "receivers/TolvexSerialGPS.h"

#include "platform/Clock.h"
#include "platform/Formats.h"
#include "platform/Guard.h"
#include "platform/TextFile.h"
#include "receivers/Nmea.h"

#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Used in place of PollInterval or IdleInterval whenever that field is below 1 ms.
constexpr int kDefaultPollMs = 50;
constexpr int kDefaultIdleMs = 10000;

// "yyyy-MM-dd HH:nn:ss.zzz" of the raw log's time prefix.
std::string RawLogStamp(const platform::DateTime& t) {
    // snprintf truncates rather than overruns should a field be wider than its format.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.msec);
    return buf;
}

// Opening for append creates the file, as the log's first line would.
bool CanAppendTo(const std::string& path) {
    // The descriptor is closed at once: only the check and the creation of the file remain, and
    // the mode is still narrowed by the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
} // namespace

// The port object lives as long as this object, so SharedPort and the write handles always refer
// to the same port, open or closed.
TTolvexSerialGPS::TTolvexSerialGPS(QObject* Owner)
    : QObject(Owner), port_(std::make_shared<platform::SerialPort>()) {
    PollTimer = new QTimer(this);
    PollTimer->setInterval(kDefaultPollMs);
    IdleTimer = new QTimer(this);
    IdleTimer->setInterval(kDefaultIdleMs);
    connect(PollTimer, &QTimer::timeout, this, [this] { platform::Guarded([this] { PollTimerTick(); }); });
    connect(IdleTimer, &QTimer::timeout, this, [this] { platform::Guarded([this] { IdleTimerTick(); }); });
}

// The timers are stopped and cut off before anything else, so no tick reaches an object that is
// being taken apart.
TTolvexSerialGPS::~TTolvexSerialGPS() {
    PollTimer->stop();
    IdleTimer->stop();
    PollTimer->disconnect(this);
    IdleTimer->disconnect(this);
    // Nothing is raised while the object goes.
    OnConnect = nullptr;
    OnDisconnect = nullptr;
    OnIdle = nullptr;
    OnTimeout = nullptr;
    OnNewCommand = nullptr;
    OnSend = nullptr;
    OnPosition3DChange = nullptr;
    OnSpeedChange = nullptr;
    Close();
}

platform::SerialSettings TTolvexSerialGPS::PortSettings() const {
    platform::SerialSettings s;
    s.baud = BaudRate;
    // Code 4 gives 8 data bits, code 3 gives 7.
    s.dataBits = DataBits + 4;
    s.stopBits = (StopBits == 2 || StopBits == 3) ? 2 : 1;
    switch (Parity) {
    case 0: s.parity = 'N'; break;
    case 1: s.parity = 'O'; break;
    case 2: s.parity = 'E'; break;
    case 3: s.parity = 'M'; break;
    case 4: s.parity = 'S'; break;
    // '\0' leaves the parity as the device has it.
    default: s.parity = '\0'; break;
    }
    s.dtr = EnableDTR;
    s.rts = EnableRTS;
    return s;
}

// A second Open while connected changes nothing; the new settings wait for a Close.
void TTolvexSerialGPS::Open() {
    if (Connected) return;
    // Every failure is silent: the owner sees Connected still false.
    if (!port_->Open(PortName(Port), PortSettings())) return;
    // A new handle is made at each opening, so handles given out for an earlier opening are
    // refused by the port.
    Handle = platform::SerialWriteHandle(port_);
    port_->Purge();
    reader_ = std::make_unique<platform::SerialReader>(port_, nmea::kMaxReadChunk,
                                                       PollInterval < 1 ? kDefaultPollMs : PollInterval);

    Connected = true;
    LineBuffer.clear();
    DataSeen = false;

    RawLogFile.clear();
    rawLogFailed_ = false;
    // Unless all three hold, RawLogFile stays empty and LogRawLine writes nothing for this
    // opening.
    if (LogEnabled && !LogFileName.empty() && CanAppendTo(LogFileName)) RawLogFile = LogFileName;

    PollTimer->setInterval(PollInterval < 1 ? kDefaultPollMs : PollInterval);
    PollTimer->start();
    IdleTimer->setInterval(IdleInterval < 1 ? kDefaultIdleMs : IdleInterval);
    IdleTimer->start();
    IdleReported = false;

    // Raised last, so the handler sees the timers running and the handle valid.
    if (OnConnect) OnConnect(this, Port);
}

void TTolvexSerialGPS::Close() {
    // The timers and reader stop even when not connected, so a Close after a failed Open still
    // leaves nothing running.
    PollTimer->stop();
    IdleTimer->stop();
    // The reader stops before the descriptor it waits on goes.
    reader_.reset();
    if (!Connected) return;
    port_->Close();
    Handle = platform::SerialWriteHandle();
    RawLogFile.clear();
    Connected = false;
    // The fix is cleared before OnDisconnect, so its handler already reads zeros.
    Latitude = Longitude = Altitude = Speed = Course = 0;
    CourseKnown = false;
    FixQuality = 0;
    Satellites = 0;
    if (OnDisconnect) OnDisconnect(this, Port);
}

void TTolvexSerialGPS::SendString(const std::string& Text) {
    if (!Connected || !port_->IsOpen()) return;
    // A failed write is not reported; the sent event follows all the same.
    port_->Write(Text.data(), Text.size());
    if (OnSend) OnSend(this, Text);
}

int TTolvexSerialGPS::PortNumberFromName(const std::string& Name) {
    std::string s = platform::UpperAscii(Name);
    // "com7" becomes "7" and then 7; "COMX" has no number and gives 1; "25" is clamped to 20 and
    // "0" to 1.
    if (s.compare(0, 3, "COM") == 0) s.erase(0, 3);
    int n = platform::StrToIntDef(s, 1);
    return std::clamp(n, 1, 20);
}

std::string TTolvexSerialGPS::PortName(int N) { return "COM" + std::to_string(N); }

int TTolvexSerialGPS::ValidBaud(int Rate) {
    static constexpr int kRates[] = {110,   300,   600,   1200,  2400,   4800,  9600,
                                     14400, 19200, 38400, 57600, 115200, 230400};
    for (int r : kRates)
        if (r == Rate) return Rate;
    // A rate not in the list, such as 128000, falls back to 9600.
    return 9600;
}

// The poll takes everything that has arrived, whatever its time stamp.
void TTolvexSerialGPS::PollTimerTick() { HandleArrivedBy(INT64_MAX); }

void TTolvexSerialGPS::HandleArrivedBy(int64_t tick) {
    bool taken = false;
    // One read at a time: a handler that runs a nested event loop, or closes the
    // port, finds the rest still waiting in order.
    while (Connected && reader_) {
        auto read = reader_->Take(tick);
        if (!read) break;
        taken = true;
        nmea::AppendReceived(LineBuffer, read->bytes.data(), read->bytes.size());
        DataSeen = true;
        IdleReported = false;
        // Every line cut from this chunk carries the chunk's arrival, including a line begun in an
        // earlier chunk.
        lineArrival_ = read->at;
        ProcessLines();
    }
    if (taken) nmea::BoundLineBuffer(LineBuffer);
}

void TTolvexSerialGPS::IdleTimerTick() {
    if (!Connected) return;
    // Bytes that came while the GUI thread was busy are data too.
    if (DataSeen || ArrivedWaiting() > 0) {
        DataSeen = false;
        IdleReported = false;
    } else if (!IdleReported) {
        IdleReported = true;
        if (OnIdle) OnIdle(this);
    }
}

void TTolvexSerialGPS::ProcessLines() {
    std::string line;
    // Each line leaves the buffer before it is handed on, so a handler that runs
    // a nested event loop never sees it twice.
    while (nmea::CutLine(LineBuffer, line)) {
        // Empty lines are neither logged nor handed on.
        if (line.empty()) continue;
        LogRawLine(line);
        // Every non-empty line reaches the owner, NMEA or not; only lines starting with "$" are
        // parsed here.
        if (OnNewCommand) OnNewCommand(this, line.c_str());
        if (line[0] == '$') DispatchSentence(line);
    }
}

void TTolvexSerialGPS::LogRawLine(const std::string& Line) {
    if (!LogEnabled || RawLogFile.empty()) return;
    std::string text;
    if (LogTimestamp) text = RawLogStamp(lineArrival_.time) + " ";
    text += Line;
    text += '\n';
    // A failed append after the first failure of this opening is dropped silently; Open clears
    // rawLogFailed_.
    if (platform::AppendTextRecord(RawLogFile, text) || rawLogFailed_) return;
    // Handed up once per opening, outside the poll tick.
    rawLogFailed_ = true;
    const std::string why = "Unable to write to " + RawLogFile;
    // The message is captured by value because Close may clear RawLogFile before the deferred call
    // runs; with this object as context, Qt drops the call if the object is gone.
    QTimer::singleShot(0, this, [this, why] {
        if (OnLogFailure) platform::Guarded([&] { OnLogFailure(this, why); });
    });
}

void TTolvexSerialGPS::DispatchSentence(const std::string& Line) {
    nmea::Sentence s = nmea::ClassifySentence(Line);
    switch (s.type) {
    case nmea::SentenceType::GGA: ParseGGA(s.body); break;
    case nmea::SentenceType::RMC: ParseRMC(s.body); break;
    case nmea::SentenceType::VTG: ParseVTG(s.body); break;
    case nmea::SentenceType::ZDA: ParseZDA(s.body); break;
    case nmea::SentenceType::GSA: ParseGSA(s.body); break;
    case nmea::SentenceType::Other:
    // Unknown sentences and bad checksums change nothing.
    case nmea::SentenceType::BadChecksum: break;
    }
}

void TTolvexSerialGPS::ParseGGA(const std::string& Sentence) {
    auto g = nmea::ParseGGA(Sentence);
    if (!g) return;
    // Fix quality and satellite count are stored even when the position is unchanged, and raise no
    // event of their own.
    if (g->fixQuality) FixQuality = *g->fixQuality;
    if (g->satellites) Satellites = *g->satellites;
    // A GGA without altitude keeps the previous one.
    double alt = g->altitude.value_or(Altitude);
    // The event comes only when a value really changes, compared exactly.
    if (g->latitude == Latitude && g->longitude == Longitude && alt == Altitude) return;
    Latitude = g->latitude;
    Longitude = g->longitude;
    Altitude = alt;
    if (OnPosition3DChange) OnPosition3DChange(this, Latitude, Longitude, Altitude);
}

void TTolvexSerialGPS::UpdateSpeed(double Kmh) {
    if (Kmh == Speed) return;
    Speed = Kmh;
    if (OnSpeedChange) OnSpeedChange(this, Speed);
}

void TTolvexSerialGPS::ParseRMC(const std::string& Sentence) {
    auto r = nmea::ParseRMC(Sentence);
    if (!r) return;
    // The speed event of an RMC still sees the previous course.
    if (r->speedKmh) UpdateSpeed(*r->speedKmh);
    if (r->course) {
        Course = *r->course;
        CourseKnown = true;
    }
}

void TTolvexSerialGPS::ParseVTG(const std::string& Sentence) {
    auto v = nmea::ParseVTG(Sentence);
    if (!v) return;
    // VTG stores the course before the speed, so its speed event already sees the new course.
    if (v->course) {
        Course = *v->course;
        CourseKnown = true;
    }
    if (v->speedKmh) UpdateSpeed(*v->speedKmh);
}

void TTolvexSerialGPS::ParseZDA(const std::string&) {}

void TTolvexSerialGPS::ParseGSA(const std::string& Sentence) { (void)nmea::SplitByChar(Sentence, ','); }
