/*
 * Tests the offsets window and its helpers: the check of offsets A, B and C, sound velocity, tide
 * height and the three names, the record appended to the day's offsets log, and the settings
 * section the values are stored in. FakeNeighbours stands between the window and the navigation
 * window's services and records each call in order, while one test uses a real TFNav instead.
 * OffsetsFixture gives each test a temporary home, a clock fixed at one moment and a scripted
 * prompt whose log holds every message, warning and error raised. A press on the real-time button
 * saves the layout first, then checks the values, writes the record and settings, and clicks real
 * time only if it is up.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "frame/TolvexKeyboard.h"
#include "navigation/unavigation.h"
#include "platform/Clock.h"
#include "platform/DayFolders.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"
#include "platform/Tolvextranslation.h"
#include "survey/Bathymetry.h"
#include "survey/OffsetsRecord.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

using namespace testing_support;

namespace {

// A set that passes every check: A + C = 2.50 equals B exactly, and SV 1500 lies inside 1300 to
// 1700; each test changes only the field it is about.
OffsetsValues Good() {
    OffsetsValues v;
    v.time = "2026-01-15 093005120";
    v.location = "Haliç";
    v.surveyBoat = "Martı 2";
    v.offsetA = "1.00";
    v.offsetB = "2.50";
    v.offsetC = "1.50";
    v.sv = "1500";
    v.tideHt = "0.12";
    v.surveyor = "Ayşe Öztürk";
    return v;
}

// Makes the translation object speak one language for the life of a scope.
class ScopedLanguage {
public:
    // Swaps the global Translation pointer to a private object, so own_ must outlive every lookup
    // made inside the scope; the destructor puts the previous pointer back even when an assertion
    // ends the test early.
    explicit ScopedLanguage(const std::string& code) : old_(Translation) {
        own_.CurrentLanguage = code;
        Translation = &own_;
    }
    ~ScopedLanguage() { Translation = old_; }

private:
    TTolvexTranslation own_;
    TTolvexTranslation* old_;
};

// The navigation window's services as the offsets window reaches them, recorded.
struct FakeNeighbours {
    // Names of the services called, in order, so a test can tell "save" alone from "save" then
    // "realtime".
    std::vector<std::string> calls;
    bool realtimeDown = false;
    bool useSvp = false;
    bool saveFails = false;
    QWidget* keypadTarget = nullptr;
    QWidget* keyboardTarget = nullptr;

    // The lambdas capture this, so the FakeNeighbours must outlive the window they are bound to.
    TOffsets::Neighbours Bind() {
        TOffsets::Neighbours n;
        n.saveLayout = [this] {
            calls.push_back("save");
            // Throws as a failing layout save would, letting a test check that the start ends
            // there and no record is written.
            if (saveFails) throw std::runtime_error("Cannot create file layout.qjd");
        };
        n.realtimeDown = [this] { return realtimeDown; };
        n.clickRealtime = [this] {
            calls.push_back("realtime");
            // Toggles like the real button, so a second press while down would turn real time off;
            // the tests use this to see the window leave a down button alone.
            realtimeDown = !realtimeDown;
        };
        n.useSvp = [this] { return useSvp; };
        n.showNumericKeypad = [this](QWidget* w) { keypadTarget = w; };
        n.showSimpleKeyboard = [this](QWidget* w) { keyboardTarget = w; };
        n.showSoundVelocity = [this] { calls.push_back("svp"); };
        n.showNtrip = [this] { calls.push_back("ntrip"); };
        return n;
    }
};

// A fresh home, a fixed clock and the day folders of that day.
struct OffsetsFixture : ::testing::Test {
    // Declared first so the scoped clock and prompt below are torn down before the temporary home
    // goes away.
    TempHome home;
    // The time text joins hours, minutes, seconds and milliseconds with no separators, so
    // 9:30:05.120 appears as 093005120 in the expected records.
    platform::FakeClock clock{{2026, 1, 15, 9, 30, 5, 120}};
    platform::ScopedClock useClock{&clock};
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt usePrompt{&prompt};
    FakeNeighbours nav;

    void SetUp() override {
        // Creates the folders of the fixed day, so the LOG folder that LogFile points into exists
        // before any record is appended.
        InitDayFolders();
        CreateStartupDayFolders();
    }
    std::string LogFile() const { return home.Root() + "QJD/2026-01-15/LOG/2026-01-15 Offsets.log"; }

    // Navigation is bound before show, and SetValues comes after it, because showing loads the
    // stored settings and would otherwise overwrite the values under test.
    std::unique_ptr<TOffsets> MakeWindow(const OffsetsValues& v) {
        auto w = std::make_unique<TOffsets>();
        w->Navigation = nav.Bind();
        w->show();
        w->SetValues(v);
        return w;
    }
};

// Each record begins with two line breaks, so records appended on the same day are separated by a
// blank line; labels are padded with dots to one width and followed by a tab and '='.
const char* const kEnglishRecord =
    "\r\n\r\nQuarnel - offsets essential for post processing"
    "\r\nTime..............................\t=2026-01-15 093005120"
    "\r\nSurvey Location...................\t=Haliç"
    "\r\nSurvey Boat.......................\t=Martı 2"
    "\r\nTransducer Draft (A)..............\t=1.00"
    "\r\nTransducer - Antenna Offset (B)...\t=2.50"
    "\r\nAntenna Height Above Water (C)....\t=1.50"
    "\r\nSound Velocity....................\t=1500"
    "\r\nTide Height.......................\t=0.12"
    "\r\nSurveyor..........................\t=Ayşe Öztürk";

// Kept with bare \n: BuildOffsetsRecord returns it this way, and the log file holds the same text
// after ToCrLf; with the profile in use the SV line names the profile instead of the number.
const char* const kTurkishRecordSvp =
    "\n\nQuarnel - veri işleme için gerekli değerler"
    "\nZaman.......................................\t=2026-01-15 093005120"
    "\nYer.........................................\t=Haliç"
    "\nÖlçme botu..................................\t=Martı 2"
    "\nTransduser su kesimi (A)....................\t=1.00"
    "\nTransduser ile GPS anteni arası mesafe (B)..\t=2.50"
    "\nSudan antene olan mesafe (C)................\t=1.50"
    "\nSes hızı....................................\t=Ses hızı profili kullanıldı"
    "\nSu kotu.....................................\t=0.12"
    "\nÖlçen.......................................\t=Ayşe Öztürk";

} // namespace

TEST(OffsetsCheck, NumbersNamesAndTheirOrder) {
    struct Case {
        const char* what;
        std::function<void(OffsetsValues&)> change;
        std::optional<OffsetsField> focus;
        const char* english;
        const char* turkish;
    };
    const Case cases[] = {
        {"all good", [](OffsetsValues&) {}, std::nullopt, "", ""},
        {"exactly 25 mm", [](OffsetsValues& v) { v.offsetA = "0.3"; v.offsetB = "0.5"; v.offsetC = "0.225"; },
         std::nullopt, "", ""},
        {"25 mm the other way", [](OffsetsValues& v) { v.offsetA = "0.3"; v.offsetB = "0.55"; v.offsetC = "0.225"; },
         std::nullopt, "", ""},
        {"26 mm", [](OffsetsValues& v) { v.offsetC = "1.526"; }, OffsetsField::OffsetA,
         "Measurements contains error: A + C must be close enough to B.",
         "Ölçümlerde hata var: A + C toplamı B değerine yakın olması gerekir"},
        {"SV 1300", [](OffsetsValues& v) { v.sv = "1300"; }, std::nullopt, "", ""},
        {"SV 1700", [](OffsetsValues& v) { v.sv = "1700"; }, std::nullopt, "", ""},
        {"SV 1299.9", [](OffsetsValues& v) { v.sv = "1299.9"; }, OffsetsField::SV,
         "Error in Sound Velocity (SV) value", "SV/SE değerinde hata var"},
        {"SV 1700.1", [](OffsetsValues& v) { v.sv = "1700.1"; }, OffsetsField::SV,
         "Error in Sound Velocity (SV) value", "SV/SE değerinde hata var"},
        {"A empty", [](OffsetsValues& v) { v.offsetA = ""; }, OffsetsField::OffsetA, "Failed! Recheck offset A",
         "Başarısız! A değerini yeniden kontrol ediniz."},
        {"B a word", [](OffsetsValues& v) { v.offsetB = "abc"; }, OffsetsField::OffsetB, "Failed! Recheck offset B",
         "Başarısız! B değerini yeniden kontrol ediniz."},
        {"C a dot", [](OffsetsValues& v) { v.offsetC = "."; }, OffsetsField::OffsetC, "Failed! Recheck offset C",
         "Başarısız! C değerini yeniden kontrol ediniz."},
        {"SV a comma", [](OffsetsValues& v) { v.sv = ",5"; }, OffsetsField::SV, "Failed! Recheck SV value",
         "Başarısız! SV/SH değerini yeniden kontrol ediniz."},
        {"tide empty", [](OffsetsValues& v) { v.tideHt = ""; }, OffsetsField::TideHt, "Failed! Recheck tide height",
         "Başarısız! Su kotunu kontrol ediniz."},
        {"tide is only checked to begin with a number", [](OffsetsValues& v) { v.tideHt = "0.5 m"; }, std::nullopt,
         "", ""},
        {"location", [](OffsetsValues& v) { v.location = ""; }, OffsetsField::Location,
         "Failed! Location cannot be missing", "Başarısız! Yer adı boş olamaz"},
        {"boat", [](OffsetsValues& v) { v.surveyBoat = ""; }, OffsetsField::SurveyBoat,
         "Failed! Name/type of survey boat cannot be missing", "Başarısız! Ölçme aracının adı boş olamaz"},
        {"surveyor", [](OffsetsValues& v) { v.surveyor = ""; }, OffsetsField::Surveyor,
         "Failed! Name of surveyor cannot be missing", "Başarısız! Öçen kişinin adı boş olamaz"},
        {"numbers before names", [](OffsetsValues& v) { v.location = ""; v.tideHt = "x"; }, OffsetsField::TideHt,
         "Failed! Recheck tide height", "Başarısız! Su kotunu kontrol ediniz."},
        {"names before the sums", [](OffsetsValues& v) { v.surveyor = ""; v.sv = "10"; }, OffsetsField::Surveyor,
         "Failed! Name of surveyor cannot be missing", "Başarısız! Öçen kişinin adı boş olamaz"},
        {"leading blanks and signs", [](OffsetsValues& v) { v.offsetA = " +1.0"; v.tideHt = "-0.4"; }, std::nullopt,
         "", ""},
    };
    // Each case starts from Good() so only the listed changes can cause a failure.
    for (const auto& c : cases) {
        OffsetsValues v = Good();
        c.change(v);
        auto en = CheckOffsets(v, OffsetsLanguage::English);
        auto tr = CheckOffsets(v, OffsetsLanguage::Turkish);
        // ASSERT stops the loop when one language finds an error and the other does not, since tr
        // is dereferenced below without its own check.
        ASSERT_EQ(en.has_value(), c.focus.has_value()) << c.what;
        if (!en) continue;
        EXPECT_EQ(en->focus, *c.focus) << c.what;
        EXPECT_EQ(en->message, c.english) << c.what;
        EXPECT_EQ(tr->message, c.turkish) << c.what;
    }
}

// "1.5x" begins with a number, so it passes the first check and then throws from the strict
// conversion instead of giving a focus and message.
TEST(OffsetsCheck, ANumberWithTrailingTextIsAConversionError) {
    OffsetsValues v = Good();
    v.offsetB = "1.5x";
    try {
        CheckOffsets(v, OffsetsLanguage::English);
        FAIL() << "no conversion error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "'1.5x' is not a valid floating point value");
    }
}

TEST(OffsetsCheck, LanguageFollowsTheTranslationObject) {
    EXPECT_EQ(OffsetsLanguageFor("en"), OffsetsLanguage::English);
    EXPECT_EQ(OffsetsLanguageFor("tr"), OffsetsLanguage::Turkish);
    // Only "en" gives English; another code, such as "de", falls back to Turkish.
    EXPECT_EQ(OffsetsLanguageFor("de"), OffsetsLanguage::Turkish);
    TempHome home;
    {
        ScopedLanguage tr("tr");
        EXPECT_EQ(CurrentOffsetsLanguage(), OffsetsLanguage::Turkish);
    }
    ScopedLanguage en("en");
    EXPECT_EQ(CurrentOffsetsLanguage(), OffsetsLanguage::English);
}

// English is compared after ToCrLf because the builder emits bare \n, as the Turkish comparison
// shows.
TEST(OffsetsRecord, TextInBothLanguages) {
    const OffsetsValues v = Good();
    EXPECT_EQ(platform::ToCrLf(BuildOffsetsRecord(v, OffsetsLanguage::English, false)), kEnglishRecord);
    EXPECT_EQ(BuildOffsetsRecord(v, OffsetsLanguage::Turkish, true), kTurkishRecordSvp);
    const std::string enSvp = BuildOffsetsRecord(v, OffsetsLanguage::English, true);
    EXPECT_NE(enSvp.find("\nSound Velocity....................\t=Sound velocity profile used\n"), std::string::npos);

    // Every label is padded with dots to one width: 34 characters in English and
    // 44 in Turkish, counted in characters, not bytes.
    for (auto [lang, width] : {std::pair{OffsetsLanguage::English, 34}, std::pair{OffsetsLanguage::Turkish, 44}}) {
        const QStringList lines = QString::fromStdString(BuildOffsetsRecord(v, lang, false)).split('\n');
        ASSERT_EQ(lines.size(), 12);
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], "");
        for (int i = 3; i < 12; ++i) EXPECT_EQ(lines[i].indexOf('\t'), width) << lines[i].toStdString();
    }
}

TEST(OffsetsSettings, PaddedKeysAreReadBackByTheirNames) {
    TempHome home;
    OffsetsValues v = Good();
    // Keys are written under ECHOSOUNDER_OFFSETS with CRLF line ends; the time is written as well
    // but is not among the values read back.
    WriteOffsetsSettings(v);
    const std::string file = ReadAll(home.SettingsFile());
    EXPECT_NE(file.find("[ECHOSOUNDER_OFFSETS]\r\nOffset A=1.00\r\nOffset B=2.50\r\nOffset C=1.50\r\nSV=1500\r\n"
                        "Tide Height=0.12\r\nTime=2026-01-15 093005120\r\nSurveyor=Ayşe Öztürk\r\n"
                        "SurveyBoat=Martı 2\r\nSurveyLocation=Haliç\r\n"),
              std::string::npos)
        << file;
    OffsetsValues back = ReadOffsetsSettings();
    EXPECT_EQ(back.time, ""); // not read
    // Copies the time over before comparing whole structs, since ReadOffsetsSettings leaves it
    // empty.
    back.time = v.time;
    EXPECT_EQ(back, v);
}

TEST_F(OffsetsFixture, RealtimeSavesRecordsStoresAndStartsRealTime) {
    auto w = MakeWindow(Good());
    EXPECT_EQ(w->time->text(), "2026-01-15 093005120");
    // A passing press: the layout is saved, the record appended, settings and window position
    // stored, real time clicked, and the window hidden, with no prompt raised.
    w->BitBtn1->click();
    EXPECT_EQ(nav.calls, (std::vector<std::string>{"save", "realtime"}));
    EXPECT_TRUE(prompt.log.empty());
    EXPECT_EQ(ReadAll(LogFile()), kEnglishRecord);
    EXPECT_EQ(ReadOffsetsSettings().surveyor, "Ayşe Öztürk");
    EXPECT_EQ(platform::IniFile().ReadString("ECHOSOUNDER_OFFSETS", "Time", ""), "2026-01-15 093005120");
    EXPECT_TRUE(platform::IniFile().ValueExists("Offsets", "Left"));
    EXPECT_FALSE(w->isVisible());

    // A second press the same day while real time runs: a second record, and the
    // real-time button is left alone.
    w->show();
    nav.calls.clear();
    // Sixty seconds forward and a timer tick refresh the time text, so the second record's minutes
    // read 31 instead of 30 and it can be told from the first.
    clock.Advance(60000);
    w->Timer1Timer();
    w->BitBtn1->click();
    EXPECT_EQ(nav.calls, (std::vector<std::string>{"save"}));
    EXPECT_TRUE(nav.realtimeDown);
    const std::string log = ReadAll(LogFile());
    // The first record stays at the start of the file; the second follows it, opening with its own
    // two CRLFs.
    EXPECT_EQ(log.substr(0, std::string(kEnglishRecord).size()), kEnglishRecord);
    EXPECT_EQ(log.substr(std::string(kEnglishRecord).size(), 4), "\r\n\r\n");
    EXPECT_NE(log.find("Time..............................\t=2026-01-15 093105120"), std::string::npos);
}

// The layout is saved before the check, so a failed check still leaves "save" in the calls, but no
// log, no settings section, no real time, and the window stays open.
TEST_F(OffsetsFixture, FailedCheckFocusesTheFieldAndChangesNothingButTheLayout) {
    OffsetsValues v = Good();
    v.location = "";
    auto w = MakeWindow(v);
    w->BitBtn1->click();
    EXPECT_EQ(nav.calls, std::vector<std::string>{"save"});
    EXPECT_EQ(prompt.Texts("message"), std::vector<QString>{"Failed! Location cannot be missing"});
    EXPECT_EQ(w->focusWidget(), w->Location);
    EXPECT_FALSE(platform::FileExists(LogFile()));
    EXPECT_FALSE(platform::IniFile().SectionExists("ECHOSOUNDER_OFFSETS"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(nav.realtimeDown);
}

TEST_F(OffsetsFixture, TurkishMessagesAndRecordWithTheProfile) {
    ScopedLanguage tr("tr");
    OffsetsValues v = Good();
    // A + C = 1.00 + 1.6 = 2.6 is 0.1 from B 2.50, beyond 25 mm, so the Turkish sum message comes
    // up with focus on A.
    v.offsetC = "1.6";
    auto w = MakeWindow(v);
    w->BitBtn1->click();
    EXPECT_EQ(prompt.Texts("message"),
              std::vector<QString>{"Ölçümlerde hata var: A + C toplamı B değerine yakın olması gerekir"});
    EXPECT_EQ(w->focusWidget(), w->OffsetA);

    // With the profile in use, the record's SV line names the profile while the stored SV keeps
    // the field's 1500.
    nav.useSvp = true;
    w->OffsetC->setText("1.50");
    w->BitBtn1->click();
    EXPECT_EQ(ReadAll(LogFile()), platform::ToCrLf(kTurkishRecordSvp));
    // The settings keep the field's own sound velocity.
    EXPECT_EQ(ReadOffsetsSettings().sv, "1500");
}

TEST_F(OffsetsFixture, ConversionErrorAndFailedSaveEndTheStart) {
    OffsetsValues v = Good();
    v.offsetA = "1.5x";
    auto w = MakeWindow(v);
    // A conversion throw is reported as an "error" prompt, not as a check message, and no record
    // is written.
    w->BitBtn1->click();
    EXPECT_EQ(prompt.Texts("error"), std::vector<QString>{"'1.5x' is not a valid floating point value"});
    EXPECT_FALSE(platform::FileExists(LogFile()));

    w->OffsetA->setText("1.00");
    nav.saveFails = true;
    nav.calls.clear();
    // A layout save that throws ends the start before the check: the exception text is shown as an
    // error and no record follows.
    w->BitBtn1->click();
    EXPECT_EQ(nav.calls, std::vector<std::string>{"save"});
    ASSERT_FALSE(prompt.Texts("error").empty());
    EXPECT_EQ(prompt.Texts("error").back(), "Cannot create file layout.qjd");
    EXPECT_FALSE(platform::FileExists(LogFile()));
}

TEST_F(OffsetsFixture, ARecordThatCannotBeWrittenIsReported) {
    // A folder where the log file should be: the append cannot open it.
    ASSERT_TRUE(platform::MakeDirs(LogFile()));
    auto w = MakeWindow(Good());
    w->BitBtn1->click();
    // The write failure is only a warning: exactly one prompt, and the settings and real-time
    // steps that follow still run.
    ASSERT_EQ(prompt.log.size(), 1u);
    EXPECT_EQ(prompt.log[0].kind, "warning");
    EXPECT_TRUE(prompt.log[0].text.startsWith("The offsets record could not be written to " +
                                              QString::fromStdString(LogFile())));
    // The values are stored and real time starts all the same.
    EXPECT_EQ(ReadOffsetsSettings().location, "Haliç");
    EXPECT_EQ(nav.calls, (std::vector<std::string>{"save", "realtime"}));
}

TEST_F(OffsetsFixture, ClockTextWithColonsIsWarnedAbout) {
    auto w = MakeWindow(Good());
    w->time->setText("2026-01-15 09:30:05");
    // Colons in the time text bring up a message, yet the record is still written with the text as
    // typed.
    w->BitBtn1->click();
    EXPECT_EQ(prompt.Texts("message"),
              std::vector<QString>{"Time format does not fit requirements. The date and time fromat must be "
                                   "YYYY-DD-MM HHmmssfff"});
    EXPECT_NE(ReadAll(LogFile()).find("\t=2026-01-15 09:30:05\r\n"), std::string::npos);
}

TEST_F(OffsetsFixture, ShowLoadsTheStoredValuesAndCancelKeepsThem) {
    WriteOffsetsSettings(Good());
    TOffsets w;
    w.Navigation = nav.Bind();
    w.show();
    EXPECT_EQ(w.Values().surveyBoat, "Martı 2");
    EXPECT_EQ(w.OffsetA->text(), "1.00");
    w.OffsetA->setText("9");
    // Cancel hides the window and stores its position but not the edited offset, so the next show
    // reloads the stored 1.00.
    w.BitBtn3->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(platform::IniFile().ValueExists("Offsets", "Top"));
    w.show();
    EXPECT_EQ(w.OffsetA->text(), "1.00");
}

TEST_F(OffsetsFixture, LeavingANumberFieldChecksIt) {
    auto w = MakeWindow(Good());
    w->Surveyor->setFocus();
    w->OffsetA->setText("");
    // Called directly, as leaving the field would; an empty A cannot be converted, so the message
    // comes up and focus returns to A.
    w->OffsetAExit();
    EXPECT_EQ(prompt.Texts("message"), std::vector<QString>{"'' is not a valid floating point value"});
    EXPECT_EQ(w->focusWidget(), w->OffsetA);
    w->TideHt->setText("0.5");
    w->TideHtExit();
    // A valid tide height raises nothing, so the count stays at the single earlier message.
    EXPECT_EQ(prompt.Texts("message").size(), 1u);
}

TEST_F(OffsetsFixture, ClicksOpenTheKeypadAndTheKeyboard) {
    auto w = MakeWindow(Good());
    // Sends both press and release straight to the field so no real pointer or window manager is
    // involved.
    auto click = [](QWidget* target) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    };
    click(w->SV);
    // A number field opens the numeric keypad and a name field opens the simple keyboard, each
    // given the clicked field as its target.
    EXPECT_EQ(nav.keypadTarget, w->SV);
    EXPECT_EQ(nav.keyboardTarget, nullptr);
    click(w->SurveyBoat);
    EXPECT_EQ(nav.keyboardTarget, w->SurveyBoat);
    w->bSVP->click();
    w->bNTRIPShow->click();
    EXPECT_EQ(nav.calls, (std::vector<std::string>{"svp", "ntrip"}));
}

// The window against the navigation window's own real-time button and panels.
TEST_F(OffsetsFixture, ReachesTheNavigationWindowsServices) {
    // The window's Navigation is left unbound here, so its calls go to this global navigation
    // window, which is deleted and cleared at the end so no other test sees a dangling pointer.
    FNav = new TFNav();
    ASSERT_NE(FNav->Realtime, nullptr);
    // The real-time start itself is the navigation window's business (it opens
    // the ports); here only the button's state is watched.
    FNav->Realtime->blockSignals(true);
    {
        TOffsets w;
        w.show();
        w.SetValues(Good());
        w.BitBtn1->click();
        EXPECT_TRUE(FNav->Realtime->isChecked()); // pressed while it was up
        EXPECT_EQ(ReadAll(LogFile()), kEnglishRecord);

        w.show();
        w.BitBtn1->click();
        EXPECT_TRUE(FNav->Realtime->isChecked()); // left down while real time runs

        // Clicks in the fields bring up the navigation window's keypad and keyboard.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        // Only a release is sent: the keypad and keyboard come up on release, as this test relies
        // on.
        QApplication::sendEvent(w.TideHt, &release);
        ASSERT_NE(FNav->NumericKeypad, nullptr);
        EXPECT_EQ(FNav->NumericKeypad->Target, w.TideHt);
        QApplication::sendEvent(w.Surveyor, &release);
        ASSERT_NE(FNav->SimpleKeyboard, nullptr);
        EXPECT_EQ(FNav->SimpleKeyboard->Target, w.Surveyor);
        // A key on the keyboard appends its text to the target field, proving the field was wired
        // as the target.
        FNav->SimpleKeyboard->FindKey("X")->click();
        EXPECT_EQ(w.Surveyor->text(), "Ayşe ÖztürkX");
    }
    delete FNav;
    FNav = nullptr;
}

// The NTRIP settings window comes up modal from the offsets window, and is an
// ordinary window again for the menu's next showing.
TEST_F(OffsetsFixture, NtripWindowIsModalOnlyWhileShownFromHere) {
    // The offsets window finds the NTRIP settings window by this object name, so the name must
    // match exactly.
    QWidget ntrip;
    ntrip.setObjectName("frmNTRIPSettings");
    TOffsets w;
    w.show();
    w.bNTRIPShow->click();
    EXPECT_TRUE(ntrip.isVisible());
    EXPECT_EQ(ntrip.windowModality(), Qt::ApplicationModal);
    ntrip.close();
    // Closing the window drops the modality again, so a later show from the menu is non-modal.
    EXPECT_EQ(ntrip.windowModality(), Qt::NonModal);
    ntrip.show(); // as the menu shows it
    EXPECT_EQ(ntrip.windowModality(), Qt::NonModal);
}
