#pragma once
// RTCM 3 frames as they arrive from the caster: the CRC-24Q, the reference-station
// messages 1005 and 1006, the ECEF to WGS-84 conversion of their reference point,
// the live base-station watch and the display names of the message numbers.
//
// Frame: 0xD3, 6 reserved bits and a 10-bit payload length L, L payload bytes,
// 3 bytes CRC-24Q over everything before them. A frame is L + 6 bytes long.
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class TfrmNTRIPSettings;

namespace rtcm {

constexpr uint8_t kPreamble = 0xD3;
// Header (preamble and length) and CRC around the payload.
constexpr int kFrameOverhead = 6;

// CRC-24Q (polynomial 0x1864CFB, initial value 0) of the bytes.
uint32_t Crc24q(const uint8_t* data, size_t length);

// Payload length of the frame starting at frame[0] (needs 3 bytes).
inline int PayloadLength(const uint8_t* frame) { return ((frame[1] & 0x03) << 8) | frame[2]; }
// Message number: the first 12 bits of the payload (needs 2 payload bytes).
inline int MessageNumber(const uint8_t* payload) { return (payload[0] << 4) | (payload[1] >> 4); }
// True when the whole frame (header, payload of PayloadLength bytes and CRC) is
// present in frameLength bytes and its CRC matches.
bool FrameCrcOk(const uint8_t* frame, size_t frameLength);

// Reference-station position of a 1005 or 1006 message.
struct StationArp {
    int messageNumber = 0;
    int stationId = 0;          // 12 bits
    int itrfYear = 0;           // 6 bits
    bool gps = false;
    bool glonass = false;
    bool galileo = false;
    bool referenceStation = false;  // the reference-station indicator bit
    double x = 0, y = 0, z = 0;     // antenna reference point, ECEF metres
    bool hasAntennaHeight = false;  // 1006 with at least 21 payload bytes
    double antennaHeight = 0;       // metres
};

// Reads the fields of a 1005/1006 payload. False when the payload is shorter than
// 19 bytes (nothing is read then). The message number is taken as it stands.
bool DecodeStationArp(const uint8_t* payload, int length, StationArp& out);

// A 38-bit two's complement field at 0.0001 m, in metres: the six high bits are
// the low six bits of p[0], then p[1..4], most significant first.
double Coordinate38(const uint8_t* p);

struct Geodetic {
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    double height = 0;     // ellipsoidal metres
};

// True when 6 000 000 m < |(x, y, z)| < 7 000 000 m: a point near the earth's surface.
bool PlausibleEcef(double x, double y, double z);
// WGS-84 latitude, longitude and ellipsoidal height of an ECEF point, by ten
// fixed-point rounds on the latitude.
Geodetic EcefToWgs84(double x, double y, double z);

// A reference-station message found in a chunk.
struct StationFrame {
    size_t offset = 0;   // index of its preamble in the chunk
    StationArp arp;
    Geodetic position;
};

// Finds the 1005/1006 frames of one chunk that lie wholly in it, carry a matching
// CRC-24Q and a plausible position. The index advances one byte at a time, also
// past a frame it took, so overlapping candidates are all tried; the CRC keeps a
// stray 0xD3 inside other data from being read as a station.
std::vector<StationFrame> ScanStationFrames(const uint8_t* data, size_t length);

// The last reported reference station.
struct BaseStationMemory {
    int BaseStationID = 0;
    double BaseLatitude = 0;
    double BaseLongitude = 0;
};

// True when the station counts as changed against the memory: another ID, or a
// latitude or longitude that moved by more than 0.00001 degree. The height is not
// compared.
bool StationChanged(const BaseStationMemory& memory, int id, double latitude, double longitude);

// "<ID>: <lat 8 decimals>, <lon 8 decimals>, <height 2 decimals>m"
std::string StationText(int id, const Geodetic& p);

// The reference stations of one chunk that differ from the memory, in stream
// order; the memory follows each reported one, so an unchanged repeat in the same
// chunk is not reported twice.
std::vector<StationFrame> WatchChunk(const uint8_t* data, size_t length, BaseStationMemory& memory);
// The same for frames already found.
std::vector<StationFrame> ChangedStations(const std::vector<StationFrame>& frames, BaseStationMemory& memory);

// The reference-station frames of a stream that arrives in chunks. A frame cut
// by the end of a chunk is kept (never more than one frame's bytes) and found
// when the rest arrives; each frame is found exactly once, however the stream
// is cut.
class StationFrameStream {
public:
    // The station frames completed by this chunk, in stream order; their offsets
    // count from the first kept byte.
    std::vector<StationFrame> Feed(const uint8_t* data, size_t length);
    // Bytes kept from earlier chunks.
    size_t Kept() const { return kept_.size(); }
    void Reset() { kept_.clear(); }

private:
    std::string kept_;
};

// Longest unfinished tail a stream keeps: a frame of the greatest length less
// its last byte.
constexpr size_t kMaxKeptTail = 1023 + kFrameOverhead - 1;

// Bounds the base-station lines that a caster can make: at most one per 10 s
// while data flow. A change that comes sooner is held back; the newest held-back
// change is written once the 10 s have passed, or when the stream ends before
// that, saying how many changes were left out.
class StationLineGate {
public:
    static constexpr int64_t kIntervalMs = 10000;
    // A changed station seen in the stream.
    void Changed(int id, const Geodetic& position);
    // The text of the line to write at tickMs ("<ID>: ...m", then ", N changes
    // left out" when changes were held back), or empty when none is due.
    std::string Due(int64_t tickMs);
    // The same line whatever the interval, or empty when nothing is held: the
    // stream has ended, and the program may end before the interval does.
    std::string Flush(int64_t tickMs);

private:
    bool pending_ = false;
    int id_ = 0;
    Geodetic position_;
    long long held_ = 0;  // changes since the last line, the pending one included
    bool wrote_ = false;
    int64_t lastMs_ = 0;
};

// Appends the automatic event line of a changed base station to today's event log
// "<data root><today>/LOG/<today> Events.log": "Auto Event:", TAB,
// "yyyy-mm-dd hhnnss000", TAB, "NTRIP Base Station #" + text, ended by CR LF and
// started on a line of its own. Only when today's LOG folder exists; the folder
// is never made here. One append, never a rewrite of the file. False when the
// folder is missing or the line could not be written.
bool AppendBaseStationEvent(const std::string& stationText);
// Any other line of the NTRIP client in the same place and form.
bool AppendNtripEvent(const std::string& text);

// Display name of an RTCM 3 message number; "Unknown" for numbers without one.
std::string RTCMMessageName(int type);

} // namespace rtcm

// The window "RTCM Message Parser": the text of the last RTCM report, a button
// that clears it and one that saves it to the day's log folder and closes.
class TfRTCMParsing : public QWidget {
    Q_OBJECT
public:
    explicit TfRTCMParsing(QWidget* parent = nullptr);
    ~TfRTCMParsing() override;

    QPlainTextEdit* MemoRTCM = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnClose = nullptr;

    void AddLine(const std::string& Text);
    void ClearReport();
    void btnClearClick();
    // Saves the report (when there is one) to
    // ~/QJD/<today>/LOG/<today> Tolvex RTCM Parsing.log, then hides the window.
    // A save that fails is shown in the error display and the window stays.
    void btnCloseClick();
    // The report's lines as they stand.
    std::vector<std::string> Lines() const;
};

extern TfRTCMParsing* fRTCMParsing;

// The report of the NTRIP window's button: the window is made when missing,
// cleared and shown, the report of `data` (the client's received bytes, copied
// once) written into it, and a reference station that differs from the stored
// base noted as the live watch does (window log, event line, stored base).
void RunRTCMReport(TfrmNTRIPSettings* window, const std::string& data);
