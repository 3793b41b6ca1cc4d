/*
 * Builds a status bar of fixed-width labels and routes every click or double-click, on a label or
 * on the bar's own area, to the single OnClick and OnDblClick callbacks. The constructor installs
 * the bar as event filter on each label, so label clicks arrive in eventFilter while the
 * overridden mouse handlers cover the bare bar. Both paths record ClickPos in bar coordinates
 * before OnClick runs.
 */
#include "navigation/NavStatusBar.h"

#include "platform/Guard.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>

TNavStatusBar::TNavStatusBar(QWidget* parent, int count, int width) : QStatusBar(parent) {
    setObjectName(QStringLiteral("sStatusBar"));
    setSizeGripEnabled(false);
    // A count of zero or less creates no panels; every index accessor then treats any index as out
    // of range.
    for (int i = 0; i < count; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("sStatusPanel%1").arg(i));
        l->setFixedWidth(width);
        l->installEventFilter(this);
        addWidget(l);
        Panels.push_back(l);
    }
}

QString TNavStatusBar::PanelText(int i) const {
    // Out-of-range indexes read as empty text here and as width 0 in PanelWidth; the two setters
    // ignore them.
    return i >= 0 && i < PanelCount() ? Panels[i]->text() : QString();
}

void TNavStatusBar::SetPanelText(int i, const QString& text) {
    if (i >= 0 && i < PanelCount()) Panels[i]->setText(text);
}

int TNavStatusBar::PanelWidth(int i) const {
    return i >= 0 && i < PanelCount() ? Panels[i]->width() : 0;
}

void TNavStatusBar::SetPanelWidth(int i, int width) {
    if (i >= 0 && i < PanelCount()) Panels[i]->setFixedWidth(width);
}

int TNavStatusBar::TextWidth(const QString& text) const {
    return QFontMetrics(font()).horizontalAdvance(text);
}

// Clicks on the panels count as clicks on the bar, once: the panel's event is
// taken here so that it does not reach the bar a second time.
bool TNavStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        // The label's local point is mapped into the bar's coordinates, so ClickPos means the same
        // thing on both click paths.
        if (auto* w = qobject_cast<QWidget*>(watched))
            ClickPos = w->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint());
        if (OnClick) platform::Guarded(OnClick);
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (OnDblClick) platform::Guarded(OnDblClick);
        return true;
    }
    // Every other event, including a mouse press, goes on to the base class's filter.
    return QStatusBar::eventFilter(watched, event);
}

void TNavStatusBar::mouseReleaseEvent(QMouseEvent* e) {
    QStatusBar::mouseReleaseEvent(e);
    // Set after the base handler and before OnClick, so the callback reads the position of this
    // release.
    ClickPos = e->position().toPoint();
    if (OnClick) platform::Guarded(OnClick);
}

void TNavStatusBar::mouseDoubleClickEvent(QMouseEvent* e) {
    QStatusBar::mouseDoubleClickEvent(e);
    if (OnDblClick) platform::Guarded(OnDblClick);
}
