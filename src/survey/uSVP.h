#pragma once
// The sound-velocity window: a probe file becomes, step by step through four
// memos, an SV column (the mean SV from the surface to each whole metre) that
// corrects each sounding at its depth while "Use Sound Velocity Profile" is
// ticked. The steps themselves are the plain functions of SvpSteps.h; the window
// holds the lists, asks the operator, and keeps the lists beside the program and
// in the day's SVP folder.
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "survey/SvpSteps.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class TfSVP : public QWidget {
    Q_OBJECT
public:
    explicit TfSVP(QWidget* parent = nullptr);
    ~TfSVP() override;

    QPushButton* BitBtn1 = nullptr; // "SVP": load a probe file
    QPushButton* bGraph = nullptr;
    QLabel* lSearchString = nullptr;
    QLineEdit* eSearchString = nullptr;
    QLabel* lMaxDepth = nullptr;
    QLineEdit* eMaxDepth = nullptr;
    QRadioButton* rSVFirst = nullptr;
    QRadioButton* rDFirst = nullptr;
    QGroupBox* gParameters = nullptr;
    QPlainTextEdit* mRawSVData = nullptr;       // list 1
    QPlainTextEdit* mRawSVExtracted = nullptr;  // list 2
    QPlainTextEdit* mSortedAveragedSV = nullptr; // list 3
    QPlainTextEdit* mSVPColumn = nullptr;       // list 4
    QPushButton* bRawToSVV = nullptr;
    QPushButton* bSVVtoAveragedSV = nullptr;
    QPushButton* bAveragedSVtoSVP = nullptr;
    QCheckBox* cUseSVP = nullptr;
    QPushButton* bSaveClose = nullptr;
    QMenu* mDefault = nullptr;

    void FormCreate();
    void FormShow();
    void FormCloseQuery();
    void BitBtn1Click();
    void bRawToSVVClick();
    void bSVVtoAveragedSVClick();
    void bAveragedSVtoSVPClick();
    void AutoDedetct1Click();
    void Defaults1Click();
    void eSearchStringDblClick();
    void cUseSVPClick();
    void bGraphClick();
    void BitBtn2Click(); // "Save && Close"

    // The lists as the memos hold them.
    svp::Lines List(int n) const; // n = 1..4
    void SetList(int n, const svp::Lines& lines);

    // Line i of the column while the profile is in use; nullopt when it is not in
    // use or the column has no such line. Read for every sounding.
    bool ProfileInUse() const;
    std::optional<std::string> ColumnLine(int i) const;
    // What a sounding at line index i reads while the profile is in use, the
    // column extended below its deepest line (svp::ReadColumn).
    std::optional<svp::ColumnReading> ColumnReadingAt(int i) const;

    // The files a list is kept in: beside the program, and the dated copy in the
    // day's SVP folder (dated when it is read or written).
    static std::string ListFileBesideProgram(int n);
    static std::string ListFileDated(int n);
    // Writes the four lists to the dated copies and beside the program, all eight
    // or none; false with the reason when a file cannot be written.
    bool SaveLists(std::string* why) const;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    svp::Language Lang() const;
    void Say(const std::string& text);
    QPlainTextEdit* Memo(int n) const;
    void LoadLists();
    void ReadSettings();
    // List 4 may only change while the profile is not in use.
    void EmptyColumnUnlessInUse();

    std::vector<std::string> column_; // list 4 as last set, for the soundings
    // The lists as last set, while the operator has not typed into their memo:
    // a long cast is not read back out of its memo at every step.
    mutable svp::Lines lists_[4];
    mutable bool listKnown_[4] = {true, true, true, true};
    bool settingList_ = false;
};

extern TfSVP* fSVP;
