#pragma once
// The theme window: the operator tries the looks one at a time, each applied at
// once to every window with the plan taking its panel colour, then keeps one for
// the next start or goes back to the look (and plan colour) it found.
#include <QDialog>
#include <QString>
#include <optional>

#include "platform/Colors.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QShowEvent;

class TfTheme : public QDialog {
    Q_OBJECT
public:
    explicit TfTheme(QWidget* parent = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QLabel* lInfo = nullptr;
    QListWidget* lbThemeList = nullptr;
    QPushButton* bSaveExit = nullptr;
    QPushButton* bCancel = nullptr;

    // The look that was active when the window was last shown; empty until then.
    QString StyleAtShow;

    void FormShow();
    // Previews the selected look (the operator's click or arrow key).
    void lbThemeListClick();
    void bSaveExitClick();
    void bCancelClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The plan's colour at show, unless the shallow alarm had it red then.
    std::optional<TColor> backColorAtShow_;
};

extern TfTheme* fTheme;
