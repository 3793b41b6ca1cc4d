#pragma once
// The five numbers from which the navigation window draws the vessel symbol:
// concentric circles around the antenna position and an arrow along the heading.
#include <QWidget>
#include <optional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The five values as the edits hold them.
struct VesselShapeTexts {
    std::string amount;    // number of circles (whole number)
    std::string radius;    // radius of the innermost circle, metres
    std::string interval;  // radius step from one circle to the next, metres
    std::string bowArrow;  // antenna to the arrow's tip along the heading, metres
    std::string sideArrow; // antenna to each base corner across the heading, metres
    bool operator==(const VesselShapeTexts&) const = default;
};

// The values as numbers, for drawing.
struct VesselShape {
    int circles = 2;
    double radius = 10;
    double interval = 10;
    double bowArrow = 100;
    double sideArrow = 0;
};

// Section VESSEL_SHAPE; a missing or unreadable value gives 2, 10, 10, 100 and 0.
VesselShapeTexts ReadVesselShapeSettings();
// Stores the texts unchanged, without checking them.
void WriteVesselShapeSettings(const VesselShapeTexts& t);
// What the "Default" button puts into the edits.
VesselShapeTexts DefaultVesselShapeTexts();
// The texts as numbers; empty when one of them is not a number.
std::optional<VesselShape> ParseVesselShape(const VesselShapeTexts& t);

class TFShape : public QWidget {
    Q_OBJECT
public:
    explicit TFShape(QWidget* parent = nullptr);
    ~TFShape() override;

    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* edAmount = nullptr;
    QLineEdit* edRadious = nullptr;
    QLineEdit* edInterval = nullptr;
    QLineEdit* edBArrow = nullptr;
    QLineEdit* edLArrow = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* bDefault = nullptr;

    void FormCreate();
    void BitBtn1Click();
    void bDefaultClick();

    // The edits' texts, and the same as numbers (empty when one is not a number).
    VesselShapeTexts Texts() const;
    std::optional<VesselShape> Shape() const;
    void SetTexts(const VesselShapeTexts& t);
};

extern TFShape* FShape;
