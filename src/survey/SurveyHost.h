#pragma once
// What the settings, offsets and vessel windows ask of the main window above them
// besides its plan: its timers, its two serial-port objects, its real-time button
// and its keypads. The navigation window implements it and hands itself over when it is
// made (and takes itself back when it goes); while no host is set, each caller
// does without, as it did while the main window was missing.
#include "frame/PlanHost.h"

class QAbstractButton;
class QTimer;
class QWidget;
class TTolvexSerialGPS;

class SurveyHost : public PlanHost {
public:
    virtual QTimer* MapTimer() = 0;
    virtual QTimer* ScreenshotTimer() = 0;
    virtual TTolvexSerialGPS* GnssReceiver() = 0;
    virtual TTolvexSerialGPS* SounderReceiver() = 0;
    // The GNSS monitor's echo pauses while the operator holds the mouse on it.
    virtual void SetEchoToMonitor(bool echo) = 0;
    // The layout save itself: an error it raises reaches the caller.
    virtual void SaveLayout() = 0;
    virtual QAbstractButton* RealtimeButton() = 0;
    virtual void ShowNumericKeypad(QWidget* target) = 0;
    virtual void ShowSimpleKeyboard(QWidget* target) = 0;
    // The real-time data window's low-frequency depth panel.
    virtual void ShowLowFrequencyDepth(bool show) = 0;

protected:
    ~SurveyHost() = default;
};

SurveyHost* TheSurveyHost();
void SetSurveyHost(SurveyHost* host);
