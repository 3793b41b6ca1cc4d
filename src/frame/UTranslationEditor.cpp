/*
 * Shows the master keys of the Translation object in a three-column grid of key, English text and
 * one chosen language's text, and writes the edits back. FillTranslationGrid rebuilds the grid and
 * records in gridLanguage_ which language the third column holds; SaveGrid writes to that language
 * even if the list has moved since. Modified tracks unsaved operator edits: cell edits set it
 * through itemChanged, while cells written by code are screened out by FillScope setting filling_.
 */
#include "frame/UTranslationEditor.h"

#include "platform/Guard.h"
#include "platform/Prompt.h"
#include "platform/Tolvextranslation.h"
#include "platform/TranslationPass.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

TfTranslationEditor* fTranslationEditor = nullptr;

namespace {
// Converters between std::string and QString; the std::string side is UTF-8 both ways.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

QTableWidgetItem* KeyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Without ItemIsEditable the key cells can be selected but not edited.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable); // the fixed column
    return item;
}

// Blanks and control characters off both ends, as the operator means the word.
QString TrimControls(const QString& s) {
    // Code units up to 0x20 (blank and the C0 controls) and from 0x7F to 0x9F (DEL and the C1
    // controls) are junk; e.g. a tab, blank, "Depth" and a carriage return give "Depth".
    auto junk = [](QChar c) { return c.unicode() <= 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F); };
    qsizetype b = 0, e = s.size();
    while (b < e && junk(s[b])) ++b;
    while (e > b && junk(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// Cell changes made by the window itself are no edits of the operator.
class FillScope {
public:
    explicit FillScope(bool& flag) : flag_(flag) { flag_ = true; }
    // While the scope lives, filling_ makes the itemChanged handler ignore every cell written
    // inside it, and the flag drops again even when the fill is left by an exception.
    ~FillScope() { flag_ = false; }

private:
    bool& flag_;
};
} // namespace

TfTranslationEditor::TfTranslationEditor(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("fTranslationEditor"));
    setWindowTitle(QStringLiteral("Translation Editor"));

    LabelLanguage = new QLabel(QStringLiteral("Edit Language:"), this);
    LabelLanguage->setObjectName(QStringLiteral("LabelLanguage"));
    cbLanguage = new QComboBox(this);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    cbLanguage->setEditable(false);
    cbLanguage->setFixedWidth(80);
    btReload = new QPushButton(QStringLiteral("Reload"), this);
    btReload->setObjectName(QStringLiteral("btReload"));
    btSave = new QPushButton(QStringLiteral("Save Changes"), this);
    btSave->setObjectName(QStringLiteral("btSave"));
    sgTranslations = new QTableWidget(this);
    sgTranslations->setObjectName(QStringLiteral("sgTranslations"));
    sgTranslations->verticalHeader()->setVisible(false);
    sgTranslations->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgTranslations->setEditTriggers(QAbstractItemView::AllEditTriggers);
    edNewKey = new QLineEdit(this);
    edNewKey->setObjectName(QStringLiteral("edNewKey"));
    btAddKey = new QPushButton(QStringLiteral("Add Key"), this);
    btAddKey->setObjectName(QStringLiteral("btAddKey"));
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));

    auto* top = new QHBoxLayout;
    top->addWidget(LabelLanguage);
    top->addWidget(cbLanguage);
    top->addWidget(btReload);
    top->addWidget(btSave);
    top->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(edNewKey, 1);
    bottom->addWidget(btAddKey);
    bottom->addWidget(LabelStatus, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sgTranslations, 1);
    layout->addLayout(bottom);
    resize(750, 450);

    // The list's change is the operator's choice only; filling it from code asks nothing.
    connect(cbLanguage, &QComboBox::activated, this, [this] { platform::Guarded([this] { cbLanguageChange(); }); });
    connect(btReload, &QPushButton::clicked, this, [this] { platform::Guarded([this] { btReloadClick(); }); });
    connect(btSave, &QPushButton::clicked, this, [this] { platform::Guarded([this] { btSaveClick(); }); });
    connect(btAddKey, &QPushButton::clicked, this, [this] { platform::Guarded([this] { btAddKeyClick(); }); });
    connect(sgTranslations, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_ || !item) return;
        // The row is passed one-based: an edit in row 0, column 2 arrives as column 2, row 1, and
        // marks the window modified.
        platform::Guarded([&] { sgTranslationsSetEditText(item->column(), item->row() + 1, item->text()); });
    });
}

TfTranslationEditor::~TfTranslationEditor() {
    if (fTranslationEditor == this) fTranslationEditor = nullptr;
}

void TfTranslationEditor::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (e->spontaneous()) return; // restored from minimised: not a new showing
    // The window is centred on its screen only at its first showing; later showings keep the place
    // it was moved to.
    if (!placed_) {
        placed_ = true;
        if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            QRect r = frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
    // Every such showing refills list and grid from Translation and clears Modified, so edits left
    // unsaved when the window was hidden are replaced.
    platform::Guarded([this] { FormShow(); });
}

void TfTranslationEditor::FormShow() {
    // Captions are translated only while a Translation object exists; otherwise the constructor's
    // English captions stay.
    if (Translation) {
        setWindowTitle(TranslateCaption(QStringLiteral("Translation Editor")));
        LabelLanguage->setText(TranslateCaption(QStringLiteral("Edit Language:")));
        btReload->setText(TranslateCaption(QStringLiteral("Reload")));
        btSave->setText(TranslateCaption(QStringLiteral("Save Changes")));
        btAddKey->setText(TranslateCaption(QStringLiteral("Add Key")));
    }
    FillLanguageList();
    FillTranslationGrid();
    Modified = false;
    LabelStatus->clear();
}

void TfTranslationEditor::FillLanguageList() {
    // Signals are blocked while the list is rebuilt, so clearing and refilling it reaches no
    // handler.
    const QSignalBlocker block(cbLanguage);
    cbLanguage->clear();
    if (!Translation) return;
    for (const auto& code : Translation->Languages) cbLanguage->addItem(Q(code));
    int i = cbLanguage->findText(Q(Translation->CurrentLanguage), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // When the current language is not in the list the first entry is chosen; an empty list leaves
    // index -1 and an empty currentText.
    if (i < 0 && cbLanguage->count() > 0) i = 0;
    cbLanguage->setCurrentIndex(i);
}

void TfTranslationEditor::FillTranslationGrid() {
    FillScope scope(filling_);
    std::vector<std::string> keys;
    if (Translation) keys = Translation->GetMasterKeys();
    gridLanguage_ = cbLanguage->currentText();
    const std::string lang = S(gridLanguage_);

    sgTranslations->clear();
    sgTranslations->setColumnCount(3);
    sgTranslations->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("English"), gridLanguage_});
    sgTranslations->setColumnWidth(0, 200);
    sgTranslations->setColumnWidth(1, 250);
    sgTranslations->setColumnWidth(2, 250);
    // At least one row: an empty key list gives one blank row whose empty key SaveGrid skips.
    sgTranslations->setRowCount(std::max<int>(1, static_cast<int>(keys.size())));
    if (keys.empty()) {
        sgTranslations->setItem(0, 0, KeyItem(QString()));
        sgTranslations->setItem(0, 1, new QTableWidgetItem);
        sgTranslations->setItem(0, 2, new QTableWidgetItem);
    }
    for (int r = 0; r < static_cast<int>(keys.size()); ++r) {
        const std::string& key = keys[r];
        sgTranslations->setItem(r, 0, KeyItem(Q(key)));
        // Translation is non-null here, as keys stays empty without it.
        sgTranslations->setItem(r, 1, new QTableWidgetItem(Q(Translation->TranslateFor("en", key))));
        sgTranslations->setItem(r, 2, new QTableWidgetItem(Q(Translation->TranslateFor(lang, key))));
    }
}

void TfTranslationEditor::cbLanguageChange() {
    if (Modified) {
        platform::Answer a =
            platform::GetPrompt().Ask(QStringLiteral("Confirm"), QStringLiteral("Do you want to save changes?"), true);
        // Cancel leaves the grid and its edits as they are; No falls through and drops them.
        if (a == platform::Answer::Cancel) return;
        // The operator asked for the edits to be kept: when they could not be
        // saved, stay on them instead of throwing them away.
        if (a == platform::Answer::Yes && Translation && !SaveGrid()) return;
    }
    FillTranslationGrid();
    Modified = false;
    LabelStatus->clear();
}

void TfTranslationEditor::btReloadClick() {
    if (!Translation) return;
    // Edits in the grid are replaced by the reloaded texts without asking.
    Translation->ReloadLanguages();
    FillLanguageList();
    FillTranslationGrid();
    Modified = false;
    LabelStatus->setText(QStringLiteral("Reloaded"));
}

// Precondition: Translation is non-null; both callers check it first.
bool TfTranslationEditor::SaveGrid() {
    const std::string lang = S(gridLanguage_);
    for (int r = 0; r < sgTranslations->rowCount(); ++r) {
        auto text = [&](int c) {
            QTableWidgetItem* item = sgTranslations->item(r, c);
            return item ? S(item->text()) : std::string();
        };
        const std::string key = text(0);
        if (key.empty()) continue; // the blank row of an empty grid is no entry
        Translation->SetEntry("en", key, text(1));
        // Every row with a key is written, edited or not; when the grid's language is "en", column
        // 2 is written after column 1 and so wins.
        Translation->SetEntry(lang, key, text(2));
    }
    // The English file is saved in every case, before any check, and its result is not looked at.
    Translation->SaveLanguage("en");
    if (lang == "en") {
        LabelStatus->setText(QStringLiteral("Nothing saved - English texts are the keys themselves"));
        return false;
    }
    // The grid's language is written to its file only while it is the program's current language.
    if (lang != Translation->CurrentLanguage) {
        LabelStatus->setText(QStringLiteral("Nothing saved - switch the program to %1 first").arg(gridLanguage_.toUpper()));
        return false;
    }
    if (!Translation->SaveLanguage(lang)) {
        LabelStatus->setText(QStringLiteral("Save failed!"));
        platform::GetPrompt().Error(QStringLiteral("Unable to write to %1").arg(Q(Translation->LanguageFileName(lang))));
        return false;
    }
    // Only a successful save of the grid's language clears Modified and returns true.
    Modified = false;
    LabelStatus->setText(QStringLiteral("Saved!"));
    return true;
}

void TfTranslationEditor::btSaveClick() {
    if (!Translation) return;
    SaveGrid();
}

void TfTranslationEditor::btAddKeyClick() {
    const QString key = TrimControls(edNewKey->text());
    if (key.isEmpty()) return;
    for (int r = 0; r < sgTranslations->rowCount(); ++r) {
        QTableWidgetItem* item = sgTranslations->item(r, 0);
        // The match is exact, case included, against every row's key.
        if (item && item->text() == key) {
            LabelStatus->setText(QStringLiteral("Key already exists"));
            return;
        }
    }
    {
        FillScope scope(filling_);
        int r = sgTranslations->rowCount();
        sgTranslations->setRowCount(r + 1);
        sgTranslations->setItem(r, 0, KeyItem(key));
        // The English text starts as the key itself; the language text starts empty.
        sgTranslations->setItem(r, 1, new QTableWidgetItem(key));
        sgTranslations->setItem(r, 2, new QTableWidgetItem(QString()));
    }
    edNewKey->clear();
    // The row was added inside FillScope, so Modified is set here by hand.
    Modified = true;
    LabelStatus->setText(QStringLiteral("Key added - don't forget to save"));
}

void TfTranslationEditor::sgTranslationsSetEditText(int column, int row, const QString&) {
    // Edits in the key column (0) are ignored; every call from itemChanged has a row of at least
    // 1.
    if (row > 0 && column > 0) {
        Modified = true;
        LabelStatus->setText(QStringLiteral("Modified"));
    }
}
