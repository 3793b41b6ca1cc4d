#pragma once
// The translation editor: every caption key with its English text and its text
// in one language, editable, with keys to add and the current language's file to
// save. All reading and writing goes through the program-wide translation object.
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTableWidget;

class TfTranslationEditor : public QWidget {
    Q_OBJECT
public:
    explicit TfTranslationEditor(QWidget* parent = nullptr);
    ~TfTranslationEditor() override;

    QLabel* LabelLanguage = nullptr;
    QComboBox* cbLanguage = nullptr;
    QPushButton* btReload = nullptr;
    QPushButton* btSave = nullptr;
    // Row 0 of the grid is the table's header; grid row r is table row r - 1.
    QTableWidget* sgTranslations = nullptr;
    QLineEdit* edNewKey = nullptr;
    QPushButton* btAddKey = nullptr;
    QLabel* LabelStatus = nullptr;

    // The grid holds changes not yet saved.
    bool Modified = false;
    // The language whose texts the grid's third column holds.
    QString GridLanguage() const { return gridLanguage_; }

    void FormShow();
    void cbLanguageChange();
    void btReloadClick();
    void btSaveClick();
    void btAddKeyClick();
    // A cell edited (grid coordinates: row 0 is the header).
    void sgTranslationsSetEditText(int column, int row, const QString& text);
    void FillLanguageList();
    void FillTranslationGrid();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Stores the grid into the table and writes the grid language's file; true
    // only when a file was written. Says in the status (and, for a failed write,
    // in the error display) why nothing was saved.
    bool SaveGrid();

    QString gridLanguage_;
    bool filling_ = false;
    bool placed_ = false;
};

// Created on first use by the navigation window's menu item; kept for later showings.
extern TfTranslationEditor* fTranslationEditor;
