// The NMEA sentence readers on lines as receivers send them.
#include <gtest/gtest.h>

#include "receivers/Nmea.h"

#include <cmath>

using nmea::SentenceType;

namespace {

constexpr double kTol = 1e-9;

struct GgaCase {
    const char* line;
    bool read;  // gives a position at all
    double lat, lon;
    int quality;    // -1: field empty
    int sats;       // -1: field empty
    double alt;     // NAN: field empty
};

} // namespace

TEST(NmeaGga, RealWorldLines) {
    const GgaCase cases[] = {
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", true, 48.1173, 11.5 + 1.0 / 60, 1, 8,
         545.4},
        // Sydney, RTK fixed: southern hemisphere, eastern longitude of three digits.
        {"$GPGGA,034511.00,3351.4820,S,15112.7311,E,4,12,0.7,25.3,M,21.6,M,1.0,0000*64", true,
         -(33 + 51.4820 / 60), 151 + 12.7311 / 60, 4, 12, 25.3},
        // Rio de Janeiro, RTK float, below the geoid: south and west.
        {"$GNGGA,151220.40,2254.5301,S,04311.8720,W,5,15,0.9,-3.2,M,-5.6,M,1.4,0123*60", true,
         -(22 + 54.5301 / 60), -(43 + 11.8720 / 60), 5, 15, -3.2},
        // Five-decimal minutes of a modern receiver, western longitude.
        {"$GNGGA,001043.00,4404.14036,N,12118.85961,W,2,12,0.98,1113.0,M,-21.3,M,,*44", true,
         44 + 4.14036 / 60, -(121 + 18.85961 / 60), 2, 12, 1113.0},
        {"$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76", true, 53 + 21.6802 / 60,
         -(6 + 30.3372 / 60), 1, 8, 61.7},
        // No fix yet: every position field empty.
        {"$GPGGA,,,,,,0,00,99.99,,,,,,*48", true, 0, 0, 0, 0, NAN},
        // Without a checksum the sentence is read as it stands.
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", true, 48.1173, 11.5 + 1.0 / 60, 1, 8,
         545.4},
        // Empty quality, satellites and altitude leave their values alone.
        {"$GPGGA,123519,4807.038,N,01131.000,E,,,0.9,,M,46.9,M,,", true, 48.1173, 11.5 + 1.0 / 60, -1, -1, NAN},
        // Not a number: 0.
        {"$GPGGA,123519,4807.038,N,01131.000,E,x,y,0.9,abc,M,46.9,M,,", true, 48.1173, 11.5 + 1.0 / 60, 0, 0, 0},
        // A wrong checksum, a cut checksum, junk after it: nothing is read.
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48", false},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4", false},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*", false},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47$GPRMC,1*00", false},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*G7", false},
        // A byte flipped in transit (a digit of the latitude) is caught by the checksum.
        {"$GPGGA,123519,4817.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", false},
        // A position that is on no map, whatever the checksum says.
        {"$GPGGA,123519,9107.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", false},
        {"$GPGGA,123519,4807.038,N,18131.000,W,1,08,0.9,545.4,M,46.9,M,,", false},
        {"$GPGGA,123519,9999.9999,S,99999.9999,E,4,12,0.9,545.4,M,46.9,M,,*5F", false},
        {"$GPGGA,123519,9000.000,S,18000.000,W,1,08,0.9,545.4,M,46.9,M,,", true, -90, -180, 1, 8, 545.4},
        // Truncated lines: too few fields.
        {"$GPGGA,123519,4807.038,N,01131.0", false},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9", false},
        {"$GPGGA", false},
        {"$GPGG", false},
        {"$", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto s = nmea::ClassifySentence(c.line);
        std::optional<nmea::GgaData> g;
        if (s.type == SentenceType::GGA) g = nmea::ParseGGA(s.body);
        ASSERT_EQ(g.has_value(), c.read);
        if (!c.read) continue;
        EXPECT_NEAR(g->latitude, c.lat, kTol);
        EXPECT_NEAR(g->longitude, c.lon, kTol);
        EXPECT_EQ(g->fixQuality.value_or(-1), c.quality);
        EXPECT_EQ(g->satellites.value_or(-1), c.sats);
        if (std::isnan(c.alt)) EXPECT_FALSE(g->altitude.has_value());
        else EXPECT_NEAR(g->altitude.value_or(NAN), c.alt, kTol);
    }
}

TEST(NmeaSpeed, RmcAndVtg) {
    struct Case {
        const char* line;
        SentenceType type;
        bool read;
        double speed;   // km/h; NAN when the field is empty
        double course;  // NAN when the field is empty
    };
    const Case cases[] = {
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", SentenceType::RMC, true,
         22.4 * 1.852, 84.4},
        {"$GNRMC,083559.00,A,4717.11437,N,00833.91522,E,0.004,77.52,091202,,,A*49", SentenceType::RMC, true,
         0.004 * 1.852, 77.52},
        {"$GNRMC,151220.40,A,2254.5301,S,04311.8720,W,3.25,271.8,120326,,,F,V*03", SentenceType::RMC, true,
         3.25 * 1.852, 271.8},
        // Void status is not a reason to refuse the sentence; empty fields change nothing.
        {"$GPRMC,,V,,,,,,,,,,N*53", SentenceType::RMC, true, NAN, NAN},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E,10.0,,230394", SentenceType::RMC, true, 18.52, NAN},
        {"$GPRMC,123519,A,4807.038,N,01131.000,E", SentenceType::RMC, false},
        {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48", SentenceType::VTG, true, 10.2, 54.7},
        {"$GNVTG,77.52,T,,M,0.004,N,0.008,K,A*18", SentenceType::VTG, true, 0.008, 77.52},
        {"$GPVTG,271.8,T,293.1,M,3.25,N,6.02,K,D*23", SentenceType::VTG, true, 6.02, 271.8},
        {"$GLVTG,054.7,T,034.4,M,005.5,N,010.2,K", SentenceType::VTG, true, 10.2, 54.7},
        {"$GPVTG,,,,,,,,,N*30", SentenceType::VTG, true, NAN, NAN},
        {"$GPVTG,054.7,T,034.4,M,005.5,N", SentenceType::VTG, false},
        {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*49", SentenceType::BadChecksum, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto s = nmea::ClassifySentence(c.line);
        ASSERT_EQ(s.type, c.type);
        std::optional<double> speed, course;
        bool read = false;
        if (s.type == SentenceType::RMC) {
            if (auto r = nmea::ParseRMC(s.body)) read = true, speed = r->speedKmh, course = r->course;
        } else if (s.type == SentenceType::VTG) {
            if (auto v = nmea::ParseVTG(s.body)) read = true, speed = v->speedKmh, course = v->course;
        }
        ASSERT_EQ(read, c.read);
        if (!read) continue;
        if (std::isnan(c.speed)) EXPECT_FALSE(speed.has_value());
        else EXPECT_NEAR(speed.value_or(NAN), c.speed, kTol);
        if (std::isnan(c.course)) EXPECT_FALSE(course.has_value());
        else EXPECT_NEAR(course.value_or(NAN), c.course, kTol);
    }
}

TEST(NmeaSentence, TypesAndTalkers) {
    struct Case {
        const char* line;
        SentenceType type;
    };
    const Case cases[] = {
        {"$GNGGA,1", SentenceType::GGA},    {"$GLGGA,1", SentenceType::GGA},
        {"$GPGGA", SentenceType::GGA},      {"$BDRMC,1", SentenceType::RMC},
        {"$GPZDA,201530.00,04,07,2002,00,00*60", SentenceType::ZDA},
        {"$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39", SentenceType::GSA},
        {"$GPGSV,3,1,11", SentenceType::Other}, {"$gpgga,1", SentenceType::Other},
        {"$GPgga,1", SentenceType::Other},  {"$GPGG*12", SentenceType::Other},
        {"$GPGGA*56", SentenceType::GGA},   {"$GPGGA*57", SentenceType::BadChecksum},
        {"$GPGGA*56 ", SentenceType::BadChecksum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(nmea::ClassifySentence(c.line).type, c.type);
    }
    // The body the parsers split stops before the checksum.
    EXPECT_EQ(nmea::ClassifySentence("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48").body,
              "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K");
    EXPECT_TRUE(nmea::ChecksumMatches("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48"));
    EXPECT_TRUE(nmea::ChecksumMatches("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K"));
    EXPECT_TRUE(nmea::ChecksumMatches("$GPGGA,,,,,,0,00,99.99,,,,,,*48"));
    EXPECT_FALSE(nmea::ChecksumMatches("$GPGGA,,,,,,0,00,99.99,,,,,,*84"));
}

TEST(NmeaLatLon, DegreeDigitsFollowTheHemisphere) {
    struct Case {
        const char* value;
        const char* hemisphere;
        double expected;
    };
    const Case cases[] = {
        {"4807.038", "N", 48.1173},
        {"4807.038", "S", -48.1173},
        {"01131.000", "E", 11.5 + 1.0 / 60},
        {"01131.000", "W", -(11.5 + 1.0 / 60)},
        // A longitude always takes three degree digits.
        {"1131.000", "E", 113 + 1.0 / 60},
        // Lower-case letters are neither negated nor read as a longitude.
        {"4807.038", "s", 48.1173},
        {"01131.000", "w", 1 + 131.0 / 60},
        {"4807.038", "", 48.1173},
        {"4.5", "N", 0},
        // The "." only has to follow the second character.
        {"48.5", "N", 48 + 0.5 / 60},
        {"48.5", "E", 48 + 5.0 / 60},
        {"4807", "N", 0},
        {"", "N", 0},
        {"48x7.038", "N", 0},
        {"4807.0x8", "N", 0},
        {"4807.038.5", "N", 0},
        {"0000.000", "S", 0},
        {"9000.0000", "N", 90},
        {"18000.0000", "W", -180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + c.hemisphere);
        EXPECT_NEAR(nmea::ParseLatLon(c.value, c.hemisphere), c.expected, kTol);
    }
}

TEST(NmeaFields, SplitKeepsEmptyFields) {
    using V = std::vector<std::string>;
    EXPECT_EQ(nmea::SplitByChar("", ','), V{""});
    EXPECT_EQ(nmea::SplitByChar(",", ','), (V{"", ""}));
    EXPECT_EQ(nmea::SplitByChar("a,,b,", ','), (V{"a", "", "b", ""}));
    EXPECT_EQ(nmea::SplitByChar("$GPGGA", ','), V{"$GPGGA"});
    // Numbers use '.' whatever the locale the program runs in.
    EXPECT_DOUBLE_EQ(nmea::FieldDouble("545.4"), 545.4);
    EXPECT_DOUBLE_EQ(nmea::FieldDouble("545,4"), 0);
    EXPECT_EQ(nmea::FieldInt("08"), 8);
    EXPECT_EQ(nmea::FieldInt("8.0"), 0);
}
