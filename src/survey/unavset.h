#pragma once
// The navigation settings window: how the vessel and its tracks are drawn, the
// plan's background colour, the shallow-water alarm depth and the vessel update
// rate. The navigation window reads the controls live at every map tick and for
// every sounding; some changes also act at once on the plan and the map tick.
#include <QWidget>
#include <functional>
#include <string>

#include "platform/Colors.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TNavsetColorBox;

// Up/down arrows beside an edit: each press moves the edit's number by one step
// within the limits and writes it into the edit's text, which runs the edit's
// change handler like typing.
class TNavsetUpDown : public QWidget {
    Q_OBJECT
public:
    TNavsetUpDown(QLineEdit* associate, int min, int max, int step, QWidget* parent);
    void Up() { Move(step_); }
    void Down() { Move(-step_); }
    int Position() const { return position_; }

private:
    void Move(int delta);
    QLineEdit* associate_;
    int min_, max_, step_, position_;
    QToolButton* up_;
    QToolButton* down_;
};

class TNavset : public QWidget {
    Q_OBJECT
public:
    explicit TNavset(QWidget* parent = nullptr);
    ~TNavset() override;

    QGroupBox* gbVessel = nullptr;
    TNavsetColorBox* VesselColor = nullptr;
    QLineEdit* VesselWidth = nullptr;
    TNavsetUpDown* udVesselWidth = nullptr;
    QLabel* lUpdateRate = nullptr;
    QLineEdit* eVesselUpdateRate = nullptr;
    TNavsetUpDown* udVesselUpdateRate = nullptr;
    QGroupBox* gbBackground = nullptr;
    TNavsetColorBox* fcadColor = nullptr;
    QGroupBox* gbTracks = nullptr;
    TNavsetColorBox* ColorTracklines1 = nullptr; // RTK-fixed track
    TNavsetColorBox* ColorTracklines0 = nullptr; // float track
    QLabel* lTrackWidth = nullptr;
    QLineEdit* TrackWidth = nullptr;
    TNavsetUpDown* udTrackWidth = nullptr;
    QLabel* lTrackDistance = nullptr;
    QLineEdit* TrackDistance = nullptr;
    TNavsetUpDown* udTrackDistance = nullptr;
    QCheckBox* cLineOrDot = nullptr;
    QGroupBox* gbAlert = nullptr;
    QLabel* lShallowWater = nullptr;
    QLineEdit* edDepthAlert1 = nullptr;
    QLabel* lDepthUnit = nullptr;

    // The colours a missing settings file gives: the window's own, so that a
    // first start shows a navy vessel and green and yellow tracks on a white plan.
    static constexpr TColor kDefaultVesselColor = clNavy;
    static constexpr TColor kDefaultBackgroundColor = clWhite;
    static constexpr TColor kDefaultFixedTrackColor = clGreen;
    static constexpr TColor kDefaultFloatTrackColor = clYellow;

    // What the window does to the plan and to the map tick. Bound to the
    // navigation window's canvas and timer when the window is created; each
    // operation is skipped while the navigation window or its canvas is missing.
    struct Plan {
        std::function<bool()> canvasExists;
        std::function<int(const std::string&)> layerFindByName; // -1 when absent
        std::function<void(int layer, int width)> setLayerPenWidth;
        std::function<void(int layer, TColor color)> setLayerPenFg;
        std::function<void(TColor color)> setBackColor; // redraws
        std::function<void()> repaint;
        // Sets the map tick's interval in milliseconds; false while there is no timer.
        std::function<bool(int ms)> setMapInterval;
    };
    Plan PlanOps;
    static Plan ProgramPlan();

    void FormShow();
    void FormCloseQuery();
    void FormHide();
    void fcadColorChange();
    void TrackWidthChange();
    void VesselWidthChange();
    void VesselColorChange();
    void edDepthAlert1Change();
    void TrackDistanceChange();
    void eVesselUpdateRateChange();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // White in the platform's own look; a theme paints it in its panel colour, so
    // that the theme's texts stay readable on it.
    void FollowLook();
};

extern TNavset* Navset;

// The framework's conversion of a whole number; raises std::runtime_error
// "'<text>' is not a valid integer value" when the text is not one.
int NavsetStrToInt(const QString& text);
