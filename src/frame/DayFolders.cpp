/*
 * Fixes the folder names of one working day under the data root and creates them. InitDayFolders
 * reads the date once, so every Day… name keeps the start date, while TodayString reads the clock
 * anew on each call, so EnsureDayFolders and DayEventLogFile follow the current date.
 */
#include "frame/DayFolders.h"

#include "platform/Clock.h"
#include "platform/Formats.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"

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
    // The root is joined to the date with no separator, so DataRoot must end with one.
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

// The folder is the start day's LOG folder, while the file name carries the current date.
std::string DayEventLogFile() { return DayLogFolder + TodayString() + " Events.log"; }

void EnsureDayFolders() {
    try {
        std::string root = platform::DataRoot();
        platform::MakeDir(root);
        platform::MakeDir(root + TodayString());
        platform::MakeDir(root + TodayString() + "/QJD");
        platform::MakeDir(root + TodayString() + "/LOG");
        platform::MakeDir(root + TodayString() + "/SVP");
    } catch (...) {
        // A failure anywhere in the folder creation ends in this one message, and the exception
        // goes no further.
        platform::GetPrompt().Message(QString::fromStdString(
            "Cannot create log folder " + platform::DataRoot() +
            "log/. Check if you are authorized create folder at this address."));
    }
}

void CreateStartupDayFolders() {
    // Without fixed day folders the names below would be relative to the working folder.
    if (DayRootFolder.empty()) InitDayFolders();
    // Seven folders in all: the day root, its four named subfolders, and JPG and MP4.
    for (const auto& f : {DayRootFolder, DayLayoutFolder, DayLogFolder, DayXYZFolder, DaySVPFolder,
                          DayRootFolder + "JPG", DayRootFolder + "MP4"})
        platform::MakeDirs(f);
}

bool AppendAutoEvent(const std::string& text, const std::string& fileName) {
    // The leading line break starts each record on its own line; the result is that of
    // AppendTextRecord.
    std::string line = "\nAuto Event:\t" + platform::FormatDateTime(platform::Now()) + "\t" + text;
    return platform::AppendTextRecord(fileName, line);
}
