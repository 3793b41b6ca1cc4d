/*
 * The theme window's behaviour. Each show that the program itself makes records the active look,
 * and the plan's back colour unless the shallow alarm is on screen. It then fills the list with
 * the theme names and selects the active one without previewing it. Choosing a row applies that
 * look and paints the plan in the panel colour. Save && Exit stores the chosen name under
 * APPLICATION/ThemeStyle in the ini file. Cancel re-applies the look and plan colour recorded at
 * show. Every slot runs inside platform::Guarded.
 */
#include "frame/uTheme.h"

#include "canvas/TolvexCanvas.h"
#include "frame/PlanHost.h"
#include "frame/Themes.h"
#include "platform/Guard.h"
#include "platform/IniFile.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

TfTheme* fTheme = nullptr;

namespace {

// The plan canvas of the program-wide plan host. It is null when there is no host or the host has
// no canvas, so every caller checks it.
TTolvexCanvas* Plan() {
    PlanHost* host = ThePlanHost();
    return host ? host->PlanCanvas() : nullptr;
}

// False when there is no host. Callers use it to leave the plan colour alone while the shallow
// alarm owns it.
bool AlarmShown() {
    PlanHost* host = ThePlanHost();
    return host && host->ShallowAlarmShown();
}

// Sets the back colour and repaints at once instead of waiting for the event loop. Without a
// canvas it does nothing.
void PaintPlan(TColor color) {
    TTolvexCanvas* c = Plan();
    if (!c) return;
    c->SetBackColor(color);
    c->Invalidate();
    c->RepaintNow();
}

} // namespace

TfTheme::TfTheme(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fTheme"));
    setWindowTitle(QStringLiteral("Theme Selection"));
    setFixedSize(320, 612);

    auto* outer = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("Select Theme"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* inGroup = new QVBoxLayout(GroupBox1);
    lInfo = new QLabel(GroupBox1);
    lInfo->setObjectName(QStringLiteral("lInfo"));
    lbThemeList = new QListWidget(GroupBox1);
    lbThemeList->setObjectName(QStringLiteral("lbThemeList"));
    inGroup->addWidget(lInfo);
    inGroup->addWidget(lbThemeList, 1);
    outer->addWidget(GroupBox1, 1);

    auto* buttons = new QHBoxLayout;
    // In a button text "&&" shows a single "&", because a lone "&" marks a mnemonic.
    bSaveExit = new QPushButton(QStringLiteral("Save && Exit"), this);
    bSaveExit->setObjectName(QStringLiteral("bSaveExit"));
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    // Enter in the list must not store a look; only a button press does.
    for (QPushButton* b : {bSaveExit, bCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);

    // A new row previews, whether the mouse or an arrow key chose it; a click on the
    // row already chosen previews it again (the plan takes the panel colour).
    connect(lbThemeList, &QListWidget::currentRowChanged, this,
            [this] { platform::Guarded([this] { lbThemeListClick(); }); });
    connect(lbThemeList, &QListWidget::itemClicked, this,
            [this] { platform::Guarded([this] { lbThemeListClick(); }); });
    connect(bSaveExit, &QPushButton::clicked, this, [this] { platform::Guarded([this] { bSaveExitClick(); }); });
    connect(bCancel, &QPushButton::clicked, this, [this] { platform::Guarded([this] { bCancelClick(); }); });
}

void TfTheme::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only shows that the program makes reset the recorded state, so restoring a minimised window
    // does not overwrite what Cancel goes back to.
    if (!e->spontaneous()) platform::Guarded([this] { FormShow(); });
}

void TfTheme::FormShow() {
    StyleAtShow = ActiveThemeName();
    backColorAtShow_.reset();
    // While the alarm is shown the optional stays empty, and Cancel then leaves the plan colour
    // untouched.
    if (TTolvexCanvas* c = Plan(); c && !AlarmShown()) backColorAtShow_ = c->BackColor;
    // Filling and selecting is not the operator's choice: it previews nothing.
    const QSignalBlocker quiet(lbThemeList);
    lbThemeList->clear();
    lbThemeList->addItems(ThemeNames());
    lInfo->setText(QStringLiteral("Available themes: %1. Select to preview.").arg(lbThemeList->count()));
    // Row 0 is the default when the active name matches no entry; names are compared without
    // regard to case.
    int row = 0;
    for (int i = 0; i < lbThemeList->count(); ++i) {
        if (lbThemeList->item(i)->text().compare(StyleAtShow, Qt::CaseInsensitive) == 0) {
            row = i;
            break;
        }
    }
    // This runs under the signal blocker, so the selection moves without a preview.
    lbThemeList->setCurrentRow(row);
}

void TfTheme::lbThemeListClick() {
    QListWidgetItem* item = lbThemeList->currentItem();
    if (!item) return;
    try {
        // Both the new row and the click on it arrive here: the look is set once.
        if (ActiveThemeName().compare(item->text(), Qt::CaseInsensitive) != 0) ApplyTheme(item->text());
        // The colour is painted even when the look did not change, so a second click restores the
        // panel colour after something else repainted the plan.
        if (!AlarmShown()) PaintPlan(platform::FromQColor(ActivePanelColor()));
    } catch (...) {
    }
}

void TfTheme::bSaveExitClick() {
    // With no current row nothing is written, and the window closes either way.
    if (QListWidgetItem* item = lbThemeList->currentItem()) {
        platform::IniFile ini;
        ini.WriteString("APPLICATION", "ThemeStyle", item->text().toStdString());
    }
    close();
}

void TfTheme::bCancelClick() {
    try {
        // This comparison is case-sensitive, so a stored name that differs only in case is applied
        // again.
        if (ActiveThemeName() != StyleAtShow) ApplyTheme(StyleAtShow);
        if (backColorAtShow_ && !AlarmShown()) PaintPlan(*backColorAtShow_);
    } catch (...) {
    }
    close();
}
