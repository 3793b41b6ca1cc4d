/*
 * Measures how long each map tick takes and shows it in a small always-on-top window. The tick
 * calls TickStarted and TickEnded, which drive the window's TLatencyMeter only while it is
 * visible. ShowLatency then writes the current and mean durations, and the resulting text change
 * on the current field recolours the group box against the tolerance field. The tolerance is read
 * from the ini file at construction and written back on each change. fLatency points at the window
 * and is cleared when that window is destroyed.
 */
#include "survey/Latency.h"

#include "platform/Clock.h"
#include "platform/Formats.h"
#include "platform/Guard.h"
#include "platform/IniFile.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TfLatency* fLatency = nullptr;

void TLatencyMeter::Start() {
    start_ = platform::TickMs();
    running_ = true;
}

bool TLatencyMeter::Stop() {
    if (!running_) return false;
    running_ = false;
    current_ = platform::TickMs() - start_;
    // A negative difference is clamped to 0 before it enters the mean.
    if (current_ < 0) current_ = 0;
    ++count_;
    // Running mean: e.g. mean 100 over two ticks and a new 160 give ((3 - 1) * 100 + 160) / 3 =
    // 120.
    mean_ = ((static_cast<double>(count_) - 1) * mean_ + static_cast<double>(current_)) / static_cast<double>(count_);
    return true;
}

TColor LatencyColor(int64_t currentMs, int64_t toleranceMs) {
    return currentMs < toleranceMs ? kLatencyGood : kLatencyLate;
}

TfLatency::TfLatency(QWidget* parent) : QWidget(parent), frameColor_(clBtnFace) {
    setObjectName(QStringLiteral("fLatency"));
    setWindowTitle(QStringLiteral("Latency"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);

    auto* outer = new QVBoxLayout(this);
    outer->setSizeConstraint(QLayout::SetMinimumSize);
    gLatency = new QGroupBox(QStringLiteral("Latency (milisecond)"), this);
    gLatency->setObjectName(QStringLiteral("gLatency"));
    gLatency->setAutoFillBackground(true);
    outer->addWidget(gLatency);

    auto* grid = new QGridLayout(gLatency);
    auto addRow = [&](int row, QLabel*& label, const char* labelName, const QString& caption, QLineEdit*& edit,
                      const char* editName) {
        label = new QLabel(caption, gLatency);
        label->setObjectName(QString::fromLatin1(labelName));
        edit = new QLineEdit(gLatency);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->setMaximumWidth(90);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
    };
    addRow(0, lCurrent, "lCurrent", QStringLiteral("Current"), eCurrentLatency, "eCurrentLatency");
    addRow(1, lAveraged, "lAveraged", QStringLiteral("Averaged"), eLatencyAveraged, "eLatencyAveraged");
    addRow(2, lTolerance, "lTolerance", QStringLiteral("Tolerence"), eLatencyTol, "eLatencyTol");
    eCurrentLatency->setEnabled(false);
    eLatencyAveraged->setEnabled(false);
    // Set before the signals are connected, so this default is not written to the ini file.
    eLatencyTol->setText(QStringLiteral("500"));

    // Both fire for the code's changes as for the operator's: the restore stores a
    // changed tolerance, and the map tick's write recolours the frame.
    connect(eLatencyTol, &QLineEdit::textChanged, this, [this] { platform::Guarded([this] { eLatencyTolChange(); }); });
    connect(eCurrentLatency, &QLineEdit::textChanged, this,
            [this] { platform::Guarded([this] { eCurrentLatencyChange(); }); });

    platform::Guarded([this] { FormCreate(); });
    adjustSize();
}

TfLatency::~TfLatency() {
    // Cleared only while the global still points at this window.
    if (fLatency == this) fLatency = nullptr;
}

void TfLatency::FormCreate() {
    platform::IniFile ini;
    // 500 is used when the ini file holds no stored tolerance.
    eLatencyTol->setText(QString::number(ini.ReadInteger("LATENCY", "eLatencyTol", 500)));
}

void TfLatency::eLatencyTolChange() {
    platform::IniFile ini;
    // Stores the text as typed, whether or not it is a whole number.
    ini.WriteString("LATENCY", "eLatencyTol", eLatencyTol->text().toStdString());
}

void TfLatency::eCurrentLatencyChange() {
    // A text that is not a whole number (a tolerance being retyped) leaves the
    // colour as it is; the map tick that wrote the current value is not disturbed.
    auto current = platform::ParseInt64(eCurrentLatency->text().toStdString());
    auto tolerance = platform::ParseInt64(eLatencyTol->text().toStdString());
    if (!current || !tolerance) return;
    SetFrameColor(LatencyColor(*current, *tolerance));
}

void TfLatency::SetFrameColor(TColor c) {
    frameColor_ = c;
    QPalette pal = gLatency->palette();
    pal.setColor(QPalette::Window, platform::ToQColor(c));
    // The Window colour shows only because the group box fills its background.
    gLatency->setPalette(pal);
}

void TfLatency::TickStarted() {
    // A tick that starts while hidden is cancelled, so it is not measured if the window is shown
    // before the tick ends.
    if (isVisible()) Meter.Start();
    else Meter.Cancel();
}

void TfLatency::TickEnded() {
    // Only a tick that began and ended while the window was visible is measured.
    if (!isVisible()) {
        Meter.Cancel();
        return;
    }
    if (!Meter.Running()) return;
    Meter.Stop();
    ShowLatency(Meter);
}

void TfLatency::ShowLatency(const TLatencyMeter& meter) {
    // This write raises textChanged on eCurrentLatency, which recolours the frame.
    eCurrentLatency->setText(QString::fromStdString(platform::FormatInt(meter.Current())));
    eLatencyAveraged->setText(QString::fromStdString(platform::FormatFixed(meter.Mean(), 1)));
}
