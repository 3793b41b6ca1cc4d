#pragma once
// The navigation window's status bar: a row of fixed-width text panels, with a
// click and a double-click event for the whole bar.
#include <QPoint>
#include <QStatusBar>
#include <QString>
#include <functional>
#include <vector>

class QLabel;

class TNavStatusBar : public QStatusBar {
    Q_OBJECT
public:
    // count panels, each `width` pixels wide.
    TNavStatusBar(QWidget* parent, int count, int width);

    int PanelCount() const { return static_cast<int>(Panels.size()); }
    QString PanelText(int i) const;
    void SetPanelText(int i, const QString& text);
    int PanelWidth(int i) const;
    void SetPanelWidth(int i, int width);
    // Pixel width of a text in the status bar's font.
    int TextWidth(const QString& text) const;

    std::vector<QLabel*> Panels;
    // Where the latest click on the bar or a panel was released, in the bar's coordinates.
    QPoint ClickPos;
    // Unassigned events are skipped.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};
