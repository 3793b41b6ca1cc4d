#pragma once
// The survey day's folders and file names. Everything recorded during a day goes
// below ~/QJD/<start-up date>/; the names are fixed once at start-up and do not move
// on at midnight, except the event log, which takes the date of each write.
#include <functional>
#include <string>

// Program-wide folder values, each ending in '/'. Set by InitDayFolders().
extern std::string DataRootFolder;   // ~/QJD/
extern std::string StartDate;        // "YYYY-MM-DD" at start-up
extern std::string DayRootFolder;    // ~/QJD/<StartDate>/
extern std::string DayLayoutFolder;  // .../QJD/
extern std::string DayLogFolder;     // .../LOG/
extern std::string DayXYZFolder;     // .../XYZ/
extern std::string DaySVPFolder;     // .../SVP/
extern std::string DayCoordinatesFile; // DayLogFolder + StartDate + " Coordinates.csv"

// Fixes the values above from the clock and the home folder in force. Start-up
// calls it once; tests call it again after moving HOME or the clock.
void InitDayFolders();

// Today's local date "YYYY-MM-DD", taken afresh at each call.
std::string TodayString();
// The local hour and minute as four digits, "0905".
std::string NowHourMinute();

// The day's event log: DayLogFolder + TodayString() + " Events.log".
std::string DayEventLogFile();

// Makes the data root, today's folder and its QJD, LOG and SVP subfolders where
// they are missing, one level at a time. A folder that cannot be made is passed
// over without a message and the next one is still tried; whoever writes into it
// reports its own failed write.
void EnsureDayFolders();
// Makes the start-up day's folders (root, QJD, LOG, XYZ, SVP, JPG, MP4), ignoring failures.
void CreateStartupDayFolders();

// What a write to an event log does when the log's folder is missing.
enum class EventLogFolder {
    MakeAgain, // make the folder again (it may have been removed under the running program)
    MustExist, // write nothing
};
// The one writer of event logs: appends one record to fileName in one write, with
// CR LF line ends, never rewriting the file. False when the record could not be
// written (or, with MustExist, when the folder is missing). Reports nothing.
bool AppendEventLogRecord(const std::string& fileName, const std::string& record,
                          EventLogFolder folder = EventLogFolder::MakeAgain);
// True when an event log's last line has no line end yet, as the automatic event
// lines leave theirs; a record that must stand on a line of its own then starts
// with a line break. False for a missing or empty file.
bool EventLogLineOpen(const std::string& fileName);
// Appends "\nAuto Event:\t<date time>\t<text>" (CR LF line ends) to fileName,
// making its folder again when it has gone. False when the line could not be
// written; the failure goes to the event-log reporter once per file, until a line
// reaches that file again.
bool AppendAutoEvent(const std::string& text, const std::string& fileName);
// Who hears that the event log cannot be written (the navigation window's message
// window); an empty function leaves such failures unreported.
void SetEventLogFailureReporter(std::function<void(const std::string& text)> report);
