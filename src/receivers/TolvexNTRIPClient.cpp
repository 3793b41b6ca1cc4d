/*
 * Implements an NTRIP client: helpers build the request and the GGA position sentence, read the
 * caster's source table and judge its answer, and a worker thread connects, sends the request and
 * receives. The worker runs Execute on its own thread and passes each status, log line and data
 * chunk to the client's thread with HandOver. HandOver queues a step, posts ServeHandOvers to the
 * event loop and blocks until the step has run or a stop is requested. EndWorker requests the stop
 * and serves queued steps itself while it waits, so a worker blocked in HandOver can still finish.
 * handMutex_ and handCv_ guard the queue, stopRequested_ and finished_; the position, serial
 * handle and last data each have their own mutex.
 */
#include "receivers/TolvexNTRIPClient.h"

#include "platform/Formats.h"
#include "platform/Guard.h"

#include <QMetaObject>
#include <algorithm>
#include <QTimer>
#include <cmath>
#include <thread>

namespace {

// Function-local statics are built on first use. Each client copies the resolver in its
// constructor, so SetDefaultResolver affects only clients built afterwards.
std::mutex& DefaultResolverMutex() {
    static std::mutex m;
    return m;
}
ntrip_net::Resolver& DefaultResolverSlot() {
    static ntrip_net::Resolver r;
    return r;
}

// Only pads: a string already at or past width comes back unchanged, e.g. "5" with width 2 gives
// "05".
std::string PadLeft(std::string s, size_t width, char fill = '0') {
    if (s.size() < width) s.insert(0, width - s.size(), fill);
    return s;
}

bool Contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// The fields of a source-table line split at ';' with a strict delimiter: a field
// that begins with a double quote runs to its closing quote (a doubled quote
// stands for one), so a quoted ';' does not move the fields after it, and a
// trailing ';' gives one more, empty field.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t p = 0;
    const size_t n = line.size();
    while (p < n) {
        std::string f;
        // An unclosed quote takes the rest of the line. Example: a;"b;c";d gives the three fields
        // a, b;c and d.
        if (line[p] == '"') {
            ++p;
            while (p < n) {
                if (line[p] == '"') {
                    if (p + 1 < n && line[p + 1] == '"') {
                        f += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                f += line[p++];
            }
        } else {
            const size_t e = line.find(';', p);
            const size_t end = e == std::string::npos ? n : e;
            f = line.substr(p, end - p);
            p = end;
        }
        fields.push_back(f);
        if (p < n && line[p] == ';') {
            // Example: ";;" gives three empty fields, and an empty line gives none.
            if (p + 1 == n) fields.emplace_back();
            ++p;
        }
    }
    return fields;
}

} // namespace

// ---------------------------------------------------------------------------
// Protocol pieces

std::string DegreesMinutes(double value, size_t degreeDigits) {
    // The sign is dropped; callers add the hemisphere letter. Example: 48.5 with two degree digits
    // gives deg 48 and minutes 30, so "4830.0000". 12.99999999 rounds its minutes to 60.0000,
    // which carries over to give "1300.0000".
    double a = std::fabs(value);
    double deg = std::floor(a);
    // Minutes are rounded to four decimals first; 60.0000 carries into the degrees.
    double minutes = std::round((a - deg) * 60.0 * 10000.0) / 10000.0;
    if (minutes >= 60.0) {
        minutes = 0.0;
        deg += 1.0;
    }
    return PadLeft(platform::FormatFixed(deg, 0), degreeDigits) + PadLeft(platform::FormatFixed(minutes, 4), 7);
}

// Standard Base64 with '=' padding. Example: "ab" leaves rest 2, v = 0x616200, indices 24, 22 and
// 8, which give "YWI=".
std::string Base64Encode(const std::string& text) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Going through unsigned char keeps bytes above 0x7F from sign-extending into the shifts.
    const auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text[k])); };
    for (; i + 2 < text.size(); i += 3) {
        const uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = text.size() - i;
    if (rest == 1) {
        const uint32_t v = byte(i) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// XOR of every body byte, written as two uppercase hex digits. The body excludes '$' and '*',
// which is how BuildGGA passes it.
std::string NMEAChecksum(const std::string& body) {
    unsigned char x = 0;
    for (char c : body) x ^= static_cast<unsigned char>(c);
    static const char* kHex = "0123456789ABCDEF";
    return std::string{kHex[x >> 4], kHex[x & 15]};
}

// Fixed values: fix quality 1, 10 satellites, HDOP 1.0 and geoid separation 0.0, with the last two
// fields empty. Example: latitude -33.5 gives "3330.0000,S".
std::string BuildGGA(double latitude, double longitude, double altitude, const platform::DateTime& utc) {
    std::string body = "GPGGA," + platform::FormatDateTimePattern("hhnnss", utc) + ",";
    body += DegreesMinutes(latitude, 2) + (latitude >= 0 ? ",N," : ",S,");
    body += DegreesMinutes(longitude, 3) + (longitude >= 0 ? ",E," : ",W,");
    body += "1,10,1.0," + platform::FormatFixed(altitude, 1) + ",M,0.0,M,,";
    return "$" + body + "*" + NMEAChecksum(body);
}

// An empty username sends no Authorization line, even when a password is set. An empty mount point
// asks for "GET /", which is what FetchSourceTable produces by clearing MountPoint.
std::string BuildNtripRequest(const std::string& mountPoint, const std::string& username,
                              const std::string& password) {
    std::string r = "GET /" + mountPoint + " HTTP/1.0\r\n";
    r += "User-Agent: NTRIP TolvexNTRIPClient/1.0\r\n";
    if (!username.empty()) r += "Authorization: Basic " + Base64Encode(username + ":" + password) + "\r\n";
    r += "\r\n";
    return r;
}

// Lines end at CR, LF or CRLF, and only lines starting with "STR;" count. The mount point is the
// raw text up to the next ';'. The NMEA flag is field 11 of the split line, field 0 being "STR".
// Both vectors grow together, so equal indexes describe the same stream. A "STR;" line with no
// second ';' adds to neither.
void ParseSourceTableText(const std::string& text, std::vector<std::string>& mountPoints,
                          std::vector<std::string>& nmeaRequired) {
    mountPoints.clear();
    nmeaRequired.clear();
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find_first_of("\r\n", p);
        if (e == std::string::npos) e = text.size();
        const std::string line = text.substr(p, e - p);
        p = e;
        // A CRLF is taken as one break, so it leaves no empty line between.
        if (p < text.size()) p += (text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ? 2 : 1;
        if (line.rfind("STR;", 0) != 0) continue;
        const size_t semi = line.find(';', 4);
        if (semi == std::string::npos) continue;
        mountPoints.push_back(line.substr(4, semi - 4));
        const auto fields = SplitFields(line);
        nmeaRequired.push_back(fields.size() >= 12 && fields[11] == "1" ? "1" : "0");
    }
}

namespace {
// IcyDataStart within the header bound: past it, whatever follows is no header,
// and holding it longer would only lose it. pending: nothing is decided yet.
size_t IcyBodyStart(std::string_view rest, bool& pending) {
    // Looks at no more than kMaxAnswerHeader + 1 bytes. Once the rest passes that bound without a
    // decision, 0 is returned with pending false, so everything held counts as body.
    const size_t data = IcyDataStart(rest.substr(0, kMaxAnswerHeader + 1));
    pending = data == std::string_view::npos && rest.size() <= kMaxAnswerHeader;
    return data == std::string_view::npos ? 0 : data;
}
} // namespace

NtripAnswer ExamineAnswer(const std::string& received, const std::string& mountPoint, bool ended) {
    NtripAnswer a;
    // The status line alone says what the answer is: "200 OK" or "SOURCETABLE"
    // further down (a realm, a header field) must never let an error page pass
    // for corrections.
    const size_t eol = received.find("\r\n");
    // The first line, capped at kMaxAnswerHeader bytes. Until a CRLF arrives it is everything
    // received so far.
    std::string status = received.substr(0, std::min({eol, received.size(), kMaxAnswerHeader}));
    while (!status.empty() && (status.back() == ' ' || status.back() == '\t')) status.pop_back();
    // ICY needs its CRLF in view, so a partial status line is never taken for it.
    const bool icy = eol != std::string::npos && status == "ICY 200 OK";
    const bool corrections = icy || status == "HTTP/1.0 200 OK" || status == "HTTP/1.1 200 OK";
    // A prefix test: "SOURCETABLE 200 OK" qualifies.
    const bool table = status.rfind("SOURCETABLE 200", 0) == 0;

    // An ICY answer's header ends with its status line; what may follow it is
    // looked at below, line by line.
    const size_t blank = received.find("\r\n\r\n");
    size_t headerEnd = std::string::npos;
    if (icy) headerEnd = eol + 2;
    else if (blank != std::string::npos) headerEnd = blank + 4;

    const bool complete = headerEnd != std::string::npos;
    // No header end seen yet, and already more bytes than a header may take.
    const bool overlong = !complete && received.size() > kMaxAnswerHeader;
    if (!complete && !ended && !overlong) return a;  // nothing decided before the header's end
    // Not a byte before the connection ended (a caster that accepts and resets):
    // nothing was refused, the line was lost.
    if (received.empty()) return a;

    if ((corrections || table) && complete) {
        if (table) {
            a.kind = NtripAnswer::SourceTable;
            a.bodyStart = headerEnd;
        } else {
            a.kind = NtripAnswer::Corrections;
            a.bodyStart = headerEnd;
            // The answer is taken at its status line; header lines and a blank
            // line after it are still header, not corrections.
            if (icy) a.bodyStart += IcyBodyStart(std::string_view(received).substr(headerEnd), a.headerMayGoOn);
        }
        return a;
    }
    // An accepting status line whose connection ended before the blank line is a
    // lost connection, not a refusal.
    if ((corrections || table) && !overlong) return a;
    a.kind = NtripAnswer::Refused;
    // Contains looks anywhere in the status line, so the order 401, 404, 403 decides between
    // codes. Example: "HTTP/1.1 404 Not Found" gives the mount-point message. An overlong answer
    // with a complete refusing status line still gets its code's message.
    if (overlong && (corrections || table || eol == std::string::npos)) a.message = "Answer header too long";
    else if (Contains(status, "401")) a.message = "401 - Invalid username or password";
    else if (Contains(status, "404")) a.message = "404 - Mount point not found: " + mountPoint;
    else if (Contains(status, "403")) a.message = "403 - Access forbidden";
    else {
        a.serverLine = status;
        a.message = "Unknown server response";
    }
    return a;
}

// Walks header-like lines of the form "token:...CRLF". It returns where the data starts: after a
// blank CRLF line, or at the first line that does not look like a header field. npos means more
// bytes are needed. Example: "icy-name: X\r\n\r\n" followed by data returns 15.
size_t IcyDataStart(std::string_view rest) {
    const auto token = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    };
    size_t p = 0;
    for (;;) {
        if (p == rest.size()) return std::string_view::npos;
        if (rest[p] == '\r') {
            if (p + 1 == rest.size()) return std::string_view::npos;
            // A CR not followed by LF is data, so the scan stops at it.
            return rest[p + 1] == '\n' ? p + 2 : p;
        }
        size_t q = p;
        while (q < rest.size() && token(rest[q])) ++q;
        // A run of token characters that reaches the end could still be a field name.
        if (q == rest.size()) return std::string_view::npos;
        if (q == p || rest[q] != ':') return p;  // RTCM 3 starts with 0xD3: data
        const size_t eol = rest.find("\r\n", q);
        if (eol == std::string_view::npos) return std::string_view::npos;
        p = eol + 2;
    }
}

// Until the answer is decided, chunks pile up in header_ and the whole pile is examined again each
// time. The call that decides returns that answer, plus any body bytes if it accepts; a refusal
// hands out none. Later calls return a default answer, so Run's branches on the kind fire once.
// body is cleared first, so it holds only what this call releases.
NtripAnswer NtripAnswerReader::Add(std::string_view chunk, std::string& body) {
    body.clear();
    if (!decided_) {
        header_.append(chunk);
        NtripAnswer a = ExamineAnswer(header_, mountPoint_, false);
        if (a.kind == NtripAnswer::Incomplete) return a;
        decided_ = true;
        if (a.kind != NtripAnswer::Refused) {
            held_ = header_.substr(a.bodyStart);
            icyTail_ = a.headerMayGoOn;
            Release(body);
        }
        header_.clear();
        // The header buffer is no longer used, so its memory is freed as well.
        header_.shrink_to_fit();
        return a;
    }
    if (!icyTail_) {
        body.assign(chunk);
        return {};
    }
    // An ICY answer may still have header lines to come, so bytes are held until IcyBodyStart
    // decides.
    held_.append(chunk);
    Release(body);
    return {};
}

// While the ICY tail is pending, this releases nothing. Once it is decided, the header lines in
// front are dropped and everything after them goes out in one swap.
void NtripAnswerReader::Release(std::string& body) {
    if (icyTail_) {
        bool pending = false;
        const size_t data = IcyBodyStart(held_, pending);
        if (pending) return;
        icyTail_ = false;
        held_.erase(0, data);
    }
    body.swap(held_);
    held_.clear();
}

// ---------------------------------------------------------------------------
// Client

void TTolvexNTRIPClient::SetDefaultResolver(ntrip_net::Resolver resolver) {
    std::lock_guard<std::mutex> lk(DefaultResolverMutex());
    DefaultResolverSlot() = std::move(resolver);
}

// The timer repeats every 5 s, but ReconnectTimerTick stops it first, so it fires once per start.
// Guarded wraps the tick.
TTolvexNTRIPClient::TTolvexNTRIPClient(QObject* Owner) : QObject(Owner) {
    {
        std::lock_guard<std::mutex> lk(DefaultResolverMutex());
        Resolver = DefaultResolverSlot();
    }
    ReconnectTimer = new QTimer(this);
    ReconnectTimer->setInterval(5000);
    ReconnectTimer->setSingleShot(false);
    connect(ReconnectTimer, &QTimer::timeout, this, [this] { platform::Guarded([this] { ReconnectTimerTick(); }); });
}

TTolvexNTRIPClient::~TTolvexNTRIPClient() {
    // The owner is going away: nobody is left to hear the events of the shutdown.
    OnStatusChange = nullptr;
    OnDataReceived = nullptr;
    OnSourceTable = nullptr;
    OnLog = nullptr;
    // Disconnect blocks until the worker thread has ended and been joined.
    Disconnect();
}

void TTolvexNTRIPClient::Connect() {
    if (stopping_) return;  // called from a hand-over served while a stop waits
    // retrying_ tells ConnectFailed whether this attempt came from the operator or from a
    // reconnect.
    retrying_ = false;
    StartConnect();
}

void TTolvexNTRIPClient::ConnectRetrying() {
    if (stopping_) return;
    retrying_ = true;
    StartConnect();
}

// Ends a running worker first, which blocks. The settings are copied into the worker, so later
// changes to Host or MountPoint affect only the next connect. gaveUp_ is cleared so a new cycle
// can give up once again.
void TTolvexNTRIPClient::StartConnect() {
    if (Connected || Worker) EndWorker();
    if (Host.empty()) {
        DoLog("Error: Caster address is empty");
        return;
    }
    BytesReceived = 0;
    BytesSent = 0;
    BytesForwarded = 0;
    ReconnectTimer->stop();
    gaveUp_ = false;
    DoLog("Connecting to " + Host + ":" + std::to_string(Port));
    TNTRIPWorkerThread::Settings s;
    s.host = Host;
    s.port = Port;
    s.username = Username;
    s.password = Password;
    s.mountPoint = MountPoint;
    s.ggaInterval = GGAInterval;
    s.timeoutMs = TimeoutMs;
    s.resolver = Resolver;
    Worker = std::make_unique<TNTRIPWorkerThread>(this, 0, std::move(s));
    Worker->Start();
}

// Clearing AutoReconnect and retrying_ means no status or failure served later can restart the
// timer.
void TTolvexNTRIPClient::Disconnect() {
    AutoReconnect = false;
    retrying_ = false;
    ReconnectTimer->stop();
    if (stopping_) return;  // the stop under way finishes the job
    EndWorker();
}

// Order matters. stopping_ goes up first, so Connect and Disconnect called from a step served here
// return early. StopConnection sets stopRequested_ and wakes the socket waits and any HandOver
// wait. Finished() becomes true only after Execute returns, and it is set under handMutex_, so
// this wait cannot miss it. This always logs "Disconnected", even with no worker.
void TTolvexNTRIPClient::EndWorker() {
    ReconnectTimer->stop();
    if (Worker) {
        stopping_ = true;
        Worker->StopConnection();
        {
            // Serve the worker's hand-overs while waiting for its end, so that a
            // worker caught in one can finish; never spin the event loop here.
            std::unique_lock<std::mutex> lk(handMutex_);
            for (;;) {
                RunQueuedHandOvers(lk);
                if (Worker->Finished()) break;
                handCv_.wait(lk);
            }
        }
        Worker->Join();
        Worker.reset();
        stopping_ = false;
    }
    Connected = false;
    State = nsDisconnected;
    DoLog("Disconnected");
}

// An empty mount point requests "/". AutoReconnect is turned off because the caster closes once
// the table is sent.
void TTolvexNTRIPClient::FetchSourceTable() {
    MountPoint.clear();
    AutoReconnect = false;
    Connect();
}

void TTolvexNTRIPClient::ReleaseSerialHandle() {
    {
        std::lock_guard<std::mutex> lk(serialMutex_);
        // The worker thread reads this handle in WriteToSerial; releasing means putting a
        // default-built handle in its place.
        serialHandle_ = platform::SerialWriteHandle();
    }
    DoLog("Serial port handle released");
}

void TTolvexNTRIPClient::SetSerialHandle(const platform::SerialWriteHandle& Handle) {
    {
        std::lock_guard<std::mutex> lk(serialMutex_);
        serialHandle_ = Handle;
    }
    DoLog("Serial port handle set");
}

platform::SerialWriteHandle TTolvexNTRIPClient::SerialHandle() const {
    std::lock_guard<std::mutex> lk(serialMutex_);
    return serialHandle_;
}

void TTolvexNTRIPClient::SetPosition(double Latitude, double Longitude, double Altitude) {
    // Ignored while ManualPosition is set. StoreLatLon writes regardless and keeps the altitude.
    if (ManualPosition) return;
    std::lock_guard<std::mutex> lk(positionMutex_);
    position_ = {Latitude, Longitude, Altitude};
}

void TTolvexNTRIPClient::StoreLatLon(double Latitude, double Longitude) {
    std::lock_guard<std::mutex> lk(positionMutex_);
    position_.Latitude = Latitude;
    position_.Longitude = Longitude;
}

NtripPosition TTolvexNTRIPClient::Position() const {
    std::lock_guard<std::mutex> lk(positionMutex_);
    return position_;
}

// Runs on the worker thread. The handle is copied under the lock and written outside it, so a slow
// write does not block SetSerialHandle. BytesForwarded counts only writes that succeed.
void TTolvexNTRIPClient::WriteToSerial(const char* Data, int Length) {
    if (Length < 1) return;
    const platform::SerialWriteHandle h = SerialHandle();
    if (h.Valid() && h.Write(Data, static_cast<size_t>(Length))) BytesForwarded += Length;
}

std::string TTolvexNTRIPClient::LastData() const {
    std::lock_guard<std::mutex> lk(dataMutex_);
    return lastData_;
}

// Keeps only the newest kLastDataSize bytes. A chunk at least that long replaces the buffer with
// its own tail; a shorter one is appended and the front is trimmed.
void TTolvexNTRIPClient::AppendLastData(const char* data, size_t length) {
    std::lock_guard<std::mutex> lk(dataMutex_);
    if (length >= kLastDataSize) {
        lastData_.assign(data + (length - kLastDataSize), kLastDataSize);
        return;
    }
    lastData_.append(data, length);
    if (lastData_.size() > kLastDataSize) lastData_.erase(0, lastData_.size() - kLastDataSize);
}

// Served on the client thread through a hand-over. Only nsDisconnected with AutoReconnect set
// leads to a retry or to giving up.
void TTolvexNTRIPClient::DoStatusChange(int State, const std::string& Message) {
    if (OnStatusChange) OnStatusChange(this, State, Message);
    DoLog(Message);
    if (State != nsDisconnected || !AutoReconnect) return;
    if (ReconnectCount < MaxReconnectAttempts) ReconnectTimer->start();
    else GiveUpReconnecting();
}

void TTolvexNTRIPClient::ConnectFailed() {
    // The operator's own connect reports its failure and leaves it there; one the
    // client made by itself must not end the reconnecting.
    if (!retrying_ || !AutoReconnect) return;
    if (ReconnectCount < MaxReconnectAttempts) ReconnectTimer->start();
    else GiveUpReconnecting();
}

// gaveUp_ makes OnReconnectGiveUp fire once per cycle; StartConnect resets it.
void TTolvexNTRIPClient::GiveUpReconnecting() {
    ReconnectTimer->stop();
    if (gaveUp_) return;
    gaveUp_ = true;
    DoLog("Max reconnect attempts reached");
    if (OnReconnectGiveUp) OnReconnectGiveUp(this);
}

void TTolvexNTRIPClient::DoDataReceived(const char* Data, int Length) {
    if (OnDataReceived) OnDataReceived(this, Data, Length);
}

void TTolvexNTRIPClient::DoSourceTable(const std::vector<std::string>& List) {
    if (OnSourceTable) OnSourceTable(this, List);
}

void TTolvexNTRIPClient::DoLog(const std::string& Message) {
    if (OnLog) OnLog(this, Message);
}

void TTolvexNTRIPClient::ParseSourceTable(const std::string& Text) {
    ParseSourceTableText(Text, MountPoints, NMEARequired);
    DoLog("Source table parsed: " + std::to_string(MountPoints.size()) + " mount points");
    DoSourceTable(MountPoints);
}

// Example with MaxReconnectAttempts 3: ticks 1, 2 and 3 each connect again. When the third fails,
// ConnectFailed finds 3 < 3 false and gives up.
void TTolvexNTRIPClient::ReconnectTimerTick() {
    ReconnectTimer->stop();
    if (AutoReconnect && ReconnectCount < MaxReconnectAttempts) {
        const int count = ++ReconnectCount;
        DoLog("Reconnect attempt " + std::to_string(count) + "/" + std::to_string(MaxReconnectAttempts));
        ConnectRetrying();
    } else if (AutoReconnect) {
        GiveUpReconnecting();
    }
}

// Called with the lock held. The lock is released while a step runs, because steps end in calls
// such as DoStatusChange that take handMutex_ again. done is set under the lock, and notify_all
// wakes the HandOver waiting on it.
void TTolvexNTRIPClient::RunQueuedHandOvers(std::unique_lock<std::mutex>& lk) {
    while (!handQueue_.empty()) {
        auto step = handQueue_.front();
        handQueue_.pop_front();
        lk.unlock();
        platform::Guarded(step->run);
        lk.lock();
        step->done = true;
        handCv_.notify_all();
    }
}

// Posted once per step, so it may find the queue already emptied by an earlier call or by
// EndWorker.
void TTolvexNTRIPClient::ServeHandOvers() {
    std::unique_lock<std::mutex> lk(handMutex_);
    RunQueuedHandOvers(lk);
}

// Worker-thread side. The stop flag is checked under the same lock that StopConnection takes, so
// no step is queued after the stop is seen. Steps capture values, and the shared_ptr keeps a step
// alive after the worker stops waiting.
bool TTolvexNTRIPClient::HandOver(TNTRIPWorkerThread* worker, std::function<void()> run) {
    auto step = std::make_shared<HandOverStep>();
    step->run = std::move(run);
    {
        std::lock_guard<std::mutex> lk(handMutex_);
        if (worker->StopRequested()) return false;
        handQueue_.push_back(step);
    }
    // Wakes EndWorker if the client thread is waiting there, so it serves the step at once.
    handCv_.notify_all();
    QMetaObject::invokeMethod(this, [this] { ServeHandOvers(); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lk(handMutex_);
    handCv_.wait(lk, [&] { return step->done || worker->StopRequested(); });
    return step->done;
}

// ---------------------------------------------------------------------------
// Worker

TNTRIPWorkerThread::TNTRIPWorkerThread(TTolvexNTRIPClient* Client, int Protocol, Settings settings)
    : Client(Client), Protocol(Protocol), settings_(std::move(settings)) {}

TNTRIPWorkerThread::~TNTRIPWorkerThread() {
    if (thread_ && thread_->joinable()) {
        StopConnection();
        thread_->join();
    }
}

// finished_ is set under handMutex_ after Execute returns, and its notify wakes EndWorker's wait.
void TNTRIPWorkerThread::Start() {
    thread_ = std::make_unique<std::thread>([this] {
        Execute();
        {
            std::lock_guard<std::mutex> lk(Client->handMutex_);
            finished_ = true;
        }
        Client->handCv_.notify_all();
    });
}

void TNTRIPWorkerThread::StopConnection() {
    {
        std::lock_guard<std::mutex> lk(Client->handMutex_);
        stopRequested_ = true;
    }
    Client->handCv_.notify_all();
    // Raising wake_ cancels the resolve, connect, send and receive waits that take it.
    wake_.Raise();
}

void TNTRIPWorkerThread::Join() {
    if (thread_ && thread_->joinable()) thread_->join();
}

// State is written from the worker thread before the hand-over. Once a stop is requested, no
// status reaches the client.
void TNTRIPWorkerThread::PostStatus(int Code, const std::string& Message) {
    if (StopRequested()) return;
    Client->State = Code;
    Client->HandOver(this, [c = Client, Code, Message] { c->DoStatusChange(Code, Message); });
}

void TNTRIPWorkerThread::PostConnectFailure(const std::string& Message) {
    if (StopRequested()) return;
    Client->State = nsError;
    // Status first, then ConnectFailed, in one step: the retry decision always follows the status
    // it reports.
    Client->HandOver(this, [c = Client, Message] {
        c->DoStatusChange(nsError, Message);
        c->ConnectFailed();
    });
}

void TNTRIPWorkerThread::PostLog(const std::string& Message) {
    // No stop check here; HandOver itself refuses once a stop is requested.
    Client->HandOver(this, [c = Client, Message] { c->DoLog(Message); });
}

// Counters, last data and serial forwarding run directly on the worker thread. Only the callback
// is handed over, with a copy of the chunk, because the receive buffer is reused.
void TNTRIPWorkerThread::HandleReceivedData(const char* Data, size_t Length) {
    Client->BytesReceived += static_cast<int64_t>(Length);
    Client->AppendLastData(Data, Length);
    if (Client->ForwardToSerial) Client->WriteToSerial(Data, static_cast<int>(Length));
    Client->HandOver(this, [c = Client, chunk = std::string(Data, Length)] {
        c->DoDataReceived(chunk.data(), static_cast<int>(chunk.size()));
    });
}

void TNTRIPWorkerThread::SendGGA() {
    if (!Socket.IsOpen()) return;
    const NtripPosition p = Client->Position();
    const std::string line = BuildGGA(p.Latitude, p.Longitude, p.Altitude, platform::NowUtc()) + "\r\n";
    const long n = Socket.SendAll(line.data(), line.size(), wake_, settings_.timeoutMs);
    if (n > 0) Client->BytesSent += n;
}

void TNTRIPWorkerThread::ReportRefused(const NtripAnswer& answer) {
    // The unrecognised status line is logged before the error status.
    if (answer.message == "Unknown server response") PostLog("Server response: " + answer.serverLine);
    PostStatus(nsError, answer.message);
}

// Order: resolve, create the socket, connect, send the request, then Run. A cancelled wait or a
// requested stop returns without reporting a failure. A connect timeout is counted and then
// reported as a failure.
void TNTRIPWorkerThread::Execute() {
    const std::string& host = settings_.host;
    PostStatus(nsConnecting, "Connecting to " + host + ":" + std::to_string(settings_.port));

    in_addr address{};
    const ntrip_net::Wait looked = ntrip_net::ResolveHost(host, settings_.resolver, wake_, &address);
    if (looked == ntrip_net::Wait::Cancelled || StopRequested()) return;
    if (looked != ntrip_net::Wait::Ready) {
        PostConnectFailure("Failed to resolve host: " + host);
        return;
    }
    if (!Socket.Create()) {
        PostConnectFailure("Failed to create socket");
        return;
    }
    const ntrip_net::Wait joined = Socket.Connect(address, settings_.port, wake_, settings_.timeoutMs);
    if (joined == ntrip_net::Wait::TimedOut) ++Client->WaitsTimedOut;
    if (joined == ntrip_net::Wait::Cancelled || StopRequested()) {
        Socket.Close();
        return;
    }
    if (joined != ntrip_net::Wait::Ready) {
        PostConnectFailure("Failed to connect to " + host);
        Socket.Close();
        return;
    }

    const std::string request = BuildNtripRequest(settings_.mountPoint, settings_.username, settings_.password);
    Socket.SendAll(request.data(), request.size(), wake_, settings_.timeoutMs);

    Run();

    Socket.Close();
    Client->Connected = false;
    PostStatus(nsDisconnected, "Disconnected");
}

// Receive codes: 0 means the caster closed, -2 cancelled, -3 timed out, and any other non-positive
// value a lost connection.
void TNTRIPWorkerThread::Run() {
    int64_t lastGGA = platform::TickMs();
    NtripAnswerReader reader(settings_.mountPoint);
    std::string table;
    std::string body;
    bool tableMode = false;
    char buffer[4096];
    const auto endOfTable = [&](size_t searchFrom) {
        return table.find("ENDSOURCETABLE", searchFrom) != std::string::npos;
    };
    const auto handTableOver = [&] {
        Client->HandOver(this, [c = Client, text = table] { c->ParseSourceTable(text); });
    };
    const int ms = settings_.timeoutMs;
    // Example: 10000 gives "10 s" and 2500 gives "2500 ms".
    const std::string waited = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    // One deadline for the whole answer header: a caster that sends it a byte at
    // a time must not keep the client connecting for ever.
    const int64_t headerDeadline = platform::TickMs() + settings_.timeoutMs;

    while (!StopRequested()) {
        const bool inHeader = reader.InHeader();
        // While in the header, the wait shrinks to what is left of the deadline; at zero or below,
        // no receive is made and it counts as a timeout.
        const int64_t wait = inHeader ? headerDeadline - platform::TickMs() : settings_.timeoutMs;
        const long n = wait > 0 ? Socket.Receive(buffer, 4095, wake_, static_cast<int>(wait)) : -3;
        if (n == -3) ++Client->WaitsTimedOut;
        if (n == -2 || StopRequested()) return;
        if (n <= 0) {
            if (!reader.Decided()) {
                const NtripAnswer a = reader.End();
                if (a.kind == NtripAnswer::Refused) {
                    ReportRefused(a);
                    return;
                }
            }
            if (n == 0) PostLog("Caster closed the connection");
            else if (n == -3 && inHeader) PostLog("No complete answer header from the caster within " + waited);
            else if (n == -3) PostLog("No data from the caster for " + waited);
            else PostLog("Connection lost");
            PostStatus(nsDisconnected, "Connection closed");
            return;
        }

        const NtripAnswer a = reader.Add(std::string_view(buffer, static_cast<size_t>(n)), body);
        if (a.kind == NtripAnswer::Refused) {
            ReportRefused(a);
            return;
        }
        if (a.kind == NtripAnswer::SourceTable) {
            tableMode = true;
            table = body;
            if (endOfTable(0)) {
                handTableOver();
                return;
            }
            continue;
        }
        if (a.kind == NtripAnswer::Corrections) {
            PostStatus(nsConnected, "Connected to " + settings_.mountPoint);
            Client->Connected = true;
            // Reset only when corrections are accepted, so a reconnect that reaches the caster but
            // is refused still counts as an attempt.
            Client->ReconnectCount = 0;
            SendGGA();
            lastGGA = platform::TickMs();
            if (!body.empty()) {
                HandleReceivedData(body.data(), body.size());
                PostStatus(nsReceiving, "Receiving correction data");
            }
            continue;
        }
        // Skips chunks that release no body yet, such as an ICY tail still held.
        if (body.empty()) continue;

        if (tableMode) {
            // "ENDSOURCETABLE" has 14 characters. Searching from 13 before the old end finds the
            // marker even when it is split across chunks.
            const size_t from = table.size() >= 13 ? table.size() - 13 : 0;
            table.append(body);
            if (endOfTable(from)) {
                handTableOver();
                return;
            }
            if (table.size() > kMaxSourceTable) {
                PostLog("Source table too large");
                return;
            }
            continue;
        }

        HandleReceivedData(body.data(), body.size());
        // A status is posted only when the state changes, not for every chunk.
        if (Client->State != nsReceiving) PostStatus(nsReceiving, "Receiving correction data");
        // The interval is in seconds, and a GGA goes out only when data arrives.
        if (settings_.ggaInterval > 0 && platform::TickMs() - lastGGA >= int64_t(settings_.ggaInterval) * 1000) {
            SendGGA();
            lastGGA = platform::TickMs();
        }
    }
}
