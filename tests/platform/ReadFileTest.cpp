// Whole files read into memory: every byte of files around the page and
// large-page sizes, and a regular file that says it is empty but is not.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/TextFile.h"

#include <fstream>
#include <sstream>
#include <string>

using namespace platform;
using testing_support::TempHome;
using testing_support::WriteAll;

namespace {

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
    return s;
}

TEST(FileImage, EveryByteOfFilesAroundThePageSizes) {
    TempHome home;
    const std::string path = home.Path("drawing.dxf");
    constexpr size_t kPage = 4096, kLarge = size_t(2) << 20;
    for (size_t n : {size_t(0), size_t(1), kPage - 1, kPage, kPage + 1, kLarge - 1, kLarge, kLarge + 1, 5 * kLarge + 7}) {
        SCOPED_TRACE(n);
        const std::string bytes = Pattern(n);
        WriteAll(path, bytes);
        FileImage image;
        std::string why;
        ASSERT_TRUE(ReadFileBytes(path, image, &why, int64_t(1) << 30)) << why;
        ASSERT_EQ(image.size(), n);
        EXPECT_TRUE(image.view() == bytes);
        // One byte under the size is refused, and nothing stays held.
        if (n > 0) {
            EXPECT_FALSE(ReadFileBytes(path, image, &why, int64_t(n) - 1));
            EXPECT_EQ(why, "File too large: " + path);
            EXPECT_EQ(image.size(), 0u);
        }
        // A moved image keeps the bytes; the one it came from is empty.
        if (ReadFileBytes(path, image, &why, int64_t(1) << 30)) {
            FileImage moved(std::move(image));
            EXPECT_TRUE(moved.view() == bytes);
            EXPECT_EQ(image.size(), 0u);
        }
    }
}

// A file of exactly the bound is taken, one byte more is not: by both kinds of
// result, at bounds below, at and above a page, and at a bound of nothing.
TEST(FileImage, AFileOfExactlyTheBoundIsTaken) {
    TempHome home;
    const std::string path = home.Path("points.xyz");
    for (int64_t bound : {int64_t(0), int64_t(1), int64_t(4095), int64_t(4096), int64_t(4097), int64_t(3) << 20}) {
        for (int64_t size : {bound - 1, bound, bound + 1}) {
            if (size < 0) continue;
            SCOPED_TRACE("bound " + std::to_string(bound) + ", file of " + std::to_string(size));
            const std::string bytes = Pattern(static_cast<size_t>(size));
            WriteAll(path, bytes);
            const bool fits = size <= bound;
            FileImage image;
            std::string why = "untouched";
            EXPECT_EQ(ReadFileBytes(path, image, &why, bound), fits) << why;
            EXPECT_EQ(image.size(), fits ? bytes.size() : 0u);
            if (!fits) EXPECT_EQ(why, "File too large: " + path);
            std::string text;
            why = "untouched";
            EXPECT_EQ(ReadFileBytes(path, text, &why, bound), fits) << why;
            EXPECT_TRUE(fits ? text == bytes : text.empty());
            if (!fits) EXPECT_EQ(why, "File too large: " + path);
        }
    }
}

// A file of /proc says it holds nothing and holds more than a page: the reader
// grows its memory as the bytes come and still keeps to the bound.
TEST(FileImage, AFileLongerThanItsStatedSizeIsReadWhole) {
    const std::string path = "/proc/self/maps";
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str().size() <= 4096) GTEST_SKIP() << "the process map is too short here";
    FileImage image;
    std::string why;
    ASSERT_TRUE(ReadFileBytes(path, image, &why, int64_t(1) << 30)) << why;
    EXPECT_GT(image.size(), 4096u);
    EXPECT_EQ(image.view().back(), '\n');
    EXPECT_EQ(image.view().substr(0, 40), std::string_view(ss.str()).substr(0, 40));
    EXPECT_FALSE(ReadFileBytes(path, image, &why, 4096));
    EXPECT_EQ(why, "File too large: " + path);
}

} // namespace
