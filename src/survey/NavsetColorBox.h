#pragma once
// A colour selector: a drop-down list of the standard colours, each with its
// swatch. A colour restored from the settings that is not in the list is shown
// as a "Custom" entry. Only the operator's choice raises colorChanged; setting the
// colour from code raises nothing.
#include <QComboBox>

#include "platform/Colors.h"

class TNavsetColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit TNavsetColorBox(QWidget* parent = nullptr);

    TColor Selected() const;
    void SetSelected(TColor c);

Q_SIGNALS:
    void colorChanged(TColor c);

private:
    int customIndex_ = -1;
};
