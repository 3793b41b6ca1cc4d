// Event marks: a numbered label on the plan at the vessel's grid position and a
// line in the day's event log; the numbering runs on across program runs.
#include "navigation/unavigation.h"

#include "canvas/TolvexCanvas.h"
#include "navigation/DepthLog.h"
#include "navigation/RealtimeData.h"
#include "navigation/UMsg.h"
#include "platform/Clock.h"
#include "platform/DayFolders.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"

#include <QLabel>

void TFNav::btEventAddClick(QObject*) {
    // The event stands where the vessel is now: the projection of the current fix,
    // not the map's last position. Without a current fix it has no place: no label
    // on the plan, and a line that says so rather than one at the grid origin. A
    // current fix that cannot be projected has no grid position either, but the
    // fix and its heading are real: the line leaves easting and northing empty,
    // as the rows do, and gives the heading.
    std::optional<depthlog::EventPlace> place;
    if (FixCurrent()) {
        place.emplace();
        place->grid = GridPositionOf(LiveFixState(), platform::TickMs());
        place->heading = place->grid ? std::optional(VesselHeading) : SourceHeading();
    }
    // The number runs on across program runs: the label takes the next one and
    // the settings file keeps it at once.
    int number = 0;
    {
        platform::IniFile ini;
        number = ini.ReadInteger("EVENTS", "Event Number", 0) + 1;
        if (fcad) {
            EventLayerIndex = fcad->LayerFindByName(QStringLiteral("event_number"));
            if (place && place->grid) fcad->AddEventLabel(place->grid->first, place->grid->second, number);
        }
        ini.WriteInteger("EVENTS", "Event Number", number);
    }
    // The event line carries the depths as the depth boxes show them.
    const std::string hi = fRealtime ? fRealtime->lDepthHi->text().toStdString() : std::string("---");
    const std::string lo = fRealtime ? fRealtime->lDepthLo->text().toStdString() : std::string("---");
    const std::string line = depthlog::EventLine(number, platform::Now(), place, hi, lo);
    const std::string path = DayEventLogFile();
    if (!AppendEventLogRecord(path, line)) {
        // The label is on the plan and the number taken: the operator must learn that
        // the log does not have it, and gets the line to note by hand.
        const std::string text = "Event " + std::to_string(number) + " could not be written to " + path + ": " +
                                 line.substr(1);
        if (FMsg) FMsg->Post(text, true);
        platform::GetPrompt().Message(QString::fromStdString(text));
    }
}

void TFNav::btEventResetClick(QObject*) {
    if (platform::GetPrompt().AskBeforeDestroying(QStringLiteral("Warning"),
                                                  QStringLiteral("Event ID will restart from 1 again. Continue?")) !=
        platform::Answer::Yes)
        return;
    {
        platform::IniFile ini;
        ini.WriteInteger("EVENTS", "Event Number", 0);
    }
    AppendAutoEvent("Event number was reset.", DayEventLogFile());
}
