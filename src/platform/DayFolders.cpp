/*
 * Builds the survey day's folder and file names from the data root and the date, makes those
 * folders on disk, and appends records to event logs. InitDayFolders fixes the global names once,
 * and CreateStartupDayFolders calls it when they are still empty. EnsureDayFolders instead takes
 * the root and today's date afresh at each call. AppendAutoEvent writes through
 * AppendEventLogRecord and shares a set of failing file names with the reporter set by
 * SetEventLogFailureReporter, so each failing file is reported once until a write to it succeeds
 * again.
 */
#include "platform/DayFolders.h"

#include "platform/Clock.h"
#include "platform/Formats.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <cstdio>
#include <set>

std::string DataRootFolder;
std::string StartDate;
std::string DayRootFolder;
std::string DayLayoutFolder;
std::string DayLogFolder;
std::string DayXYZFolder;
std::string DaySVPFolder;
std::string DayCoordinatesFile;

void InitDayFolders() {
    DataRootFolder = platform::DataRoot();
    StartDate = TodayString();
    // Names are joined by plain concatenation, so each folder value keeps its trailing '/' for the
    // next name to be appended to.
    DayRootFolder = DataRootFolder + StartDate + "/";
    DayLayoutFolder = DayRootFolder + "QJD/";
    DayLogFolder = DayRootFolder + "LOG/";
    DayXYZFolder = DayRootFolder + "XYZ/";
    DaySVPFolder = DayRootFolder + "SVP/";
    DayCoordinatesFile = DayLogFolder + StartDate + " Coordinates.csv";
}

std::string TodayString() { return platform::FormatDate(platform::Now()); }

std::string NowHourMinute() {
    auto t = platform::Now();
    return platform::FormatDateTimePattern("hhnn", t);
}

// Unlike the fixed names, this takes today's date at each call, so after midnight the file name
// moves on while DayLogFolder stays in the start-up date's folder.
std::string DayEventLogFile() { return DayLogFolder + TodayString() + " Events.log"; }

void EnsureDayFolders() {
    const std::string root = platform::DataRoot();
    platform::MakeDir(root);
    platform::MakeDir(root + TodayString());
    platform::MakeDir(root + TodayString() + "/QJD");
    platform::MakeDir(root + TodayString() + "/LOG");
    platform::MakeDir(root + TodayString() + "/SVP");
}

void CreateStartupDayFolders() {
    // Without fixed day folders the names below would be relative to the working folder.
    if (DayRootFolder.empty()) InitDayFolders();
    // JPG and MP4 are passed without a trailing '/', unlike the other names; the results of
    // MakeDirs are not looked at.
    for (const auto& f : {DayRootFolder, DayLayoutFolder, DayLogFolder, DayXYZFolder, DaySVPFolder,
                          DayRootFolder + "JPG", DayRootFolder + "MP4"})
        platform::MakeDirs(f);
}

namespace {
// A function-local static is built on first use, so it exists before any caller in another
// translation unit reaches it.
std::function<void(const std::string&)>& EventLogReporter() {
    static std::function<void(const std::string&)> report;
    return report;
}
// File names whose last write failed: a name enters on its first failure and leaves on the next
// successful write.
std::set<std::string>& FailedEventLogs() {
    static std::set<std::string> failed;
    return failed;
}
} // namespace

void SetEventLogFailureReporter(std::function<void(const std::string& text)> report) {
    EventLogReporter() = std::move(report);
}

bool AppendEventLogRecord(const std::string& fileName, const std::string& record, EventLogFolder folder) {
    const size_t slash = fileName.find_last_of('/');
    // The folder is the text before the last '/', e.g. "LOG/x.log" gives "LOG"; a name without '/'
    // gives an empty folder.
    const std::string dir = slash == std::string::npos ? std::string() : fileName.substr(0, slash);
    if (folder == EventLogFolder::MustExist && !platform::DirExists(dir)) return false;
    if (platform::AppendTextRecord(fileName, record)) return true;
    // With MakeAgain the write is retried once, and only when the folder is really gone and could
    // be made. A failure for any other reason is returned without a retry.
    return folder == EventLogFolder::MakeAgain && !dir.empty() && !platform::DirExists(dir) &&
           platform::MakeDirs(dir) && platform::AppendTextRecord(fileName, record);
}

bool EventLogLineOpen(const std::string& fileName) {
    bool open = false;
    if (std::FILE* f = std::fopen(fileName.c_str(), "rb")) {
        // Seeking one byte before the end fails on an empty file, so open stays false.
        if (std::fseek(f, -1, SEEK_END) == 0) {
            const int last = std::fgetc(f);
            // Only the last byte is read; a line ending in CR LF ends in '\n' and counts as
            // closed.
            open = last != EOF && last != '\n';
        }
        std::fclose(f);
    }
    return open;
}

bool AppendAutoEvent(const std::string& text, const std::string& fileName) {
    // The record opens with the line break and leaves its own line open, which is what
    // EventLogLineOpen detects.
    const std::string line = "\nAuto Event:\t" + platform::FormatDateTime(platform::Now()) + "\t" + text;
    const bool ok = AppendEventLogRecord(fileName, line);
    auto& failed = FailedEventLogs();
    if (ok) {
        failed.erase(fileName);
        return true;
    }
    // insert().second is true only for the first failure since the last success, so repeated
    // failures report once; the name is recorded even when no reporter is set.
    if (failed.insert(fileName).second && EventLogReporter())
        EventLogReporter()("Cannot write to the event log " + fileName + ". \"" + text +
                           "\" and later events are not logged until it can be written again.");
    return false;
}
