// Depth correction, the rows of the day's coordinates and plain XYZ files, and the
// appender's behaviour when a file cannot be opened or written.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "navigation/DepthLog.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using depthlog::CorrectDepths;

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t at = s.find(sep, from);
        out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}

// A profile column whose line i holds 1400 + i m/s.
depthlog::ProfileLine RisingProfile(int lines) {
    std::vector<std::string> v;
    for (int i = 0; i < lines; ++i) v.push_back(std::to_string(1400 + i));
    return depthlog::ColumnProfile(v);
}

TEST(CorrectDepths, SingleVelocityAndDraft) {
    std::string why;
    auto c = CorrectDepths(12.0, 30.0, 1480, 0.5, nullptr, &why);
    ASSERT_TRUE(c) << why;
    EXPECT_DOUBLE_EQ(c->trueHigh, 12.0 * 1480 / 1500 + 0.5);
    EXPECT_DOUBLE_EQ(c->trueLow, 30.0 * 1480 / 1500 + 0.5);
    EXPECT_EQ(c->velocity, 1480);
    // No bottom is no depth: the draft alone is not a sounding.
    c = CorrectDepths(0, 0, 1480, 0.5, nullptr, &why);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->trueHigh, 0);
    EXPECT_EQ(c->trueLow, 0);
}

TEST(CorrectDepths, ProfileLineIsTheDepthRoundedHalfUp) {
    const depthlog::ProfileLine profile = RisingProfile(40);
    struct Case {
        double rawHigh, rawLow;
        double velocityHigh, velocityLow;
        bool extended; // a depth below the deepest line (39) takes that line's velocity
    } cases[] = {
        {12.4, 0, 1412, 0, false},
        {12.5, 0, 1413, 0, false},
        {0.49, 0, 1400, 0, false},
        {12.4, 20.6, 1412, 1421, false}, // each depth takes its own line
        {39.49, 0, 1439, 0, false},
        {39.5, 0, 1439, 0, true},
        {49.6, 0, 1439, 0, true},
        {12.4, 49.6, 1412, 1439, true}, // the low frequency past the profile keeps the high one
        {49.6, 12.4, 1439, 1412, true},
    };
    for (const auto& k : cases) {
        std::string why;
        auto c = CorrectDepths(k.rawHigh, k.rawLow, 1500, 0.3, &profile, &why);
        ASSERT_TRUE(c) << k.rawHigh << ": " << why;
        EXPECT_DOUBLE_EQ(c->trueHigh, k.rawHigh * k.velocityHigh / 1500 + 0.3) << k.rawHigh;
        EXPECT_DOUBLE_EQ(c->trueLow, k.rawLow == 0 ? 0 : k.rawLow * k.velocityLow / 1500 + 0.3) << k.rawLow;
        EXPECT_EQ(c->velocity, k.velocityHigh) << "the velocity logged is the one at the high depth";
        EXPECT_EQ(c->extension.has_value(), k.extended) << k.rawHigh << " " << k.rawLow;
        if (c->extension) {
            EXPECT_EQ(c->extension->line, 39);
            EXPECT_EQ(c->extension->text, "1439");
        }
    }
}

TEST(CorrectDepths, AMissingOrBadProfileLineGivesNoDepth) {
    const depthlog::ProfileLine profile = depthlog::ColumnProfile({"1500", "1501", "", "abc", "1,5e3", "-1480"});
    struct Case {
        double raw;
        const char* reason;
    } cases[] = {
        {2.0, "\"\", is not a sound velocity"},
        {3.0, "\"abc\", is not a sound velocity"},
        {4.0, "\"1,5e3\", is not a sound velocity"},
        {5.0, "\"-1480\", is not a sound velocity"},
        // Below the column the deepest line is read, and it must be a velocity too.
        {6.0, "Line 5 of the sound velocity profile, \"-1480\""},
        {40.0, "Line 5 of the sound velocity profile, \"-1480\""},
        {-1.6, "has no line -1"},
    };
    for (const auto& k : cases) {
        std::string why;
        EXPECT_FALSE(CorrectDepths(k.raw, 0, 1500, 0, &profile, &why)) << k.raw;
        EXPECT_NE(why.find(k.reason), std::string::npos) << why;
        // A bad line met by the low-frequency depth stops the correction as well.
        EXPECT_FALSE(CorrectDepths(1.0, k.raw, 1500, 0, &profile, &why)) << k.raw;
    }
    // Without a bottom no line is needed at all.
    const depthlog::ProfileLine none = depthlog::ColumnProfile({});
    std::string why;
    auto c = CorrectDepths(0, 0, 1500, 0.4, &none, &why);
    ASSERT_TRUE(c) << why;
    EXPECT_EQ(c->trueHigh, 0);
    // An empty column has no deepest line to extend.
    EXPECT_FALSE(CorrectDepths(3.0, 0, 1500, 0.4, &none, &why));
    EXPECT_NE(why.find("has no line 3"), std::string::npos) << why;
}

depthlog::RowValues SampleRow() {
    depthlog::RowValues r;
    r.time = {2026, 1, 15, 9, 30, 5, 120};
    r.latitude = 40.96668466666667;
    r.longitude = 29.01;
    r.easting = 416777.606498;
    r.northing = 4535706.574206;
    r.tide = 0.25;
    r.trueHigh = 12.3456;
    r.trueLow = 30.0;
    r.rawHigh = 12.3456;
    r.rawLow = 0;
    r.format = "NMEA DPT";
    r.soundVelocity = 1480;
    r.draft = 0.5;
    r.fixQuality = 4;
    r.rtkAntennaHeight = 52.3;
    r.rtkTide = 50.304;
    return r;
}

TEST(DayFileRows, CoordinatesRowFieldByField) {
    const std::string row = depthlog::CoordinatesRow(SampleRow());
    ASSERT_EQ(row.back(), '\n');
    const auto f = Split(row.substr(0, row.size() - 1), ',');
    const std::vector<std::string> expected = {
        "2026-01-15 093005120", "40.9666846666667", "29.01", "416777.61", "4535706.57",
        "-12.10",  // elevation (hi): tide - true high
        "-29.75",  // elevation (lo)
        "12.35", "30.00",
        "12.3456", "0", // raw depths in general format
        "NMEA DPT", "1480.00", "0.50", "4", "52.30", "0.25", "50.30"};
    EXPECT_EQ(f, expected);

    // Without a grid position the easting and northing are empty, never 0.00 at
    // the grid's origin beside the fix quality; the other fields stay.
    depthlog::RowValues off = SampleRow();
    off.onGrid = false;
    const std::string offRow = depthlog::CoordinatesRow(off);
    auto offExpected = expected;
    offExpected[3] = offExpected[4] = "";
    EXPECT_EQ(Split(offRow.substr(0, offRow.size() - 1), ','), offExpected);

    // Exactly at midnight the stamp keeps its time part.
    depthlog::RowValues midnight = SampleRow();
    midnight.time = {2026, 1, 16, 0, 0, 0, 0};
    EXPECT_EQ(Split(depthlog::CoordinatesRow(midnight), ',')[0], "2026-01-16 000000000");
}

TEST(DayFileRows, SimpleXyzRowAndFallbackNames) {
    EXPECT_EQ(depthlog::SimpleXyzRow(SampleRow()), "416777.61,4535706.57,-12.10\n");
    struct Case {
        const char* path;
        int i;
        const char* name;
    } cases[] = {
        {"/h/QJD/2026-01-15/LOG/2026-01-15 Coordinates.csv", 1, "/h/QJD/2026-01-15/LOG/2026-01-15 Coordinates_1.csv"},
        {"/h/QJD/2026-01-15/LOG/2026-01-15 Coordinates.csv", 99, "/h/QJD/2026-01-15/LOG/2026-01-15 Coordinates_99.csv"},
        {"/h/a.b/Coordinates", 2, "/h/a.b/Coordinates_2"}, // a dot in a folder is no extension
    };
    for (const auto& k : cases) EXPECT_EQ(depthlog::FallbackName(k.path, k.i), k.name);
}

// The appender on a day's folders in a temporary home.
class DepthLogFiles : public ::testing::Test {
protected:
    void SetUp() override {
        paths.logFolder = home.Path("QJD/2026-01-15/LOG/");
        paths.xyzFolder = home.Path("QJD/2026-01-15/XYZ/");
        paths.coordinatesFile = paths.logFolder + "2026-01-15 Coordinates.csv";
        paths.xyzFile = paths.xyzFolder + "2026-01-15 Simple XYZ.csv";
        platform::MakeDirs(paths.logFolder);
        platform::MakeDirs(paths.xyzFolder);
    }
    depthlog::TDepthLog NewLog() {
        return depthlog::TDepthLog(paths, [this](const std::string& t) { reports.push_back(t); });
    }
    static std::string Read(const std::string& p) { return testing_support::ReadAll(p); }
    static std::string CrLf(const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    }
    std::string Header() const { return CrLf(depthlog::kCoordinatesHeader); }
    std::string Row() const { return CrLf(depthlog::CoordinatesRow(SampleRow())); }
    std::string Xyz() const { return CrLf(depthlog::SimpleXyzRow(SampleRow())); }

    testing_support::TempHome home;
    depthlog::LogPaths paths;
    std::vector<std::string> reports;
};

TEST_F(DepthLogFiles, RowsFollowTheirHeaderOnceWithCrLf) {
    auto log = NewLog();
    log.EnsureCoordinatesHeader(); // a line without a depth starts the file
    log.EnsureCoordinatesHeader();
    EXPECT_EQ(Read(paths.coordinatesFile), Header());
    EXPECT_EQ(platform::FileSize(paths.xyzFile), -1);
    EXPECT_TRUE(log.Append(SampleRow()));
    EXPECT_TRUE(log.Append(SampleRow()));
    EXPECT_EQ(Read(paths.coordinatesFile), Header() + Row() + Row());
    EXPECT_EQ(Read(paths.xyzFile), "Easting,Northing,Elevation\r\n" + Xyz() + Xyz());
    EXPECT_TRUE(reports.empty());
}

TEST_F(DepthLogFiles, ARowThatAKilledRunLeftHalfWrittenIsCutOffBeforeTheNextRow) {
    const std::string half = Row().substr(0, 40);
    testing_support::WriteAll(paths.coordinatesFile, Header() + Row() + half);
    testing_support::WriteAll(paths.xyzFile, half.substr(0, 7)); // not even a whole header
    auto log = NewLog();
    EXPECT_TRUE(log.Append(SampleRow()));
    EXPECT_EQ(Read(paths.coordinatesFile), Header() + Row() + Row());
    EXPECT_EQ(Read(paths.xyzFile), "Easting,Northing,Elevation\r\n" + Xyz());
}

TEST_F(DepthLogFiles, AFileThatCannotBeOpenedGivesWayToItsFirstFreeStandIn) {
    ASSERT_EQ(::mkdir(paths.coordinatesFile.c_str(), 0777), 0); // something else stands in its place
    const std::string first = depthlog::FallbackName(paths.coordinatesFile, 1);
    const std::string second = depthlog::FallbackName(paths.coordinatesFile, 2);
    ASSERT_EQ(::mkdir(first.c_str(), 0777), 0);
    auto log = NewLog();
    EXPECT_TRUE(log.Append(SampleRow()));
    EXPECT_TRUE(log.Append(SampleRow()));
    EXPECT_EQ(log.CoordinatesTarget(), second);
    EXPECT_EQ(Read(second), Header() + Row() + Row()) << "a stand-in gets its own header";
    EXPECT_EQ(Read(paths.xyzFile), "Easting,Northing,Elevation\r\n" + Xyz() + Xyz());
    ASSERT_EQ(reports.size(), 1u) << "reported once, not per row";
    EXPECT_NE(reports[0].find("soundings go to " + second), std::string::npos) << reports[0];

    // The file's own place is free again: rows go back there, and the operator hears it.
    ASSERT_EQ(::rmdir(paths.coordinatesFile.c_str()), 0);
    EXPECT_TRUE(log.Append(SampleRow()));
    EXPECT_EQ(log.CoordinatesTarget(), paths.coordinatesFile);
    EXPECT_EQ(Read(paths.coordinatesFile), Header() + Row());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], "Soundings are written to " + paths.coordinatesFile + " again.");
}

TEST_F(DepthLogFiles, RemovedFoldersAreMadeAgainAndLoggingGoesOn) {
    auto log = NewLog();
    EXPECT_TRUE(log.Append(SampleRow()));
    // The operator deletes the day's LOG and XYZ folders while logging.
    std::remove(paths.coordinatesFile.c_str());
    std::remove(paths.xyzFile.c_str());
    ASSERT_EQ(::rmdir(paths.logFolder.c_str()), 0);
    ASSERT_EQ(::rmdir(paths.xyzFolder.c_str()), 0);
    EXPECT_TRUE(log.Append(SampleRow()));
    EXPECT_EQ(Read(paths.coordinatesFile), Header() + Row());
    EXPECT_EQ(Read(paths.xyzFile), "Easting,Northing,Elevation\r\n" + Xyz());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("had gone; it was made again"), std::string::npos) << reports[0];
}

TEST_F(DepthLogFiles, AFolderThatCannotBeMadeIsReportedOnceThenAgainWhenItWorks) {
    auto log = NewLog();
    ASSERT_EQ(::rmdir(paths.logFolder.c_str()), 0);
    const std::string blocker = paths.logFolder.substr(0, paths.logFolder.size() - 1);
    testing_support::WriteAll(blocker, "not a folder");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(log.Append(SampleRow()));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("nor any stand-in"), std::string::npos) << reports[0];
    EXPECT_EQ(log.WaitingRows(), 3u);

    // The rows that waited come first, in order, then the new one.
    ASSERT_EQ(std::remove(blocker.c_str()), 0);
    EXPECT_TRUE(log.Append(SampleRow()));
    EXPECT_EQ(log.WaitingRows(), 0u);
    EXPECT_EQ(Read(paths.coordinatesFile), Header() + Row() + Row() + Row() + Row());
    EXPECT_EQ(Read(paths.xyzFile), "Easting,Northing,Elevation\r\n" + Xyz() + Xyz() + Xyz() + Xyz());
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[1].find("had gone; it was made again"), std::string::npos) << reports[1];
    EXPECT_EQ(reports[2], "Soundings are written to " + paths.coordinatesFile + " again.");
}

TEST_F(DepthLogFiles, AFullDiskIsReportedOnceAndLeavesNoPartOfARow) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    auto log = NewLog();
    EXPECT_TRUE(log.Append(SampleRow()));
    // The plain XYZ file's device fills up: the coordinates rows go on.
    std::remove(paths.xyzFile.c_str());
    ASSERT_EQ(::symlink("/dev/full", paths.xyzFile.c_str()), 0);
    EXPECT_TRUE(log.Append(SampleRow()));
    EXPECT_TRUE(log.Append(SampleRow()));
    EXPECT_EQ(Read(paths.coordinatesFile), Header() + Row() + Row() + Row());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Cannot write to " + paths.xyzFile), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find(std::strerror(ENOSPC)), std::string::npos) << reports[0];

    // The coordinates file's device fills up as well.
    std::remove(paths.coordinatesFile.c_str());
    ASSERT_EQ(::symlink("/dev/full", paths.coordinatesFile.c_str()), 0);
    EXPECT_FALSE(log.Append(SampleRow()));
    EXPECT_FALSE(log.Append(SampleRow()));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].find("Cannot write to " + paths.coordinatesFile), std::string::npos) << reports[1];
    EXPECT_EQ(log.CoordinatesTarget(), paths.coordinatesFile) << "a file that opens takes no stand-in";
    EXPECT_EQ(log.WaitingRows(), 2u);
    EXPECT_EQ(log.WaitingXyzRows(), 4u);

    // Space again: both files take what waited, each saying so once.
    std::remove(paths.coordinatesFile.c_str());
    std::remove(paths.xyzFile.c_str());
    log.Flush();
    EXPECT_EQ(Read(paths.coordinatesFile), Header() + Row() + Row());
    EXPECT_EQ(Read(paths.xyzFile), "Easting,Northing,Elevation\r\n" + Xyz() + Xyz() + Xyz() + Xyz())
        << "logging may stop before the next sounding";
    EXPECT_TRUE(log.Append(SampleRow()));
    EXPECT_EQ(Read(paths.coordinatesFile), Header() + Row() + Row() + Row());
    EXPECT_EQ(Read(paths.xyzFile), "Easting,Northing,Elevation\r\n" + Xyz() + Xyz() + Xyz() + Xyz() + Xyz());
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[2], "Soundings are written to " + paths.coordinatesFile + " again.");
    EXPECT_EQ(reports[3], "Soundings are written to " + paths.xyzFile + " again.");
}

TEST_F(DepthLogFiles, PastADayOfWaitingRowsTheRestAreCountedAsLost) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    auto log = NewLog();
    log.SetMaxWaitingRows(3);
    ASSERT_EQ(::symlink("/dev/full", paths.coordinatesFile.c_str()), 0);
    depthlog::RowValues row = SampleRow();
    row.onGrid = false; // and rows without a grid position stay out of the plain file
    for (int i = 1; i <= 5; ++i) {
        row.rawHigh = i;
        EXPECT_FALSE(log.Append(row));
    }
    EXPECT_EQ(log.WaitingRows(), 3u);
    EXPECT_EQ(platform::FileSize(paths.xyzFile), -1);
    std::remove(paths.coordinatesFile.c_str());
    row.rawHigh = 6;
    EXPECT_TRUE(log.Append(row));
    std::string want = Header();
    for (double raw : {1, 2, 3, 6}) {
        row.rawHigh = raw;
        want += CrLf(depthlog::CoordinatesRow(row));
    }
    EXPECT_EQ(Read(paths.coordinatesFile), want);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_NE(reports[1].find("further rows are lost"), std::string::npos) << reports[1];
    EXPECT_EQ(reports[3], "2 rows for " + paths.coordinatesFile +
                              " could not be kept in memory while it could not be written and are lost.");
}

TEST_F(DepthLogFiles, ARowCutShortByAFullDiskIsTakenBack) {
    // A file-size limit a few bytes past the header: the first write stops inside
    // the row. What went out must be taken back, or the next row would run on
    // from the torn one.
    auto log = NewLog();
    log.EnsureCoordinatesHeader();
    const int64_t header = platform::FileSize(paths.coordinatesFile);
    ASSERT_GT(header, 0);
    struct rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore{}, oldAction{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &oldAction), 0);
    struct rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(header + 10);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = log.Append(SampleRow());
    const int64_t during = platform::FileSize(paths.coordinatesFile);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &oldAction, nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(during, header);
    EXPECT_TRUE(log.Append(SampleRow()));
    EXPECT_EQ(Read(paths.coordinatesFile), Header() + Row() + Row());
}

TEST_F(DepthLogFiles, AWriterKilledWhileLoggingLeavesNoTornRow) {
    // A child process appends rows as fast as it can and is killed without warning,
    // ten times over, each time started again; the files must hold whole rows only.
    const int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        const int64_t start = std::max<int64_t>(platform::FileSize(paths.coordinatesFile), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::alarm(30); // never outlives a parent that failed to kill it
            depthlog::TDepthLog log(paths, {});
            depthlog::RowValues row = SampleRow();
            for (long i = 0;; ++i) {
                row.rawHigh = 1 + static_cast<double>(i % 4000) / 100;
                row.time.msec = static_cast<int>(i % 1000);
                log.Append(row);
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (platform::FileSize(paths.coordinatesFile) < start + 20000 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    }
    // The program started again: its first row follows whatever the last kill cut
    // off (a write is copied page by page, so a kill can split a row at a page edge).
    {
        depthlog::TDepthLog log(paths, {});
        log.Append(SampleRow());
    }

    // Every line ends in CR LF, the header stands once at the top, every row is whole.
    auto rowsOf = [](const std::string& text, const std::string& header, size_t fields) {
        EXPECT_EQ(text.compare(0, header.size(), header), 0);
        EXPECT_EQ(text.size() >= 2 ? text.substr(text.size() - 2) : text, "\r\n");
        size_t rows = 0;
        for (size_t from = header.size(); from < text.size();) {
            const size_t end = text.find("\r\n", from);
            if (end == std::string::npos) break;
            const std::string line = text.substr(from, end - from);
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "at byte " << from;
            EXPECT_EQ(Split(line, ',').size(), fields) << "row " << rows << ": " << line;
            ++rows;
            from = end + 2;
        }
        return rows;
    };
    const size_t rows = rowsOf(Read(paths.coordinatesFile), Header(), 18);
    const size_t xyzRows = rowsOf(Read(paths.xyzFile), "Easting,Northing,Elevation\r\n", 3);
    EXPECT_GT(rows, 300u);
    // A kill between a row's two appends leaves the plain file one row short, no more.
    EXPECT_LE(xyzRows, rows);
    EXPECT_GE(xyzRows + kRounds, rows);
}

} // namespace
