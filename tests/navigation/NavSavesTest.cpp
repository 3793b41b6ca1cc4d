// Every whole-file save of the program on a disk that fills up and under a
// file-size limit: the failure is told once, the old file stays byte for byte,
// the remembered layout stays, and the same save goes through once there is room.
// Sizes below and above 16 KiB, where a buffering writer holds back its tail.
#include "NavTestSupport.h"

#include "canvas/TolvexCanvas.h"
#include "formats/DXFExport.h"
#include "formats/LayoutFile.h"
#include "navigation/Screenshots.h"
#include "platform/Guard.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "survey/uSVP.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QToolButton>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace navtest;
using testing_support::ReadAll;
using testing_support::WriteAll;

namespace {

enum class Save { Layout, SaveAsOverLayout, ExitSave, DxfExport, Screenshot, SoundVelocityLists, SettingsFile };
enum class Fault { FullDisk, FileSizeLimit };
// What the save writes: below 16 KiB (but above the 4 KiB limit) and above it.
constexpr size_t kSmall = 10 * 1024, kLarge = 40 * 1024;

std::string Name(Save s) {
    switch (s) {
    case Save::Layout: return "Layout";
    case Save::SaveAsOverLayout: return "SaveAsOverLayout";
    case Save::ExitSave: return "ExitSave";
    case Save::DxfExport: return "DxfExport";
    case Save::Screenshot: return "Screenshot";
    case Save::SoundVelocityLists: return "SoundVelocityLists";
    case Save::SettingsFile: return "SettingsFile";
    }
    return "";
}

// A tmpfs of its own, made full by a filler file.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& dir) : dir_(dir) {
        mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") == 0;
        error_ = errno;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    int error() const { return error_; }
    void Fill() {
        const int fd = ::open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        // The last partial page as well.
        while (::write(fd, "f", 1) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
    }
    void Free() { ::unlink((dir_ + "/filler").c_str()); }

private:
    std::string dir_;
    bool mounted_ = false;
    int error_ = 0;
};

class Saves : public NavWindow, public ::testing::WithParamInterface<std::tuple<Save, size_t, Fault>> {
protected:
    platform::FakeClock clock{{2026, 1, 15, 9, 30, 5, 120}};
    platform::ScopedClock scopedClock{&clock};
    std::string disk; // ends in '/'
    std::unique_ptr<SmallDisk> tmpfs;
    uint32_t seed = 12345;

    void SetUp() override {
        NavWindow::SetUp();
        FNav->EnsureStandardLayers(FNav->fcad);
        disk = home.Path("disk/");
        ASSERT_TRUE(platform::MakeDirs(disk));
        if (std::get<2>(GetParam()) == Fault::FullDisk) {
            tmpfs = std::make_unique<SmallDisk>(disk);
            if (!tmpfs->mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(tmpfs->error());
        }
        // The day's layout and sound-velocity folders lie on that disk.
        ASSERT_TRUE(platform::MakeDirs(DayRootFolder));
        for (const char* sub : {"QJD", "SVP"}) {
            ASSERT_TRUE(platform::MakeDirs(disk + sub));
            ::rmdir((DayRootFolder + sub).c_str()); // the window made it, empty
            ASSERT_EQ(::symlink((disk + sub).c_str(), (DayRootFolder + sub).c_str()), 0);
        }
    }
    void TearDown() override {
        if (fSVP) {
            delete fSVP;
            fSVP = nullptr;
        }
        NavWindow::TearDown();
        platform::SetProgramPath(home.ProgramDir() + "Quarnel");
        tmpfs.reset();
    }

    TTolvexCanvas& Plan() { return *FNav->fcad; }
    double Random() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) * (1000.0 / (1 << 24));
    }
    void DrawLines(int n) {
        for (int i = 0; i < n; ++i)
            Plan().DrawLine(500000 + Random(), 4500000 + Random(), 500000 + Random(), 4500000 + Random(),
                            UserShapeLayerIndex);
    }
    // Draws until what size() measures reaches at least bytes.
    void DrawUntil(size_t bytes, const std::function<size_t()>& size) {
        while (size() < bytes) DrawLines(10);
    }
    size_t LayoutBytes() {
        size_t n = 4;
        layoutfile::Deflate(layoutfile::RecordText(Plan(), platform::Now()), [&](const char*, size_t k) {
            n += k;
            return true;
        });
        return n;
    }
    std::string KeyValue() { return platform::IniFile().ReadString("FILE", "Last File Saved", ""); }
    int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // The temporary files a failed save left on the disk.
    QStringList Leftovers() {
        QStringList out;
        for (const char* sub : {"", "QJD", "SVP", "bin"})
            for (const QString& f : QDir(QString::fromStdString(disk + sub)).entryList(QDir::Files))
                if (platform::IsTemporaryName(f.toStdString())) out << f;
        return out;
    }
    void SettingsOnTheDisk() {
        ASSERT_TRUE(platform::MakeDirs(disk + "bin"));
        platform::SetProgramPath(disk + "bin/Quarnel");
    }
};

// Each save in four steps: a first save with room (the old file), a change, the
// same save under the fault, and again once the fault has gone.
struct Steps {
    std::vector<std::string> files;      // what must stay byte for byte
    std::function<void()> first; // the save that makes the old files, when not save
    std::function<void()> save;
    std::function<void()> again; // the save once there is room, when not save
    std::function<void()> change;
    std::function<void()> expectFailureTold; // once, naming the file
    std::function<void()> expectNewContent;
};

TEST_P(Saves, FailureIsToldOnceAndTheOldFileStays) {
    // Plain variables: the lambdas below capture them, which clang 14 allows for no
    // structured binding.
    const Save what = std::get<0>(GetParam());
    const size_t size = std::get<1>(GetParam());
    const Fault fault = std::get<2>(GetParam());
    SCOPED_TRACE(Name(what) + (size == kSmall ? " small" : " large"));
    const std::string layout = DayLayoutFolder + "2026-01-15 0930.qjd";
    Steps s;
    int lines = 0; // lines on the plan at the last change
    auto layoutHolds = [&](const std::string& path, int n) {
        TCanvasModel back;
        ASSERT_TRUE(CadLoad(back, QString::fromStdString(path)));
        EXPECT_EQ(back.LiveShapeCount(), n);
    };
    auto changePlan = [&] {
        DrawLines(3);
        lines += 3;
    };
    auto toldOnce = [&](const std::string& text) {
        EXPECT_EQ(Count(MsgText(), "not saved"), 1) << MsgText();
        EXPECT_NE(MsgText().find(text), std::string::npos) << MsgText();
    };

    switch (what) {
    case Save::Layout:
    case Save::ExitSave: {
        DrawUntil(size, [&] { return LayoutBytes(); });
        lines = Plan().LiveShapeCount();
        s.files = {layout};
        s.change = changePlan;
        if (what == Save::Layout) {
            s.save = [&] {
                FNav->Save1->trigger();
                FNav->FinishSaves();
            };
            s.expectFailureTold = [&] { toldOnce("Layout not saved: " + layout); };
            s.expectNewContent = [&] { layoutHolds(layout, lines); };
        } else {
            // The old layout is Save's; Exit a minute later writes a new name, and
            // the key must keep naming the old one until that is whole.
            const std::string later = DayLayoutFolder + "2026-01-15 0931.qjd";
            s.first = [&] {
                FNav->Save1->trigger();
                FNav->FinishSaves();
            };
            s.change = [&, changePlan] {
                changePlan();
                clock.Set({2026, 1, 15, 9, 31, 5, 120});
            };
            // Exit closes the window: once closed, the shutdown runs again directly.
            s.save = [&] { FNav->Exit1->trigger(); };
            s.again = [&] { FNav->FormCloseQuery(); };
            s.expectFailureTold = [&, later] {
                toldOnce("Layout not saved: " + later);
                EXPECT_FALSE(platform::FileExists(later));
                EXPECT_EQ(KeyValue(), layout);
            };
            s.expectNewContent = [&, later] {
                layoutHolds(later, lines);
                EXPECT_EQ(KeyValue(), later);
            };
        }
        break;
    }
    case Save::SaveAsOverLayout: {
        const std::string mine = disk + "mine.qjd";
        DrawUntil(size, [&] { return LayoutBytes(); });
        lines = Plan().LiveShapeCount();
        s.files = {mine};
        s.change = changePlan;
        s.save = [&, mine] {
            prompt.files = {QString::fromStdString(mine)};
            FNav->SaveAs1->trigger();
            FNav->FinishSaves();
        };
        s.expectFailureTold = [&, mine] {
            toldOnce("Layout not saved: " + mine);
            EXPECT_EQ(Count(EventLog(), "Saved As: "), 1);
        };
        s.expectNewContent = [&, mine] {
            layoutHolds(mine, lines);
            EXPECT_EQ(FNav->windowTitle().toStdString(), "Quarnel  <" + mine + ">");
        };
        break;
    }
    case Save::DxfExport: {
        const std::string dxf = disk + "plan.dxf";
        const std::string scratch = home.Path("scratch.dxf");
        DrawUntil(size, [&] {
            DXFSave(Plan(), QString::fromStdString(scratch));
            return static_cast<size_t>(platform::FileSize(scratch));
        });
        lines = Plan().LiveShapeCount();
        s.files = {dxf};
        s.change = changePlan;
        s.save = [&, dxf] {
            prompt.files = {QString::fromStdString(dxf)};
            FNav->Export1->trigger();
        };
        s.expectFailureTold = [&, dxf] { toldOnce("DXF file not saved: " + dxf); };
        s.expectNewContent = [&, dxf] { EXPECT_EQ(Count(ReadAll(dxf), "\r\nLINE\r\n"), lines); };
        break;
    }
    case Save::Screenshot: {
        // Noise, which PNG cannot shrink: three bytes a pixel.
        const int side = static_cast<int>(std::sqrt(size / 3.0)) + 4;
        auto picture = std::make_shared<QImage>(side, side, QImage::Format_RGB32);
        auto paint = [this, picture] {
            for (int y = 0; y < picture->height(); ++y)
                for (int x = 0; x < picture->width(); ++x) picture->setPixel(x, y, static_cast<QRgb>(Random() * 16777));
        };
        paint();
        const std::string png = disk + "QZY 2026-01-15 093005 Primary.png";
        auto result = std::make_shared<screenshots::TWriter::Result>();
        s.files = {png};
        s.change = paint;
        s.save = [picture, png, result] { *result = screenshots::TWriter::Write(*picture, png); };
        s.expectFailureTold = [result] {
            EXPECT_FALSE(result->ok);
            EXPECT_FALSE(result->error.empty());
        };
        s.expectNewContent = [picture, png, result] {
            EXPECT_TRUE(result->ok) << result->error;
            EXPECT_EQ(QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32), *picture);
        };
        break;
    }
    case Save::SoundVelocityLists: {
        SettingsOnTheDisk();
        fSVP = new TfSVP(FNav);
        // Three small lists and one of the size in question: a writer that stops at
        // the first failure would have replaced some of the eight already.
        auto fill = [this, size](int generation) {
            fSVP->SetList(1, {std::to_string(generation) + ".0 1500.1"});
            fSVP->SetList(2, {"2.0 1500.2"});
            fSVP->SetList(3, {std::to_string(generation) + ",1500.50,2"});
            svp::Lines column;
            size_t bytes = 0;
            for (int i = 0; bytes < size; ++i) {
                column.push_back(std::to_string(i) + "," + std::to_string(1490 + generation + i % 10) + ".00");
                bytes += column.back().size() + 2;
            }
            fSVP->SetList(4, column);
            fSVP->bSaveClose->setEnabled(true); // as making the column leaves it
        };
        auto generation = std::make_shared<int>(1);
        fill(*generation);
        for (int n = 1; n <= 4; ++n) s.files.push_back(TfSVP::ListFileDated(n));
        for (int n = 1; n <= 4; ++n) s.files.push_back(TfSVP::ListFileBesideProgram(n));
        s.change = [fill, generation] { fill(++*generation); };
        s.save = [this] {
            prompt.log.clear();
            fSVP->show();
            ASSERT_TRUE(fSVP->bSaveClose->isEnabled());
            fSVP->bSaveClose->click();
            FNav->FinishSaves(); // the layout save it asks for
        };
        s.expectFailureTold = [this] {
            ASSERT_EQ(prompt.Texts("message").size(), 1u);
            EXPECT_EQ(prompt.Texts("message")[0].left(14), "Cannot write /");
            EXPECT_TRUE(fSVP->isVisible());
        };
        s.expectNewContent = [this, generation] {
            EXPECT_TRUE(prompt.Texts("message").empty());
            EXPECT_FALSE(fSVP->isVisible());
            for (int n = 1; n <= 4; ++n)
                EXPECT_EQ(ReadAll(TfSVP::ListFileBesideProgram(n)), ReadAll(TfSVP::ListFileDated(n))) << n;
            EXPECT_EQ(ReadAll(TfSVP::ListFileDated(1)).substr(0, 2), std::to_string(*generation) + ".");
            EXPECT_NE(ReadAll(TfSVP::ListFileDated(4)).find(fSVP->List(4).back() + "\r\n"), std::string::npos);
        };
        break;
    }
    case Save::SettingsFile: {
        SettingsOnTheDisk();
        {
            platform::IniFile ini;
            platform::IniUpdate batch(ini);
            for (size_t i = 0; i * 20 < size; ++i)
                ini.WriteString("PAD", "Key" + std::to_string(i), std::to_string(Random()));
        }
        auto value = std::make_shared<std::string>("first");
        const std::string ini = disk + "bin/Quarnel.INI";
        s.files = {ini};
        s.change = [value] { *value = "second"; };
        s.save = [value] {
            platform::Guarded([value] { platform::IniFile().WriteString("FILE", "Last File Saved", *value); });
        };
        s.expectFailureTold = [this, ini] {
            ASSERT_EQ(prompt.Texts("error").size(), 1u);
            EXPECT_NE(prompt.Texts("error")[0].indexOf(QString::fromStdString(ini)), -1);
            EXPECT_EQ(KeyValue(), "first") << "nor a value held back in memory";
        };
        s.expectNewContent = [this] { EXPECT_EQ(KeyValue(), "second"); };
        break;
    }
    }

    // 1. The old files, written with room.
    (s.first ? s.first : s.save)();
    std::vector<std::string> old;
    for (const std::string& f : s.files) {
        ASSERT_TRUE(platform::FileExists(f)) << f;
        old.push_back(ReadAll(f));
    }
    const int64_t biggest = platform::FileSize(s.files.back());
    if (size == kSmall) {
        EXPECT_GT(biggest, 4096);
        EXPECT_LT(biggest, 16 * 1024);
    } else {
        EXPECT_GT(biggest, 16 * 1024);
    }
    const std::string key = KeyValue();
    const std::string log = EventLog();
    FMsg->Msg->clear();
    prompt.log.clear();

    // 2. The same save after a change, under the fault.
    s.change();
    if (fault == Fault::FullDisk) {
        tmpfs->Fill();
        s.save();
        tmpfs->Free();
    } else {
        testing_support::FileSizeLimit limit(4096);
        s.save();
    }
    // (Compared as a flag: the bytes of a layout or a picture say nothing.)
    for (size_t i = 0; i < s.files.size(); ++i) EXPECT_TRUE(ReadAll(s.files[i]) == old[i]) << s.files[i];
    if (what != Save::SettingsFile) EXPECT_EQ(KeyValue(), key);
    EXPECT_EQ(Count(EventLog(), "Auto-saved: "), Count(log, "Auto-saved: "));
    s.expectFailureTold();
    EXPECT_EQ(Leftovers(), QStringList{});

    // 3. With room again.
    FMsg->Msg->clear();
    prompt.log.clear();
    (s.again ? s.again : s.save)();
    s.expectNewContent();
    for (size_t i = 0; i < s.files.size(); ++i)
        if (what != Save::ExitSave && (what != Save::SoundVelocityLists || i == 3 || i == 7)) EXPECT_FALSE(ReadAll(s.files[i]) == old[i]) << s.files[i];
    EXPECT_EQ(Leftovers(), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    EverySave, Saves,
    ::testing::Combine(::testing::Values(Save::Layout, Save::SaveAsOverLayout, Save::ExitSave, Save::DxfExport,
                                         Save::Screenshot, Save::SoundVelocityLists, Save::SettingsFile),
                       ::testing::Values(kSmall, kLarge), ::testing::Values(Fault::FullDisk, Fault::FileSizeLimit)),
    [](const auto& info) {
        return Name(std::get<0>(info.param)) + (std::get<1>(info.param) == kSmall ? "Small" : "Large") +
               (std::get<2>(info.param) == Fault::FullDisk ? "FullDisk" : "SizeLimit");
    });

} // namespace

