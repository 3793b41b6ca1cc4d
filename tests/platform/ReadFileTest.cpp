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
