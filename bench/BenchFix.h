#pragma once
// The receiver's part of a tick: a GGA line with an RTK fix at the given position,
// handed to the navigation window as the GNSS port hands it on, then the position
// the port object parses from it. Without a GGA line at most two seconds old the
// map tick finds no current fix and takes its No Fix path.
#include <cmath>
#include <cstdio>
#include <string>

#include "navigation/GnssLines.h"
#include "navigation/unavigation.h"
#include "receivers/TolvexSerialGPS.h"

inline void GiveFix(double lat, double lon, double height = 45.4) {
    const double latDeg = std::floor(lat), lonDeg = std::floor(lon);
    char body[160];
    std::snprintf(body, sizeof body, "GPGGA,093005.00,%02d%010.7f,N,%03d%010.7f,E,4,14,0.7,%.1f,M,6.9,M,1.0,0000",
                  int(latDeg), (lat - latDeg) * 60, int(lonDeg), (lon - lonDeg) * 60, height);
    FNav->ZGPS1->FixQuality = 4;
    FNav->ZGPS1->Satellites = 14;
    FNav->ZGPS1NewCommand(gnsslines::WithChecksum(body));
    FNav->ZGPS1Position3DChange(lat, lon, height);
}
