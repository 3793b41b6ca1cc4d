/*
 * Runs the window where the operator enters the offsets that post-processing and recovery need: A,
 * B and C from the sketch, sound velocity, tide height, location, vessel and surveyor, with a
 * clock label refreshed every second. Each program-made showing loads the stored settings.
 * "Realtime" validates the values, appends a record, stores the settings and starts real time;
 * Cancel, Escape and closing only save the window placement. Everything the window needs from the
 * rest of the program goes through the Navigation callbacks from ProgramNeighbours, which look up
 * their targets when called. An event filter checks the numeric fields on focus-out and, after the
 * first showing, opens an on-screen keypad or keyboard on a click.
 */
#include "survey/Bathymetry.h"

#include "platform/Application.h"
#include "frame/FormPlacement.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/Guard.h"
#include "platform/Prompt.h"
#include "platform/TranslationPass.h"
#include "survey/SurveyHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

// The destructor clears it when the window it points to is destroyed, so a null test tells whether
// the window exists.
TOffsets* Offsets = nullptr;

namespace {

using platform::FindTopLevel;

// The sketch of the offsets: the hull at the water line, the transducer below it
// and the GNSS antenna on its pole, with A, B and C marked.
QPixmap OffsetsSketch() {
    // The pixmap matches Image1's 100 × 129 geometry, which sits 3 px inside the 106 × 135 sketch
    // frame.
    QPixmap pm(100, 129);
    pm.fill(Qt::white);
    QPainter p(&pm);
    // Vertical positions: the water line is at y 70, the hull runs from 60 to 85, the antenna is
    // at 12 and the transducer bottom at 100, so A spans 70 to 100, B 12 to 100 and C 12 to 70.
    const int water = 70, pole = 50, transducer = 100, antenna = 12;
    p.setPen(QPen(QColor(0, 120, 215), 2));
    p.drawLine(0, water, 100, water);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(200, 200, 200));
    const QPoint hull[] = {{10, 60}, {90, 60}, {78, 85}, {22, 85}};
    p.drawPolygon(hull, 4);
    p.drawLine(pole, 60, pole, antenna);
    p.setBrush(Qt::black);
    p.drawEllipse(QPoint(pole, antenna), 4, 4);
    // The transducer is a 6 px wide block from the hull bottom at 85 down to 100.
    p.drawRect(pole - 3, 85, 6, transducer - 85);
    p.setPen(QPen(Qt::red, 1));
    p.drawLine(30, water, 30, transducer);   // A: water line to transducer
    p.drawLine(70, antenna, 70, transducer); // B: transducer to antenna
    p.drawLine(86, antenna, 86, water);      // C: antenna above water
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(18, 85, 12, 14), Qt::AlignCenter, QStringLiteral("A"));
    p.drawText(QRect(58, 25, 12, 14), Qt::AlignCenter, QStringLiteral("B"));
    p.drawText(QRect(88, 30, 12, 14), Qt::AlignCenter, QStringLiteral("C"));
    return pm;
}

// Makes a window that was shown modally from here modeless again once it is
// hidden, so that the menu's later showings of it do not lock the plan.
class ModalUntilHidden : public QObject {
public:
    // Parented to the window, so it is destroyed with the window if the window is never hidden.
    explicit ModalUntilHidden(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // On the first hide the window goes back to non-modal and the filter removes itself;
        // deleteLater is used because this object is still inside its own eventFilter call.
        if (watched == window_ && e->type() == QEvent::Hide) {
            window_->setWindowModality(Qt::NonModal);
            window_->removeEventFilter(this);
            deleteLater();
        }
        // Returning false lets the hide event reach the window as usual.
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

TOffsets::Neighbours TOffsets::ProgramNeighbours() {
    Neighbours n;
    n.saveLayout = [] {
        // The layout save itself, not the menu item: an error it raises must reach
        // the "Realtime" handler and end the start.
        if (SurveyHost* host = TheSurveyHost()) host->SaveLayout();
    };
    // Each callback looks up the survey host when called, not when built, so with no host it does
    // nothing or answers false.
    n.realtimeDown = [] {
        SurveyHost* host = TheSurveyHost();
        QAbstractButton* b = host ? host->RealtimeButton() : nullptr;
        return b && b->isChecked();
    };
    n.clickRealtime = [] {
        SurveyHost* host = TheSurveyHost();
        if (QAbstractButton* b = host ? host->RealtimeButton() : nullptr) b->click();
    };
    // The sound-velocity choice is read from the SVP window's check box; with no such window or
    // box, it counts as not used.
    n.useSvp = [] {
        QWidget* svp = FindTopLevel("fSVP");
        auto* box = svp ? svp->findChild<QCheckBox*>(QStringLiteral("cUseSVP")) : nullptr;
        return box && box->isChecked();
    };
    n.showNumericKeypad = [](QWidget* target) {
        if (SurveyHost* host = TheSurveyHost()) host->ShowNumericKeypad(target);
    };
    n.showSimpleKeyboard = [](QWidget* target) {
        if (SurveyHost* host = TheSurveyHost()) host->ShowSimpleKeyboard(target);
    };
    n.showSoundVelocity = [] {
        if (QWidget* svp = FindTopLevel("fSVP")) {
            svp->show();
            svp->raise();
        }
    };
    n.showNtrip = [] {
        QWidget* w = FindTopLevel("frmNTRIPSettings");
        // A QDialog runs its own modal loop in exec(), which returns only when it closes.
        if (auto* d = qobject_cast<QDialog*>(w)) {
            d->exec();
        } else if (w) {
            // A window already open is only raised; a hidden one is made application-modal for
            // this showing, and ModalUntilHidden undoes that on hide.
            if (!w->isVisible()) {
                w->setWindowModality(Qt::ApplicationModal);
                w->installEventFilter(new ModalUntilHidden(w));
            }
            w->show();
            w->raise();
        }
    };
    return n;
}

// Navigation is filled in the initialiser list, before any button below can call it.
TOffsets::TOffsets(QWidget* parent) : QWidget(parent), Navigation(ProgramNeighbours()) {
    setObjectName(QStringLiteral("Offsets"));
    setWindowTitle(QStringLiteral("Offsets Essential for Post Processing / Recovery"));
    // CustomizeWindowHint limits the frame to the hints listed, a title and a close button, on a
    // dialog kept on top.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    resize(489, 185);

    pSketch = new QFrame(this);
    pSketch->setObjectName(QStringLiteral("pSketch"));
    pSketch->setFrameShape(QFrame::StyledPanel);
    pSketch->setGeometry(6, 6, 106, 135);
    Image1 = new QLabel(pSketch);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(3, 3, 100, 129);
    Image1->setPixmap(OffsetsSketch());

    auto label = [this](const char* name, const QString& caption, int x, int y, int w) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(x, y, w, 21);
        return l;
    };
    auto edit = [this](const char* name, int x, int y, int w) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(x, y, w, 21);
        return e;
    };
    struct NumberRow {
        QLineEdit** edit;
        const char* name;
        const char* labelName;
        const char* caption;
        const char* unitName;
        const char* unit;
    };
    // Each row writes its new line edit through the QLineEdit** field, so the loop below fills the
    // members.
    const NumberRow rows[] = {
        {&OffsetA, "OffsetA", "lOffsetA", "A", "lUnitA", "m"},
        {&OffsetB, "OffsetB", "lOffsetB", "B", "lUnitB", "m"},
        {&OffsetC, "OffsetC", "lOffsetC", "C", "lUnitC", "m"},
        {&SV, "SV", "lSV", "SV", "lUnitSV", "m/s"},
        {&TideHt, "TideHt", "lTideHt", "Tide Ht", "lUnitTideHt", "m"},
    };
    // The rows are 26 px apart, at y 6, 32, 58, 84 and 110 for A, B, C, SV and Tide Ht, with the
    // label at x 118, the edit at 168 and the unit at 242.
    int y = 6;
    for (const auto& r : rows) {
        auto* l = label(r.labelName, QString::fromLatin1(r.caption), 118, y, 48);
        *r.edit = edit(r.name, 168, y, 70);
        l->setBuddy(*r.edit);
        label(r.unitName, QString::fromLatin1(r.unit), 242, y, 30);
        y += 26;
    }
    auto* lLocation = label("lLocation", QStringLiteral("Location"), 278, 6, 62);
    Location = edit("Location", 342, 6, 140);
    lLocation->setBuddy(Location);
    auto* lSurveyBoat = label("lSurveyBoat", QStringLiteral("Vessel"), 278, 32, 62);
    SurveyBoat = edit("SurveyBoat", 342, 32, 140);
    lSurveyBoat->setBuddy(SurveyBoat);
    auto* lSurveyor = label("lSurveyor", QStringLiteral("Surveyor"), 278, 58, 62);
    Surveyor = edit("Surveyor", 342, 58, 140);
    lSurveyor->setBuddy(Surveyor);
    label("lTimeTitle", QStringLiteral("Date and Time (UTC)"), 278, 86, 204);
    // The clock label stays empty until Timer1Timer fills it at the end of the constructor.
    time = label("time", QString(), 278, 108, 204);

    auto button = [this](const char* name, const QString& caption, int x, int y, int w) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setGeometry(x, y, w, 30);
        return b;
    };
    bSVP = button("bSVP", QStringLiteral("Sound Velocity Profile"), 6, 150, 150);
    bNTRIPShow = button("bNTRIPShow", QStringLiteral("NTRIP Client"), 160, 150, 100);
    BitBtn1 = button("BitBtn1", QStringLiteral("Realtime"), 300, 150, 90);
    BitBtn3 = button("BitBtn3", QStringLiteral("Cancel"), 394, 150, 88);

    // Each handler runs inside platform::Guarded, so exceptions from a handler, such as a failing
    // layout save in BitBtn1Click, propagate into it.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { platform::Guarded([this] { BitBtn1Click(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { platform::Guarded([this] { BitBtn3Click(); }); });
    connect(bSVP, &QPushButton::clicked, this, [this] { platform::Guarded([this] { bSVPClick(); }); });
    connect(bNTRIPShow, &QPushButton::clicked, this, [this] { platform::Guarded([this] { bNTRIPShowClick(); }); });

    // Only the numeric fields are watched from the start, so their focus-out checks work before
    // the first showing; the text fields join in FormShow.
    for (QLineEdit* e : {OffsetA, OffsetB, OffsetC, SV, TideHt}) e->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { platform::Guarded([this] { Timer1Timer(); }); });
    Timer1->start();
    // One immediate tick makes the label show the time at once instead of after the first second.
    Timer1Timer();
    RegisterTranslatedWindow(this);
}

TOffsets::~TOffsets() {
    if (Offsets == this) Offsets = nullptr;
}

void TOffsets::Timer1Timer() {
    time->setText(QString::fromStdString(platform::FormatDateTime(platform::Now())));
}

OffsetsValues TOffsets::Values() const {
    OffsetsValues v;
    // The time comes from the label as shown, so it is the second last displayed.
    v.time = time->text().toStdString();
    v.location = Location->text().toStdString();
    v.surveyBoat = SurveyBoat->text().toStdString();
    v.offsetA = OffsetA->text().toStdString();
    v.offsetB = OffsetB->text().toStdString();
    v.offsetC = OffsetC->text().toStdString();
    v.sv = SV->text().toStdString();
    v.tideHt = TideHt->text().toStdString();
    v.surveyor = Surveyor->text().toStdString();
    return v;
}

// The time is not set because the clock label belongs to Timer1.
void TOffsets::SetValues(const OffsetsValues& v) {
    OffsetA->setText(QString::fromStdString(v.offsetA));
    OffsetB->setText(QString::fromStdString(v.offsetB));
    OffsetC->setText(QString::fromStdString(v.offsetC));
    TideHt->setText(QString::fromStdString(v.tideHt));
    SV->setText(QString::fromStdString(v.sv));
    Surveyor->setText(QString::fromStdString(v.surveyor));
    SurveyBoat->setText(QString::fromStdString(v.surveyBoat));
    Location->setText(QString::fromStdString(v.location));
}

QLineEdit* TOffsets::FieldEdit(OffsetsField f) const {
    switch (f) {
    case OffsetsField::OffsetA: return OffsetA;
    case OffsetsField::OffsetB: return OffsetB;
    case OffsetsField::OffsetC: return OffsetC;
    case OffsetsField::SV: return SV;
    case OffsetsField::TideHt: return TideHt;
    case OffsetsField::Location: return Location;
    case OffsetsField::SurveyBoat: return SurveyBoat;
    case OffsetsField::Surveyor: return Surveyor;
    }
    // Reached only for a value outside the enumerators.
    return nullptr;
}

void TOffsets::FormShow() {
    try {
        // Settings are reloaded on every program-made showing, so values typed but never saved
        // with Realtime are replaced when the read succeeds.
        SetValues(ReadOffsetsSettings());
    } catch (...) {
        // A settings file that cannot be read leaves the fields as they were.
    }
    // The hooks are installed once, on the first showing; until then a click opens no keypad,
    // because eventFilter tests clicksHooked_.
    if (!clicksHooked_) {
        clicksHooked_ = true;
        for (QLineEdit* e : {OffsetA, OffsetB, OffsetC, SV, TideHt, Location, SurveyBoat, Surveyor})
            e->installEventFilter(this);
    }
    LoadFormPlacement(this, false);
}

void TOffsets::FormDblClick() {
    // The height of the frame decorations is subtracted so that the whole window, frame included,
    // becomes 410 px tall: with 30 px of decoration the client area becomes 380.
    const int frameExtra = frameGeometry().height() - geometry().height();
    resize(width(), 410 - frameExtra);
}

void TOffsets::BitBtn1Click() {
    // The layout save comes first, so its error ends the start before anything is checked or
    // written.
    Navigation.saveLayout();
    const OffsetsLanguage lang = CurrentOffsetsLanguage();
    // The time warning is only shown; the start goes on after it.
    if (OffsetsTimeNeedsWarning(time->text().toStdString()))
        platform::GetPrompt().Message(QString::fromStdString(OffsetsTimeFormatWarning(lang)));
    // The day folders are made before the record and the settings are written.
    EnsureDayFolders();

    const OffsetsValues v = Values();
    // A failed check returns here with the focus on the field it names, before any record or
    // setting is written.
    if (auto failure = CheckOffsets(v, lang)) {
        platform::GetPrompt().Message(QString::fromStdString(failure->message));
        FieldEdit(failure->focus)->setFocus();
        return;
    }

    // Post-processing depends on this record: a record that cannot be written is
    // told to the operator, and the start goes on so that the survey is not held up.
    if (!AppendOffsetsRecord(BuildOffsetsRecord(v, lang, Navigation.useSvp())))
        platform::GetPrompt().Warning(QStringLiteral("Quarnel"),
                                      QString::fromStdString(OffsetsRecordFailedMessage(OffsetsLogFile(), lang)));

    // The settings are stored even when the record could not be appended.
    WriteOffsetsSettings(v);
    // The window only ever starts real time: a running one is left alone.
    if (!Navigation.realtimeDown()) Navigation.clickRealtime();
    // The placement is saved before close(), and closeEvent saves it again through FormCloseQuery.
    SaveFormPlacement(this);
    close();
}

void TOffsets::BitBtn3Click() {
    SaveFormPlacement(this);
    close();
}

void TOffsets::FormCloseQuery() { SaveFormPlacement(this); }

void TOffsets::bSVPClick() { Navigation.showSoundVelocity(); }

void TOffsets::bNTRIPShowClick() { Navigation.showNtrip(); }

void TOffsets::NumberExit(QLineEdit* edit) {
    // While a message for one field is up, inExitCheck_ makes the focus-out of the next field,
    // caused by the message or by setFocus, return here.
    if (inExitCheck_) return;
    // A text that parses as a number passes with no message.
    if (platform::ParseDouble(edit->text().toStdString())) return;
    // Putting the focus back makes the field that had just received it lose it
    // again; that field's own check must not answer with a focus move of its own.
    inExitCheck_ = true;
    // The guard clears the flag on every way out, also when the message or setFocus throws.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inExitCheck_};
    platform::GetPrompt().Message(
        QStringLiteral("'%1' is not a valid floating point value").arg(edit->text()));
    edit->setFocus();
}

void TOffsets::NumericEditClick(QObject* sender) {
    if (auto* w = qobject_cast<QWidget*>(sender)) Navigation.showNumericKeypad(w);
}

void TOffsets::TextEditClick(QObject* sender) {
    if (auto* w = qobject_cast<QWidget*>(sender)) Navigation.showSimpleKeyboard(w);
}

void TOffsets::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous shows come from the window system, for example when the window is restored from
    // minimised; only shows made by the program reload the settings.
    if (!e->spontaneous()) platform::Guarded([this] { FormShow(); });
}

void TOffsets::closeEvent(QCloseEvent* e) {
    // The placement is saved before the default handling, which accepts the close.
    platform::Guarded([this] { FormCloseQuery(); });
    QWidget::closeEvent(e);
}

void TOffsets::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Escape takes the Cancel path through the button, so the placement is saved and the
        // window closes as it would on a click.
        BitBtn3->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TOffsets::mouseDoubleClickEvent(QMouseEvent* e) {
    platform::Guarded([this] { FormDblClick(); });
    QWidget::mouseDoubleClickEvent(e);
}

bool TOffsets::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusOut) {
        auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Switching to another window or a popup is not leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // Only the five numeric fields have exit checks; a focus-out of a text field passes
            // through.
            if (watched == OffsetA) platform::Guarded([this] { OffsetAExit(); });
            else if (watched == OffsetB) platform::Guarded([this] { OffsetBExit(); });
            else if (watched == OffsetC) platform::Guarded([this] { OffsetCExit(); });
            else if (watched == SV) platform::Guarded([this] { SVExit(); });
            else if (watched == TideHt) platform::Guarded([this] { TideHtExit(); });
        }
    } else if (e->type() == QEvent::MouseButtonRelease && clicksHooked_) {
        if (watched == OffsetA || watched == OffsetB || watched == OffsetC || watched == SV || watched == TideHt)
            platform::Guarded([&] { NumericEditClick(watched); });
        else if (watched == Location || watched == SurveyBoat || watched == Surveyor)
            platform::Guarded([&] { TextEditClick(watched); });
    }
    // The base class returns false, so focus and click events still reach the field.
    return QWidget::eventFilter(watched, e);
}
