#include "navigation/DepthLog.h"

#include "platform/Formats.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace depthlog {

// The 18 names are in the order that CoordinatesRow writes its fields.
const char* const kCoordinatesHeader =
    "Date,Lat,Lon,Easting,Northing,Elevation (Hi),Elevation (Lo),True Depth (Hi),True Depth (Lo),Raw Depth (Hi),"
    "Raw Depth (Lo),Message Format,Sound Velocity,Transducer Draft,GPS, RTK Antenna Height,Manual Tide,RTK Tide\n";
const char* const kSimpleXyzHeader = "Easting,Northing,Elevation\n";

namespace {

// Two decimals for every value in metres or m/s.
std::string F2(double v) { return platform::FormatFixed(v, 2); }

// Whether the file can be opened for appending at all (as opposed to a write that fails).
bool CanOpenForAppend(const std::string& path) {
    // O_CREAT makes the file when it is missing, so a successful probe can leave an empty file
    // behind; the next append then sees size 0 and writes the header.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// A process killed inside its write can leave the end of a row without the rest
// (the kernel copies a write page by page). Cuts the file back to its last line end,
// so the next row does not run on from the torn one; a file without any line end
// has no whole header and is emptied.
void CutTornTail(const std::string& path) {
    // There is no O_CREAT here, so a missing file is left missing and has nothing to cut.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char buf[4096];
        off_t end = st.st_size;
        off_t keep = -1;
        // Reads backwards in 4096-byte chunks until a line end is found. Example: in a 10000-byte
        // file whose last '\n' is at offset 4999, the chunk 5904..9999 has none, the chunk
        // 1808..5903 finds it, keep becomes 5000, and the file is cut to 5000 bytes.
        while (end > 0 && keep < 0) {
            const off_t from = std::max<off_t>(0, end - static_cast<off_t>(sizeof buf));
            const ssize_t n = ::pread(fd, buf, static_cast<size_t>(end - from), from);
            // A short read ends the search with keep still -1 and end above 0, so nothing is cut.
            if (n != end - from) break;
            for (ssize_t i = n; i > 0; --i)
                if (buf[i - 1] == '\n') {
                    keep = from + i;
                    break;
                }
            end = from;
        }
        // This is reached only when the whole file was read and held no line end.
        if (keep < 0 && end == 0) keep = 0;
        // A file that already ends with '\n' has keep equal to its size and is not truncated.
        if (keep >= 0 && keep < st.st_size && ::ftruncate(fd, keep) != 0) { /* the next row still goes on */ }
    }
    ::close(fd);
}

// An errno of 0 means the append failed without setting errno.
std::string Reason(int err) { return err ? std::string(std::strerror(err)) : std::string("write failed"); }

} // namespace

ProfileLine ColumnProfile(std::vector<std::string> lines) {
    return [lines = std::move(lines)](int line) { return svp::ReadColumn(lines, line); };
}

// The line number is given in metres because the profile is indexed by whole metres.
std::string ProfileExtensionNotice(const svp::ColumnReading& deepest) {
    return "Soundings deeper than the sound velocity profile (its deepest line, " + std::to_string(deepest.line) +
           " m) are corrected with the profile extended below it by that line's " + deepest.text +
           " m/s. Raise \"Max Depth\" and make the SV column again for a cast that reaches the bottom.";
}

int ProfileIndex(double rawDepth) {
    // Examples: 12.5 gives 13 and 12.49 gives 12. NaN, infinities and values outside the int range
    // give INT_MIN.
    double i = std::trunc(rawDepth + 0.5);
    if (!(i > INT_MIN && i < INT_MAX)) return INT_MIN;
    return static_cast<int>(i);
}

std::optional<Correction> CorrectDepths(double rawHigh, double rawLow, double soundVelocity, double draft,
                                        const ProfileLine* profile, std::string* error) {
    // The reason is stored only when the caller passed an error pointer.
    auto fail = [&](const std::string& why) -> std::optional<Correction> {
        if (error) *error = why;
        return std::nullopt;
    };
    Correction c;
    c.velocity = soundVelocity;
    // One depth; its velocity goes to *velocity. False with the reason in why.
    auto correct = [&](double raw, double& out, double& velocity, std::string& why) {
        if (!std::isfinite(raw)) {
            why = "The sounder's depth \"" + platform::FormatGeneral(raw) + "\" is not a number.";
            return false;
        }
        if (raw == 0) { // no bottom found: no depth, not the draft
            out = 0;
            return true;
        }
        double v = soundVelocity;
        if (profile && *profile) {
            const int index = ProfileIndex(raw);
            auto reading = (*profile)(index);
            if (!reading) {
                why = "The sound velocity profile has no line " + std::to_string(index) + " for the depth " +
                      platform::FormatFixed(raw, 2) + " m: make the SV column in the sound velocity window.";
                return false;
            }
            auto parsed = platform::ParseDouble(reading->text);
            // !(x > 0) rejects NaN as well as zero and negative values, and isfinite rejects
            // infinities.
            if (!parsed || !(*parsed > 0) || !std::isfinite(*parsed)) {
                why = "Line " + std::to_string(reading->line) + " of the sound velocity profile, \"" +
                      reading->text + "\", is not a sound velocity.";
                return false;
            }
            v = *parsed;
            // The high depth is corrected after the low one, so the high depth's extended reading
            // replaces the low depth's.
            if (reading->extended) c.extension = reading;
        }
        // Example: raw 10.0 m at 1480 m/s with a 0.5 m draft gives 10 x 1480 / 1500 + 0.5, about
        // 10.37 m.
        out = raw * v / kNominalSoundVelocity + draft;
        velocity = v;
        return true;
    };
    std::string why;
    // The low depth's velocity is thrown away, so c.velocity ends up holding the high depth's
    // velocity.
    double lowVelocity = soundVelocity;
    // When the low depth fails, the high depth is never corrected and only the low depth's reason
    // is returned.
    if (!correct(rawLow, c.trueLow, lowVelocity, why)) return fail(why);
    if (!correct(rawHigh, c.trueHigh, c.velocity, why)) return fail(why);
    return c;
}

std::string CoordinatesRow(const RowValues& r) {
    std::string s;
    s.reserve(200);
    s += platform::FormatDateTime(r.time);
    s += ',';
    s += platform::FormatGeneral(r.latitude);
    s += ',';
    s += platform::FormatGeneral(r.longitude);
    // Without a grid position the easting and northing stay empty: 0.00 there
    // would read as a position at the grid's origin, with the row's own fix quality.
    for (double v : {r.easting, r.northing}) {
        s += ',';
        if (r.onGrid) s += F2(v);
    }
    // The elevation is tide minus true depth. Example: tide 1.20 and high depth 10.37 give -9.17.
    for (double v : {r.tide - r.trueHigh, r.tide - r.trueLow, r.trueHigh, r.trueLow}) {
        s += ',';
        s += F2(v);
    }
    s += ',';
    s += platform::FormatGeneral(r.rawHigh);
    s += ',';
    s += platform::FormatGeneral(r.rawLow);
    s += ',';
    s += r.format;
    s += ',';
    s += F2(r.soundVelocity);
    s += ',';
    s += F2(r.draft);
    s += ',';
    s += std::to_string(r.fixQuality);
    for (double v : {r.rtkAntennaHeight, r.tide, r.rtkTide}) {
        s += ',';
        s += F2(v);
    }
    s += '\n';
    return s;
}

std::string SimpleXyzRow(const RowValues& r) {
    // There is no onGrid check here; Append calls this only for rows that have a grid position.
    return F2(r.easting) + "," + F2(r.northing) + "," + F2(r.tide - r.trueHigh) + "\n";
}

// Only a dot after the last slash counts as an extension. Example: "/data/Day Coordinates.csv"
// with i = 2 gives "/data/Day Coordinates_2.csv", and "/d/a.b/Coords" with i = 3 gives
// "/d/a.b/Coords_3".
std::string FallbackName(const std::string& path, int i) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExt ? path.substr(0, dot) : path;
    const std::string ext = hasExt ? path.substr(dot) : std::string();
    return stem + "_" + std::to_string(i) + ext;
}

const char* const kEventNoFix = "No Fix";

std::string EventLine(int number, const platform::DateTime& time, const std::optional<EventPlace>& place,
                      const std::string& depthHiText, const std::string& depthLoText) {
    // There are three cases: no place gives "No Fix", a place without the value gives an empty
    // field, and a value gives two decimals.
    auto field = [&](const std::optional<double>& v) {
        if (!place) return std::string(kEventNoFix);
        return v ? F2(*v) : std::string();
    };
    const std::optional<std::pair<double, double>> grid = place ? place->grid : std::nullopt;
    return "\nEvent No:" + std::to_string(number) + ",Date & Time:" + platform::FormatDateTime(time) +
           ",Easting:" + field(grid ? std::optional(grid->first) : std::nullopt) +
           ",Northing:" + field(grid ? std::optional(grid->second) : std::nullopt) + ",True Depth:" + depthHiText +
           ",True Depth:" + depthLoText + ",Heading:" + field(place ? place->heading : std::nullopt);
}

// ---------------------------------------------------------------------------

TDepthLog::TDepthLog(LogPaths paths, Reporter report) : paths_(std::move(paths)), report_(std::move(report)) {
    // The target is the main file until some write sends a row elsewhere.
    target_ = paths_.coordinatesFile;
    coordinates_.name = paths_.coordinatesFile;
    xyz_.name = paths_.xyzFile;
}

bool TDepthLog::AppendWithHeader(const std::string& path, const char* header, const std::string& record) {
    if (tailChecked_.insert(path).second) CutTornTail(path);
    // Header and row in one write: a new file never shows a header without its row
    // or a row without its header.
    if (platform::FileSize(path) <= 0) return platform::AppendTextRecord(path, header + record);
    return platform::AppendTextRecord(path, record);
}

bool TDepthLog::RestoreFolders() {
    std::string made;
    for (const std::string* f : {&paths_.logFolder, &paths_.xyzFolder}) {
        if (f->empty() || platform::DirExists(*f)) continue;
        // A folder that could not be made is not listed. The method returns true only when at
        // least one folder was made, so callers retry only when something changed.
        if (platform::MakeDirs(*f)) made += (made.empty() ? "" : ", ") + *f;
    }
    if (made.empty()) return false;
    if (report_) report_("The day's folder " + made + " had gone; it was made again and logging goes on.");
    return true;
}

void TDepthLog::Problem(const std::string& channel, const std::string& text) {
    if (problems_.First(channel, text) && report_) report_(text);
}

void TDepthLog::Recovered(const std::string& channel, const std::string& path) {
    if (problems_.Clear(channel) && report_) report_("Soundings are written to " + path + " again.");
}

bool TDepthLog::WriteCoordinates(const std::string& record) {
    const std::string& main = paths_.coordinatesFile;
    // errno is cleared so that err describes this attempt alone.
    errno = 0;
    bool ok = AppendWithHeader(main, kCoordinatesHeader, record);
    int err = errno;
    // There is a single retry, and only after a folder was made again.
    if (!ok && RestoreFolders()) {
        errno = 0;
        ok = AppendWithHeader(main, kCoordinatesHeader, record);
        err = errno;
    }
    if (ok) {
        target_ = main;
        Recovered("coordinates", main);
        return true;
    }
    if (CanOpenForAppend(main)) {
        // The file opens but takes no row: a full disk or a failing device.
        Problem("coordinates", "Cannot write to " + main + " (" + Reason(err) +
                                   "). Soundings are kept in memory and written as soon as it takes them again.");
        return false;
    }
    // The file itself cannot be opened: its first stand-in that opens takes the row.
    for (int i = 1; i <= 99; ++i) {
        std::string alt = FallbackName(main, i);
        if (AppendWithHeader(alt, kCoordinatesHeader, record)) {
            target_ = alt;
            Problem("coordinates", "Cannot open " + main + " (" + Reason(err) + "); soundings go to " + alt + ".");
            return true;
        }
    }
    // Returning false makes Put queue the row.
    Problem("coordinates", "Cannot open " + main + " (" + Reason(err) +
                               ") nor any stand-in for it. Soundings are kept in memory and written as soon as "
                               "it can be written again.");
    return false;
}

bool TDepthLog::WriteXyz(const std::string& record) {
    const std::string& path = paths_.xyzFile;
    errno = 0;
    bool ok = AppendWithHeader(path, kSimpleXyzHeader, record);
    int err = errno;
    if (!ok && RestoreFolders()) {
        errno = 0;
        ok = AppendWithHeader(path, kSimpleXyzHeader, record);
        err = errno;
    }
    if (ok) {
        Recovered("xyz", path);
        return true;
    }
    Problem("xyz", "Cannot write to " + path + " (" + Reason(err) +
                       "). Its rows are kept in memory and written as soon as it takes them again.");
    return false;
}

bool TDepthLog::FlushQueue(Queue& q, bool (TDepthLog::*write)(const std::string&)) {
    while (!q.rows.empty()) {
        // Rows go out in batches, each one write: a batch lands whole or not at all.
        std::string batch;
        size_t n = 0;
        // Example: 2500 waiting rows go out as 1000, 1000 and 500. If the second batch fails, the
        // first 1000 are already erased and 1500 remain in order.
        for (auto it = q.rows.begin(); it != q.rows.end() && n < kFlushBatchRows; ++it, ++n) batch += *it;
        if (!(this->*write)(batch)) return false;
        q.rows.erase(q.rows.begin(), q.rows.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // Lost rows are reported only once the whole queue has drained.
    if (q.dropped > 0) {
        if (report_)
            report_(std::to_string(q.dropped) + (q.dropped == 1 ? " row" : " rows") + " for " + q.name +
                    " could not be kept in memory while it could not be written and " +
                    (q.dropped == 1 ? "is" : "are") + " lost.");
        q.dropped = 0;
    }
    return true;
}

void TDepthLog::Put(Queue& q, bool (TDepthLog::*write)(const std::string&), std::string record) {
    // The new record is tried only after the queue has emptied; otherwise it joins the end of the
    // queue, which keeps the order.
    if (FlushQueue(q, write) && (this->*write)(record)) return;
    // Example: with the bound at 3 and 3 rows waiting, a fourth row is dropped and reported; later
    // drops only add to the count until FlushQueue reports the total.
    if (q.rows.size() >= maxQueued_) {
        if (q.dropped++ == 0 && report_)
            report_("More rows for " + q.name + " wait than a day of soundings: further rows are lost until it can be "
                    "written again.");
        return;
    }
    q.rows.push_back(std::move(record));
}

bool TDepthLog::Append(const RowValues& row) {
    Put(coordinates_, &TDepthLog::WriteCoordinates, CoordinatesRow(row));
    // A row without a grid position has no place in the plain file.
    if (row.onGrid) Put(xyz_, &TDepthLog::WriteXyz, SimpleXyzRow(row));
    // Only the coordinates queue counts; XYZ rows may still be waiting.
    return coordinates_.rows.empty();
}

void TDepthLog::Flush() {
    // The results are ignored, and rows that still cannot be written stay queued for the next
    // Append or Flush.
    FlushQueue(coordinates_, &TDepthLog::WriteCoordinates);
    FlushQueue(xyz_, &TDepthLog::WriteXyz);
}

void TDepthLog::EnsureCoordinatesHeader() {
    if (!coordinates_.rows.empty() || platform::FileSize(paths_.coordinatesFile) > 0) return;
    WriteCoordinates(std::string());
}

} // namespace depthlog
