/*
 * Reads the files of the import readers line by line and reads reals from their text whatever the
 * locale. ForEachLine opens the file through OpenRegularFile and checks its size with fstat. It
 * then reads 1 MiB chunks, checking the byte count again as it goes, and splits them at LF. The
 * start of a line cut by a chunk's end is kept in pending until its LF arrives. ScanReal reads one
 * number at pos and moves pos past it.
 */
#include "formats/InputFile.h"

#include "platform/TextFile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace formats {

int OpenRegularFile(const std::string& path, std::string* why) { return platform::OpenRegularFile(path, why); }

long long ForEachLine(const std::string& path, size_t maxLine, const std::function<void(std::string_view)>& line,
                      std::string* why, int64_t maxBytes) {
    const int fd = OpenRegularFile(path, why);
    if (fd < 0) return -1;
    const auto tooLarge = [&] {
        ::close(fd);
        if (why) *why = "File too large: " + path;
        return -1;
    };
    struct stat st {};
    // The size is checked here and again as bytes arrive (total), since the file can grow after
    // fstat.
    if (::fstat(fd, &st) != 0 || st.st_size > maxBytes) return tooLarge();
    int64_t total = 0;
    std::string pending; // the start of a line that the last chunk cut
    bool tooLong = false;
    long long count = 0;
    std::vector<char> buf(1 << 20);
    auto emit = [&](std::string_view l) {
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        // A line over maxLine is dropped without being counted, so count is the number of lines
        // passed to line.
        if (l.size() > maxLine) return;
        line(l);
        ++count;
    };
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            if (why) *why = "Cannot read file: " + path;
            return -1;
        }
        if (n == 0) break;
        // A file that grew past the bound since it was opened: what was handed
        // over stays, the caller hears that the file was not taken whole.
        total += n;
        if (total > maxBytes) return tooLarge();
        std::string_view chunk(buf.data(), static_cast<size_t>(n));
        while (!chunk.empty()) {
            const size_t lf = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, lf);
            if (!tooLong) {
                // With maxLine 10, pending 8 and piece 4 gives 12 > 11: the line is too long. The
                // rest of it up to the next LF is skipped, where tooLong is reset.
                if (pending.size() + piece.size() > maxLine + 1) { // + 1: a CR before the LF
                    tooLong = true;
                    pending.clear();
                } else if (lf != std::string_view::npos && pending.empty()) {
                    emit(piece);
                } else {
                    pending.append(piece);
                    if (lf != std::string_view::npos) {
                        emit(pending);
                        pending.clear();
                    }
                }
            }
            if (lf == std::string_view::npos) break;
            tooLong = false;
            chunk.remove_prefix(lf + 1);
        }
    }
    ::close(fd);
    // A last line without an LF is still passed on, unless it was too long.
    if (!tooLong && !pending.empty()) emit(pending);
    return count;
}

static bool IsScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool ScanReal(std::string_view s, size_t& pos, double& v) {
    while (pos < s.size() && IsScanSpace(s[pos])) ++pos;
    size_t p = pos;
    // from_chars reads a '-' but no '+', so a '+' is skipped here by hand; "+-5" is refused.
    if (p < s.size() && s[p] == '+') {
        ++p;
        if (p < s.size() && s[p] == '-') return false;
    }
    const char* first = s.data() + p;
    const char* last = s.data() + s.size();
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ptr == first) return false;
    // from_chars leaves v unchanged on overflow, so it is set to HUGE_VAL here; pos still moves
    // past the digits.
    if (r.ec == std::errc::result_out_of_range) v = HUGE_VAL;
    pos = static_cast<size_t>(r.ptr - s.data());
    return true;
}

} // namespace formats
