#include "navigation/unavigation.h"

#include "frame/DayFolders.h"
#include "frame/FormPlacement.h"
#include "platform/Guard.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

TFNav* FNav = nullptr;

TFNav::TFNav(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FNav"));
    setWindowTitle(QStringLiteral("Quarnel"));
    resize(1024, 700);
    pnlCentral = new QWidget(this);
    pnlCentral->setObjectName(QStringLiteral("pnlCentral"));
    new QVBoxLayout(pnlCentral);
    pnlCentral->layout()->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(pnlCentral);
    for (int i = 0; i < 7; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("sStatusPanel%1").arg(i));
        statusBar()->addWidget(l, i == 6 ? 1 : 0);
        sStatusPanels.push_back(l);
    }
    platform::Guarded([this] { FormCreate(); });
}

TFNav::~TFNav() {
    if (FNav == this) FNav = nullptr;
}

void TFNav::FormCreate() {
    CreateStartupDayFolders();
}

void TFNav::FormShow() {
    LoadFormPlacement(this, true);
}

void TFNav::FormCloseQuery() {
    SaveFormPlacement(this);
}

void TFNav::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!shownOnce_) {
        shownOnce_ = true;
        platform::Guarded([this] { FormShow(); });
    }
}

void TFNav::closeEvent(QCloseEvent* e) {
    platform::Guarded([this] { FormCloseQuery(); });
    e->accept();
    QCoreApplication::quit();
}
