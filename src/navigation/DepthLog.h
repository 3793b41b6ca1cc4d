#pragma once
// The depth side of a survey day: correcting a sounding for sound velocity and
// transducer draft, the rows of the day's coordinates file and plain XYZ file,
// and the writer that appends them. Plain classes without windows, so that a
// test (or a child process that is killed in the middle of logging) drives them
// directly.
//
// Every row is one checked append (platform::AppendTextRecord): the file is
// opened, written in one write and closed again, so a killed program leaves no
// half row behind. A file that cannot be written (a full disk) is reported once;
// its rows wait in memory, in order, and are written as soon as the file takes
// them again, at the next row or the next Flush. Only past a day of soundings
// are further rows lost, and their number is reported.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "navigation/OnceReports.h"
#include "platform/Clock.h"
#include "survey/SvpSteps.h"

namespace depthlog {

// The velocity at which the sounder's raw depths are measured, m/s.
constexpr double kNominalSoundVelocity = 1500;

// What a sounding at line index i reads from the sound-velocity profile column
// (the mean velocity in m/s from the surface to i metres): the line itself, or
// below the column the deepest line, extended; nullopt where it has none. The
// sound-velocity window provides it while its profile is in use.
using ProfileLine = std::function<std::optional<svp::ColumnReading>(int line)>;

// A lookup over the lines of a profile column held as texts.
ProfileLine ColumnProfile(std::vector<std::string> lines);

// The profile line used for a raw depth: the depth rounded half up to whole metres.
int ProfileIndex(double rawDepth);

struct Correction {
    double trueHigh = 0, trueLow = 0;
    // The velocity of the last correction: the single one, or the profile's at
    // the high-frequency depth.
    double velocity = 0;
    // Set when a depth lay below the profile's deepest line and was corrected
    // with that line's velocity: the line read.
    std::optional<svp::ColumnReading> extension;
};

// What the operator is told when soundings lie below the profile: the same text
// for one profile's deepest line, whatever the depth.
std::string ProfileExtensionNotice(const svp::ColumnReading& deepest);

// raw x velocity / 1500 + draft for both depths. A raw depth of 0 means that the
// sounder found no bottom: its corrected depth stays 0, whatever the draft, and
// no profile line is looked up for it. With a profile, the velocity of each depth
// is the column's line at that depth; a missing line or one that is no number
// gives nullopt and the reason in *error.
std::optional<Correction> CorrectDepths(double rawHigh, double rawLow, double soundVelocity, double draft,
                                        const ProfileLine* profile, std::string* error);

// What one row of the day's files holds.
struct RowValues {
    platform::DateTime time;
    double latitude = 0, longitude = 0;   // WGS 84 degrees
    double easting = 0, northing = 0;     // grid metres
    double tide = 0;                      // manual tide height, m
    double trueHigh = 0, trueLow = 0;     // corrected depths, m
    double rawHigh = 0, rawLow = 0;       // as the sounder sent them
    std::string format;                   // the sounder format's name
    double soundVelocity = 0, draft = 0;  // the corrections in force
    int fixQuality = 0;
    double rtkAntennaHeight = 0, rtkTide = 0;
    // Whether easting and northing are a real grid position; a row without one
    // goes to the coordinates file only.
    bool onGrid = true;
};

// Rows that may wait in memory for each file: a day of soundings at 10 a second.
constexpr size_t kMaxQueuedRows = 864000;

extern const char* const kCoordinatesHeader; // with its "\n"
extern const char* const kSimpleXyzHeader;   // with its "\n"
// The 18 fields joined by "," and ended by "\n". A row without a grid position
// keeps all 18, its easting and northing fields empty.
std::string CoordinatesRow(const RowValues& r);
// Easting, northing and elevation (tide - high depth), ended by "\n".
std::string SimpleXyzRow(const RowValues& r);
// The coordinates file's stand-in when it cannot be opened: "<path without
// extension>_<i><extension>".
std::string FallbackName(const std::string& path, int i);

// Where a marked event with a current fix stands: its grid easting and northing
// in metres, none when the fix cannot be projected; and the vessel's heading in
// degrees (on the grid, or over true north when there is no grid to turn it to),
// none while its source has given none.
struct EventPlace {
    std::optional<std::pair<double, double>> grid;
    std::optional<double> heading;
};
// The text of the position and heading fields of an event marked without a current fix.
extern const char* const kEventNoFix;
// The event line of a marked event, beginning with its line break. Without a
// place (no current fix) its easting, northing and heading say so; a place
// without a grid position leaves easting and northing empty, as the day's rows
// do, and one without a heading leaves that empty.
std::string EventLine(int number, const platform::DateTime& time, const std::optional<EventPlace>& place,
                      const std::string& depthHiText, const std::string& depthLoText);

// Where the day's rows go. The folders are made again when they have gone.
struct LogPaths {
    std::string coordinatesFile; // the start date's " Coordinates.csv"
    std::string xyzFile;         // the start date's " Simple XYZ.csv"
    std::string logFolder;       // folders of the two files
    std::string xyzFolder;
};

class TDepthLog {
public:
    // report gets each problem once, and the news that writing works again.
    using Reporter = std::function<void(const std::string& text)>;
    TDepthLog(LogPaths paths, Reporter report);

    // Appends the row to the coordinates file (after its header when the file is
    // new) and, when it has a grid position, to the plain XYZ file (likewise),
    // after any rows still waiting for them. True when nothing waits for the
    // coordinates file any more (the row went to the file itself or a stand-in).
    bool Append(const RowValues& row);
    // Writes the rows that wait for a file that takes them again.
    void Flush();
    size_t WaitingRows() const { return coordinates_.rows.size(); }
    size_t WaitingXyzRows() const { return xyz_.rows.size(); }
    // Tests make a day small.
    void SetMaxWaitingRows(size_t n) { maxQueued_ = n; }
    // A sounding that brings no row: the coordinates file is still started with
    // its header when it is new.
    void EnsureCoordinatesHeader();

    // The file that took the latest coordinates row (the coordinates file or a stand-in).
    const std::string& CoordinatesTarget() const { return target_; }
    const LogPaths& Paths() const { return paths_; }

private:
    // Appends header (when the file is empty or missing) and record in one write.
    // The first append to a file in this run first cuts off a row that a killed
    // run left half written.
    bool AppendWithHeader(const std::string& path, const char* header, const std::string& record);
    // Makes the day's folders again when one has gone; true when it made one.
    bool RestoreFolders();
    bool WriteCoordinates(const std::string& record);
    bool WriteXyz(const std::string& record);
    struct Queue {
        std::string name;               // the file it waits for
        std::deque<std::string> rows;   // records not yet written, oldest first
        size_t dropped = 0;             // rows lost past the bound since the last report
    };
    static constexpr size_t kFlushBatchRows = 1000;
    // Writes the waiting rows; false when some still wait.
    bool FlushQueue(Queue& q, bool (TDepthLog::*write)(const std::string&));
    void Put(Queue& q, bool (TDepthLog::*write)(const std::string&), std::string record);
    void Problem(const std::string& channel, const std::string& text);
    void Recovered(const std::string& channel, const std::string& path);

    LogPaths paths_;
    Reporter report_;
    std::string target_;
    TOnceReports problems_; // per channel, the problem last reported
    std::set<std::string> tailChecked_;            // files whose end this run has checked
    Queue coordinates_, xyz_;
    size_t maxQueued_ = kMaxQueuedRows;
};

} // namespace depthlog
