// The screenshot tick: every monitor is grabbed on the GUI thread, which is
// quick; the level-9 PNG encoding and the file writes run on a worker.
#include "navigation/unavigation.h"

#include "navigation/Screenshots.h"
#include "platform/DayFolders.h"
#include "platform/Guard.h"
#include "platform/Paths.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

void TFNav::tScreenshotTimer() {
    if (!screenshotWriter_) return;
    const std::string folder = screenshots::Folder(DayLogFolder);
    platform::MakeDirs(folder); // a folder that cannot be made shows in the saves' report
    // One date and time for every monitor of the tick.
    const platform::DateTime now = platform::Now();
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<QRect> rects;
    for (QScreen* s : screens) rects.push_back(s->geometry());
    const std::vector<std::string> names = screenshots::MonitorNames(rects);
    bool allGrabbed = true;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QPixmap shot = screens[i]->grabWindow(0);
        if (shot.isNull()) {
            allGrabbed = false;
            if (!screenshotGrabReported_)
                ReportMessage("Screenshot of monitor " + names[size_t(i)] + " could not be taken");
            screenshotGrabReported_ = true;
            continue;
        }
        screenshotWriter_->Submit(shot.toImage(), screenshots::FileName(folder, now, names[size_t(i)]));
    }
    if (allGrabbed) screenshotGrabReported_ = false;
}

void TFNav::TakeScreenshotResults() {
    if (!screenshotWriter_) return;
    for (const auto& r : screenshotWriter_->TakeResults()) {
        if (r.ok) {
            screenshotSaveReported_ = false;
        } else if (!screenshotSaveReported_) {
            screenshotSaveReported_ = true;
            ReportMessage("Screenshot not saved: " + r.path + (r.error.empty() ? "" : " (" + r.error + ")"));
        }
    }
}

void TFNav::DrainScreenshots() {
    if (!screenshotWriter_) return;
    screenshotWriter_->Drain();
    TakeScreenshotResults();
}
