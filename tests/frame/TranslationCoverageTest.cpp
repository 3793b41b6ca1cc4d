// The program's own Turkish file against the program's own windows: every
// caption that the language toggle looks up has a translation, and toggling
// back restores every caption of every window.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TranslationTestSupport.h"
#include "app/Startup.h"
#include "frame/About.h"
#include "frame/uTheme.h"
#include "navigation/RealtimeData.h"
#include "navigation/UMsg.h"
#include "navigation/uCanvas.h"
#include "navigation/uJoystick.h"
#include "navigation/unavigation.h"
#include "platform/DayFolders.h"
#include "platform/Prompt.h"
#include "platform/TranslationPass.h"
#include "receivers/uNTRIPSettings.h"
#include "survey/Bathymetry.h"
#include "survey/Latency.h"
#include "survey/UGPS.h"
#include "survey/UShape.h"
#include "survey/unavset.h"

#include <QPushButton>
#include <QTabWidget>

using namespace testing_support;
using namespace translation_test;

namespace {

// Every caption and tab text of the program's windows, in a fixed order.
std::vector<QString> AllCaptions() {
    std::vector<QString> out;
    QList<QObject*> objects{FNav};
    objects += FNav->findChildren<QObject*>();
    for (QObject* o : objects) {
        out.push_back(CaptionOf(o));
        if (auto* tabs = qobject_cast<QTabWidget*>(o))
            for (int i = 0; i < tabs->count(); ++i) out.push_back(tabs->tabText(i));
    }
    return out;
}

} // namespace

TEST(TranslationCoverage, EveryCaptionOfTheProgramsWindowsIsInTheTurkishFile) {
    TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt usePrompt(&prompt);
    platform::FakeClock clock({2026, 1, 15, 9, 30, 5, 120});
    platform::ScopedClock useClock(&clock);
    InitDayFolders();
    WriteAll(LanguagesDir(home) + "tr.json",
             ReadAll(std::string(QUARNEL_SOURCE_DIR) + "/resources/Languages/tr.json"));
    ScopedTranslation tr;
    CreateWindows();
    ASSERT_NE(FNav, nullptr);
    FNav->ApplyTranslations(); // the first show's pass, in English
    const std::vector<QString> english = AllCaptions();

    FNav->ToggleLanguage();
    ASSERT_EQ(tr->CurrentLanguage, "tr");
    EXPECT_EQ(ReadAll(tr->MissingLogFileName()), "");
    // The windows that no code of their own registers are reached by their names.
    const std::pair<QWidget*, const char*> titles[] = {
        {FGPS, "Ayarlar"},
        {fRealtime, "Gerçek Zamanlı Veri"},
        {FMsg, "Mesaj Penceresi"},
        {frmNTRIPSettings, "Tolvex NTRIP İstemcisi"},
        {fWaterfal, "Akustik Şelale"},
        {Offsets, "Veri İşleme / Kurtarma İçin Gerekli Ofsetler"},
        {fLatency, "Latency"}, // keeps its own captions
        {fTheme, "Tema Seçimi"},
    };
    for (const auto& [window, title] : titles) {
        ASSERT_NE(window, nullptr) << title;
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(title));
    }
    EXPECT_NE(AllCaptions(), english);
    EXPECT_EQ(fTheme->bSaveExit->text(), QString::fromUtf8("Kaydet && Çık"));

    FNav->ToggleLanguage();
    EXPECT_EQ(tr->CurrentLanguage, "en");
    EXPECT_EQ(AllCaptions(), english);
    EXPECT_TRUE(prompt.Texts("error").empty());

    delete FNav; // the other windows are its children
    FNav = nullptr;
    Navset = nullptr;
    FShape = nullptr;
    FGPS = nullptr;
    fRealtime = nullptr;
    FMsg = nullptr;
    Offsets = nullptr;
    formAbout = nullptr;
    fLatency = nullptr;
    fWaterfal = nullptr;
    fJoystick = nullptr;
    frmNTRIPSettings = nullptr;
    fTheme = nullptr;
}
