// The sound-velocity profile: the steps from a probe file to the SV column against
// an independent reading of the same file (tests/tools/make_svp_fixtures.py),
// the pattern detection against Python's csv module, the window's lists, files
// and "Use Sound Velocity Profile" box, and the graph editor on the offscreen platform.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "survey/Bathymetry.h"
#include "survey/SafeScan.h"
#include "survey/SvpSteps.h"
#include "survey/uSVP.h"
#include "survey/uSVPGraph.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace {

using svp::Language;
using svp::Lines;

// Fixture paths lie in the survey folder under the directory named by `QUARNEL_FIXTURES`.
std::string Fixture(const std::string& name) { return std::string(QUARNEL_FIXTURES) + "/survey/" + name; }

// The file is opened in binary mode and one trailing '\r' is stripped from each line, so CRLF and
// LF files give the same `Lines`; a file that cannot be opened gives an empty list.
Lines FileLines(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    Lines out;
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Lists 2, 3 and 4 as the reference wrote them.
std::map<std::string, Lines> ReferenceLists() {
    // In the reference file a "# name" line starts a list and each '|'-prefixed line is one entry
    // with the '|' dropped, so an empty entry survives as a bare "|" and other lines are ignored.
    std::map<std::string, Lines> out;
    std::string current;
    for (const auto& l : FileLines(Fixture("svp_probe_lists.txt"))) {
        if (l.rfind("# ", 0) == 0) current = l.substr(2);
        else if (!l.empty() && l[0] == '|') out[current].push_back(l.substr(1));
    }
    return out;
}

// The Max Depth used throughout: a column runs from 0 to 30 m, which is 31 lines.
constexpr int kM = 30;

TEST(SvpSteps, AProbeCastThroughTheThreeStepsGivesTheReferenceLists) {
    const Lines probe = FileLines(Fixture("svp_probe.txt"));
    ASSERT_EQ(probe.size(), 22u);
    const auto ref = ReferenceLists();
    std::vector<std::string> asked;
    // The confirm callback records each question and answers yes, so the out-of-range line is
    // skipped and extraction goes on.
    auto ok = [&](const std::string& text) {
        asked.push_back(text);
        return true;
    };
    const auto two = svp::ExtractPairs(probe, svp::kDefaultPattern, true, Language::English, ok);
    ASSERT_TRUE(two.ok) << two.error;
    EXPECT_EQ(two.list2, ref.at("list2"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Value exceeds SV range! Please correct 1349.9 value at line 12 in source file. "
                        "This line will be skipped.");

    const auto three = svp::AveragePerMetre(two.list2, kM, Language::English);
    ASSERT_TRUE(three.ok) << three.error;
    EXPECT_EQ(three.list3, ref.at("list3"));
    // Two samples at 12.4 and 11.6 m share line 12; -0.6 m and Max Depth + 5 m
    // change no line, and the deepest usable sample (25 m) fills the lines below it.
    EXPECT_EQ(three.list3[12], "12,1500.50,2");
    // The third field is the hit count: 2 where two samples were averaged at 12 m, and 0 on a line
    // filled from the deepest sample rather than measured.
    EXPECT_EQ(three.list3[26], "26,1494.00,0");

    const auto four = svp::BuildColumn(three.list3, kM, Language::English);
    ASSERT_TRUE(four.ok) << four.error;
    EXPECT_EQ(four.list4, ref.at("list4"));
    // One value per metre from 0 to kM inclusive, so 31 lines.
    EXPECT_EQ(four.list4.size(), static_cast<size_t>(kM) + 1);

    // Cancel at the out-of-range line ends the step with the lines before it.
    const auto cancelled =
        svp::ExtractPairs(probe, svp::kDefaultPattern, true, Language::English, [](const std::string&) { return false; });
    EXPECT_TRUE(cancelled.ok && cancelled.cancelled);
    EXPECT_EQ(cancelled.list2, Lines(ref.at("list2").begin(), ref.at("list2").begin() + 10));
    // Turkish, when the language is not exactly "en".
    svp::ExtractPairs(probe, svp::kDefaultPattern, true, svp::LanguageFor("tr"), ok);
    EXPECT_EQ(asked.back(), "Bu değer belkenen ses hızı aralığında değl! Ses hızı 1349.9'nin bulunduğu satır 12 "
                            "kullanılmayacaktır.");
}

TEST(SvpSteps, WhatCannotBeReadStopsAStepBeforeAnyListChanges) {
    const Lines probe = FileLines(Fixture("svp_probe.txt"));
    // Each pattern fails, and its text appears in the error: "%s" reads text, the next two read
    // one and three numbers instead of two, and "%n" reads none.
    for (const char* pattern : {"%s %lf,%lf", "%*23s %lf", "%*23s %lf,%lf,%lf", "%n"}) {
        const auto r = svp::ExtractPairs(probe, pattern, true, Language::English, nullptr);
        EXPECT_FALSE(r.ok) << pattern;
        EXPECT_NE(r.error.find(pattern), std::string::npos) << r.error;
    }
    std::string why;
    // Max Depth must be a whole number from 1 to 12000, and `why` keeps the reason given for the
    // last refusal, which the next check reads.
    for (const char* text : {"2000000000", "-5", "0", "abc", "", "12001", "1.5"})
        EXPECT_FALSE(svp::ParseMaxDepth(text, Language::English, &why)) << text;
    EXPECT_NE(why.find("1 to 12000"), std::string::npos) << why;
    EXPECT_EQ(svp::ParseMaxDepth("12000", Language::English, &why), 12000);
    // No sample inside 0..M: a message, no list.
    const auto none = svp::AveragePerMetre({"-3,1500.000", "250,1490.000", "x"}, 200, Language::English);
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(none.error.empty());
    EXPECT_TRUE(svp::AveragePerMetre({}, 200, Language::English).error.size() > 0);
}

TEST(SvpSteps, TheColumnPlacesEachLineByItsDepth) {
    Lines padded = ReferenceLists().at("list3");
    padded[3].clear(); // the graph editor deleted 3 m
    const auto fromPadded = svp::BuildColumn(padded, kM, Language::English);
    ASSERT_TRUE(fromPadded.ok) << fromPadded.error;
    // What the graph editor hands back: one line per point, unpadded, in its own order.
    Lines edited;
    for (const auto& l : padded)
        if (!l.empty()) edited.push_back(l);
    // A fixed seed keeps the shuffle the same on every run; matching columns show that
    // `BuildColumn` places each line by its depth field, not by its position.
    std::mt19937 shuffle(7);
    std::shuffle(edited.begin(), edited.end(), shuffle);
    const auto fromEdited = svp::BuildColumn(edited, kM, Language::English);
    ASSERT_TRUE(fromEdited.ok) << fromEdited.error;
    EXPECT_EQ(fromEdited.list4, fromPadded.list4);
    // Line 3 takes the value of 2 m: the mean of 0..3 m.
    EXPECT_EQ(fromPadded.list4[3], "1509.44"); // (1512 + 1509.5 + 1508.125 + 1508.125) / 4

    // A blank first line leaves 0 m without a value; the message is compared exactly, spacing
    // included.
    const auto blank = svp::BuildColumn({"", "1,1500.00,1"}, 5, Language::English);
    EXPECT_FALSE(blank.ok);
    EXPECT_EQ(blank.error, "SV value at 0 depth cannot be blank. Consider manually adding a value for 0 depth."
                           "Example 0,1500.");
    // A mean of exactly 1700 fails at its line.
    const auto high = svp::BuildColumn({"0,1600.00,1", "1,1699.99,1", "2,1800.00,1"}, 3, Language::English);
    EXPECT_FALSE(high.ok);
    EXPECT_EQ(high.error, "SV value at 2 is out of range. Please check, correct retry.");
    // A one-line profile at 1300 fails as well, so the low limit itself is rejected too.
    EXPECT_FALSE(svp::BuildColumn({"0,1300.00,1"}, 1, Language::English).ok);
}

// Header and column numbers in each case count from 0; `svFirst` tells whether the detected
// pattern reads SV before pressure, as in the tab file where column 2 (SV) comes before column 3.
TEST(SvpSteps, PatternDetection) {
    struct Case {
        const char* file;
        std::string pattern;
        bool svFirst;
        int header, sv, pressure;
    } cases[] = {
        {"svp_detect_semicolon.txt", "%*[^;];%lf;%lf", false, 1, 2, 1},
        {"svp_detect_tab.txt", "%*[^\t]\t%*[^\t]\t%lf\t%lf", true, 0, 2, 3},
        // A trailing delimiter adds no field.
        {"svp_detect_comma.txt", "%lf,%*[^,],%*[^,],%lf", false, 2, 3, 0},
    };
    // Each line of the pairs file holds a file name, an SV and a depth; the classic locale keeps
    // '.' as the decimal point whatever the machine's locale is.
    std::map<std::string, std::vector<std::pair<double, double>>> pairs;
    for (const auto& l : FileLines(Fixture("svp_detect_pairs.txt"))) {
        std::istringstream s(l);
        s.imbue(std::locale::classic());
        std::string file;
        double sv = 0, depth = 0;
        s >> file >> sv >> depth;
        pairs[file].push_back({sv, depth});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Lines lines = FileLines(Fixture(c.file));
        const auto d = svp::DetectPattern(lines, Language::English);
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.pattern, c.pattern);
        EXPECT_EQ(d.svFirst, c.svFirst);
        EXPECT_EQ(d.headerLine, c.header);
        EXPECT_EQ(d.svColumn, c.sv);
        EXPECT_EQ(d.pressureColumn, c.pressure);
        // The pattern reads the pairs Python's csv module reads.
        std::vector<std::pair<double, double>> got;
        // Data starts on the line after the header; only lines that `SafeScan` reads as two values
        // count, and each pair is ordered (SV, depth) according to `svFirst`.
        for (size_t i = static_cast<size_t>(c.header) + 1; i < lines.size(); ++i) {
            double v[2];
            if (SafeScan(lines[i], d.pattern, v, 2) == 2) got.push_back(d.svFirst ? std::pair{v[0], v[1]} : std::pair{v[1], v[0]});
        }
        EXPECT_EQ(got, pairs[c.file]);
    }
    const auto semi = svp::DetectPattern(FileLines(Fixture("svp_detect_semicolon.txt")), Language::English);
    EXPECT_EQ(semi.summary, "Auto-detected format:\n- Header at line: 2\n- Delimiter: ;\n- SV column: 3\n"
                            "- Pressure column: 2\n- Search string: %*[^;];%lf;%lf");
    EXPECT_NE(svp::DetectPattern(FileLines(Fixture("svp_detect_tab.txt")), Language::Turkish)
                  .summary.find("- Ayirici: TAB"),
              std::string::npos);
    // Adjacent delimiters make an empty field.
    EXPECT_EQ(svp::HeaderFields("Time;;Depth;SV;", ';'), (std::vector<std::string>{"TIME", "", "DEPTH", "SV"}));
    // One field both SV and depth, no header at all, nothing loaded.
    const std::string notFound =
        "Could not find header line with SV and Pressure/Depth columns.\nPlease set search string manually.";
    // "SV at depth" is one field naming both, so no line qualifies as a header; a line of numbers
    // only has no header either.
    EXPECT_EQ(svp::DetectPattern({"Time;SV at depth;Temp", "1;2;3"}, Language::English).error, notFound);
    EXPECT_EQ(svp::DetectPattern({"1;1500;2"}, Language::English).error, notFound);
    EXPECT_EQ(svp::DetectPattern({}, Language::English).error, "No data loaded. Please load a file first.");
}

// ---------------------------------------------------------------------------

class SvpWindow : public ::testing::Test {
protected:
    // `Offsets` is created before any SVP window because ticking "Use Sound Velocity Profile"
    // enables or disables `Offsets->SV` and relabels `Offsets->bSVP`.
    void SetUp() override {
        InitDayFolders();
        Offsets = new TOffsets();
    }
    // The graph and SVP windows are the globals set by the graph button and by `Make`; a test that
    // deletes a window itself must null the global to avoid a second delete here.
    void TearDown() override {
        delete fSVPGraph;
        delete fSVP;
        delete Offsets;
        Offsets = nullptr;
    }
    TfSVP* Make() {
        auto* w = new TfSVP();
        fSVP = w;
        return w;
    }
    // Loads the probe file and runs the three steps with Max Depth 30.
    void RunSteps(TfSVP* w) {
        // The scripted prompt answers the file dialog that `BitBtn1` opens with the probe file's
        // path.
        prompt.files.push_back(QString::fromStdString(Fixture("svp_probe.txt")));
        w->BitBtn1->click();
        w->eMaxDepth->setText("30");
        w->bRawToSVV->click();
        w->bSVVtoAveragedSV->click();
        w->bAveragedSVtoSVP->click();
    }
    testing_support::TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scoped{&prompt};
};

TEST_F(SvpWindow, UseProfileNeedsAGoodColumnAndTheOffsetsWindowFollows) {
    TfSVP* w = Make();
    // Ticking the box with an empty column is undone at once and reported, and the Offsets window
    // keeps using the single SV.
    w->cUseSVP->setChecked(true);
    EXPECT_FALSE(w->cUseSVP->isChecked());
    ASSERT_FALSE(prompt.Texts("message").empty());
    EXPECT_EQ(prompt.Texts("message").back(), "SVP Column is empty. Please load or create an SVP profile first.");
    EXPECT_TRUE(Offsets->SV->isEnabled());
    EXPECT_EQ(Offsets->bSVP->text(), "Single SV Used");
    // The column's values must lie strictly between 1300 and 1700.
    for (const char* bad : {"1250.00", "1300.00", "1700.00"}) {
        w->SetList(4, {"1500.00", "1501.00", bad});
        w->cUseSVP->setChecked(true);
        EXPECT_FALSE(w->cUseSVP->isChecked()) << bad;
        ASSERT_FALSE(prompt.Texts("message").empty());
        EXPECT_NE(prompt.Texts("message").back().indexOf("Line 2 of the SVP Column"), -1)
            << prompt.Texts("message").back().toStdString();
    }

    RunSteps(w);
    const auto ref = ReferenceLists();
    EXPECT_EQ(w->List(2), ref.at("list2"));
    EXPECT_EQ(w->List(3), ref.at("list3"));
    EXPECT_EQ(w->List(4), ref.at("list4"));
    EXPECT_TRUE(w->bSaveClose->isEnabled());
    // With a good column the tick holds: Offsets disables its single SV, the column becomes
    // read-only, and `ColumnLine` gives a depth's value, or nullopt past kM.
    w->cUseSVP->setChecked(true);
    ASSERT_TRUE(w->cUseSVP->isChecked());
    EXPECT_FALSE(Offsets->SV->isEnabled());
    EXPECT_EQ(Offsets->bSVP->text(), "SVP Profile Used");
    EXPECT_TRUE(w->mSVPColumn->isReadOnly());
    EXPECT_EQ(w->ColumnLine(12), ref.at("list4")[12]);
    EXPECT_EQ(w->ColumnLine(kM + 1), std::nullopt);

    // While the profile is in use, a new load and the first two steps leave the
    // column; only a completed column step replaces it.
    const Lines before = w->List(4);
    prompt.files.push_back(QString::fromStdString(Fixture("svp_probe.txt")));
    w->BitBtn1->click();
    EXPECT_TRUE(w->List(2).empty());
    // Max Depth 20 gives a column of 21 lines, so once the column step runs, 25 m no longer has a
    // value.
    w->eMaxDepth->setText("20");
    w->bRawToSVV->click();
    w->bSVVtoAveragedSV->click();
    EXPECT_EQ(w->List(4), before);
    EXPECT_EQ(w->ColumnLine(25), before[25]);
    w->bAveragedSVtoSVP->click();
    EXPECT_EQ(w->List(4).size(), 21u);
    EXPECT_EQ(w->ColumnLine(25), std::nullopt);

    // `ColumnLine` answers only while the profile is in use; once unticked, even depth 0 gives
    // nullopt.
    w->cUseSVP->setChecked(false);
    EXPECT_TRUE(Offsets->SV->isEnabled());
    EXPECT_EQ(w->ColumnLine(0), std::nullopt);
    // What the operator types into a memo is what the next step reads.
    w->mSortedAveragedSV->setPlainText("0,1500.00,1\n1,1502.00,1");
    w->eMaxDepth->setText("1");
    w->bAveragedSVtoSVP->click();
    EXPECT_EQ(w->List(4), (Lines{"1500.00", "1501.00"}));
    EXPECT_TRUE(w->bSaveClose->isEnabled());
    // A column step that fails leaves nothing to save.
    w->mSortedAveragedSV->setPlainText("0,1500.00,1\n1,1900.00,1");
    w->bAveragedSVtoSVP->click();
    EXPECT_TRUE(w->List(4).empty());
    EXPECT_FALSE(w->bSaveClose->isEnabled());
}

TEST_F(SvpWindow, SaveAndCloseKeepsTheListsForTheNextStart) {
    // The layout save of another window spells the dated copy ".INI": one file.
    const std::string datedColumn = DaySVPFolder + TodayString() + " mSVPColumn.INI";
    ASSERT_TRUE(platform::MakeDirs(DaySVPFolder));
    testing_support::WriteAll(datedColumn, "old\r\n");
    TfSVP* w = Make();
    // At start the window loads the existing dated column copy, so list 4 is "old" before any step
    // runs.
    EXPECT_EQ(w->List(4), Lines{"old"});
    RunSteps(w);
    w->cUseSVP->setChecked(true);
    w->show();
    w->bSaveClose->click();
    EXPECT_FALSE(w->isVisible());
    const auto ref = ReferenceLists();
    std::string column;
    for (const auto& l : ref.at("list4")) column += l + "\r\n";
    // Saving replaces "old" in the dated copy with the column, with CRLF line ends; the same text
    // goes beside the program, and the raw-data copy matches the probe file line for line.
    EXPECT_EQ(testing_support::ReadAll(datedColumn), column);
    EXPECT_FALSE(platform::FileExists(DaySVPFolder + TodayString() + " mSVPColumn.ini"));
    EXPECT_EQ(testing_support::ReadAll(platform::BesideProgram("mSVPColumn.ini")), column);
    EXPECT_EQ(FileLines(DaySVPFolder + TodayString() + " mRawSVData.ini"), FileLines(Fixture("svp_probe.txt")));
    {
        platform::IniFile ini;
        EXPECT_TRUE(ini.ReadBool("SVP", "cUseSVP", false));
        EXPECT_EQ(ini.ReadString("SVP", "eMaxDepth", ""), "30");
    }
    // `fSVP` is nulled so `TearDown` does not delete this window again.
    delete w;
    fSVP = nullptr;

    // The next start: the lists, the parameters and the ticked box come back.
    TfSVP* again = Make();
    EXPECT_EQ(again->List(3), ref.at("list3"));
    EXPECT_EQ(again->List(4), ref.at("list4"));
    EXPECT_EQ(again->eMaxDepth->text(), "30");
    EXPECT_TRUE(again->cUseSVP->isChecked());
    EXPECT_EQ(Offsets->bSVP->text(), "SVP Profile Used");
}

TEST_F(SvpWindow, AListThatCannotBeWrittenStopsSaveAndClose) {
    TfSVP* w = Make();
    RunSteps(w);
    // A folder at that path makes the list-3 file unwritable; its own path is then that folder, so
    // the existence check below skips it.
    ASSERT_TRUE(platform::MakeDirs(platform::BesideProgram("mSortedAveragedSV.ini"))); // a folder in its place
    w->show();
    w->bSaveClose->click();
    EXPECT_TRUE(w->isVisible());
    ASSERT_FALSE(prompt.Texts("message").empty());
    EXPECT_EQ(prompt.Texts("message").back().toStdString(),
              "Cannot write " + platform::BesideProgram("mSortedAveragedSV.ini") + ".");
    // None of the eight, the dated copies written before it included.
    for (int n = 1; n <= 4; ++n) {
        EXPECT_FALSE(platform::FileExists(TfSVP::ListFileDated(n))) << n;
        if (n != 3) EXPECT_FALSE(platform::FileExists(TfSVP::ListFileBesideProgram(n))) << n;
    }
}

TEST_F(SvpWindow, TheGraphHandsBackItsEditOnlyWithSaveAndClose) {
    TfSVP* w = Make();
    w->bGraph->click();
    ASSERT_FALSE(prompt.Texts("message").empty());
    EXPECT_EQ(prompt.Texts("message").back(), "No data to graph. Please process SVP data first.");
    RunSteps(w);
    const Lines list3 = w->List(3);
    // The zero-delay timer fires once the graph window's event loop runs, so the click reaches the
    // graph before `bGraph`'s click returns.
    QTimer::singleShot(0, [] { fSVPGraph->bCancel->click(); });
    w->bGraph->click();
    EXPECT_EQ(w->List(3), list3);
    EXPECT_TRUE(w->bSaveClose->isEnabled());
    // Save && Close without a change still counts as an edit.
    QTimer::singleShot(0, [] { fSVPGraph->bSaveAndClose->click(); });
    w->bGraph->click();
    // Save and Close marks the graph as modified even with no change, which clears the column and
    // disables saving.
    EXPECT_TRUE(fSVPGraph->Modified);
    ASSERT_FALSE(prompt.Texts("message").empty());
    EXPECT_EQ(prompt.Texts("message").back(), "Data updated. Please regenerate SVP Column.");
    EXPECT_FALSE(w->bSaveClose->isEnabled());
    EXPECT_TRUE(w->List(4).empty());
    // The graph returns one line per point, so its size equals the number of non-empty lines in
    // list 3.
    const auto points = std::count_if(list3.begin(), list3.end(), [](const std::string& l) { return !l.empty(); });
    const Lines back = w->List(3);
    EXPECT_EQ(back.size(), static_cast<size_t>(points)) << "one line per point, no padding";
    EXPECT_NE(std::find(back.begin(), back.end(), "12,1500.50,2"), back.end());
    EXPECT_NE(std::find(back.begin(), back.end(), "1,1509.50,1"), back.end());
}

// ---------------------------------------------------------------------------

class SvpGraph : public ::testing::Test {
protected:
    // The window is shown and events are processed so the paint box has its laid-out size before
    // pixels are computed; the profile has 41 points, depths 0..40, with SV cycling from 1490 to
    // 1496 by d % 7.
    void SetUp() override {
        g = new TfSVPGraph();
        g->resize(900, 550);
        g->show();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        Lines lines;
        for (int d = 0; d <= 40; ++d) lines.push_back(std::to_string(d) + "," + std::to_string(1490 + (d % 7)) + ".00,1");
        g->LoadFromStrings(lines);
    }
    void TearDown() override { delete g; }
    // A point's pixel is found through the graph's own conversions, so the tests do not depend on
    // the layout.
    QPoint At(size_t i) const { return {g->SVToX(g->Points[i].SV), g->DepthToY(g->Points[i].Depth)}; }
    // Paints into an offscreen image so the number of grid lines drawn can be read back.
    int Paint() {
        QImage img(g->PaintBox1->size(), QImage::Format_RGB32);
        QPainter p(&img);
        g->PaintBox1Paint(p);
        return g->LastGridLines;
    }
    TfSVPGraph* g = nullptr;
};

TEST_F(SvpGraph, LoadingLeavesOutWhatIsNoSoundVelocity) {
    // Only "3,1500.00,2" and "4,1501.5" load: nan, inf and 1e30 are no sound velocities, and the
    // blank line and "x" do not parse; the line with no hits field gets 1.
    g->LoadFromStrings({"0,nan,1", "1,inf,1", "2,1e30,1", "3,1500.00,2", "4,1501.5", "", "x,1500"});
    ASSERT_EQ(g->Points.size(), 2u);
    EXPECT_EQ(g->Points[0].Hits, 2);
    EXPECT_EQ(g->Points[1].Hits, 1);
    EXPECT_EQ(g->StringGrid1->rowCount(), 2);
    // All near 1500: a span of 10 with 5 % each side.
    g->LoadFromStrings({"0,1500,1", "5,1500,1"});
    EXPECT_DOUBLE_EQ(g->SVMin, 1499.5);
    EXPECT_DOUBLE_EQ(g->SVMax, 1500.5);
    // A grid SV cell set to "nan" drops its point once the grid is read back.
    g->StringGrid1->item(0, 1)->setText("nan");
    g->GridToPoints();
    EXPECT_EQ(g->Points.size(), 1u);
}

TEST_F(SvpGraph, DragChangesOnlyTheSvAndStaysInsideItsRange) {
    EXPECT_EQ(g->PaintBox1->width() > 500, true);
    const QPoint p = At(10);
    // The hit test allows up to 7 pixels on each axis: an offset of (7, 7) finds point 10, while
    // (8, 0) finds nothing.
    EXPECT_EQ(g->FindPointAt(p.x() + 7, p.y() + 7), 10);
    EXPECT_EQ(g->FindPointAt(p.x() + 8, p.y()), -1);
    g->PaintBox1MouseDown(Qt::LeftButton, p.x(), p.y());
    ASSERT_TRUE(g->IsDragging);
    const double minBefore = g->SVMin;
    int x1520 = g->SVToX(1520);
    while (g->XToSV(x1520) < 1520) ++x1520;
    // The 30-pixel vertical move is ignored: the depth stays 10 and the view range does not change
    // during a drag.
    g->PaintBox1MouseMove(x1520, p.y() + 30);
    ASSERT_GT(g->Points.size(), 10u);
    EXPECT_DOUBLE_EQ(g->Points[10].SV, g->XToSV(x1520));
    EXPECT_EQ(g->Points[10].Depth, 10);
    EXPECT_EQ(g->SVMin, minBefore) << "the view stays under the pointer while dragging";
    EXPECT_EQ(g->StringGrid1->item(10, 1)->text().toStdString(), platform::FormatFixed(g->XToSV(x1520), 2));
    // Past 1700 the point keeps its last value.
    const double kept = g->Points[10].SV;
    // One pixel past the pixel for 1701 maps above 1700, so the move there is rejected and the
    // point keeps its value.
    const int past = g->SVToX(1701) + 1;
    ASSERT_GT(g->XToSV(past), 1700);
    g->PaintBox1MouseMove(past, p.y());
    EXPECT_EQ(g->Points[10].SV, kept);
    g->PaintBox1MouseUp(Qt::LeftButton, 0, 0);
    EXPECT_FALSE(g->IsDragging);
    EXPECT_TRUE(g->Modified);

    // The same through the plot's own mouse events.
    const QPoint q = At(30);
    int x1510 = g->SVToX(1510);
    while (g->XToSV(x1510) < 1510) ++x1510;
    // Sends real mouse events to the paint box, to check the same drag through its own event
    // handlers.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), g->PaintBox1->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(g->PaintBox1, &e);
    };
    send(QEvent::MouseButtonPress, q, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(x1510, q.y()), Qt::LeftButton);
    const double moved = g->XToSV(x1510);
    send(QEvent::MouseButtonRelease, QPoint(x1510, q.y()), Qt::NoButton);
    ASSERT_GT(g->Points.size(), 30u);
    EXPECT_DOUBLE_EQ(g->Points[30].SV, moved);
    EXPECT_NE(g->Label1->text().indexOf("(Drag point to edit SV)"), -1);
}

TEST_F(SvpGraph, ALassoSelectsWhatItEnclosesAndDeleteRemovesIt) {
    // A lasso round points 20..22: the box about their pixels, drawn in steps.
    int x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (size_t i = 20; i <= 22; ++i) {
        x0 = std::min(x0, At(i).x()), x1 = std::max(x1, At(i).x());
        y0 = std::min(y0, At(i).y()), y1 = std::max(y1, At(i).y());
    }
    // The margins keep the lasso clear of every point, so the press starts a lasso rather than a
    // drag.
    x0 -= 6, x1 += 6, y0 -= 4, y1 += 4;
    ASSERT_EQ(g->FindPointAt(x0, y0), -1);
    g->PaintBox1MouseDown(Qt::LeftButton, x0, y0);
    ASSERT_TRUE(g->IsLassoActive);
    // A move of 2 pixels is too short to add a vertex; the press point stays the only one.
    g->PaintBox1MouseMove(x0 + 2, y0); // too close: no vertex
    EXPECT_EQ(g->Lasso.size(), 1u);
    g->PaintBox1MouseMove(x1, y0);
    g->PaintBox1MouseMove(x1, y1);
    g->PaintBox1MouseMove(x0, y1);
    g->PaintBox1MouseUp(Qt::LeftButton, x0, y1);
    EXPECT_EQ(g->bDeleteSelected->text(), "Delete Selected (3)");
    EXPECT_TRUE(g->bDeleteSelected->isEnabled());
    for (size_t i = 0; i < g->Points.size(); ++i) EXPECT_EQ(g->Points[i].Selected, i >= 20 && i <= 22) << i;
    g->bDeleteSelected->click();
    // 41 points less 3 leave 38, and index 20 now holds depth 23.
    ASSERT_EQ(g->Points.size(), 38u);
    EXPECT_EQ(g->Points[19].Depth, 19);
    EXPECT_EQ(g->Points[20].Depth, 23);
    EXPECT_EQ(g->bDeleteSelected->text(), "Delete Selected (0)");
    EXPECT_FALSE(g->bDeleteSelected->isEnabled());
    EXPECT_EQ(g->StringGrid1->rowCount(), 38);
    // The integer even-odd rule on a triangle.
    g->Lasso = {QPoint(0, 0), QPoint(100, 0), QPoint(0, 100)};
    EXPECT_TRUE(g->PointInLasso(10, 10));
    EXPECT_FALSE(g->PointInLasso(60, 60));
}

TEST_F(SvpGraph, ZoomStopsAtSpansOfFiveAndZoomingOutStaysBounded) {
    const QPoint mid = At(20);
    const double sv0 = g->SVMin, sv1 = g->SVMax;
    // A wheel delta of 0 leaves the view unchanged.
    g->FormMouseWheel(0, mid.x(), mid.y());
    EXPECT_EQ(g->SVMin, sv0);
    EXPECT_EQ(g->SVMax, sv1);
    // Thirty zoom-in steps reach the smallest span of 5 on both axes.
    for (int i = 0; i < 30; ++i) g->FormMouseWheel(120, mid.x(), mid.y());
    EXPECT_NEAR(g->SVMax - g->SVMin, 5, 1e-9);
    EXPECT_NEAR(g->DepthMax - g->DepthMin, 5, 1e-9);
    // A thousand zoom-out steps leave the view finite, and a paint draws between 1 and 500 grid
    // lines.
    for (int i = 0; i < 1000; ++i) g->FormMouseWheel(-120, mid.x(), mid.y());
    for (double v : {g->SVMin, g->SVMax, g->DepthMin, g->DepthMax}) EXPECT_TRUE(std::isfinite(v));
    const int lines = Paint();
    EXPECT_GT(lines, 0);
    EXPECT_LE(lines, 500);
    // A double click fits the view to the data again: depth max 40.
    g->PaintBox1DblClick();
    EXPECT_DOUBLE_EQ(g->DepthMax, 40);

    // A profile of one depth keeps a finite view.
    g->LoadFromStrings({"7,1500.00,1"});
    for (int i = 0; i < 3; ++i) g->FormMouseWheel(120, 300, 200);
    for (double v : {g->SVMin, g->SVMax, g->DepthMin, g->DepthMax}) EXPECT_TRUE(std::isfinite(v));
    EXPECT_GT(Paint(), 0);
}

TEST_F(SvpGraph, TableRows) {
    g->LoadFromStrings({"0,1500.00,1", "1,1501.25,2"});
    // The click argument is one more than the point index, so 2 selects the second point.
    g->StringGrid1Click(2);
    ASSERT_EQ(g->Points.size(), 2u);
    EXPECT_FALSE(g->Points[0].Selected);
    EXPECT_TRUE(g->Points[1].Selected);
    // An added row takes the last point's depth plus one and its SV, with 0 hits.
    g->bAddRow->click();
    ASSERT_EQ(g->Points.size(), 3u);
    EXPECT_EQ(g->Points[2].Depth, 2);
    EXPECT_EQ(g->Points[2].SV, 1501.25);
    EXPECT_EQ(g->Points[2].Hits, 0);
    g->StringGrid1->setCurrentCell(0, 0);
    // With row 0 current, two deletes remove depths 0 and 1; a third delete is refused, so the
    // last row, depth 2, stays.
    g->bDeleteRow->click();
    g->bDeleteRow->click();
    EXPECT_EQ(g->Points.size(), 1u);
    g->bDeleteRow->click(); // the last data row stays
    EXPECT_EQ(g->Points.size(), 1u);
    EXPECT_EQ(g->Points[0].Depth, 2);
}

} // namespace
