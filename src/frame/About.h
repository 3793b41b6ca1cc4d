#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The About box: product name and version, and an OK button.
class TformAbout : public QDialog {
    Q_OBJECT
public:
    explicit TformAbout(QWidget* parent = nullptr);
    QLabel* lProduct = nullptr;
    QLabel* lVersion = nullptr;
    QPushButton* OKButton = nullptr;
};

extern TformAbout* formAbout;
