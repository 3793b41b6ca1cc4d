// The navigation window's handlers of the GNSS port's events.
#include "navigation/unavigation.h"

#include "canvas/TolvexCanvas.h"
#include "navigation/GnssLines.h"
#include "navigation/NavGeodesy.h"
#include "navigation/NavLinks.h"
#include "navigation/NavNumbers.h"
#include "navigation/RealtimeData.h"
#include "navigation/UMsg.h"
#include "platform/Clock.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/Prompt.h"
#include "receivers/Nmea.h"
#include "receivers/TolvexSerialGPS.h"

#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

void TFNav::ZGPS1NewCommand(const std::string& line, const platform::Arrival& at) {
    BeginFixState(at.tick);
    // The first line after a start sets the map tick going and lights the GNSS box.
    if (!tMap->isActive() && GnssStartTick != 0) {
        tMap->start();
        if (fRealtime) TfRealtime::SetBoxColor(fRealtime->GPSGroupBox, clLime);
        NavLinks::SetMonitorGpsWhite();
    }
    // The settings dialog's monitor shows every line while echo is on.
    if (EchoToMonitor) NavLinks::EchoGpsLine(line);
    // A line its own checksum calls corrupt is dropped by the port object; read
    // here, a garbled digit would become the heading, the speed, the fix state or
    // the RTK tide written into every sounding row until the next good line.
    const bool intact = nmea::ChecksumMatches(line);
    // A gyro's heading, used instead of the course when the gyro is enabled.
    if (intact && line.find("HDT") != std::string::npos)
        if (auto h = gnsslines::HdtHeading(line)) {
            GyroHeading = *h;
            gyroHeadingSeen_ = true;
        }
    // Speed over ground in knots, from whichever of RMC and VTG came last.
    if (intact && line.find("RMC") != std::string::npos)
        if (auto v = gnsslines::RmcSpeed(line)) SpeedKnots = *v;
    if (intact && line.find("VTG") != std::string::npos)
        if (auto v = gnsslines::VtgSpeed(line)) SpeedKnots = *v;
    // The offsets window's values, copied while it is closed so that the soundings
    // never use a half-typed field. A text that is no number is reported once and
    // the last good value kept; it never stops the line.
    if (!NavLinks::OffsetsVisible()) {
        auto texts = NavLinks::OffsetsTexts();
        numbers_->Real("Offsets OffsetA", texts[0], OffsetACopy);
        numbers_->Real("Offsets SV", texts[1], SoundVelocityCopy);
        numbers_->Real("Offsets OffsetC", texts[2], OffsetCCopy);
        numbers_->Real("Offsets TideHt", texts[3], TideHeightCopy);
    }
    // With an RTK fix the antenna height gives the tide: height less offset C.
    if (intact && line.find("GGA") != std::string::npos)
        if (auto h = gnsslines::RtkAntennaHeightOf(line)) {
            RtkAntennaHeight = *h;
            RtkTide = RtkAntennaHeight - OffsetCCopy;
        }
    // Whether the receiver has a fix at all, and since when: a GGA line with a fix
    // (that the serial-port object will take) makes the position current.
    switch (intact ? gnsslines::ReportedFix(line) : gnsslines::FixReport::None) {
    case gnsslines::FixReport::Fix: {
        gnssNoFix_ = false;
        const auto s = nmea::ClassifySentence(line);
        if (s.type == nmea::SentenceType::GGA && nmea::ParseGGA(s.body)) lastGgaFixTick_ = at.tick != 0 ? at.tick : 1;
        break;
    }
    case gnsslines::FixReport::NoFix:
        gnssNoFix_ = true;
        PositionValid = false;
        lastGgaFixTick_ = 0;
        break;
    case gnsslines::FixReport::None:
        break;
    }
    // The GNSS box takes the colour of the fix quality, repainted only when it changes.
    int q = ZGPS1->GetFixQuality();
    if (q != FixIndicatorQuality) {
        if (fRealtime) TfRealtime::SetBoxColor(fRealtime->GPSGroupBox, gnsslines::FixIndicatorColor(q));
        FixIndicatorQuality = q;
    }
}

void TFNav::ZGPS1Connect(int port) {
    std::string text = "Connected to GPS on " + TTolvexSerialGPS::PortName(port);
    ReportMessage(text, false);
    NavLinks::HandGnssPortToNtrip(ZGPS1->SharedPort(), TTolvexSerialGPS::PortName(port));
    Realtime->setChecked(true);
    if (fcad) {
        VesselLayerIndex = fcad->LayerFindByName(QStringLiteral("~~Tolvex Vessel"));
        if (VesselLayerIndex >= 0) fcad->SetLayerAction(VesselLayerIndex, 1);
    }
}

void TFNav::ZGPS1Disconnect(int port) {
    NavLinks::TakeGnssPortFromNtrip();
    BeginFixState(platform::TickMs());
    tMap->stop();
    PositionValid = false;
    gnssNoFix_ = true;
    lastGgaFixTick_ = 0;
    MarkFixLost();
    ReportMessage("Disconnected from GPS on " + TTolvexSerialGPS::PortName(port));
    Realtime->setChecked(false);
}

void TFNav::ZGPS1Idle() {
    BeginFixState(platform::TickMs());
    tMap->stop();
    CurrentLatitude = 0;
    CurrentLongitude = 0;
    PositionValid = false;
    gnssNoFix_ = true;
    lastGgaFixTick_ = 0;
    MarkFixLost();
    ReportMessage("GPS is idle!");
    if (fRealtime) TfRealtime::SetBoxColor(fRealtime->GPSGroupBox, clRed);
}

void TFNav::ZGPS1Timeout() {}

void TFNav::ZGPS1Send(const std::string& text) { ReportMessage("Command sent to device: " + text); }

void TFNav::PortLogFailure(const std::string& why) { platform::GetPrompt().Error(QString::fromStdString(why)); }

void TFNav::ZGPS1Position3DChange(double latitude, double longitude, double altitude) {
    CurrentLatitude = latitude;
    CurrentLongitude = longitude;
    CurrentHeight = altitude;
    PositionValid = !gnssNoFix_ && !(latitude == 0 && longitude == 0);
}

fixhistory::FixState TFNav::LiveFixState() const {
    fixhistory::FixState s;
    s.positionValid = PositionValid;
    s.fixTick = lastGgaFixTick_;
    s.latitude = CurrentLatitude;
    s.longitude = CurrentLongitude;
    s.height = CurrentHeight;
    s.quality = ZGPS1 ? ZGPS1->GetFixQuality() : 0;
    s.rtkAntennaHeight = RtkAntennaHeight;
    s.rtkTide = RtkTide;
    return s;
}

void TFNav::BeginFixState(int64_t tick) {
    // The serial-port object parses a line after this window's handler, so the
    // live state is complete only when the next line begins.
    fixHistory_.Record(fixStateSince_, LiveFixState());
    fixStateSince_ = tick;
}

std::optional<fixhistory::FixState> TFNav::FixStateAt(int64_t tick) const {
    if (tick >= fixStateSince_) return LiveFixState();
    if (const auto* s = fixHistory_.At(tick)) return *s;
    return std::nullopt;
}

bool TFNav::FixCurrent() const { return fixhistory::CurrentAt(LiveFixState(), platform::TickMs(), kFixMaxAgeMs); }

std::optional<std::pair<double, double>> TFNav::GridPositionOf(const fixhistory::FixState& state,
                                                                int64_t tick) const {
    auto p = geodesy_->ProjectAt(state.latitude, state.longitude, state.height, tick);
    if (!p) return std::nullopt;
    return std::make_pair(p->easting, p->northing);
}

void TFNav::ZGPS1SpeedChange(double kmh) {
    if (fRealtime) fRealtime->Speed->setText(QString::fromStdString(platform::FormatFixed(kmh / 1.852, 1)));
}
