// The texts the NTRIP client sends and the answers it recognises, without sockets.
#include <gtest/gtest.h>

#include "receivers/TolvexNTRIPClient.h"

// Base64 pads output to whole groups of four characters. One leftover byte gives two characters
// and "==", and two leftover bytes give three characters and "=", so "f" becomes "Zg==" and "fo"
// becomes "Zm8=". The last case needs each byte read as unsigned: 0xFF 0xFE 0x3A splits into the
// six-bit values 63, 63, 56 and 58, which encode as "//46".
TEST(NtripProtocol, Base64) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"user:pass", "dXNlcjpwYXNz"}, {"user:", "dXNlcjo="},
        {"\xff\xfe:", "//46"},
    };
    // The input is streamed after a failed comparison so the report shows which case failed.
    for (const auto& [in, out] : cases) EXPECT_EQ(Base64Encode(in), out) << in;
}

TEST(NtripProtocol, Request) {
    // With an empty user name no Authorization line is sent, whatever the password. An empty mount
    // point asks for the root path "/".
    EXPECT_EQ(BuildNtripRequest("", "", "secret"),
              "GET / HTTP/1.0\r\nUser-Agent: NTRIP TolvexNTRIPClient/1.0\r\n\r\n");
    // User name and password are joined with a colon, Base64-encoded and sent as a Basic
    // Authorization line before the blank line that ends the request.
    EXPECT_EQ(BuildNtripRequest("MP1", "user", "pass"),
              "GET /MP1 HTTP/1.0\r\nUser-Agent: NTRIP TolvexNTRIPClient/1.0\r\n"
              "Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
    // An empty password still sends the user name and the colon.
    EXPECT_NE(BuildNtripRequest("MP1", "user", "").find("Authorization: Basic dXNlcjo=\r\n"), std::string::npos);
}

TEST(NtripProtocol, GGASentence) {
    // Only hour, minute and second reach the sentence: 12, 35 and 19 become 123519.
    const platform::DateTime t{2026, 1, 15, 12, 35, 19, 0};
    // Latitude 48.1173 is 48 degrees and 0.1173 × 60 = 7.038 minutes, written ddmm.mmmm as
    // 4807.0380. Longitude uses three degree digits, so 11°31' becomes 01131.0000. After the
    // hemispheres come the fixed 1, 10 and 1.0, then the altitude with one decimal and M, then
    // 0.0,M and two empty fields before the checksum.
    EXPECT_EQ(BuildGGA(48.1173, 11.0 + 31.0 / 60.0, 545.4, t),
              "$GPGGA,123519,4807.0380,N,01131.0000,E,1,10,1.0,545.4,M,0.0,M,,*7D");
    // Rounding is done on the minutes. 10.999999 gives 59.99994 minutes, shown as 59.9999, but
    // 10.9999999 gives 59.999994, which rounds to 60.0000 and must carry into 1100.0000. Negative
    // values pick S or W and are written without a sign, and -0.0000001 still gives S although its
    // digits round to zero. Altitude keeps one decimal, so -12.25 shows as -12.2 and 1e4 as
    // 10000.0.
    struct Case {
        double lat, lon, alt;
        const char* fields;  // latitude to altitude
    } cases[] = {
        {10.999999, 0, 0, "1059.9999,N,00000.0000,E,1,10,1.0,0.0"},
        {10.9999999, 0, 0, "1100.0000,N,00000.0000,E,1,10,1.0,0.0"},
        {0, -0.5, -12.25, "0000.0000,N,00030.0000,W,1,10,1.0,-12.2"},
        {-33.5, -70.999999999, 3.05, "3330.0000,S,07100.0000,W,1,10,1.0,3.0"},
        {-0.0000001, 179.5, 1e4, "0000.0000,S,17930.0000,E,1,10,1.0,10000.0"},
    };
    for (const auto& c : cases) {
        const std::string s = BuildGGA(c.lat, c.lon, c.alt, {2026, 1, 1, 0, 0, 5, 0});
        // "$GPGGA,000005," is 14 characters long, so the compared fields start at offset 14.
        EXPECT_EQ(s.substr(0, 14), "$GPGGA,000005,");
        EXPECT_EQ(s.substr(14, std::string(c.fields).size()), c.fields) << s;
        // The checksum covers everything between "$" and "*".
        const size_t star = s.find('*');
        // NMEAChecksum gets the text strictly between "$" and "*", and its result must equal the
        // characters after "*".
        EXPECT_EQ(s.substr(star + 1), NMEAChecksum(s.substr(1, star - 1)));
        // The ten characters before "*" are the fixed geoid part and the two empty trailing
        // fields, whatever width the altitude has.
        EXPECT_EQ(s.substr(star - 10, 10), ",M,0.0,M,,");
    }
}

TEST(NtripProtocol, SourceTableLines) {
    std::vector<std::string> mounts, nmea;
    // Lines may end in CR LF, in LF or in a lone CR: the MP3 line ends with CR only and is still
    // split from the next one. Only STR lines count, so the CAS, NET and ENDSOURCETABLE lines add
    // nothing.
    const std::string table =
        "CAS;caster;2101;x;y;0;DEU;50;8;0.0.0.0;0;http://x\r\n"
        "STR;MP1;Frankfurt;RTCM 3.2;1004(1),1005(10);2;GPS;EUREF;DEU;50.09;8.66;1;0;sNTRIP;none;B;N;2400;\r\n"
        "STR;MP2;\"Quoted; name\";RTCM 3;x;2;GPS;N;DEU;1;2;0;0;g;none;B;N;0;\n"
        "STR;MP3;Short;RTCM 3\r"
        "STR;NoSemicolon\r\n"
        "NET;x;y\r\n"
        "STR;;empty mount;a;b;c;d;e;f;g;h;1\r\n"
        "ENDSOURCETABLE\r\n";
    // STR;NoSemicolon has no ';' after its name and yields no mount point, while STR;;empty mount
    // yields an empty one that is kept. MP3 is too short to have field 11, so its NMEA value is
    // "0".
    ParseSourceTableText(table, mounts, nmea);
    EXPECT_EQ(mounts, (std::vector<std::string>{"MP1", "MP2", "MP3", ""}));
    // Field 11 of the quoted line is counted with the quoted field as one.
    EXPECT_EQ(nmea, (std::vector<std::string>{"1", "0", "0", "1"}));
}

// ExamineAnswer decides from the status line alone. An ICY 200 line counts as corrections once its
// CR LF arrives, with bodyStart just after it (12 for "ICY 200 OK\r\n"). HTTP 200 and SOURCETABLE
// answers wait for the blank line and start the body after it (19 for "HTTP/1.0 200 OK\r\n\r\n").
// Only 401, 403 and 404 get their own messages, and the 404 message names the mount point passed
// in.
TEST(NtripProtocol, AnswerRecognition) {
    using K = NtripAnswer;
    // ended says the server has closed the connection; bodyStart matters only for the kinds that
    // carry a body.
    struct Case {
        const char* what;
        std::string received;
        bool ended;
        K::Kind kind;
        std::string message;
        size_t bodyStart;
    } cases[] = {
        {"status line only", "HTTP/1.0 200 OK\r\n", false, K::Incomplete, "", 0},
        {"ICY and data", "ICY 200 OK\r\n\xD3\x00\x13", false, K::Corrections, "", 12},
        {"ICY with header lines", "ICY 200 OK\r\nServer: x\r\n\r\nDATA", false, K::Corrections, "", 25},
        {"ICY with a blank line", "ICY 200 OK\r\n\r\n\xD3\x00", false, K::Corrections, "", 14},
        {"ICY, header line still coming", "ICY 200 OK\r\nServer: x", false, K::Corrections, "", 12},
        {"ICY split before CR LF", "ICY 200 OK", false, K::Incomplete, "", 0},
        {"HTTP 200 with headers", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nDATA", false, K::Corrections, "", 30},
        {"HTTP/1.0 200", "HTTP/1.0 200 OK\r\n\r\nDATA", false, K::Corrections, "", 19},
        // "200 OK" or "SOURCETABLE" anywhere but in the status line decides nothing.
        {"401 whose realm is 200 OK",
         "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"200 OK\"\r\n\r\n<html>", false, K::Refused,
         "401 - Invalid username or password", 0},
        {"404 with a header holding 200 OK", "HTTP/1.0 404 Not Found\r\nX-Info: 200 OK\r\n\r\n", false, K::Refused,
         "404 - Mount point not found: MP9", 0},
        {"ICY 200 OK in a refusal's header", "HTTP/1.0 403 Forbidden\r\nX: ICY 200 OK\r\nY: 1\r\n\r\n", false,
         K::Refused, "403 - Access forbidden", 0},
        {"200 OK after other text", "HTTP/1.1 302 Found 200 OK\r\n\r\n", false, K::Refused, "Unknown server response",
         0},
        {"SOURCETABLE in a correction header", "HTTP/1.1 200 OK\r\nX: SOURCETABLE\r\n\r\nD", false,
         K::Corrections, "", 35},
        {"error status naming 401 in a field", "HTTP/1.1 500 Error\r\nContent-Length: 4013\r\n\r\n", false,
         K::Refused, "Unknown server response", 0},
        {"source table", "SOURCETABLE 200 OK\r\nServer: x\r\n\r\nSTR;A;", false, K::SourceTable, "", 33},
        {"401", "HTTP/1.0 401 Unauthorized\r\n\r\n", false, K::Refused, "401 - Invalid username or password", 0},
        {"401 then hang-up", "HTTP/1.0 401 Unauthorized\r\n", true, K::Refused,
         "401 - Invalid username or password", 0},
        {"404", "HTTP/1.0 404 Not Found\r\n\r\n", false, K::Refused, "404 - Mount point not found: MP9", 0},
        {"403", "HTTP/1.0 403 Forbidden\r\n\r\n", false, K::Refused, "403 - Access forbidden", 0},
        {"500", "HTTP/1.1 500 Internal Server Error\r\nX: y\r\n\r\n", false, K::Refused, "Unknown server response",
         0},
        {"200 then hang-up is a lost line", "HTTP/1.0 200 OK\r\n", true, K::Incomplete, "", 0},
        {"status in the body is not read", "HTTP/1.0 200 OK\r\n\r\n401 404", false, K::Corrections, "", 19},
        {"endless header", "HTTP/1.0 200 OK\r\n" + std::string(kMaxAnswerHeader, 'x'), false, K::Refused,
         "Answer header too long", 0},
        {"endless status line", std::string(kMaxAnswerHeader + 1, 'x'), false, K::Refused, "Answer header too long",
         0},
        {"endless header of a refusal", "HTTP/1.0 401 Unauthorized\r\n" + std::string(kMaxAnswerHeader, 'x'), false,
         K::Refused, "401 - Invalid username or password", 0},
    };
    // A hang-up after a 401 status line still refuses, while a hang-up after a 200 status line
    // without its blank line stays Incomplete. A header longer than kMaxAnswerHeader is refused as
    // too long, unless its status line has already decided a refusal with its own message.
    for (const auto& c : cases) {
        const NtripAnswer a = ExamineAnswer(c.received, "MP9", c.ended);
        EXPECT_EQ(a.kind, c.kind) << c.what;
        EXPECT_EQ(a.message, c.message) << c.what;
        // bodyStart is left unchecked for Incomplete and Refused answers.
        if (c.kind == K::Corrections || c.kind == K::SourceTable) {
            EXPECT_EQ(a.bodyStart, c.bodyStart) << c.what;
        }
    }
    // serverLine holds the status line without its CR LF, and the mount point may be empty here.
    EXPECT_EQ(ExamineAnswer("HTTP/1.1 500 Internal Server Error\r\nX: y\r\n\r\n", "", false).serverLine,
              "HTTP/1.1 500 Internal Server Error");
}

// The body handed on is the same however the answer is cut into chunks, and it
// never holds a byte of the header: not the blank line after an ICY status line,
// not header lines that follow it.
TEST(NtripProtocol, ReaderHandsOnTheBodyWhateverTheChunks) {
    // The length is given explicitly because the data holds a zero byte. It also holds a CR LF
    // pair, so a line end inside the data must not be taken for the header's end.
    const std::string rtcm("\xD3\x00\x02\x3E\xD0\x0D\x0A\x00", 8);
    struct Case {
        const char* what;
        std::string answer, body;
        NtripAnswer::Kind kind;
    } cases[] = {
        {"ICY and data", "ICY 200 OK\r\n" + rtcm, rtcm, NtripAnswer::Corrections},
        {"ICY, blank line", "ICY 200 OK\r\n\r\n" + rtcm, rtcm, NtripAnswer::Corrections},
        {"ICY, header lines", "ICY 200 OK\r\nServer: c\r\nX-A: 1\r\n\r\n" + rtcm, rtcm, NtripAnswer::Corrections},
        {"ICY, header line without blank line", "ICY 200 OK\r\nServer: c\r\n" + rtcm, rtcm,
         NtripAnswer::Corrections},
        {"ICY, a blank line inside the data", "ICY 200 OK\r\n" + rtcm + "\r\n\r\n" + rtcm,
         rtcm + "\r\n\r\n" + rtcm, NtripAnswer::Corrections},
        {"HTTP 200", "HTTP/1.1 200 OK\r\nServer: c\r\n\r\n" + rtcm, rtcm, NtripAnswer::Corrections},
        {"source table", "SOURCETABLE 200 OK\r\n\r\nSTR;A;\r\nENDSOURCETABLE\r\n", "STR;A;\r\nENDSOURCETABLE\r\n",
         NtripAnswer::SourceTable},
        {"refused", "HTTP/1.0 401 Unauthorized\r\n\r\nbody", "", NtripAnswer::Refused},
    };
    for (const Case& c : cases) {
        // Whole, a byte at a time, and cut once at every place.
        std::vector<std::vector<size_t>> cuts = {{}, {}};
        // cuts[1] ends a chunk after every byte, while cuts[0] stays empty so the answer goes in
        // whole.
        for (size_t i = 1; i < c.answer.size(); ++i) cuts[1].push_back(i);
        // One more list for each position holds a single cut there, giving two chunks.
        for (size_t i = 1; i < c.answer.size(); ++i) cuts.push_back({i});
        for (const auto& at : cuts) {
            // A fresh reader is used for each split, since it keeps state from one Add call to the
            // next.
            NtripAnswerReader reader("MP");
            std::string body, got;
            NtripAnswer::Kind kind = NtripAnswer::Incomplete;
            // Only non-Incomplete results are counted, and exactly one is expected: once decided,
            // the reader must not report the decision again in later calls.
            int decisions = 0;
            size_t from = 0;
            std::vector<size_t> ends = at;
            ends.push_back(c.answer.size());
            for (size_t end : ends) {
                // body is read after each call and appended to got, so the totals match only if
                // each Add leaves in body just that chunk's body bytes.
                const NtripAnswer a = reader.Add(std::string_view(c.answer).substr(from, end - from), body);
                if (a.kind != NtripAnswer::Incomplete) {
                    kind = a.kind;
                    ++decisions;
                }
                // After a refusal nothing more is fed or collected, so a refused answer's body
                // never reaches got.
                if (kind == NtripAnswer::Refused) break;
                got += body;
                from = end;
            }
            const std::string trace = std::string(c.what) + ", " + std::to_string(at.size()) + " cuts from " +
                                      (at.empty() ? std::string("-") : std::to_string(at[0]));
            EXPECT_EQ(kind, c.kind) << trace;
            EXPECT_EQ(decisions, 1) << trace;
            EXPECT_EQ(got, c.body) << trace;
            // Once the whole answer has gone in, the reader must be past the header, even when the
            // header ended in the last chunk.
            EXPECT_FALSE(reader.InHeader()) << trace;
        }
    }
}
