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

// The image index of a tool button, kept on the button as its picture: every
// write shows the picture of the new index at once, whoever writes it (this
// window's compact-mode switch, the plan's double click), so the button always
// says what its next click does.
class TButtonImageIndex {
public:
    TButtonImageIndex() = default;
    TButtonImageIndex(const TButtonImageIndex&) = delete;
    TButtonImageIndex& operator=(const TButtonImageIndex&) = delete;

    // Keeps the index and puts its picture on the button (none before Attach).
    TButtonImageIndex& operator=(int index);
    operator int() const { return index_; }
    // The button that shows the pictures; it shows the current index's at once.
    void Attach(QToolButton* button);

private:
    int index_ = 0;
    QToolButton* button_ = nullptr;
};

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
    TButtonImageIndex btHideImageIndex;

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
