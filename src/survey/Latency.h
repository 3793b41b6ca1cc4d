#pragma once
// How long the navigation window's map tick takes: a meter the tick starts and
// stops, and the small window that shows the current and averaged duration and
// colours itself against the operator's tolerance.
#include <QWidget>
#include <cstdint>

#include "platform/Colors.h"

class QGroupBox;
class QLabel;
class QLineEdit;

// Measures with the monotonic tick, so a tick that spans a minute or midnight, or
// a wall clock that is set while it runs, still measures its true duration.
class TLatencyMeter {
public:
    // Notes the start of a tick.
    void Start();
    // Ends a started tick: the current duration becomes the milliseconds since
    // Start, and the running mean takes it in. Returns false (and changes nothing)
    // when no tick was started.
    bool Stop();
    // Forgets a started tick.
    void Cancel() { running_ = false; }
    bool Running() const { return running_; }

    int64_t Current() const { return current_; }
    double Mean() const { return mean_; }
    int64_t Count() const { return count_; }

private:
    bool running_ = false;
    int64_t start_ = 0;
    int64_t current_ = 0;
    double mean_ = 0;
    int64_t count_ = 0;
};

constexpr TColor kLatencyGood = 0x00FF00; // green
constexpr TColor kLatencyLate = 0x0000FF; // red
// Green while the duration is below the tolerance; a duration equal to it is late.
TColor LatencyColor(int64_t currentMs, int64_t toleranceMs);

class TfLatency : public QWidget {
    Q_OBJECT
public:
    explicit TfLatency(QWidget* parent = nullptr);
    ~TfLatency() override;

    QGroupBox* gLatency = nullptr;
    QLabel* lCurrent = nullptr;
    QLabel* lAveraged = nullptr;
    QLabel* lTolerance = nullptr;
    QLineEdit* eCurrentLatency = nullptr;
    QLineEdit* eLatencyAveraged = nullptr;
    QLineEdit* eLatencyTol = nullptr;

    // Lives as long as the window: the count and the mean run from program start.
    TLatencyMeter Meter;

    void FormCreate();
    void eLatencyTolChange();
    void eCurrentLatencyChange();

    // Called by the map tick at its start and at its end. They measure only while
    // the window is visible; the end writes the current duration and the mean.
    void TickStarted();
    void TickEnded();
    // Writes the meter's values into the two display fields.
    void ShowLatency(const TLatencyMeter& meter);

    // The colour the group box shows now.
    TColor FrameColor() const { return frameColor_; }

private:
    void SetFrameColor(TColor c);
    TColor frameColor_;
};

extern TfLatency* fLatency;
