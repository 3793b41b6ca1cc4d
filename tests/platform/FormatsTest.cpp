#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Formats.h"
#include "platform/TextFile.h"
#include "TestSupport.h"

#include <clocale>

using namespace platform;

TEST(Formats, GeneralFormIsShortestWithFifteenDigits) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {1, "1"}, {-2.5, "-2.5"}, {0.1, "0.1"}, {0.0001, "0.0001"}, {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"}, {123456789012345.0, "123456789012345"}, {1e15, "1E15"}, {1.5e20, "1.5E20"},
        {6378137.0, "6378137"}, {0.0033528106647474, "0.0033528106647474"}, {4512345.678912345, "4512345.67891235"},
        {1.0 / 3.0, "0.333333333333333"}, {-0.0, "0"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(FormatGeneral(v), text) << v;
}

// tr_TR uses a decimal comma. If that locale is not installed, setlocale fails and the checks run
// under the saved locale instead. The saved name is copied to a string because the pointer
// setlocale returns can be overwritten by the next call.
TEST(Formats, FixedAndParsingIgnoreTheUserLocale) {
    // Even with a decimal-comma numeric locale in force, files keep '.'.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "tr_TR.UTF-8");
    EXPECT_EQ(FormatFixed(12.345, 2), "12.35");
    // -0.004 rounds to zero at two places and is printed without a minus sign.
    EXPECT_EQ(FormatFixed(-0.004, 2), "0.00");
    EXPECT_EQ(FormatFixed(4512345.6789, 3), "4512345.679");
    EXPECT_EQ(FormatGeneral(0.35), "0.35");
    // Surrounding spaces are accepted, but a comma, an empty text and "nan" all give no value
    // rather than a partial or special number.
    EXPECT_EQ(ParseDouble(" 0.35 ").value_or(-1), 0.35);
    EXPECT_FALSE(ParseDouble("0,35").has_value());
    EXPECT_FALSE(ParseDouble("").has_value());
    EXPECT_FALSE(ParseDouble("nan").has_value());
    EXPECT_EQ(ParseDouble("+1.5e3").value_or(0), 1500);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Formats, DatesAndTimes) {
    // Fields are year, month, day, hour, minute, second and millisecond, as the expected texts
    // show.
    DateTime t{2026, 3, 5, 9, 5, 59, 7};
    EXPECT_EQ(FormatDate(t), "2026-03-05");
    EXPECT_EQ(FormatTimeLong(t), "090559007");
    EXPECT_EQ(FormatDateTime(t), "2026-03-05 090559007");
    // Midnight keeps its time part, so every stamp has the same fields.
    EXPECT_EQ(FormatDateTime({2026, 1, 16, 0, 0, 0, 0}), "2026-01-16 000000000");
    EXPECT_EQ(FormatDateTimePattern("yyyy-mm-dd hh:nn:ss.zzz", t), "2026-03-05 09:05:59.007");
    // In this pattern "mm" after "hh" gives minutes, the same as "nn" above.
    EXPECT_EQ(FormatDateTimePattern("hh:mm", t), "09:05");
    EXPECT_EQ(FromEpochMs(ToEpochMs(t)), t);
    // 2028 is a leap year, so one millisecond past the end of 28 February lands on 29 February.
    EXPECT_EQ(FromEpochMs(ToEpochMs({2028, 2, 28, 23, 59, 59, 999}) + 1), (DateTime{2028, 2, 29, 0, 0, 0, 0}));
}

// Each record's leading "\n" must be written as "\r\n". SyncPendingAppends runs before the file is
// read so no append is still pending. An append into a missing folder reports failure.
TEST(TextFile, AppendRecordsAreWholeAndCrLf) {
    testing_support::TempHome home;
    std::string path = home.Path("log.txt");
    ASSERT_TRUE(AppendTextRecord(path, "\nA\tB"));
    ASSERT_TRUE(AppendTextRecord(path, "\nC"));
    SyncPendingAppends();
    EXPECT_EQ(testing_support::ReadAll(path), "\r\nA\tB\r\nC");
    EXPECT_FALSE(AppendTextRecord(home.Path("missing/log.txt"), "x"));
}
