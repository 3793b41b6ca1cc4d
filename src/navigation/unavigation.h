#pragma once
// The navigation window: the program's main window.
#include <QMainWindow>
#include <vector>

class QLabel;
class QWidget;

class TFNav : public QMainWindow {
    Q_OBJECT
public:
    explicit TFNav(QWidget* parent = nullptr);
    ~TFNav() override;

    // The central panel that the plan fills.
    QWidget* pnlCentral = nullptr;
    // The status bar's seven panels.
    std::vector<QLabel*> sStatusPanels;

    void FormCreate();
    void FormShow();
    // Closing asks nothing and never refuses.
    void FormCloseQuery();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool shownOnce_ = false;
};

extern TFNav* FNav;
