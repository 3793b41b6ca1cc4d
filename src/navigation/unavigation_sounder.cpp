// The navigation window's sounder handler, the sounder watch and the echogram tick.
#include "navigation/unavigation.h"

#include "canvas/TolvexCanvas.h"
#include "navigation/DepthLog.h"
#include "navigation/NavLinks.h"
#include "navigation/NavNumbers.h"
#include "navigation/RealtimeData.h"
#include "navigation/uCanvas.h"
#include "platform/Clock.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/Guard.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"
#include "receivers/TolvexSerialGPS.h"
#include "survey/SounderFormats.h"

#include <cstdint>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <cmath>

namespace {

uint32_t SounderTick() {
    uint32_t t = static_cast<uint32_t>(platform::TickMs());
    return t ? t : 1; // 0 means "no line yet"
}

// The real-time data window's caption of a corrected depth: none while there is no bottom.
QString DepthCaption(double depth) {
    return depth == 0 ? QStringLiteral("---") : QString::fromStdString(platform::FormatFixed(depth, 2));
}

constexpr uint32_t kSounderTimeoutMs = 5000;

} // namespace

void TFNav::WireSounderAndEvents() {
    depthLog_ = std::make_unique<depthlog::TDepthLog>(
        depthlog::LogPaths{DayCoordinatesFile, DayXYZFolder + StartDate + " Simple XYZ.csv", DayLogFolder,
                           DayXYZFolder},
        [this](const std::string& text) { ReportMessage(text); });
    sounderReports_ = std::make_unique<depthlog::TOnceReports>();

    // The echogram tick runs from the start; its watch idles until a start with the sounder.
    connect(tEchogram, &QTimer::timeout, this, [this] { platform::Guarded([this] { tEchogramTimer(); }); });
    tEchogram->start();
    // Rows that a full disk held back go out as soon as the files take them again,
    // also while no sounding arrives. (The appends are synced off this thread.)
    tLogRetry_ = new QTimer(this);
    tLogRetry_->setObjectName(QStringLiteral("tLogRetry"));
    tLogRetry_->setInterval(1000);
    connect(tLogRetry_, &QTimer::timeout, this, [this] {
        if (depthLog_->WaitingRows() || depthLog_->WaitingXyzRows()) depthLog_->Flush();
    });
    tLogRetry_->start();
}

// What one sounder line gives on its way from the scan to the row.
struct TFNav::Sounding {
    std::string formatName;
    const SounderFormat* format = nullptr;
    SounderScan scan;
    double draft = 0;               // the draft the depths are corrected with
    depthlog::Correction corrected;
};

void TFNav::ZSENSORNewCommand(const std::string& line, const platform::Arrival& at) {
    // The GNSS lines that came before this one are handled first, so that its fix
    // is known when the GUI thread comes to both ports' lines late.
    if (ZGPS1) ZGPS1->HandleArrivedBy(at.tick);
    Sounding s;
    s.formatName = NavLinks::SounderFormatName();
    s.format = FindSounderFormat(s.formatName);
    NoteSounderLine(line, at, s.format);
    if (!ReadSounding(line, s) || !CorrectSounding(s)) return;
    ShowSounding(s);
    LogSounding(s, at);
}

void TFNav::NoteSounderLine(const std::string& line, const platform::Arrival& at, const SounderFormat* format) {
    // The sounder watch counts from the line's arrival, not from its handling.
    const uint32_t tick = static_cast<uint32_t>(at.tick);
    LastSounderTick = tick ? tick : 1; // 0 means "no line yet"
    SounderTimeoutReported = false;
    // The first line after a start or a time-out brings up the echogram and the depth boxes.
    if (!SounderActive) {
        NavLinks::ShowWaterfall(true);
        if (fRealtime) {
            fRealtime->DepthFrameHi->show();
            if (format && format->lowFrequencyBox == SounderFormat::LowFrequencyBox::Show)
                fRealtime->DepthFrameLo->show();
        }
        SounderActive = true;
    }
    if (EchoToMonitor) NavLinks::EchoSensorLine(line);
    // Every line, taken or not, shows that the sounder talks.
    if (fRealtime) {
        TfRealtime::SetBoxColor(fRealtime->DepthFrameHi, clLime);
        TfRealtime::SetBoxColor(fRealtime->DepthFrameLo, clLime);
    }
    // The alarm depth; a text that is no number keeps the last good value and
    // is reported once: a typing slip must not stop the logging.
    if (auto alarm = NavLinks::DepthAlarmText()) numbers_->Real("Navigation settings edDepthAlert1", *alarm, AlarmDepth);
}

bool TFNav::ReadSounding(const std::string& line, Sounding& s) {
    // Only lines of the chosen format are taken.
    const std::string pattern = NavLinks::SounderPattern();
    s.scan = ScanSounderLine(s.formatName, pattern, line);
    if (s.scan.outcome == SounderScan::Outcome::NotTaken) return false;
    if (s.scan.outcome == SounderScan::Outcome::Refused) {
        if (sounderReports_->First("pattern", s.formatName + '\n' + pattern))
            ReportMessage("The scan pattern \"" + pattern + "\" of the sounder format \"" + s.formatName +
                          "\" is refused: " + s.scan.error + " Sounder lines are not logged until it is changed.");
        return false;
    }
    sounderReports_->Clear("pattern");
    const std::string draftText = NavLinks::OffsetsTexts()[0];
    const auto draft = platform::ParseDouble(draftText);
    if (!draft || !std::isfinite(*draft)) {
        if (sounderReports_->First("draft", draftText))
            ReportMessage("Offsets OffsetA \"" + draftText +
                          "\" (the transducer draft) is not a number: soundings are not logged until it is.");
        return false;
    }
    sounderReports_->Clear("draft");
    s.draft = *draft;

    // A scan short of values gives no depth and no row: a row must never pair this
    // line's raw depth with the corrected depth of an earlier one.
    const bool complete = s.scan.complete && std::isfinite(s.scan.rawHigh) && std::isfinite(s.scan.rawLow);
    if (!complete) {
        depthLog_->EnsureCoordinatesHeader();
        return false;
    }
    if (s.format && s.format->batteryIndex >= 0) NavLinks::ShowBattery(s.scan.battery);
    return true;
}

bool TFNav::CorrectSounding(Sounding& s) {
    double velocity = SoundVelocityCopy;
    if (!(velocity > 0)) {
        // No copy from the offsets window yet: its own text, as the operator set it.
        const std::string svText = NavLinks::OffsetsTexts()[1];
        const auto sv = platform::ParseDouble(svText);
        if (!sv || !(*sv > 0) || !std::isfinite(*sv)) {
            if (sounderReports_->First("velocity", svText))
                ReportMessage("Offsets SV \"" + svText +
                              "\" is not a sound velocity: soundings are not logged until it is.");
            return false;
        }
        velocity = *sv;
    }
    sounderReports_->Clear("velocity");
    const depthlog::ProfileLine profile = NavLinks::SoundVelocityProfile();
    std::string why;
    const auto corrected = depthlog::CorrectDepths(s.scan.rawHigh, s.scan.rawLow, velocity, s.draft,
                                                   profile ? &profile : nullptr, &why);
    if (!corrected) {
        if (sounderReports_->First("profile", why)) ReportMessage(why + " Soundings are not logged until it is.");
        return false;
    }
    sounderReports_->Clear("profile");
    if (corrected->extension) {
        const std::string notice = depthlog::ProfileExtensionNotice(*corrected->extension);
        if (sounderReports_->First("profile extension", notice)) ReportMessage(notice);
    }
    s.corrected = *corrected;
    TrueDepthHi = corrected->trueHigh;
    TrueDepthLo = corrected->trueLow;
    return true;
}

void TFNav::ShowSounding(const Sounding& s) {
    if (fRealtime) {
        fRealtime->lDepthHi->setText(DepthCaption(TrueDepthHi));
        fRealtime->lDepthLo->setText(DepthCaption(TrueDepthLo));
    }
    // A sounding for the echogram and for the next depth label. No bottom gives
    // the echogram its gap.
    NewDepthAvailable = true;
    DepthLabelPending = true;
    // The shallow alarm while real time runs; without a bottom there is no depth
    // to compare, and the plan keeps its colour.
    if (Realtime->isChecked() && s.scan.rawHigh != 0 && fcad) {
        if (TrueDepthHi <= AlarmDepth) fcad->SetBackColor(clRed);
        else if (auto plan = NavLinks::PlanColor()) fcad->SetBackColor(*plan);
    }
}

void TFNav::LogSounding(const Sounding& s, const platform::Arrival& at) {
    if (s.scan.rawHigh == 0) {
        depthLog_->EnsureCoordinatesHeader();
        return;
    }
    depthlog::RowValues row;
    row.time = at.time;
    // The position state of the line's own arrival: a sounding that waited while
    // later fixes came is never placed at one of them. The grid position is the
    // projection of the row's own latitude and longitude on the grid in force at
    // that moment, even when a tick has changed the projection since; without a
    // fix current then the row has no position at all.
    const auto state = FixStateAt(at.tick);
    const bool fix = state && fixhistory::CurrentAt(*state, at.tick, kFixMaxAgeMs);
    if (fix) {
        row.latitude = state->latitude;
        row.longitude = state->longitude;
    }
    const auto grid = fix ? GridPositionOf(*state, at.tick) : std::nullopt;
    row.onGrid = grid.has_value();
    if (grid) {
        row.easting = grid->first;
        row.northing = grid->second;
    }
    row.tide = TideHeightCopy;
    row.trueHigh = TrueDepthHi;
    row.trueLow = TrueDepthLo;
    row.rawHigh = s.scan.rawHigh;
    row.rawLow = s.scan.rawLow;
    row.format = s.formatName;
    row.soundVelocity = s.corrected.velocity;
    row.draft = s.draft; // the draft this row was corrected with
    row.fixQuality = fix ? state->quality : 0;
    row.rtkAntennaHeight = state ? state->rtkAntennaHeight : RtkAntennaHeight;
    row.rtkTide = state ? state->rtkTide : RtkTide;
    depthLog_->Append(row);
}

void TFNav::tEchogramTimer() {
    // After a busy spell of the GUI thread this tick may come before the port's
    // poll: the lines that arrived meanwhile are handled first, each with its own
    // arrival, so that a sounder that went on talking is never taken for silent.
    if (ZSENSOR) ZSENSOR->HandleArrivedBy(INT64_MAX);
    // The sounder watch: told once per silence of more than five seconds.
    if (!SounderTimeoutReported && SounderWatchStartTick != 0) {
        const uint32_t since = LastSounderTick != 0 ? LastSounderTick : SounderWatchStartTick;
        const uint32_t elapsed = SounderTick() - since;
        if (elapsed > kSounderTimeoutMs) {
            SounderTimeoutReported = true;
            NavLinks::ShowWaterfall(false);
            SounderActive = false;
            ZSENSORTimeout();
        }
    }
    // The echogram takes at most one column per tick, with the latest depth.
    if (fWaterfal && fWaterfal->isVisible() && NewDepthAvailable && ZSENSOR && ZSENSOR->Connected)
        DrawEchogram(TrueDepthHi, 0.0, 50.0, fWaterfal->DataWidth);
    // The depth is drawn once: the next column waits for a new one.
    NewDepthAvailable = false;
}

void TFNav::ZSENSORTimeout() {
    ReportMessage("Sensor TimeOut.");
    if (fRealtime) {
        TfRealtime::SetBoxColor(fRealtime->DepthFrameHi, clRed);
        TfRealtime::SetBoxColor(fRealtime->DepthFrameLo, clRed);
    }
}

void TFNav::Echogram1Click(QObject*) {
    if (NavLinks::SounderPortOpen()) NavLinks::ShowWaterfall(true);
    else platform::GetPrompt().Message(QStringLiteral("Sensor is not connected. Connect sensor to view waterfall."));
}
