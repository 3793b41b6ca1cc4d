/*
 * A sound-velocity window that turns a source file into a velocity column in four stages: the
 * source lines, the extracted SV/depth pairs, per-metre averages and the column. Each stage is
 * built from the list before it by the svp functions and stored with SetList. SetList also keeps a
 * parsed copy of each list in lists_, which listKnown_ marks stale when the user types into a
 * memo. Producing a stage empties the later ones, and empties the column only while the profile is
 * not in use. Ticking "Use Sound Velocity Profile" checks the column, fixes it in column_ for
 * ColumnLine and ColumnReadingAt, and locks the column memo. Settings go to the SVP section on
 * every close, and the four lists go to eight files on "Save && Close".
 */
#include "survey/uSVP.h"

#include "frame/FormPlacement.h"
#include "platform/TranslationPass.h"
#include "platform/Tolvextranslation.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/Guard.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"
#include "survey/Bathymetry.h"
#include "survey/SurveyHost.h"
#include "survey/uSVPGraph.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Set by the first window constructed and cleared by that window's destructor.
TfSVP* fSVP = nullptr;

namespace {

const char* kSection = "SVP";
// Each name serves as the object name of list n's memo, at index n-1, and as the base name of its
// two files.
const char* const kListNames[4] = {"mRawSVData", "mRawSVExtracted", "mSortedAveragedSV", "mSVPColumn"};

QString Q(const std::string& s) { return QString::fromStdString(s); }


// Unlike SetList, which puts '\n' only between lines, this ends every line with a newline, the
// last one included.
std::string JoinLines(const svp::Lines& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

} // namespace

TfSVP::TfSVP(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fSVP"));
    setWindowTitle(QStringLiteral("Sound Velocity"));
    auto named = [](QObject* w, const char* name) { w->setObjectName(QString::fromLatin1(name)); };
    auto* root = new QVBoxLayout(this);

    gParameters = new QGroupBox(QStringLiteral("Parameters"), this);
    named(gParameters, "gParameters");
    auto* params = new QHBoxLayout(gParameters);
    BitBtn1 = new QPushButton(QStringLiteral("SVP"), gParameters);
    named(BitBtn1, "BitBtn1");
    bGraph = new QPushButton(QStringLiteral("Graph"), gParameters);
    named(bGraph, "bGraph");
    lSearchString = new QLabel(QStringLiteral("Format Identifier for SV && P"), gParameters);
    named(lSearchString, "lSearchString");
    eSearchString = new QLineEdit(QString::fromLatin1(svp::kDefaultPattern), gParameters);
    named(eSearchString, "eSearchString");
    lSearchString->setBuddy(eSearchString);
    lMaxDepth = new QLabel(QStringLiteral("Max Depth"), gParameters);
    named(lMaxDepth, "lMaxDepth");
    // The same depth that Defaults1Click restores.
    eMaxDepth = new QLineEdit(QStringLiteral("200"), gParameters);
    named(eMaxDepth, "eMaxDepth");
    lMaxDepth->setBuddy(eMaxDepth);
    rSVFirst = new QRadioButton(QStringLiteral("SV first"), gParameters);
    named(rSVFirst, "rSVFirst");
    rDFirst = new QRadioButton(QStringLiteral("Depth first"), gParameters);
    named(rDFirst, "rDFirst");
    rSVFirst->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{BitBtn1, bGraph, lSearchString, eSearchString, lMaxDepth,
                                                      eMaxDepth, rSVFirst, rDFirst})
        params->addWidget(w);
    root->addWidget(gParameters);

    auto* lists = new QHBoxLayout();
    const char* titles[4] = {"Source SVP Data", "Raw SV values", "Averaged SV Values", "SV Column"};
    QPlainTextEdit** memos[4] = {&mRawSVData, &mRawSVExtracted, &mSortedAveragedSV, &mSVPColumn};
    // There is one step button between each pair of neighbouring lists, so three buttons for four
    // lists.
    QPushButton** steps[3] = {&bRawToSVV, &bSVVtoAveragedSV, &bAveragedSVtoSVP};
    const char* stepNames[3] = {"bRawToSVV", "bSVVtoAveragedSV", "bAveragedSVtoSVP"};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QGroupBox(QString::fromLatin1(titles[i]), this);
        auto* l = new QVBoxLayout(box);
        *memos[i] = new QPlainTextEdit(box);
        named(*memos[i], kListNames[i]);
        (*memos[i])->setLineWrapMode(QPlainTextEdit::NoWrap);
        // A long cast fills a memo with 100,000 lines: no undo history for that.
        (*memos[i])->setUndoRedoEnabled(false);
        l->addWidget(*memos[i]);
        // A user edit marks the cached list stale so List(n) reparses the memo; SetList's own
        // setPlainText is kept out by settingList_, because SetList stores the cache itself.
        connect(*memos[i], &QPlainTextEdit::textChanged, this, [this, i] {
            if (!settingList_) listKnown_[i] = false;
        });
        lists->addWidget(box, 1);
        if (i < 3) {
            *steps[i] = new QPushButton(QStringLiteral("\u25B6"), this);
            named(*steps[i], stepNames[i]);
            (*steps[i])->setFixedWidth(28);
            lists->addWidget(*steps[i]);
        }
    }
    root->addLayout(lists, 1);

    auto* foot = new QHBoxLayout();
    cUseSVP = new QCheckBox(QStringLiteral("Use Sound Velocity Profile"), this);
    named(cUseSVP, "cUseSVP");
    bSaveClose = new QPushButton(QStringLiteral("Save && Close"), this);
    named(bSaveClose, "bSaveClose");
    // Enabled only once bAveragedSVtoSVP has built a column.
    bSaveClose->setEnabled(false);
    foot->addWidget(cUseSVP);
    foot->addStretch(1);
    foot->addWidget(bSaveClose);
    root->addLayout(foot);

    mDefault = new QMenu(this);
    named(mDefault, "mDefault");
    QAction* defaults = mDefault->addAction(QStringLiteral("Defaults"));
    named(defaults, "Defaults1");
    QAction* detect = mDefault->addAction(QStringLiteral("Auto Dedetct"));
    named(detect, "AutoDedetct1");
    // eventFilter turns a context-menu event on any of these widgets into the mDefault menu, and a
    // double-click on eSearchString into a pattern reset.
    for (QWidget* w : std::initializer_list<QWidget*>{gParameters, eSearchString, eMaxDepth, rSVFirst, rDFirst})
        w->installEventFilter(this);

    connect(BitBtn1, &QPushButton::clicked, this, platform::GuardedSlot(this, &TfSVP::BitBtn1Click));
    connect(bGraph, &QPushButton::clicked, this, platform::GuardedSlot(this, &TfSVP::bGraphClick));
    connect(bRawToSVV, &QPushButton::clicked, this, platform::GuardedSlot(this, &TfSVP::bRawToSVVClick));
    connect(bSVVtoAveragedSV, &QPushButton::clicked, this, platform::GuardedSlot(this, &TfSVP::bSVVtoAveragedSVClick));
    connect(bAveragedSVtoSVP, &QPushButton::clicked, this, platform::GuardedSlot(this, &TfSVP::bAveragedSVtoSVPClick));
    connect(bSaveClose, &QPushButton::clicked, this, platform::GuardedSlot(this, &TfSVP::BitBtn2Click));
    connect(defaults, &QAction::triggered, this, platform::GuardedSlot(this, &TfSVP::Defaults1Click));
    connect(detect, &QAction::triggered, this, platform::GuardedSlot(this, &TfSVP::AutoDedetct1Click));
    // The box's handler runs whenever its state changes, also from code (creation).
    connect(cUseSVP, &QCheckBox::toggled, this, platform::GuardedSlot(this, &TfSVP::cUseSVPClick));

    resize(980, 520);
    // Only the first window becomes fSVP; any later one leaves the pointer as it is.
    if (!fSVP) fSVP = this;
    RegisterTranslatedWindow(this);
    // Runs last, after the connections, so when ReadSettings ticks cUseSVP, cUseSVPClick checks
    // the loaded column.
    platform::Guarded([this] { FormCreate(); });
}

TfSVP::~TfSVP() {
    if (fSVP == this) fSVP = nullptr;
}

svp::Language TfSVP::Lang() const {
    // Without a Translation object, English is used.
    return svp::LanguageFor(Translation ? Translation->CurrentLanguage : std::string("en"));
}

void TfSVP::Say(const std::string& text) { platform::GetPrompt().Message(Q(text)); }

QPlainTextEdit* TfSVP::Memo(int n) const {
    switch (n) {
    case 1: return mRawSVData;
    case 2: return mRawSVExtracted;
    case 3: return mSortedAveragedSV;
    // Only 1 to 3 pick the earlier memos; any other n gives the column memo.
    default: return mSVPColumn;
    }
}

svp::Lines TfSVP::List(int n) const {
    // n must be 1 to 4, since n-1 indexes lists_ and listKnown_; the memo is parsed only when the
    // cache is stale, and a copy is returned.
    const size_t i = static_cast<size_t>(n - 1);
    if (!listKnown_[i]) {
        lists_[i] = svp::SplitLines(Memo(n)->toPlainText().toStdString());
        listKnown_[i] = true;
    }
    return lists_[i];
}

void TfSVP::SetList(int n, const svp::Lines& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    settingList_ = true;
    Memo(n)->setPlainText(Q(text));
    settingList_ = false;
    // What the memo reads back (a list of one empty line reads as none).
    lists_[n - 1] = svp::SplitLines(text);
    listKnown_[n - 1] = true;
    // The column copy follows list 4 whenever code sets that list, ticked or not; user typing
    // cannot change it once ticked, because cUseSVPClick then makes the memo read-only.
    if (n == 4) column_ = lists_[3];
}

bool TfSVP::ProfileInUse() const { return cUseSVP->isChecked(); }

std::optional<std::string> TfSVP::ColumnLine(int i) const {
    // The index is 0-based; an unticked box or an index outside the column gives no value.
    if (!ProfileInUse() || i < 0 || i >= static_cast<int>(column_.size())) return std::nullopt;
    return column_[static_cast<size_t>(i)];
}

std::optional<svp::ColumnReading> TfSVP::ColumnReadingAt(int i) const {
    if (!ProfileInUse()) return std::nullopt;
    return svp::ReadColumn(column_, i);
}

std::string TfSVP::ListFileBesideProgram(int n) {
    return platform::OneSpelling(platform::BesideProgram(std::string(kListNames[n - 1]) + ".ini"));
}

std::string TfSVP::ListFileDated(int n) {
    // The dated file name is the day folder, today's string, a space, the list's name and ".ini".
    return platform::OneSpelling(DaySVPFolder + TodayString() + " " + kListNames[n - 1] + ".ini");
}

void TfSVP::LoadLists() {
    for (int n = 1; n <= 4; ++n)
        for (const std::string& path : {ListFileBesideProgram(n), ListFileDated(n)}) {
            std::string bytes;
            if (platform::FileExists(path) && platform::ReadFileBytes(path, bytes)) SetList(n, svp::SplitLines(bytes));
        }
}

void TfSVP::ReadSettings() {
    platform::IniFile ini;
    // The current text is the fallback, so a missing key keeps the constructor's value.
    eSearchString->setText(Q(ini.ReadString(kSection, "eSearchString", eSearchString->text().toStdString())));
    eMaxDepth->setText(Q(ini.ReadString(kSection, "eMaxDepth", eMaxDepth->text().toStdString())));
    const bool svFirst = ini.ReadBool(kSection, "rSVFirst", true);
    const bool dFirst = ini.ReadBool(kSection, "rDFirst", false);
    (dFirst && !svFirst ? rDFirst : rSVFirst)->setChecked(true);
    bool anyText = false;
    // The column counts as having text when some line holds more than spaces and tabs.
    for (const auto& l : List(4))
        if (l.find_first_not_of(" \t") != std::string::npos) anyText = true;
    // Ticking runs the box's handler, which checks the column once more.
    if (ini.ReadBool(kSection, "cUseSVP", false) && anyText) cUseSVP->setChecked(true);
}

void TfSVP::FormCreate() {
    // The lists come first so that the column check run by ReadSettings sees the loaded column.
    LoadLists();
    ReadSettings();
}

// Called from showEvent only for shows the program itself starts.
void TfSVP::FormShow() { LoadFormPlacement(this, false); }

// Saves the settings only, not the lists; closeEvent calls it on every close, including the one
// after "Save && Close".
void TfSVP::FormCloseQuery() {
    platform::IniFile ini;
    platform::IniUpdate batch(ini);
    ini.WriteBool(kSection, "cUseSVP", cUseSVP->isChecked());
    ini.WriteString(kSection, "eSearchString", eSearchString->text().toStdString());
    ini.WriteString(kSection, "eMaxDepth", eMaxDepth->text().toStdString());
    ini.WriteBool(kSection, "rSVFirst", rSVFirst->isChecked());
    ini.WriteBool(kSection, "rDFirst", rDFirst->isChecked());
}

void TfSVP::EmptyColumnUnlessInUse() {
    if (!ProfileInUse()) SetList(4, {});
}

void TfSVP::BitBtn1Click() {
    const QString file = platform::GetPrompt().OpenFileName(this, QStringLiteral("Open"), QString(),
                                                            QStringLiteral("Sound Velocity File [*.*] (*)"));
    // A cancelled dialog or an unreadable file leaves every list unchanged.
    if (file.isEmpty()) return;
    std::string bytes;
    if (!platform::ReadFileBytes(file.toStdString(), bytes)) {
        Say("Cannot read " + file.toStdString() + ".");
        return;
    }
    // The later stages no longer match the new source, so they are emptied before it is stored.
    for (int n = 2; n <= 3; ++n) SetList(n, {});
    EmptyColumnUnlessInUse();
    SetList(1, svp::SplitLines(bytes));
}

void TfSVP::bRawToSVVClick() {
    auto ask = [](const std::string& text) {
        // ExtractPairs may ask the user OK/Cancel; only OK counts as yes.
        return platform::GetPrompt().AskOkCancel(QStringLiteral("Warning"), Q(text)) == platform::Answer::Ok;
    };
    const auto r = svp::ExtractPairs(List(1), eSearchString->text().toStdString(), rSVFirst->isChecked(), Lang(), ask);
    // On failure, lists 2 to 4 keep their contents.
    if (!r.ok) {
        Say(r.error);
        return;
    }
    SetList(2, r.list2);
    SetList(3, {});
    EmptyColumnUnlessInUse();
}

void TfSVP::bSVVtoAveragedSVClick() {
    std::string why;
    // A rejected depth fills why with the message, in the window's language.
    const auto m = svp::ParseMaxDepth(eMaxDepth->text().toStdString(), Lang(), &why);
    if (!m) {
        Say(why);
        return;
    }
    const auto r = svp::AveragePerMetre(List(2), *m, Lang());
    if (!r.ok) {
        Say(r.error);
        return;
    }
    SetList(3, r.list3);
    EmptyColumnUnlessInUse();
}

void TfSVP::bAveragedSVtoSVPClick() {
    std::string why;
    const auto m = svp::ParseMaxDepth(eMaxDepth->text().toStdString(), Lang(), &why);
    if (!m) {
        Say(why);
        return;
    }
    const auto r = svp::BuildColumn(List(3), *m, Lang());
    // On failure the Save button is disabled, so a column that no longer matches list 3 cannot be
    // saved.
    if (!r.ok) {
        // A column in use stays as it is: the soundings go on with it.
        EmptyColumnUnlessInUse();
        bSaveClose->setEnabled(false);
        Say(r.error);
        return;
    }
    SetList(4, r.list4);
    // The column was built without error, so it may now be saved.
    bSaveClose->setEnabled(true);
}

void TfSVP::AutoDedetct1Click() {
    const auto d = svp::DetectPattern(List(1), Lang());
    if (!d.ok) {
        Say(d.error);
        return;
    }
    // Only the pattern and the order buttons change; the lists stay as they are.
    eSearchString->setText(Q(d.pattern));
    (d.svFirst ? rSVFirst : rDFirst)->setChecked(true);
    Say(d.summary);
}

void TfSVP::Defaults1Click() {
    eSearchString->setText(QString::fromLatin1(svp::kDefaultPattern));
    eMaxDepth->setText(QStringLiteral("200"));
    rSVFirst->setChecked(true);
}

void TfSVP::eSearchStringDblClick() { eSearchString->setText(QString::fromLatin1(svp::kDefaultPattern)); }

void TfSVP::cUseSVPClick() {
    // English captions are used only when Lang() is English; any other language gets the second
    // caption.
    const bool en = Lang() == svp::Language::English;
    if (cUseSVP->isChecked()) {
        // An empty text from CheckColumn means the column passed.
        const std::string problem = svp::CheckColumn(List(4), Lang());
        if (!problem.empty()) {
            cUseSVP->setChecked(false); // runs the unticked branch
            Say(problem);
            return;
        }
        // The column memo becomes read-only so that column_ and the memo cannot drift apart while
        // the profile is in use.
        column_ = List(4);
        mSVPColumn->setReadOnly(true);
        // Without an Offsets window, only this window changes.
        if (Offsets) {
            Offsets->SV->setEnabled(false);
            Offsets->bSVP->setText(en ? QStringLiteral("SVP Profile Used") : QStringLiteral("Ses Hızı Profili Devrede"));
        }
        return;
    }
    mSVPColumn->setReadOnly(false);
    if (Offsets) {
        Offsets->SV->setEnabled(true);
        Offsets->bSVP->setText(en ? QStringLiteral("Single SV Used") : QStringLiteral("Tek Ses Hızı Değeri"));
    }
}

void TfSVP::bGraphClick() {
    const svp::Lines list3 = List(3);
    if (list3.empty()) {
        Say("No data to graph. Please process SVP data first.");
        return;
    }
    // Created once, parented to this window, and reused on later clicks.
    if (!fSVPGraph) fSVPGraph = new TfSVPGraph(this);
    fSVPGraph->LoadFromStrings(list3);
    // A cancelled dialog, or one accepted without edits, leaves list 3 and the column alone.
    if (fSVPGraph->exec() != QDialog::Accepted || !fSVPGraph->Modified) return;
    svp::Lines edited;
    fSVPGraph->SaveToStrings(edited);
    SetList(3, edited);
    EmptyColumnUnlessInUse();
    // The edited averages no longer match the column, so it must be rebuilt before it can be
    // saved.
    bSaveClose->setEnabled(false);
    Say("Data updated. Please regenerate SVP Column.");
}

bool TfSVP::SaveLists(std::string* why) const {
    platform::MakeDirs(DaySVPFolder);
    // All eight or none: a mix of new and old lists would not belong together.
    std::vector<platform::FileBytes> files;
    for (bool dated : {true, false})
        for (int n = 1; n <= 4; ++n)
            files.push_back({dated ? ListFileDated(n) : ListFileBesideProgram(n), platform::ToCrLf(JoinLines(List(n)))});
    std::string failed;
    if (platform::AtomicWriteFiles(files, &failed)) return true;
    // why may be null, in which case only false reports the failure.
    if (why) *why = "Cannot write " + failed + ".";
    return false;
}

void TfSVP::BitBtn2Click() {
    // The eight lists before the layout save, which rewrites the four dated ones:
    // after a failure here none of the eight may have changed.
    std::string why;
    if (!SaveLists(&why)) {
        Say(why);
        return;
    }
    // Without a host, the layout is not saved, but the window still closes; close() then saves the
    // settings through closeEvent.
    if (SurveyHost* host = TheSurveyHost()) host->SaveLayout();
    close();
}

void TfSVP::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Window-system shows, such as restoring from a minimized state, leave the placement as it is.
    if (!e->spontaneous()) platform::Guarded([this] { FormShow(); });
}

void TfSVP::closeEvent(QCloseEvent* e) {
    platform::Guarded([this] { FormCloseQuery(); });
    // A close is always accepted, even if saving the settings throws inside Guarded.
    e->accept();
}

bool TfSVP::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        // The event is consumed, so the widget's own context menu does not appear.
        mDefault->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    // Double-clicks on other filtered widgets pass on to QWidget::eventFilter.
    if (watched == eSearchString && event->type() == QEvent::MouseButtonDblClick) {
        platform::Guarded([this] { eSearchStringDblClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
