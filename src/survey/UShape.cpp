/*
 * Keeps the five vessel-symbol values in the VESSEL_SHAPE section of the settings file and lets
 * the TFShape window edit them as text. On creation the window fills its edits with the built-in
 * defaults, and FormCreate then replaces them with the stored values. "Save && Hide" writes the
 * edits back unchecked and only hides the window; "Default" refills the edits without saving.
 * Shape() turns the current edits into numbers through ParseVesselShape, all or nothing.
 */
#include "survey/UShape.h"

#include "platform/Formats.h"
#include "platform/Guard.h"
#include "platform/IniFile.h"
#include "platform/TranslationPass.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The destructor clears this pointer only when it still points at the window being destroyed.
TFShape* FShape = nullptr;

namespace {
const char* const kSection = "VESSEL_SHAPE";
const char* const kAmount = "Number of circles";
// These strings are the stored key names as they stand; any other spelling would find no stored
// value and read the defaults.
const char* const kInterval = "Cirecle offset interval";
const char* const kRadius = "Radious of first circle";
const char* const kBowArrow = "Arrow length to bow";
const char* const kSideArrow = "Left right offset of arrow";
} // namespace

VesselShapeTexts ReadVesselShapeSettings() {
    platform::IniFile ini;
    VesselShapeTexts t;
    // Numbers are read with their defaults and turned back into text so the edits can show them; a
    // stored non-number thus comes back as the default.
    t.amount = platform::FormatInt(ini.ReadInteger(kSection, kAmount, 2));
    t.interval = platform::FormatGeneral(ini.ReadFloat(kSection, kInterval, 10));
    t.radius = platform::FormatGeneral(ini.ReadFloat(kSection, kRadius, 10));
    t.bowArrow = platform::FormatGeneral(ini.ReadFloat(kSection, kBowArrow, 100));
    t.sideArrow = platform::FormatGeneral(ini.ReadFloat(kSection, kSideArrow, 0));
    return t;
}

void WriteVesselShapeSettings(const VesselShapeTexts& t) {
    platform::IniFile ini;
    // The batch object lives until the end of the function, so it spans all five writes.
    platform::IniUpdate batch(ini);
    // Text is written as typed, so a non-number can be stored; ParseVesselShape later rejects it.
    ini.WriteString(kSection, kAmount, t.amount);
    ini.WriteString(kSection, kInterval, t.interval);
    ini.WriteString(kSection, kRadius, t.radius);
    ini.WriteString(kSection, kBowArrow, t.bowArrow);
    ini.WriteString(kSection, kSideArrow, t.sideArrow);
}

// Member order is amount, radius, interval, bowArrow, sideArrow, so the side arrow here is "10".
VesselShapeTexts DefaultVesselShapeTexts() { return {"2", "10", "10", "100", "10"}; }

std::optional<VesselShape> ParseVesselShape(const VesselShapeTexts& t) {
    auto circles = platform::ParseInt(t.amount);
    auto radius = platform::ParseDouble(t.radius);
    auto interval = platform::ParseDouble(t.interval);
    auto bow = platform::ParseDouble(t.bowArrow);
    auto side = platform::ParseDouble(t.sideArrow);
    // One bad text empties the whole result; for example, a radius of "abc" gives no shape even
    // when the other four are numbers.
    if (!circles || !radius || !interval || !bow || !side) return std::nullopt;
    return VesselShape{*circles, *radius, *interval, *bow, *side};
}

TFShape::TFShape(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FShape"));
    setWindowTitle(QStringLiteral("Vessel Geometry"));
    // Always on top, and no buttons in the title bar: "Save && Hide" is the way out.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* outer = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(QStringLiteral("All in one pole"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    outer->addWidget(GroupBox1);
    auto* form = new QFormLayout(GroupBox1);
    // Each label becomes the buddy of its edit, so the label's shortcut moves focus to the edit;
    // the new edit is returned for the member pointer.
    auto addEdit = [&](const char* labelName, const QString& caption, const char* editName, const QString& text) {
        auto* label = new QLabel(caption, GroupBox1);
        label->setObjectName(QString::fromLatin1(labelName));
        auto* edit = new QLineEdit(text, GroupBox1);
        edit->setObjectName(QString::fromLatin1(editName));
        label->setBuddy(edit);
        form->addRow(label, edit);
        return edit;
    };
    // These defaults are shown only until FormCreate loads the stored values.
    const VesselShapeTexts d = DefaultVesselShapeTexts();
    edAmount = addEdit("lAmount", QStringLiteral("Total number of circles"), "edAmount", QString::fromStdString(d.amount));
    edRadious = addEdit("lRadious", QStringLiteral("Radious of first circle"), "edRadious", QString::fromStdString(d.radius));
    edInterval = addEdit("lInterval", QStringLiteral("Offset to next circle"), "edInterval",
                         QString::fromStdString(d.interval));
    edBArrow = addEdit("lBArrow", QStringLiteral("Arrow's longitudal length"), "edBArrow",
                       QString::fromStdString(d.bowArrow));
    edLArrow = addEdit("lLArrow", QStringLiteral("Arrow's sideward length"), "edLArrow",
                       QString::fromStdString(d.sideArrow));

    Label1 = new QLabel(QStringLiteral("Changes requires restart of program."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    outer->addWidget(Label1);

    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Save && Hide"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    bDefault = new QPushButton(QStringLiteral("Default"), this);
    bDefault->setObjectName(QStringLiteral("bDefault"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(bDefault);
    outer->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { platform::Guarded([this] { BitBtn1Click(); }); });
    connect(bDefault, &QPushButton::clicked, this, [this] { platform::Guarded([this] { bDefaultClick(); }); });

    // Runs after all five edits exist, since SetTexts dereferences every one of them.
    platform::Guarded([this] { FormCreate(); });
    RegisterTranslatedWindow(this);
}

TFShape::~TFShape() {
    if (FShape == this) FShape = nullptr;
}

void TFShape::FormCreate() { SetTexts(ReadVesselShapeSettings()); }

void TFShape::BitBtn1Click() {
    // The window is hidden, not destroyed, so its edits keep their texts for Texts() and Shape().
    WriteVesselShapeSettings(Texts());
    hide();
}

void TFShape::bDefaultClick() { SetTexts(DefaultVesselShapeTexts()); }

VesselShapeTexts TFShape::Texts() const {
    // edRadious supplies radius, edBArrow bowArrow and edLArrow sideArrow, in the order
    // VesselShapeTexts declares them.
    return {edAmount->text().toStdString(), edRadious->text().toStdString(), edInterval->text().toStdString(),
            edBArrow->text().toStdString(), edLArrow->text().toStdString()};
}

std::optional<VesselShape> TFShape::Shape() const { return ParseVesselShape(Texts()); }

void TFShape::SetTexts(const VesselShapeTexts& t) {
    edAmount->setText(QString::fromStdString(t.amount));
    edRadious->setText(QString::fromStdString(t.radius));
    edInterval->setText(QString::fromStdString(t.interval));
    edBArrow->setText(QString::fromStdString(t.bowArrow));
    edLArrow->setText(QString::fromStdString(t.sideArrow));
}
