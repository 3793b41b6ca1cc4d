#pragma once
// The real-time data window: GNSS status and corrected depths in large digits.
// It computes nothing; the navigation window's handlers write its labels and
// colours, and the map tick reads two captions back.
#include <QWidget>

#include "platform/Colors.h"

class QGroupBox;
class QLabel;
class QTimer;
class QToolBar;
class QToolButton;

class TfRealtime : public QWidget {
    Q_OBJECT
public:
    explicit TfRealtime(QWidget* parent = nullptr);

    QToolBar* ToolBar1 = nullptr;
    QToolButton *btHide = nullptr, *ToolButton2 = nullptr, *ToolButton3 = nullptr, *btOpenLogFolder = nullptr,
                *btShowOffsets = nullptr;
    QGroupBox* GPSGroupBox = nullptr;
    QLabel *Fixed = nullptr, *Speed = nullptr, *SatelliteLabel = nullptr, *LAntennaH = nullptr, *LTideHt = nullptr;
    QGroupBox* DepthFrameHi = nullptr;
    QLabel* lDepthHi = nullptr;
    QGroupBox* DepthFrameLo = nullptr;
    QLabel* lDepthLo = nullptr;
    QTimer* Timer1 = nullptr;

    // btHide's image index: 0 full layout, 1 compact.
    int btHideImageIndex = 0;

    void FormShow();
    void Timer1Timer();
    void btHideClick();
    void ToolButton2Click();
    void ToolButton3Click();
    void btOpenLogFolderClick();
    void btShowOffsetsClick();
    void ShowLowFrequencyDepth();
    void HideLowFrequencyDepth();

    // The folder the log-folder button opens: the folder above the GNSS raw log's
    // folder, or above the day's log folder when there is no raw log.
    static std::string LogFolderToOpen(const std::string& rawLogName, const std::string& dayLogFolder);

    // Fills a box with a colour and remembers it.
    static void SetBoxColor(QWidget* box, TColor c);
    static TColor BoxColor(const QWidget* box);
    // The client height (without the frame).
    void SetClientHeight(int h);
    int ClientHeight() const;

protected:
    void showEvent(QShowEvent* e) override;
};

extern TfRealtime* fRealtime;
