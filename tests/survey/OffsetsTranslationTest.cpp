/*
 * Checks that the program's own Turkish language file translates every caption of the offsets,
 * navigation settings and vessel-shape windows, and that switching back to English restores them.
 * It copies the shipped tr.json into a temporary program folder, points the global Translation at
 * a local object and translates three of the four windows built. The latency window is built but
 * not translated, so its title stays English, and the missing-caption log must stay empty.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/Tolvextranslation.h"
#include "platform/TranslationPass.h"
#include "survey/Bathymetry.h"
#include "survey/Latency.h"
#include "survey/UShape.h"
#include "survey/unavset.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

using namespace testing_support;

// The program's own Turkish file covers every caption of the offsets, navigation
// settings and vessel-shape windows; the latency window keeps its English ones.
TEST(OffsetsTranslation, WindowsShowTurkishCaptionsFromTheProgramsLanguageFile) {
    TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt usePrompt(&prompt);
    // SetLanguage looks for the language file under the program folder's Languages directory, so
    // the shipped file is copied there first.
    platform::MakeDirs(home.ProgramDir() + "Languages");
    WriteAll(home.ProgramDir() + "Languages/tr.json",
             ReadAll(std::string(QUARNEL_SOURCE_DIR) + "/resources/Languages/tr.json"));
    TTolvexTranslation translation;
    TTolvexTranslation* old = Translation;
    // The global is swapped by hand and put back at the end; only EXPECTs come before the restore,
    // so it is always reached.
    Translation = &translation;
    translation.SetLanguage("tr");

    TOffsets offsets;
    TNavset navset;
    TFShape shape;
    TfLatency latency;
    // Emptied so the clock text is not looked up as a caption and logged as missing.
    offsets.time->setText(QString()); // the clock is no caption
    for (QWidget* w : std::initializer_list<QWidget*>{&offsets, &navset, &shape}) TranslateForm(w);

    EXPECT_EQ(offsets.windowTitle(), "Veri İşleme / Kurtarma İçin Gerekli Ofsetler");
    EXPECT_EQ(offsets.BitBtn1->text(), "Canlı");
    EXPECT_EQ(offsets.BitBtn3->text(), "İptal");
    EXPECT_EQ(navset.windowTitle(), "Navigasyon Ayarları");
    EXPECT_EQ(navset.cLineOrDot->text(), "Çizgi Olarak Çiz");
    // A doubled ampersand is how Qt shows one literal '&' instead of a shortcut mark.
    EXPECT_EQ(navset.gbVessel->title(), " Tekne Rengi && Kalınlığı");
    EXPECT_EQ(shape.windowTitle(), "Tekne Geometrisi");
    EXPECT_EQ(shape.BitBtn1->text(), "Kaydet && Gizle");
    EXPECT_EQ(latency.windowTitle(), "Latency");
    // Nothing of the three windows was missing from the file.
    EXPECT_EQ(ReadAll(translation.MissingLogFileName()), "");

    // Translating again with "en" must bring back the English captions, showing the pass replaces
    // text rather than keeping the Turkish.
    translation.SetLanguage("en");
    for (QWidget* w : std::initializer_list<QWidget*>{&offsets, &navset, &shape}) TranslateForm(w);
    EXPECT_EQ(offsets.windowTitle(), "Offsets Essential for Post Processing / Recovery");
    EXPECT_EQ(shape.BitBtn1->text(), "Save && Hide");
    Translation = old;
}
