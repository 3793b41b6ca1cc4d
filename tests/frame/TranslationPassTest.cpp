// The translation pass over windows, the registry of translated windows, and the
// navigation window's language toggle on its status bar.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TranslationTestSupport.h"
#include "frame/About.h"
#include "frame/UTranslationEditor.h"
#include "navigation/unavigation.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "platform/TranslationPass.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <unistd.h>

using testing_support::ReadAll;
using testing_support::TempHome;
using testing_support::WriteAll;
using namespace translation_test;

namespace {

// A window with one control of every kind the pass knows, plus the kinds it
// must leave alone (their texts are not in the language file, so looking them up
// would show in "missing.log").
struct SampleWindow {
    // Every pointer member below is non-owning: each control hangs from w through Qt's parent
    // chain, menu bar, tool bar or status bar, so destroying w frees them all.
    QMainWindow w;
    QMenu* file;
    QAction* open;
    QMenu* recent;
    QAction* recentItem;
    QLabel* label;
    QPushButton* push;
    QCheckBox* check;
    QRadioButton* radio;
    QGroupBox* group;
    QTabWidget* tabs;
    QToolButton* speed;
    QLineEdit* edit;
    QComboBox* combo;
    QToolButton* toolButton;
    QAction* toolAction;
    QLabel* statusPanel;
    QDialog* childDialog;
    QLabel* childLabel;

    SampleWindow() {
        w.setObjectName("FSample");
        w.setWindowTitle("Sample Window");
        file = w.menuBar()->addMenu("&File");
        // The language file holds only "&Open...", yet the Turkish caption keeps "\tCtrl+O", so
        // the pass looks up the part before the tab and puts the suffix back.
        open = file->addAction("&Open...\tCtrl+O"); // the shortcut shown as text
        file->addSeparator();
        recent = file->addMenu("Recent");
        // The doubled ampersand is a literal "&" and is part of the key exactly as written.
        recentItem = recent->addAction("Save && Exit");
        auto* central = new QWidget(&w);
        auto* lay = new QVBoxLayout(central);
        label = new QLabel("Start", central);
        push = new QPushButton("Save && Exit", central);
        check = new QCheckBox("Use Sound Velocity Profile", central);
        group = new QGroupBox("Offsets", central);
        radio = new QRadioButton("Lambert", group);
        // Constructing the layout with group as parent installs it as group's layout, which is why
        // group->layout() on the next line is not null.
        new QVBoxLayout(group);
        group->layout()->addWidget(radio);
        tabs = new QTabWidget(central);
        // The page is created without a parent; addTab reparents it under the tab widget.
        tabs->addTab(new QWidget, "Geodesy");
        speed = new QToolButton(central);
        speed->setText("Connect");
        edit = new QLineEdit("Edit text", central);
        combo = new QComboBox(central);
        combo->addItem("WGS84");
        for (QWidget* c : std::initializer_list<QWidget*>{label, push, check, group, tabs, speed, edit, combo})
            lay->addWidget(c);
        w.setCentralWidget(central);
        // The tool bar's button and action carry texts that are not in the language file, so
        // looking them up would add lines to missing.log.
        auto* bar = w.addToolBar("tools");
        toolButton = new QToolButton(bar);
        toolButton->setText("Fixed");
        bar->addWidget(toolButton);
        toolAction = bar->addAction("Float");
        statusPanel = new QLabel("N 4500000.00", w.statusBar());
        w.statusBar()->addWidget(statusPanel);
        // The dialog is a child of w but a window of its own. Its label says "Start", which the
        // language file does translate, so it staying English in KeptTexts shows that the form
        // pass does not descend into child windows.
        childDialog = new QDialog(&w);
        childLabel = new QLabel("Start", childDialog);
    }

    // Every caption the pass touches, in a fixed order.
    std::vector<QString> Captions() const {
        // Twelve captions, in the same order as kSampleEnglish and kSampleTurkish, so one vector
        // comparison checks all of them.
        return {w.windowTitle(), file->title(),   open->text(),     recent->title(),    recentItem->text(),
                label->text(),   push->text(),    check->text(),    radio->text(),      group->title(),
                tabs->tabText(0), speed->text()};
    }
    // Texts that must never change.
    std::vector<QString> KeptTexts() const {
        return {edit->text(),       combo->itemText(0),  toolButton->text(), toolAction->text(),
                statusPanel->text(), childLabel->text(), childDialog->windowTitle()};
    }
};

// "Save && Exit" appears twice because both the menu item and the push button use it.
const std::vector<QString> kSampleEnglish = {"Sample Window", "&File", "&Open...\tCtrl+O", "Recent", "Save && Exit",
                                             "Start", "Save && Exit", "Use Sound Velocity Profile", "Lambert",
                                             "Offsets", "Geodesy", "Connect"};
const std::vector<QString> kSampleTurkish = {"Örnek Pencere", "&Dosya", "&Aç...\tCtrl+O", "Son Kullanılanlar",
                                             "Kaydet && Çık", "Başlat", "Kaydet && Çık", "Ses Hızı Profili Kullan",
                                             "Lambert Konik", "Ofsetler", "Jeodezi", "Bağlan"};

// Eleven pairs serve twelve captions, because the menu item and the push button share one key. The
// Open entry has no tab part.
void WriteSampleLanguage(const TempHome& home) {
    WriteLanguage(home, "tr",
                  {{"Sample Window", "Örnek Pencere"},
                   {"&File", "&Dosya"},
                   {"&Open...", "&Aç..."},
                   {"Recent", "Son Kullanılanlar"},
                   {"Save && Exit", "Kaydet && Çık"},
                   {"Start", "Başlat"},
                   {"Use Sound Velocity Profile", "Ses Hızı Profili Kullan"},
                   {"Lambert", "Lambert Konik"},
                   {"Offsets", "Ofsetler"},
                   {"Geodesy", "Jeodezi"},
                   {"Connect", "Bağlan"}});
}

// Copies the real Turkish file from the source tree into the temporary home, so these tests check
// against the shipped texts.
void CopyShippedLanguages(const TempHome& home) {
    WriteAll(LanguagesDir(home) + "tr.json",
             ReadAll(std::string(QUARNEL_SOURCE_DIR) + "/resources/Languages/tr.json"));
}

// sendEvent delivers the event synchronously, so the toggle has finished before the caller's next
// assertion runs.
void DoubleClick(QWidget* w) {
    QPointF p(2, 2);
    QMouseEvent e(QEvent::MouseButtonDblClick, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QString Caption(QObject* root, const char* name) { return CaptionOf(FindInWindow(root, QString::fromLatin1(name))); }

} // namespace

TEST(TranslationPass, WindowSwitchesToTurkishAndBackWithMarksIntact) {
    TempHome home;
    WriteSampleLanguage(home);
    ScopedTranslation tr;
    SampleWindow s;
    const auto kept = s.KeptTexts();

    // English has no table to look in, so each lookup hands back its own key.
    TranslateForm(&s.w); // English: every caption is its own key
    EXPECT_EQ(s.Captions(), kSampleEnglish);

    // Running two rounds shows that captions already in Turkish are turned back into their English
    // keys, and that a second switch gives the same result as the first.
    for (int round = 0; round < 2; ++round) {
        tr->SetLanguage("tr");
        TranslateForm(&s.w);
        EXPECT_EQ(s.Captions(), kSampleTurkish) << "round " << round;
        // Here the captions are already Turkish. Reverse lookup must map "Başlat" back to "Start"
        // and then forward again, not treat it as a new key.
        TranslateForm(&s.w); // a second pass in the same language changes nothing
        EXPECT_EQ(s.Captions(), kSampleTurkish);
        tr->SetLanguage("en");
        TranslateForm(&s.w);
        EXPECT_EQ(s.Captions(), kSampleEnglish) << "round " << round;
    }
    EXPECT_EQ(s.KeptTexts(), kept);
    // Separators, tool-bar buttons, status panels, edits and lists were never looked up.
    EXPECT_FALSE(platform::FileExists(tr->MissingLogFileName()));
}

TEST(TranslationPass, NothingHappensWithoutTranslationObject) {
    TempHome home;
    WriteSampleLanguage(home);
    // The global is restored before any expectation runs, so a failing check cannot leave later
    // tests without a translation object.
    TTolvexTranslation* old = Translation;
    Translation = nullptr;
    SampleWindow s;
    TranslateForm(&s.w);
    TranslateControl(s.label);
    TranslateMenuItem(s.file->menuAction());
    // Even a fixed-key call that names the window itself must do nothing while the global is null.
    TranslateFixedCaptions(&s.w, {{"FSample", "Start"}});
    Translation = old;
    EXPECT_EQ(s.Captions(), kSampleEnglish);
}

TEST(TranslationPass, MenuItemsAndFixedKeys) {
    TempHome home;
    WriteSampleLanguage(home);
    ScopedTranslation tr;
    tr->SetLanguage("tr");
    SampleWindow s;
    // Only the menu bar's actions and submenus are visited. The nested "Recent" item is reached
    // too.
    TranslateMenuBar(s.w.menuBar());
    EXPECT_EQ(s.file->title(), "&Dosya");
    EXPECT_EQ(s.open->text(), "&Aç...\tCtrl+O");
    EXPECT_EQ(s.recentItem->text(), "Kaydet && Çık");
    EXPECT_EQ(s.label->text(), "Start"); // the menu pass touches the menu only

    s.toolButton->setObjectName("bFollowVessel");
    // The fixed key replaces the design caption "Fixed" with the translation of "Connect". A name
    // that matches no child ("absent") is passed over.
    TranslateFixedCaptions(&s.w, {{"bFollowVessel", "Connect"}, {"absent", "Start"}});
    EXPECT_EQ(s.toolButton->text(), "Bağlan");
}

// Windows are created without parents, so the test deletes each one itself.
TEST(TranslationPass, RegisteredWindowsInProgramOrderAndDroppedWhenDestroyed) {
    auto make = [](const char* name) {
        auto* w = new QWidget;
        w->setObjectName(name);
        return w;
    };
    QWidget* theme = make("fTheme");
    QWidget* gps = make("FGPS");
    QWidget* other = make("fSomethingNew");
    QWidget* realtime = make("fRealtime");
    QWidget* waterfall = make("fWaterfal");
    RegisterFixedKeyWindow(theme, "Theme Selection", {{"bSaveExit", "Save && Exit"}});
    RegisterTranslatedWindow(gps);
    RegisterTranslatedWindow(other);
    RegisterFixedKeyWindow(waterfall, "Acoustics Waterfall");
    RegisterTranslatedWindow(realtime);
    RegisterTranslatedWindow(gps); // twice is once
    // The registry returns the windows in a fixed order that differs from the order of
    // registration, and the second registration of gps adds no entry.
    EXPECT_EQ(RegisteredTranslatedWindows(), (std::vector<QWidget*>{realtime, gps, other, waterfall, theme}));
    // gps is deleted without being unregistered; the next expectation shows it dropped from the
    // registry all the same.
    delete gps;
    UnregisterTranslatedWindow(other);
    EXPECT_EQ(RegisteredTranslatedWindows(), (std::vector<QWidget*>{realtime, waterfall, theme}));
    // other was already unregistered, so deleting it only frees memory.
    for (QWidget* w : {theme, other, realtime, waterfall}) delete w;
    EXPECT_TRUE(RegisteredTranslatedWindows().empty());
}

TEST(TranslationPass, AboutBoxAndFixedKeyWindows) {
    TempHome home;
    CopyShippedLanguages(home);
    ScopedTranslation tr;
    // No register call is made for the about box, yet TranslateRegisteredWindows reaches it below.
    TformAbout about;
    QWidget theme;
    theme.setObjectName("fTheme");
    theme.setWindowTitle("Theme");
    auto* save = new QPushButton("Save", &theme);
    save->setObjectName("bSaveExit");
    auto* cancel = new QPushButton("Cancel", &theme);
    cancel->setObjectName("bCancel");
    // A plain form pass would turn this label into "Başlat"; it staying "Start" shows the
    // fixed-key window gets only its listed keys.
    auto* other = new QLabel("Start", &theme); // a fixed-key window gets no form pass
    // The title is translated from the given key "Theme Selection", not from the design title
    // "Theme".
    RegisterFixedKeyWindow(&theme, "Theme Selection",
                           {{"bSaveExit", "Save && Exit"}, {"bCancel", "Cancel"}});

    tr->SetLanguage("tr");
    TranslateRegisteredWindows();
    EXPECT_EQ(about.windowTitle(), "Quarnel Hakkında");
    EXPECT_EQ(about.lVersion->text(), "Sürüm 6.7.9");
    EXPECT_EQ(about.OKButton->text(), "Tamam");
    EXPECT_EQ(theme.windowTitle(), "Tema Seçimi");
    EXPECT_EQ(save->text(), "Kaydet && Çık");
    EXPECT_EQ(cancel->text(), "İptal");
    EXPECT_EQ(other->text(), "Start");

    tr->SetLanguage("en");
    TranslateRegisteredWindows();
    EXPECT_EQ(about.windowTitle(), "About Quarnel");
    EXPECT_EQ(about.lVersion->text(), "Version 6.7.9");
    EXPECT_EQ(about.OKButton->text(), "OK");
    EXPECT_EQ(theme.windowTitle(), "Theme Selection");
    EXPECT_EQ(save->text(), "Save && Exit");

    // A window made after the first pass comes up in the current language.
    tr->SetLanguage("tr");
    // Built after the switch, so its constructor must apply the current language itself.
    TformAbout late;
    EXPECT_EQ(late.OKButton->text(), "Tamam");
}

namespace {

// The controls of the navigation window that the pass addresses by name. Ones
// the window does not have (yet) are added on a tool bar of their own, so the
// pass is checked against whatever the window carries.
QToolButton* EnsureToolButton(TFNav& nav, const char* name, const char* text, bool checkable = false) {
    // A control the window already has is used as it is. Otherwise a stand-alone probe tool bar
    // gets one.
    if (auto* b = qobject_cast<QToolButton*>(FindInWindow(&nav, name))) return b;
    // The probe tool bar is looked up by name so that every added button shares a single bar.
    QToolBar* bar = nav.findChild<QToolBar*>("tTranslationProbe");
    if (!bar) {
        bar = nav.addToolBar("probe");
        bar->setObjectName("tTranslationProbe");
    }
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setCheckable(checkable);
    bar->addWidget(b);
    return b;
}

// The member order matters: the temporary home exists before the translation object reads its
// folder, and prompt is built before scopedPrompt takes its address.
struct NavFixture {
    TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt{&prompt};
    std::unique_ptr<ScopedTranslation> tr;
    std::unique_ptr<TFNav> nav;
    QToolButton* realtime = nullptr;
    QToolButton* follow = nullptr;
    QAction* probeItem = nullptr;
    TformAbout* about = nullptr;

    NavFixture() {
        CopyShippedLanguages(home);
        tr = std::make_unique<ScopedTranslation>();
        nav = std::make_unique<TFNav>();
        // The fixture starts in English however the settings file looks.
        nav->SetupLanguage("en");
        // The design text is "Start", but after the pass the caption follows the check state:
        // "Realtime" while unchecked and "Stop" while checked, as the toggle test expects.
        realtime = EnsureToolButton(*nav, "Realtime", "Start", true);
        follow = EnsureToolButton(*nav, "bFollowVessel", "Follow");
        QMenu* help = nav->menuBar()->addMenu("Help");
        probeItem = help->addAction("About...");
        // Parented to nav, so it is freed together with the navigation window.
        about = new TformAbout(nav.get());
        nav->ApplyTranslations(); // the first show's pass
    }
    ~NavFixture() {
        // The editor is held in a global. Deleting it here lets each test start with it null,
        // which EditorOpensOnceAndIsReused asserts.
        delete fTranslationEditor;
        nav.reset();
    }
    // at() throws on an index past the end, so a short panel list fails loudly instead of reading
    // past it.
    QLabel* Panel(int i) const { return nav->sStatusPanels.at(i); }
    // "-" is returned when nothing has been stored under SETTINGS/Language.
    std::string StoredLanguage() const { return platform::IniFile().ReadString("SETTINGS", "Language", "-"); }
};

} // namespace

TEST(LanguageToggle, StatusBarDoubleClickSwitchesEveryWindowAndBack) {
    NavFixture f;
    EXPECT_EQ(f.Panel(4)->text(), "EN");
    EXPECT_EQ(f.realtime->text(), "Realtime");
    EXPECT_EQ(f.follow->text(), "Follow Vessel"); // the fixed key, whatever the design caption
    EXPECT_EQ(f.probeItem->text(), "About...");

    // Double-clicking panel 2, the status bar itself, or panel 4 all toggle the language.
    DoubleClick(f.Panel(2));
    // A double click that both a panel and the bar acted on would toggle twice and land back on
    // "en".
    EXPECT_EQ((*f.tr)->CurrentLanguage, "tr"); // switched exactly once
    EXPECT_EQ(f.Panel(4)->text(), "TR");
    EXPECT_EQ(f.StoredLanguage(), "tr");
    EXPECT_EQ(f.realtime->text(), "Canlı");
    EXPECT_EQ(f.follow->text(), "Tekneyi Takip Et");
    EXPECT_EQ(f.probeItem->text(), "Hakkında...");
    EXPECT_EQ(f.about->OKButton->text(), "Tamam");
    // The editor's menu item is checked only when the window has one.
    if (FindInWindow(f.nav.get(), "TranslationEditor1")) {
        EXPECT_EQ(Caption(f.nav.get(), "TranslationEditor1"), "Çeviri Düzenleyici");
    }

    // The checked state picks "Stop" as the key, so its English caption is "Stop" and its Turkish
    // one is "Durdur".
    f.realtime->setChecked(true); // real time running
    DoubleClick(f.nav->findChild<QStatusBar*>());
    EXPECT_EQ((*f.tr)->CurrentLanguage, "en");
    EXPECT_EQ(f.Panel(4)->text(), "EN");
    EXPECT_EQ(f.StoredLanguage(), "en");
    EXPECT_EQ(f.realtime->text(), "Stop");
    EXPECT_EQ(f.follow->text(), "Follow Vessel");
    EXPECT_EQ(f.probeItem->text(), "About...");
    EXPECT_EQ(f.about->OKButton->text(), "OK");
    EXPECT_EQ(f.about->windowTitle(), "About Quarnel");

    // Back to Turkish while still checked, so the caption becomes "Durdur".
    DoubleClick(f.Panel(4));
    EXPECT_EQ(f.realtime->text(), "Durdur");
    EXPECT_TRUE(f.prompt.Texts("error").empty());
}

TEST(LanguageToggle, OtherLanguageGoesToEnglishAndShortStatusBarDoesNothing) {
    NavFixture f;
    WriteAll(LanguagesDir(f.home) + "de.json", FormatLanguageJson({{"About...", "Über..."}}));
    // Sets a language that is neither English nor Turkish, as a hand-edited settings file could.
    f.nav->SetupLanguage("de"); // as from an edited settings file
    EXPECT_EQ((*f.tr)->CurrentLanguage, "de");
    f.nav->ApplyTranslations();
    EXPECT_EQ(f.probeItem->text(), "Über...");
    // The toggle goes from any language other than English to English, and from English to
    // Turkish.
    f.nav->ToggleLanguage();
    EXPECT_EQ((*f.tr)->CurrentLanguage, "en");
    EXPECT_EQ(f.probeItem->text(), "About...");
    f.nav->ToggleLanguage();
    EXPECT_EQ((*f.tr)->CurrentLanguage, "tr");
    EXPECT_EQ(f.probeItem->text(), "Hakkında...");

    auto panels = f.nav->sStatusPanels;
    // Only the pointer list is shortened; the panel widgets still exist, so panels[1] can still
    // receive the click.
    f.nav->sStatusPanels.resize(4);
    DoubleClick(panels[1]);
    EXPECT_EQ((*f.tr)->CurrentLanguage, "tr");
    // The full list is restored so that Panel(4) and the fixture's teardown see the window as it
    // was.
    f.nav->sStatusPanels = panels;
}

TEST(LanguageToggle, BrokenMissingListNeverStopsTheSwitch) {
    NavFixture f;
    const std::string log = (*f.tr)->MissingLogFileName();
    // The link points into a folder that does not exist, so any attempt to write the missing list
    // fails.
    ASSERT_EQ(::symlink((f.home.Root() + "nowhere/missing.log").c_str(), log.c_str()), 0);
    // Looked up before everything else in the pass, and not in the language file.
    f.nav->menuBar()->insertMenu(f.nav->menuBar()->actions().value(0), new QMenu("Untranslated Probe", f.nav.get()));

    f.nav->ToggleLanguage();
    EXPECT_EQ((*f.tr)->CurrentLanguage, "tr");
    EXPECT_EQ(f.follow->text(), "Tekneyi Takip Et");
    EXPECT_EQ(f.probeItem->text(), "Hakkında...");
    EXPECT_EQ(f.about->OKButton->text(), "Tamam");
    EXPECT_EQ(f.Panel(4)->text(), "TR");
    EXPECT_EQ(f.StoredLanguage(), "tr");
    // Every untranslated caption in the pass hits the same failure, yet only one error is shown.
    EXPECT_EQ(f.prompt.Texts("error").size(), 1u); // said once, not once per caption
}

TEST(LanguageToggle, EditorOpensOnceAndIsReused) {
    NavFixture f;
    ASSERT_EQ(fTranslationEditor, nullptr);
    // The menu item is used when the window has one; otherwise the click handler is called
    // directly.
    if (auto* item = qobject_cast<QAction*>(FindInWindow(f.nav.get(), "TranslationEditor1")))
        item->trigger();
    else
        f.nav->TranslationEditor1Click();
    TfTranslationEditor* first = fTranslationEditor;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // After hiding it, a second click reuses the same editor object and shows it again.
    first->hide();
    f.nav->TranslationEditor1Click();
    EXPECT_EQ(fTranslationEditor, first);
    EXPECT_TRUE(first->isVisible());
}
