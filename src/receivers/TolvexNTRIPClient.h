#pragma once
// The NTRIP 1.0 client: takes RTK corrections from a caster over TCP. Each
// connection runs on its own worker thread, which forwards the corrections into
// the GNSS receiver's port, keeps the newest 8192 bytes for the RTCM report and
// sends the vessel position back as GGA sentences. Every event reaches the owner
// on the GUI thread through a synchronous hand-over; a 5 s timer reconnects after
// a closed connection.
//
// Threads: the public operations, the timer and the events belong to the GUI
// thread. The worker copies the connection settings when it starts, so the window
// may edit them at any time; counters, flags and the state are atomic; the
// position, the serial write handle and LastData are guarded by locks.
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "receivers/NtripSocket.h"

class QTimer;
class TTolvexNTRIPClient;
class TNTRIPWorkerThread;

enum TNTRIPState { nsDisconnected = 0, nsConnecting = 1, nsConnected = 2, nsReceiving = 3, nsError = 4 };

using TNTRIPStatusEvent = std::function<void(TTolvexNTRIPClient* Sender, int State, const std::string& Message)>;
// The bytes are valid only during the call.
using TNTRIPDataEvent = std::function<void(TTolvexNTRIPClient* Sender, const char* Data, int Length)>;
using TNTRIPSourceTableEvent =
    std::function<void(TTolvexNTRIPClient* Sender, const std::vector<std::string>& MountPoints)>;
using TNTRIPLogEvent = std::function<void(TTolvexNTRIPClient* Sender, const std::string& Message)>;
using TNTRIPNotifyEvent = std::function<void(TTolvexNTRIPClient* Sender)>;

// Protocol pieces, free of sockets and threads.

// RFC 4648 Base64 with "=" padding.
std::string Base64Encode(const std::string& text);
// Exclusive or of all bytes as two upper-case hexadecimal digits.
std::string NMEAChecksum(const std::string& body);
// Whole degrees (degreeDigits digits) and minutes "mm.mmmm" of |value|, as the
// GGA sentence writes a coordinate: 60.0000 minutes carry into the degrees.
std::string DegreesMinutes(double value, size_t degreeDigits);
// "$GPGGA,hhnnss,ddmm.mmmm,N,dddmm.mmmm,E,1,10,1.0,alt,M,0.0,M,,*CS" for the position
// at the given UTC time (without the line end).
std::string BuildGGA(double latitude, double longitude, double altitude, const platform::DateTime& utc);
// The request: GET line, User-Agent, Authorization when a user name is given,
// blank line.
std::string BuildNtripRequest(const std::string& mountPoint, const std::string& username,
                              const std::string& password);
// Mount points and NMEA flags of the "STR;" lines of a source table.
void ParseSourceTableText(const std::string& text, std::vector<std::string>& mountPoints,
                          std::vector<std::string>& nmeaRequired);

// What the caster's answer says once its header is complete (or the connection
// ended before that).
struct NtripAnswer {
    enum Kind { Incomplete, Corrections, SourceTable, Refused };
    Kind kind = Incomplete;
    size_t bodyStart = 0;        // index of the first byte after the header
    std::string message;         // state-4 message when refused
    std::string serverLine;      // first header line when the answer is not recognised
    // An ICY answer whose bytes after bodyStart may still be header lines or the
    // blank line that ends them (a caster may send the status line alone and wait
    // for the GGA sentence before anything else).
    bool headerMayGoOn = false;
};
// Examines the bytes received so far. The status line alone decides: "ICY 200 OK",
// "HTTP/1.0 200 OK" or "HTTP/1.1 200 OK" start corrections, "SOURCETABLE 200" a
// source table, anything else is refused. `ended`: the connection closed (or went
// quiet) before a blank line came; a refusal is still recognised then, so a caster
// that answers "401" and hangs up is reported as refusing, not as a lost line.
// A header over kMaxAnswerHeader is refused as "Answer header too long" unless its
// status line already says why.
NtripAnswer ExamineAnswer(const std::string& received, const std::string& mountPoint, bool ended);

// Where the data begin in what followed an accepted "ICY 200 OK\r\n": after the
// header lines ("Name: value\r\n") and the blank line that may come first. npos
// while what arrived may still be such a line.
size_t IcyDataStart(std::string_view rest);

// Gathers the caster's answer across the chunks it arrives in: the header until
// the answer is decided, then the bytes of the body (corrections or source table)
// that follow the header's end, never a byte of the header itself.
class NtripAnswerReader {
public:
    explicit NtripAnswerReader(std::string mountPoint) : mountPoint_(std::move(mountPoint)) {}
    // Takes the next chunk; body is set to the body bytes it brought. Returns the
    // answer on the call that decided it, else an answer of kind Incomplete.
    NtripAnswer Add(std::string_view chunk, std::string& body);
    // The connection closed or went quiet before the answer was decided.
    NtripAnswer End() const { return ExamineAnswer(header_, mountPoint_, true); }
    bool Decided() const { return decided_; }
    // Bytes are held that may still be header: the header deadline applies.
    bool InHeader() const { return !decided_ || !held_.empty(); }

private:
    void Release(std::string& body);

    std::string mountPoint_;
    std::string header_;
    std::string held_;  // after an ICY status line, bytes not yet known as data
    bool decided_ = false;
    bool icyTail_ = false;
};

// Longest answer header taken before the answer is given up as unknown.
constexpr size_t kMaxAnswerHeader = 16 * 1024;
// Longest source table collected.
constexpr size_t kMaxSourceTable = 8 * 1024 * 1024;
// Newest received bytes kept for the RTCM report.
constexpr size_t kLastDataSize = 8192;

struct NtripPosition {
    double Latitude = 0;
    double Longitude = 0;
    double Altitude = 0;
};

class TTolvexNTRIPClient : public QObject {
    Q_OBJECT
public:
    explicit TTolvexNTRIPClient(QObject* Owner = nullptr);
    ~TTolvexNTRIPClient() override;

    // Connection settings; the worker takes a copy at each Connect.
    std::string Host;
    int Port = 2101;
    std::string Username;
    std::string Password;
    std::string MountPoint;  // empty asks for the source table

    std::atomic<bool> ManualPosition{false};  // SetPosition is ignored while set
    std::atomic<bool> ForwardToSerial{true};  // write received chunks into the serial handle
    std::atomic<int> State{nsDisconnected};
    std::atomic<bool> Connected{false};       // from the caster's acceptance to the end
    std::atomic<int64_t> BytesReceived{0};
    std::atomic<int64_t> BytesSent{0};
    // Correction bytes that a port took since Connect (the GNSS port here, a
    // separate output port in the window): what really reached a receiver.
    std::atomic<int64_t> BytesForwarded{0};
    std::atomic<int> ReconnectCount{0};
    // Waits of the workers for the caster (the connect, each receive) that ended
    // at their time-out rather than by data, a close or a stop, since the client
    // was made. A stop wakes the worker out of any wait, so a Disconnect never
    // adds to it; tests read it to tell a worker that was woken from one that saw
    // the stop only once its wait ran out.
    std::atomic<int> WaitsTimedOut{0};
    int MaxReconnectAttempts = 10;
    bool AutoReconnect = true;
    QTimer* ReconnectTimer = nullptr;          // 5000 ms
    int GGAInterval = 10;                      // seconds; 0 or less: only the first
    std::vector<std::string> MountPoints;
    std::vector<std::string> NMEARequired;

    TNTRIPStatusEvent OnStatusChange;
    TNTRIPDataEvent OnDataReceived;
    TNTRIPSourceTableEvent OnSourceTable;
    TNTRIPLogEvent OnLog;
    // The automatic reconnecting has used up its attempts and stops: nothing
    // more reaches the receiver until the operator acts.
    TNTRIPNotifyEvent OnReconnectGiveUp;

    // How long the worker waits for the caster (connect, each receive, each send, and
    // the whole answer header) before it counts the connection as lost. Tests
    // shorten it.
    int TimeoutMs = 30000;
    // The name lookup, run on a helper thread; the system's when unset. Dotted
    // addresses are never looked up.
    ntrip_net::Resolver Resolver;
    // The lookup every new client starts with (tests install one that refuses
    // every name, so that no test ever asks a name server).
    static void SetDefaultResolver(ntrip_net::Resolver resolver);

    // The operator's connect: a failed connect or name lookup is reported and
    // not retried.
    void Connect();
    // A connect the client makes on its own (after a closed connection, or the
    // window's connect at start-up): a failed connect or lookup counts as one
    // attempt, and the next follows after the reconnect interval while attempts
    // are left.
    void ConnectRetrying();
    void Disconnect();
    void FetchSourceTable();

    // The port the corrections go to; refused by the port itself once it has been
    // closed or reopened, until the next hand-over.
    void SetSerialHandle(const platform::SerialWriteHandle& Handle);
    // The port has gone (real time stopped): nothing is forwarded until the next
    // hand-over.
    void ReleaseSerialHandle();
    platform::SerialWriteHandle SerialHandle() const;
    // Stores the position unless ManualPosition is set.
    void SetPosition(double Latitude, double Longitude, double Altitude);
    // Stores the latitude and longitude whatever ManualPosition says (the window's
    // own position edits at connect time); the altitude stays.
    void StoreLatLon(double Latitude, double Longitude);
    NtripPosition Position() const;
    // Writes into the serial handle when it is valid and Length >= 1; a write the
    // port took counts in BytesForwarded. Any thread.
    void WriteToSerial(const char* Data, int Length);
    // A copy of the newest received bytes (at most 8192), taken under the lock
    // that the worker's append takes.
    std::string LastData() const;
    // True while a worker object exists (running or ended, not yet freed).
    bool HasWorker() const { return Worker != nullptr; }

    // The events, raised on the GUI thread (skipped when unassigned).
    void DoStatusChange(int State, const std::string& Message);
    void DoDataReceived(const char* Data, int Length);
    void DoSourceTable(const std::vector<std::string>& List);
    void DoLog(const std::string& Message);
    void ParseSourceTable(const std::string& Text);
    void ReconnectTimerTick();
    // The worker's connect or name lookup failed (after its state 4 was told).
    void ConnectFailed();

private:
    friend class TNTRIPWorkerThread;

    // One step that the worker hands to the GUI thread. The step owns what it
    // needs, so a worker told to stop need not wait for it.
    struct HandOverStep {
        std::function<void()> run;
        bool done = false;
    };

    // Ends the worker (stop, wait while serving its hand-overs, free), then
    // Connected false and State 0; logs "Disconnected". AutoReconnect is left alone.
    void EndWorker();
    void StartConnect();
    // Stops the automatic reconnecting for want of attempts; tells it once.
    void GiveUpReconnecting();
    // GUI thread: runs the steps waiting in the queue.
    void ServeHandOvers();
    // Runs the queued hand-overs on the GUI thread; lk holds handMutex_ and is
    // released around each step.
    void RunQueuedHandOvers(std::unique_lock<std::mutex>& lk);
    // Worker side: queues a step, wakes the GUI thread and waits until it ran or
    // the worker is told to stop. False when it did not run.
    bool HandOver(TNTRIPWorkerThread* worker, std::function<void()> run);
    void AppendLastData(const char* data, size_t length);

    std::unique_ptr<TNTRIPWorkerThread> Worker;
    bool stopping_ = false;  // a stop is waiting for the worker
    bool retrying_ = false;  // the current connect is one the client made on its own
    bool gaveUp_ = false;    // the give-up was told since the last connect started

    mutable std::mutex positionMutex_;
    NtripPosition position_;
    mutable std::mutex serialMutex_;
    platform::SerialWriteHandle serialHandle_;
    mutable std::mutex dataMutex_;
    std::string lastData_;

    std::mutex handMutex_;
    std::condition_variable handCv_;
    std::deque<std::shared_ptr<HandOverStep>> handQueue_;
};

// The worker of one connection. Created by Connect, ended by the caster, by an
// error or by StopConnection, freed by the next Connect or Disconnect.
class TNTRIPWorkerThread {
public:
    struct Settings {
        std::string host;
        int port = 2101;
        std::string username;
        std::string password;
        std::string mountPoint;
        int ggaInterval = 10;
        int timeoutMs = 30000;
        ntrip_net::Resolver resolver;
    };

    TNTRIPWorkerThread(TTolvexNTRIPClient* Client, int Protocol, Settings settings);
    ~TNTRIPWorkerThread();
    TNTRIPWorkerThread(const TNTRIPWorkerThread&) = delete;
    TNTRIPWorkerThread& operator=(const TNTRIPWorkerThread&) = delete;

    void Start();
    // GUI thread: asks the worker to end and wakes whatever it waits for.
    void StopConnection();
    bool StopRequested() const { return stopRequested_.load(); }
    bool Finished() const { return finished_.load(); }
    void Join();

private:
    friend class TTolvexNTRIPClient;

    void Execute();
    void Run();
    // Writes the client's State and hands the status to the GUI thread.
    void PostStatus(int Code, const std::string& Message);
    // State 4 for a connect or lookup that failed before any answer.
    void PostConnectFailure(const std::string& Message);
    void PostLog(const std::string& Message);
    void HandleReceivedData(const char* Data, size_t Length);
    void SendGGA();
    // Ends the header phase for a refused answer: logs and reports it.
    void ReportRefused(const NtripAnswer& answer);

    TTolvexNTRIPClient* Client;
    int Protocol;
    Settings settings_;
    ntrip_net::Socket Socket;
    ntrip_net::WakeSignal wake_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    std::unique_ptr<std::thread> thread_;
};
