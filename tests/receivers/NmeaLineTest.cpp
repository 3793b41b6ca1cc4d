// Cutting the received byte stream into lines.
#include <gtest/gtest.h>

#include "receivers/Nmea.h"

namespace {

// Feeds chunks the way the poll tick does and collects the non-empty lines.
std::vector<std::string> Feed(std::string& buffer, const std::vector<std::string>& chunks) {
    std::vector<std::string> lines;
    for (const auto& c : chunks) {
        nmea::AppendReceived(buffer, c.data(), c.size());
        std::string line;
        while (nmea::CutLine(buffer, line))
            if (!line.empty()) lines.push_back(line);
        nmea::BoundLineBuffer(buffer);
    }
    return lines;
}

using V = std::vector<std::string>;

} // namespace

TEST(NmeaLines, CutAtLineFeedAndTrimmed) {
    std::string buf;
    EXPECT_EQ(Feed(buf, {"  $GPGGA,1\r\n", "\t$GPRMC,2 \r", "\n\r\n \x01\x1f\r\n$GPV", "TG,3\n"}),
              (V{"$GPGGA,1", "$GPRMC,2", "$GPVTG,3"}));
    EXPECT_TRUE(buf.empty());
    // A CR alone ends nothing: the text waits for its LF.
    EXPECT_EQ(Feed(buf, {"abc\rdef\r"}), V{});
    EXPECT_EQ(buf, "abc\rdef\r");
    EXPECT_EQ(Feed(buf, {"\n"}), V{"abc\rdef"});
    // Bytes above 127 are text like any other.
    EXPECT_EQ(Feed(buf, {"\xC3\xA7\xFF\n"}), V{"\xC3\xA7\xFF"});
}

TEST(NmeaLines, ZeroByteDropsOnlyItself) {
    std::string buf;
    const std::string chunk("$GPGGA,1\0\0,2\n$GPVTG\0,3\n\0", 24);
    EXPECT_EQ(Feed(buf, {chunk}), (V{"$GPGGA,1,2", "$GPVTG,3"}));
    EXPECT_EQ(Feed(buf, {std::string("\0", 1), "next\n"}), V{"next"});
    EXPECT_TRUE(buf.empty());
}

TEST(NmeaLines, BufferBoundWithoutLineEnd) {
    std::string buf;
    // 5000 bytes in the 1023-byte chunks of the poll tick: the bound cuts once
    // the buffer passes 4096 and keeps the last 2048.
    std::string noise;
    for (int i = 0; i < 5000; ++i) noise += static_cast<char>('A' + i % 26);
    V chunks;
    for (size_t at = 0; at < noise.size(); at += nmea::kMaxReadChunk) chunks.push_back(noise.substr(at, nmea::kMaxReadChunk));
    EXPECT_EQ(Feed(buf, chunks), V{});
    ASSERT_EQ(buf.size(), 2048u);
    EXPECT_EQ(buf, noise.substr(5000 - 2048));
    // The next LF delivers the kept part and what followed as one line.
    auto lines = Feed(buf, {"tail\r\n"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], noise.substr(5000 - 2048) + "tail");
    // Exactly 4096 stays whole.
    buf.assign(4096, 'x');
    nmea::BoundLineBuffer(buf);
    EXPECT_EQ(buf.size(), 4096u);
}

TEST(NmeaLines, BlankLinesAreEmpty) {
    std::string buf = " \t\r\x01\n";
    std::string line = "previous";
    ASSERT_TRUE(nmea::CutLine(buf, line));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(nmea::CutLine(buf, line));
    EXPECT_EQ(nmea::TrimControls(std::string("\0 a b \x7f\0", 8)), "a b \x7f");
}
