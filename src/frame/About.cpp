/*
 * Builds the modal About dialog: the product name and version in bold, centred between two
 * stretches on a white panel, with an OK button at the foot that accepts the dialog. The global
 * formAbout starts null and is not set here.
 */
#include "frame/About.h"

#include "platform/TranslationPass.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TformAbout* formAbout = nullptr;

TformAbout::TformAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("formAbout"));
    setWindowTitle(QStringLiteral("About Quarnel"));
    // CustomizeWindowHint turns off the default title-bar hints, leaving only the title that
    // WindowTitleHint adds back.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    // Without auto-fill the white Window colour set below would not be painted behind the labels.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    QFont bold = font();
    bold.setBold(true);
    lProduct = new QLabel(QStringLiteral("Quarnel"), this);
    lProduct->setObjectName(QStringLiteral("lProduct"));
    lProduct->setFont(bold);
    lProduct->setAlignment(Qt::AlignCenter);
    lVersion = new QLabel(QStringLiteral("Version 6.7.9"), this);
    lVersion->setObjectName(QStringLiteral("lVersion"));
    lVersion->setFont(bold);
    lVersion->setAlignment(Qt::AlignCenter);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    layout->addStretch(1);
    layout->addWidget(lProduct);
    layout->addWidget(lVersion);
    layout->addStretch(1);
    layout->addWidget(OKButton);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // The fixed 300 by 180 size keeps the layout from growing or shrinking the box.
    setFixedSize(300, 180);
    RegisterTranslatedWindow(this);
}
