// The drawing-file commands: New, Open..., Save and Save As... on the plan's
// layout file, and the current file's folder in the status bar.
#include "navigation/unavigation.h"

#include "canvas/TolvexCanvas.h"
#include "formats/LayoutFile.h"
#include "platform/DayFolders.h"
#include "navigation/NavLinks.h"
#include "navigation/NavStatusBar.h"
#include "navigation/NavTexts.h"
#include "platform/Guard.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kLayoutFilter = QStringLiteral("Zewmark [*.qjd] (*.qjd);;All Files [*.*] (*)");

// The sound-velocity list files beside the layout, in the order they are written.
const char* const kSvpSuffixes[] = {" mRawSVData.INI", " mRawSVExtracted.INI", " mSortedAveragedSV.INI",
                                    " mSVPColumn.INI"};

// A memo's lines as a text-mode file: each line ends in CR LF; an empty memo is an empty file.
std::string MemoFileText(const std::string& text) {
    if (text.empty()) return {};
    return platform::ToCrLf(text.back() == '\n' ? text : text + "\n");
}

} // namespace

void TFNav::ClearUnsavedLayers() {
    // A layer id of -1 would empty the whole plan.
    if (GridLayerIndex >= 0) fcad->CadClearShapes(GridLayerIndex);
    if (VesselLayerIndex >= 0) fcad->CadClearShapes(VesselLayerIndex);
}

void TFNav::EnsureLayoutSaves() {
    if (layoutSaves_) return;
    layoutSaves_ = std::make_unique<platform::WorkQueue<LayoutSaveResult>>([this] {
        QMetaObject::invokeMethod(
            this, [this] { platform::Guarded([this] { TakeLayoutSaveResults(); }); }, Qt::QueuedConnection);
    });
}

void TFNav::SubmitLayoutSave(const std::string& path, bool saveAs) {
    // A copy of the plan at this moment; the text, the deflate and the disk's
    // wait go to the worker, behind any save still running.
    // The last save's copy (or the one made ready while real time runs) is used
    // again once the worker has let go of it: its memory is already paged in,
    // which makes up most of the cost of a copy.
    if (!spareSnapshot_ || spareSnapshot_.use_count() != 1) spareSnapshot_ = std::make_shared<layoutfile::Snapshot>();
    const std::shared_ptr<layoutfile::Snapshot> snapshot = spareSnapshot_;
    const platform::DateTime when = platform::Now();
    try {
        layoutfile::TakeSnapshot(*fcad, *snapshot);
    } catch (const std::bad_alloc&) {
        spareSnapshot_.reset();
        ReportMessage("Layout not saved: " + path);
        return;
    }
    EnsureLayoutSaves();
    layoutSaves_->Submit([path, saveAs, snapshot, when] {
        bool ok = false;
        try {
            ok = layoutfile::WriteFile(path, layoutfile::RecordText(*snapshot, when));
        } catch (const std::bad_alloc&) {
        }
        return LayoutSaveResult{path, saveAs, ok, nullptr};
    });
}

void TFNav::PrepareLayoutCopy() {
    // A save must not hold the GUI thread: the first touch of the copy's fresh
    // memory costs far more than the copy itself (over a second at a million
    // shapes on a virtual machine), so the worker pages in a copy large enough
    // for the plan ahead of the save, whether or not real time runs. Small plans
    // copy quickly anyway.
    constexpr size_t kWorthFrom = size_t(1) << 17;
    if (!fcad || layoutCopyWarming_) return;
    // The live count: Shapes() would compact the plan here.
    const size_t shapes = static_cast<size_t>(fcad->LiveShapeCount());
    if (shapes < kWorthFrom || (spareSnapshot_ && spareSnapshot_->shapes.capacity() >= shapes)) return;
    // Polyline vertices as many for each shape as at the last copy, two at least
    // (a survey plan's planned lines): running out of room mid-copy costs a copy
    // of the vertices into fresh memory.
    size_t vertices = 2 * shapes;
    if (spareSnapshot_ && !spareSnapshot_->shapes.empty())
        vertices = std::max(vertices, spareSnapshot_->vertices.size() * shapes / spareSnapshot_->shapes.size());
    layoutCopyWarming_ = true;
    EnsureLayoutSaves();
    layoutSaves_->Submit([shapes, vertices] {
        auto warm = std::make_shared<layoutfile::Snapshot>();
        try {
            layoutfile::MakeRoom(*warm, shapes, vertices);
        } catch (const std::bad_alloc&) {
            warm.reset();
        }
        return LayoutSaveResult{{}, false, true, warm};
    });
}

void TFNav::ReleaseLayoutCopy(std::shared_ptr<layoutfile::Snapshot> copy) {
    if (!copy) return;
    EnsureLayoutSaves();
    layoutSaves_->Submit([copy = std::move(copy)]() mutable {
        copy.reset();
        return LayoutSaveResult{{}, false, true, nullptr, true};
    });
}

void TFNav::TakeLayoutSaveResults() {
    if (!layoutSaves_) return;
    std::vector<LayoutSaveResult> results = layoutSaves_->TakeResults();
    for (LayoutSaveResult& r : results) {
        if (r.released) continue;
        if (r.path.empty()) {
            // A copy made ready for the next save, kept unless a larger one is
            // free; the other goes back on the worker.
            layoutCopyWarming_ = false;
            if (r.warmed && (!spareSnapshot_ || spareSnapshot_.use_count() != 1 ||
                             spareSnapshot_->shapes.capacity() < r.warmed->shapes.capacity()))
                spareSnapshot_.swap(r.warmed);
            ReleaseLayoutCopy(std::move(r.warmed));
            continue;
        }
        if (!r.ok) {
            // The key keeps naming the last layout that was written whole.
            ReportMessage("Layout not saved: " + r.path);
        } else if (r.saveAs) {
            setWindowTitle(QString::fromStdString("Quarnel  <" + r.path + ">"));
            AppendAutoEvent("Saved As: " + r.path, DayEventLogFile());
        } else {
            AppendAutoEvent("Auto-saved: " + r.path, DayEventLogFile());
            platform::IniFile ini;
            ini.WriteString("FILE", "Last File Saved       ", r.path);
            setWindowTitle(QString::fromStdString("Quarnel - " + r.path));
        }
    }
}

void TFNav::FinishSaves() {
    if (!layoutSaves_) return;
    layoutSaves_->Drain();
    TakeLayoutSaveResults();
}

void TFNav::Save1Click(QObject*) {
    if (!fcad) return;
    // The start date's folders may have been removed since start-up.
    platform::MakeDirs(DayLayoutFolder);
    platform::MakeDirs(DaySVPFolder);
    const std::string path = DayLayoutFolder + TodayString() + " " + NowHourMinute() + ".qjd";
    ClearUnsavedLayers();
    SubmitLayoutSave(path, false);
    const auto lists = NavLinks::SoundVelocityLists();
    if (!lists) return;
    std::vector<platform::FileBytes> files;
    for (size_t i = 0; i < lists->size(); ++i)
        // The sound-velocity window spells its copies ".ini": whichever wrote first
        // decides, and both mean the same file.
        files.push_back({platform::OneSpelling(DaySVPFolder + TodayString() + kSvpSuffixes[i]), MemoFileText((*lists)[i])});
    // The four lists belong together: all are replaced or none.
    std::string failed;
    if (!platform::AtomicWriteFiles(files, &failed)) throw std::runtime_error("Cannot create file \"" + failed + "\".");
}

void TFNav::SaveAs1Click(QObject*) {
    if (!fcad) return;
    QString chosen = platform::GetPrompt().SaveFileName(this, QStringLiteral("Dialog Save"),
                                                        QString::fromStdString(DayLayoutFolder), kLayoutFilter);
    if (chosen.isEmpty()) return;
    if (!QFileInfo(chosen).fileName().contains(QLatin1Char('.'))) chosen += QStringLiteral(".qjd");
    ClearUnsavedLayers();
    SubmitLayoutSave(QFile::encodeName(chosen).toStdString(), true);
}

void TFNav::New1Click(QObject*) {
    if (!fcad) return;
    if (platform::GetPrompt().AskBeforeDestroying(QStringLiteral("Warning"),
                                                  QStringLiteral("Entire layout will be cleared! Continue?")) !=
        platform::Answer::Yes)
        throw platform::SilentAbort{};
    fcad->CadClearShapes(-1);
    fcad->ClearDepthLabels();
    fcad->ClearEventLabels();
    AppendAutoEvent("New layout - cleared all shapes", DayEventLogFile());
    EnsureStandardLayers(fcad);
    fcad->SetLayerAction(UserShapeLayerIndex, 15);
}

void TFNav::Open1Click(QObject*) {
    if (!fcad) return;
    const QString chosen = platform::GetPrompt().OpenFileName(this, QStringLiteral("Dialog Open"),
                                                              QString::fromStdString(DayLayoutFolder), kLayoutFilter);
    if (chosen.isEmpty()) throw platform::SilentAbort{};
    const std::string path = chosen.toStdString();
    const int userLayer = UserShapeLayerIndex;
    const bool read = CadLoad(*fcad, chosen, -1, -1, 2);
    ShowCurrentFileFolder(path);
    if (read)
        AppendAutoEvent("Opened file: " + path, DayEventLogFile());
    else
        ReportMessage("Layout not read completely: " + path);
    VesselLayerIndex = fcad->LayerFindByName(QStringLiteral("~~Tolvex Vessel"));
    if (VesselLayerIndex >= 0) fcad->CadClearShapes(VesselLayerIndex);
    GridLayerIndex = fcad->LayerFindByName(QStringLiteral("Tolvex Grid"));
    if (GridLayerIndex >= 0) fcad->CadClearShapes(GridLayerIndex);
    fcad->SetLayerAction(userLayer, 15);
    EnsureStandardLayers(fcad);
    // The file's last layer is often the vessel's, which the map tick empties:
    // the operator goes on drawing on the user-shape layer.
    fcad->CurrentLayer = UserShapeLayerIndex;
}

void TFNav::ShowCurrentFileFolder(const std::string& path) {
    CurrentFilePath = path;
    if (!sStatusBar || sStatusBar->PanelCount() <= 4) return;
    const QString folder = QString::fromStdString(navtexts::FolderAboveFile(path));
    sStatusBar->SetPanelText(3, folder);
    sStatusBar->SetPanelWidth(3, sStatusBar->TextWidth(folder) + 20);
}
