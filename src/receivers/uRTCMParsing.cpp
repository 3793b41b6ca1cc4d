/*
 * Finds RTCM 3 reference-station frames (1005 and 1006) in caster bytes, checks their CRC-24Q,
 * decodes the 38-bit ECEF antenna point and converts it to WGS-84. It then decides which stations
 * count as changed and how often a changed-station line may be written. StationFrameStream::Feed
 * does the scanning: ScanStationFrames runs one Feed on a fresh stream, and WatchChunk hands that
 * result to ChangedStations, which moves the caller's BaseStationMemory along with each reported
 * frame. StationLineGate holds the newest change between lines, and AppendNtripEvent writes lines
 * to the day's event log. The report window collects the text RunRTCMReport builds and saves it to
 * the day's LOG folder on close.
 */
#include "receivers/uRTCMParsing.h"

#include "platform/Clock.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "platform/Guard.h"
#include "receivers/RtcmReport.h"
#include "receivers/TolvexNTRIPClient.h"
#include "receivers/uNTRIPSettings.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace rtcm {
namespace {

// WGS-84 semi-major axis in metres; kF is the flattening and kE2 the first eccentricity squared,
// e² = 2f − f², about 0.00669.
constexpr double kA = 6378137.0;
constexpr double kF = 0.0033528106647474805;  // 1 / 298.257223563
constexpr double kE2 = 2 * kF - kF * kF;
constexpr double kPi = 3.141592653589793;
// Threshold in degrees for StationChanged; 0.00001° of latitude is roughly 1.1 m on the ground.
constexpr double kChangeDeg = 0.00001;

// Builds the table for a byte-at-a-time CRC-24Q: entry i is the 24-bit remainder of i placed in
// the top byte of the register after eight shift steps, reducing whenever bit 24 is set after a
// shift.
std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 16;
        for (int b = 0; b < 8; ++b) {
            c <<= 1;
            if (c & 0x1000000) c ^= 0x1864CFB;
        }
        t[i] = c & 0xFFFFFF;
    }
    return t;
}

// Built once during static initialisation and only read afterwards.
const std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

} // namespace

uint32_t Crc24q(const uint8_t* data, size_t length) {
    uint32_t crc = 0;
    // Each data byte is XORed into the register's top byte to pick a table entry, and the register
    // shifted one byte left within 24 bits is XORed with it; with a start of 0 and no final XOR,
    // an empty input gives 0.
    for (size_t i = 0; i < length; ++i) crc = ((crc << 8) & 0xFFFFFF) ^ kCrcTable[((crc >> 16) ^ data[i]) & 0xFF];
    return crc;
}

bool FrameCrcOk(const uint8_t* frame, size_t frameLength) {
    // Returning here keeps PayloadLength from reading frame[1] and frame[2] when fewer than 6
    // bytes are given.
    if (frameLength < static_cast<size_t>(kFrameOverhead) || frame[0] != kPreamble) return false;
    // The CRC covers the 3 header bytes and the payload: with L = 19 the body is 22 bytes, the CRC
    // sits at bytes 22 to 24 and the frame needs 25 bytes.
    const size_t body = 3 + static_cast<size_t>(PayloadLength(frame));
    // A length field larger than the bytes given fails here instead of reading past frameLength.
    if (body + 3 > frameLength) return false;
    // The stored CRC is big-endian, most significant byte first.
    const uint32_t stored = (uint32_t(frame[body]) << 16) | (uint32_t(frame[body + 1]) << 8) | frame[body + 2];
    return Crc24q(frame, body) == stored;
}

double Coordinate38(const uint8_t* p) {
    // Masking with 0x3F drops the two high bits of p[0], which belong to other fields;
    // DecodeStationArp relies on this when it points at payload[4], whose top bits are the Galileo
    // and reference-station flags.
    int64_t v = static_cast<int64_t>(p[0] & 0x3F);
    for (int k = 1; k <= 4; ++k) v = (v << 8) | p[k];
    // Example: 0x3F followed by four 0xFF bytes gives 2^38 − 1; bit 37 is set, so subtracting 2^38
    // leaves −1, that is −0.0001 m.
    if (v & (int64_t(1) << 37)) v -= int64_t(1) << 38;  // sign-extend from bit 37
    return static_cast<double>(v) * 0.0001;
}

bool DecodeStationArp(const uint8_t* payload, int length, StationArp& out) {
    // The z coordinate starts at byte 14 and takes 5 bytes, so 19 is the least length from which
    // every read below stays in range.
    if (length < 19) return false;
    // Resetting out first leaves hasAntennaHeight false unless the 1006 branch below sets it.
    out = StationArp{};
    out.messageNumber = MessageNumber(payload);
    // The station ID is the low 4 bits of byte 1 and all of byte 2, directly after the 12-bit
    // message number.
    out.stationId = ((payload[1] & 0x0F) << 8) | payload[2];
    out.itrfYear = payload[3] >> 2;
    out.gps = (payload[3] & 0x02) != 0;
    out.glonass = (payload[3] & 0x01) != 0;
    out.galileo = (payload[4] & 0x80) != 0;
    out.referenceStation = (payload[4] & 0x40) != 0;
    out.x = Coordinate38(payload + 4);
    out.y = Coordinate38(payload + 9);
    out.z = Coordinate38(payload + 14);
    // A 1006 shorter than 21 bytes still decodes, only without a height; 16 bits in 0.0001 m steps
    // cap the height at 6.5535 m.
    if (out.messageNumber == 1006 && length >= 21) {
        out.hasAntennaHeight = true;
        out.antennaHeight = (payload[19] * 256 + payload[20]) * 0.0001;
    }
    return true;
}

bool PlausibleEcef(double x, double y, double z) {
    const double r = std::sqrt(x * x + y * y + z * z);
    return r > 6000000.0 && r < 7000000.0;
}

Geodetic EcefToWgs84(double x, double y, double z) {
    const double p = std::sqrt(x * x + y * y);
    const double lon = std::atan2(y, x);
    // The first guess treats the point as lying on the ellipsoid surface, where tan(lat) = z /
    // (p(1 − e²)).
    double lat = std::atan2(z, p * (1 - kE2));
    // Each round recomputes the prime-vertical radius N at the current latitude and sets tan(lat)
    // = (z + e²N sin lat) / p; the count is fixed, with no convergence test.
    for (int i = 0; i < 10; ++i) {
        const double s = std::sin(lat);
        const double n = kA / std::sqrt(1 - kE2 * s * s);
        lat = std::atan2(z + kE2 * n * s, p);
    }
    const double s = std::sin(lat);
    const double n = kA / std::sqrt(1 - kE2 * s * s);
    Geodetic g;
    // Example: for x = 6378137 and y = z = 0, p = a, lat = 0 and N = a, so the height is 0 m at
    // 0°, 0°.
    g.height = p / std::cos(lat) - n;
    g.latitude = lat * 180 / kPi;
    g.longitude = lon * 180 / kPi;
    return g;
}

std::vector<StationFrame> ScanStationFrames(const uint8_t* data, size_t length) {
    // The stream is a temporary with nothing kept, so a frame cut by the end of this chunk is
    // dropped when it goes out of scope.
    StationFrameStream one;
    return one.Feed(data, length);
}

bool StationChanged(const BaseStationMemory& memory, int id, double latitude, double longitude) {
    // The differences must exceed kChangeDeg strictly: with the memory at latitude 52.0, 52.000005
    // is unchanged and 52.00002 is changed.
    return id != memory.BaseStationID || std::fabs(latitude - memory.BaseLatitude) > kChangeDeg ||
           std::fabs(longitude - memory.BaseLongitude) > kChangeDeg;
}

std::string StationText(int id, const Geodetic& p) {
    // Example: id 17 at 52.1, 4.3 and 12.3 m gives "17: 52.10000000, 4.30000000, 12.30m".
    return platform::FormatInt(id) + ": " + platform::FormatFixed(p.latitude, 8) + ", " +
           platform::FormatFixed(p.longitude, 8) + ", " + platform::FormatFixed(p.height, 2) + "m";
}

std::vector<StationFrame> WatchChunk(const uint8_t* data, size_t length, BaseStationMemory& memory) {
    // Nothing is kept between calls here, so only frames that lie wholly in this chunk can be
    // reported.
    return ChangedStations(ScanStationFrames(data, length), memory);
}

std::vector<StationFrame> ChangedStations(const std::vector<StationFrame>& frames, BaseStationMemory& memory) {
    std::vector<StationFrame> changed;
    for (const auto& f : frames) {
        // Each frame is compared with the memory as moved by the earlier frames of this list, so
        // two identical frames give one entry, while stations A, B, A give three.
        if (!StationChanged(memory, f.arp.stationId, f.position.latitude, f.position.longitude)) continue;
        memory.BaseStationID = f.arp.stationId;
        memory.BaseLatitude = f.position.latitude;
        memory.BaseLongitude = f.position.longitude;
        changed.push_back(f);
    }
    return changed;
}

std::vector<StationFrame> StationFrameStream::Feed(const uint8_t* data, size_t length) {
    // Bytes already scanned: a frame that ended within them was examined then.
    const size_t seen = kept_.size();
    // The chunk is copied only when bytes were kept; otherwise the scan reads the caller's buffer
    // directly.
    if (seen) kept_.append(reinterpret_cast<const char*>(data), length);
    // The pointer is taken after the append because append may move kept_'s storage.
    const uint8_t* d = seen ? reinterpret_cast<const uint8_t*>(kept_.data()) : data;
    const size_t n = seen ? kept_.size() : length;
    std::vector<StationFrame> found;
    // unfinished becomes the lowest index of a preamble whose frame runs past the end; everything
    // from there on is kept for the next call, and nothing is kept when it stays n.
    size_t unfinished = n;
    for (size_t i = 0; i < n; ++i) {
        if (d[i] != kPreamble) continue;
        // With fewer than 3 bytes left the length field cannot be read yet, so this candidate
        // waits for more data.
        if (i + 3 > n) {
            unfinished = std::min(unfinished, i);
            continue;
        }
        const size_t l = static_cast<size_t>(PayloadLength(d + i));
        // Example: kept_ holds 6 bytes starting at a preamble and 30 new bytes arrive; with L = 19
        // the frame at i = 0 ends at 25, past seen = 6, so it is examined now.
        const size_t end = i + l + kFrameOverhead;
        if (end > n) {
            unfinished = std::min(unfinished, i);
            continue;
        }
        // A frame that ends within the kept bytes was already complete in the call that kept them
        // and was examined there, so it is skipped to avoid reporting it twice.
        if (end <= seen) continue;
        const int type = MessageNumber(d + i + 3);
        // The type and length are checked before the CRC, so other messages and payloads too short
        // for DecodeStationArp cost no CRC.
        if ((type != 1005 && type != 1006) || l < 19) continue;
        if (!FrameCrcOk(d + i, l + kFrameOverhead)) continue;
        StationFrame f;
        f.offset = i;
        // The return value is not checked because l >= 19 was already required above.
        DecodeStationArp(d + i + 3, static_cast<int>(l), f.arp);
        // A frame that passes the CRC but lies far from the earth's surface is dropped.
        if (!PlausibleEcef(f.arp.x, f.arp.y, f.arp.z)) continue;
        f.position = EcefToWgs84(f.arp.x, f.arp.y, f.arp.z);
        found.push_back(f);
    }
    // The tail is copied out before kept_ is replaced because d may point into kept_.
    std::string tail(reinterpret_cast<const char*>(d) + unfinished, n - unfinished);
    kept_ = std::move(tail);
    return found;
}

void StationLineGate::Changed(int id, const Geodetic& position) {
    pending_ = true;
    id_ = id;
    position_ = position;
    // held_ counts every call since the last line, while only the newest id and position are kept.
    ++held_;
}

std::string StationLineGate::Due(int64_t tickMs) {
    // Before the first line there is no interval to wait for, so the first change is written at
    // once; after that a line needs kIntervalMs since the last written one.
    if (wrote_ && tickMs - lastMs_ < kIntervalMs) return {};
    return Flush(tickMs);
}

std::string StationLineGate::Flush(int64_t tickMs) {
    if (!pending_) return {};
    std::string text = StationText(id_, position_);
    // Example: three Changed calls before a line give held_ = 3, so the text ends ", 2 changes
    // left out"; a single call adds nothing.
    const long long leftOut = held_ - 1;
    if (leftOut > 0) text += ", " + std::to_string(leftOut) + (leftOut == 1 ? " change" : " changes") + " left out";
    pending_ = false;
    held_ = 0;
    wrote_ = true;
    // The interval counts from lines actually written; a Flush with nothing pending leaves lastMs_
    // unchanged.
    lastMs_ = tickMs;
    return text;
}

bool AppendBaseStationEvent(const std::string& stationText) {
    return AppendNtripEvent("NTRIP Base Station #" + stationText);
}

bool AppendNtripEvent(const std::string& text) {
    const platform::DateTime now = platform::Now();
    const std::string day = platform::FormatDate(now);
    // The folder and the file name both take today's date, so an event after midnight goes to the
    // new day's log.
    const std::string file = platform::DataRoot() + day + "/LOG/" + day + " Events.log";
    // The line stands on its own even after an automatic event line, which leaves
    // its line open.
    std::string record = EventLogLineOpen(file) ? "\n" : "";
    // The time pattern carries no milliseconds, so a literal "000" fills their place.
    record += "Auto Event:\t" + platform::FormatDateTimePattern("yyyy-mm-dd hhnnss", now) + "000\t" +
              text + "\n";
    return AppendEventLogRecord(file, record, EventLogFolder::MustExist);
}

std::string RTCMMessageName(int type) {
    switch (type) {
    case 1001: return "GPS L1 Observations";
    case 1002: return "GPS L1 Extended Observations";
    case 1003: return "GPS L1/L2 Observations";
    case 1004: return "GPS L1/L2 Extended Observations";
    case 1005: return "Station ARP (Antenna Reference Point)";
    case 1006: return "Station ARP with Height";
    case 1007: return "Antenna Descriptor";
    case 1008: return "Antenna Descriptor & Serial";
    case 1009: return "GLONASS L1 Observations";
    case 1010: return "GLONASS L1 Extended Observations";
    case 1011: return "GLONASS L1/L2 Observations";
    case 1012: return "GLONASS L1/L2 Extended Observations";
    case 1013: return "System Parameters";
    case 1019: return "GPS Ephemeris";
    case 1020: return "GLONASS Ephemeris";
    case 1029: return "Text String (Unicode)";
    case 1030: return "GPS Network RTK Residual";
    case 1031: return "GLONASS Network RTK Residual";
    case 1032: return "Physical Reference Station Position";
    case 1033: return "Receiver & Antenna Descriptors";
    case 1230: return "GLONASS Code-Phase Biases";
    case 4072:
    case 4073: return "u-blox Proprietary";
    default: break;
    }
    // MSM messages come in blocks of seven per system: base + 1 to base + 7 are MSM1 to MSM7.
    struct Msm {
        int base;
        const char* word;
        const char* fullSuffix;
    };
    static const Msm kMsm[] = {
        {1070, "GPS", " (Full GPS)"},         {1080, "GLONASS", " (Full GLONASS)"},
        {1090, "Galileo", " (Full Galileo)"}, {1100, "SBAS", ""},
        {1110, "QZSS", ""},                   {1120, "BeiDou", " (Full BeiDou)"},
        {1130, "NavIC", ""},
    };
    for (const auto& m : kMsm) {
        const int k = type - m.base;
        // Example: 1077 gives k = 7 and "GPS MSM7 (Full GPS)", 1125 gives "BeiDou MSM5", and 1070
        // itself gives k = 0 and ends at "Unknown".
        if (k < 1 || k > 7) continue;
        std::string name = std::string(m.word) + " MSM" + std::to_string(k);
        // Only MSM7 takes a suffix, and the suffix is empty for SBAS, QZSS and NavIC.
        if (k == 7) name += m.fullSuffix;
        return name;
    }
    return "Unknown";
}

} // namespace rtcm

// ---------------------------------------------------------------------------
// Report window

TfRTCMParsing* fRTCMParsing = nullptr;

TfRTCMParsing::TfRTCMParsing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fRTCMParsing"));
    setWindowTitle(QStringLiteral("RTCM Message Parser"));
    QFont ui(QStringLiteral("DejaVu Sans"));
    ui.setPixelSize(12);
    setFont(ui);
    MemoRTCM = new QPlainTextEdit(this);
    MemoRTCM->setObjectName(QStringLiteral("MemoRTCM"));
    MemoRTCM->setReadOnly(true);
    // Without wrapping, each report line stays on one row, and the horizontal bar reaches long
    // lines.
    MemoRTCM->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoRTCM->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoRTCM->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    MemoRTCM->setFont(mono);
    btnClear = new QPushButton(QStringLiteral("Clear"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setFixedSize(75, 25);
    // "&&" shows one ampersand and marks no accelerator.
    btnClose = new QPushButton(QStringLiteral("Save && Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFixedSize(128, 25);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClear);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(8, 8, 8, 8);
    top->setSpacing(6);
    top->addWidget(MemoRTCM, 1);
    top->addLayout(buttons);
    resize(624, 441);
    // Both handlers run inside platform::Guarded, which receives the exceptions btnCloseClick
    // throws when the folder or file cannot be made.
    connect(btnClear, &QPushButton::clicked, this, [this] { platform::Guarded([this] { btnClearClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { platform::Guarded([this] { btnCloseClick(); }); });
}

TfRTCMParsing::~TfRTCMParsing() {
    // The global is cleared only when it points here, so RunRTCMReport makes a fresh window after
    // this one is destroyed.
    if (fRTCMParsing == this) fRTCMParsing = nullptr;
}

void TfRTCMParsing::AddLine(const std::string& Text) { MemoRTCM->appendPlainText(QString::fromStdString(Text)); }

void TfRTCMParsing::ClearReport() { MemoRTCM->clear(); }

void TfRTCMParsing::btnClearClick() { ClearReport(); }

std::vector<std::string> TfRTCMParsing::Lines() const {
    std::vector<std::string> lines;
    // A QTextDocument always holds at least one block, so without this check an empty report would
    // give one empty line and be saved.
    if (MemoRTCM->document()->isEmpty()) return lines;
    for (QTextBlock b = MemoRTCM->document()->begin(); b.isValid(); b = b.next()) lines.push_back(b.text().toStdString());
    return lines;
}

void TfRTCMParsing::btnCloseClick() {
    const std::vector<std::string> lines = Lines();
    // An empty report writes nothing but still closes the window.
    if (!lines.empty()) {
        // The date of saving, also for a report made before midnight.
        const std::string day = TodayString();
        const std::string folder = platform::DataRoot() + day + "/LOG";
        // Throwing skips close(), so the window stays open with its text when saving fails.
        if (!platform::MakeDirs(folder)) throw std::runtime_error("Unable to create folder " + folder);
        const std::string file = folder + "/" + day + " Tolvex RTCM Parsing.log";
        std::string text;
        // Every line ends in CR LF, the last one included.
        for (const auto& l : lines) text += l + "\r\n";
        if (!platform::AtomicWriteFile(file, text)) throw std::runtime_error("Unable to write to " + file);
    }
    close();
}

void RunRTCMReport(TfrmNTRIPSettings* w, const std::string& data) {
    // The window is made once and kept; with no parent it is a top-level window of its own.
    if (!fRTCMParsing) fRTCMParsing = new TfRTCMParsing(nullptr);
    fRTCMParsing->ClearReport();
    fRTCMParsing->show();
    rtcm_report::Vessel vessel;
    // Without a client, the vessel stays default-constructed.
    if (w->Client) {
        const NtripPosition p = w->Client->Position();
        // ManualPosition is atomic, and load() reads it once for this report.
        vessel = {true, p.Latitude, p.Longitude, p.Altitude, w->Client->ManualPosition.load()};
    }
    const platform::DateTime now = platform::Now();
    // The zone offset in force now, daylight time included.
    const int64_t offsetMs = platform::ToEpochMs(now) - platform::ToEpochMs(platform::NowUtc());
    // Local time and UTC are read at slightly different instants, so the difference is rounded to
    // the nearest minute, half away from zero: 3 599 990 ms gives (3 599 990 + 30 000) / 60 000 =
    // 60 minutes, and −3 600 010 ms gives −60.
    const int zone = static_cast<int>((offsetMs >= 0 ? offsetMs + 30000 : offsetMs - 30000) / 60000);
    const rtcm_report::Report report = rtcm_report::MakeReport(data, now, zone, vessel);
    for (const auto& line : report.lines) fRTCMParsing->AddLine(line);

    const rtcm_report::ReportState& s = report.state;
    // Nothing more is done when the report has no valid position or its station matches the stored
    // base.
    if (!s.positionValid || !rtcm_report::BaseChanged(s, w->BaseStationID, w->BaseLatitude, w->BaseLongitude)) return;
    // Noted as the watch notes a change, so the day's event log has it even when
    // the watch never saw the frame.
    const std::string text = rtcm::StationText(s.stationId, rtcm::Geodetic{s.latitude, s.longitude, s.height});
    w->AddLog("Base #" + text);
    rtcm::AppendBaseStationEvent(text);
    // The stored base moves only after the log line and event are written, and later reports
    // compare against this station.
    w->BaseStationID = s.stationId;
    w->BaseLatitude = s.latitude;
    w->BaseLongitude = s.longitude;
}
