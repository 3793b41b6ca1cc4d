/*
 * Puts the loaded language into the captions of Qt windows, and keeps the list of windows that a
 * full pass covers. TranslateCaption is the only place a text is looked up. TranslateForm and
 * TranslateControl walk the QObject child tree, and IsTranslatedKind decides for each object
 * whether its caption changes. Fixed-key windows use FindInWindow and SetCaption instead, so each
 * named caption comes from a key rather than from the window's current text. Registered windows
 * sit in a static registry behind QPointer, so a destroyed window turns null and is pruned.
 * InPassOrder merges the registry with top-level windows found by name and sorts them by Rank and
 * then by registration order.
 */
#include "platform/TranslationPass.h"

#include "platform/Tolvextranslation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <iterator>

QString TranslateCaption(const QString& text) {
    if (!Translation) return text;
    // A caption without a letter is a reading (a counter, the clock, "---") or a
    // sign, not a text in any language: looking it up would only fill the list of
    // missing keys with every value it ever showed.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); })) return text;
    // toStdString yields UTF-8, the encoding the table's keys and texts are held in.
    return QString::fromStdString(Translation->TranslateText(text.toStdString()));
}

namespace {

// Tab widget and index when w is one of its pages.
QTabWidget* TabOfPage(QWidget* w, int& index) {
    // A QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent; a widget in a stack that is not inside a tab widget gets index -1 and null.
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    index = tabs ? tabs->indexOf(w) : -1;
    return index >= 0 ? tabs : nullptr;
}

template <class T>
bool HasAncestor(QWidget* w) {
    // The loop stops after checking the first window it meets, so a status bar or tool bar in an
    // enclosing window does not count for a widget in a dialog below it.
    for (QWidget* p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (qobject_cast<T*>(p)) return true;
    return false;
}

bool IsMenuItem(QAction* a) {
    if (a->isSeparator()) return false;
    // An action that only sits on a tool bar or a button is not a menu item, so its text stays
    // untranslated.
    for (QObject* o : a->associatedObjects())
        if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o)) return true;
    return false;
}

// Whether the pass translates this component's caption.
bool IsTranslatedKind(QObject* o) {
    if (auto* a = qobject_cast<QAction*>(o)) return IsMenuItem(a);
    auto* w = qobject_cast<QWidget*>(o);
    // The status-bar test comes first, so even a label or push button inside a status bar keeps
    // its text.
    if (!w || HasAncestor<QStatusBar>(w)) return false;
    if (qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w)) return true;
    // A QToolButton is a QAbstractButton as well, but only one outside any tool bar (a speed
    // button) is translated.
    if (qobject_cast<QToolButton*>(w)) return !HasAncestor<QToolBar>(w);
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) || qobject_cast<QGroupBox*>(w)) return true;
    int index;
    // Any other widget counts only when it is a tab page, and then only its tab's text changes.
    return TabOfPage(w, index) != nullptr;
}

// A menu item may show a shortcut as text after a tab ("In\tCtrl+I", where the
// key sequence belongs to another item); the key is the caption before the tab.
QString TranslateActionText(const QString& text) {
    qsizetype tab = text.indexOf(QLatin1Char('\t'));
    // With "In\tCtrl+I", only "In" is looked up and "\tCtrl+I" is appended unchanged; a tab at
    // position 0 leaves no caption to look up, so the text is kept whole.
    if (tab < 0) return TranslateCaption(text);
    if (tab == 0) return text;
    return TranslateCaption(text.left(tab)) + text.mid(tab);
}

void TranslateOwnCaption(QObject* o) {
    if (!IsTranslatedKind(o)) return;
    if (auto* w = qobject_cast<QWidget*>(o)) {
        int index;
        // The tab-page test runs before the widget's own caption, so a label or group box used as
        // a page gets only its tab text translated, never its own text.
        if (QTabWidget* tabs = TabOfPage(w, index)) {
            QString t = tabs->tabText(index);
            if (!t.isEmpty()) tabs->setTabText(index, TranslateCaption(t));
            return;
        }
    }
    if (auto* a = qobject_cast<QAction*>(o)) {
        if (!a->text().isEmpty()) a->setText(TranslateActionText(a->text()));
        return;
    }
    QString caption = CaptionOf(o);
    if (!caption.isEmpty()) SetCaption(o, TranslateCaption(caption));
}

} // namespace

QString CaptionOf(QObject* o) {
    if (!o) return {};
    // The order matters: a QMenu is a window-type widget, so it must be caught before the last
    // test or its window title would be read instead of its menu title.
    if (auto* a = qobject_cast<QAction*>(o)) return a->text();
    if (auto* m = qobject_cast<QMenu*>(o)) return m->title();
    if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) return w->windowTitle();
    return {};
}

bool SetCaption(QObject* o, const QString& text) {
    if (!o) return false;
    // The same order as CaptionOf, so each kind's caption is written to the same property it is
    // read from.
    if (auto* a = qobject_cast<QAction*>(o)) a->setText(text);
    else if (auto* m = qobject_cast<QMenu*>(o)) m->setTitle(text);
    else if (auto* l = qobject_cast<QLabel*>(o)) l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(o)) b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(o)) g->setTitle(text);
    else if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) w->setWindowTitle(text);
    else return false;
    return true;
}

void TranslateControl(QObject* component) {
    if (!Translation || !component) return;
    TranslateOwnCaption(component);
    for (QObject* child : component->children()) {
        // A QMenu popup is a window in Qt but belongs to this one, so it is still entered; layouts
        // and other plain QObjects are skipped together with their children.
        if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow() && !qobject_cast<QMenu*>(w))
            continue; // another window: it is translated as a window of its own, or not at all
        if (child->isWidgetType() || qobject_cast<QAction*>(child)) TranslateControl(child);
    }
}

void TranslateForm(QWidget* window) {
    if (!Translation || !window) return;
    QString title = window->windowTitle();
    // The window's own title is set here because IsTranslatedKind does not accept a plain window,
    // so TranslateControl(window) would leave the title alone.
    if (!title.isEmpty()) window->setWindowTitle(TranslateCaption(title));
    for (QObject* child : window->children()) {
        if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow() && !qobject_cast<QMenu*>(w)) continue;
        if (child->isWidgetType() || qobject_cast<QAction*>(child)) TranslateControl(child);
    }
}

void TranslateMenuItem(QAction* item) {
    if (!Translation || !item || item->isSeparator()) return;
    if (!item->text().isEmpty()) item->setText(TranslateActionText(item->text()));
    // Sub-items are reached through the action's menu, not through QObject children, and are
    // translated without the IsMenuItem test.
    if (QMenu* sub = item->menu())
        for (QAction* a : sub->actions()) TranslateMenuItem(a);
}

void TranslateMenuBar(QMenuBar* bar) {
    if (!Translation || !bar) return;
    for (QAction* a : bar->actions()) TranslateMenuItem(a);
}

QObject* FindInWindow(QObject* root, const QString& name) {
    if (!root) return nullptr;
    // The search goes depth-first in child order with root first, so when two objects share a name
    // the first one found is used.
    if (root->objectName() == name) return root;
    for (QObject* child : root->children()) {
        if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow() && !qobject_cast<QMenu*>(w)) continue;
        if (QObject* found = FindInWindow(child, name)) return found;
    }
    return nullptr;
}

void TranslateFixedCaptions(QObject* root, const FixedCaptionKeys& keys) {
    if (!Translation || !root) return;
    for (const auto& [name, key] : keys)
        if (QObject* o = FindInWindow(root, name)) SetCaption(o, TranslateCaption(key));
}

namespace {

struct Registered {
    // A QPointer, so a destroyed window reads as null and is dropped by the next Add, Unregister
    // or InPassOrder.
    QPointer<QWidget> window;
    bool fixedKeys = false;
    QString titleKey;
    FixedCaptionKeys captionKeys;
    int order = 0; // registration order, for windows outside the known list
};

std::vector<Registered>& Registry() {
    static std::vector<Registered> r;
    return r;
}
int g_nextOrder = 0;
// Set by the first full pass and never cleared; from then on each registration is translated at
// once.
bool g_passRan = false;

int Rank(const Registered& r) {
    static const char* const kOrder[] = {"fRealtime", "Navset", "Offsets", "FShape", "fSVP", "formAbout",
                                         "FMsg", "FGPS", "frmNTRIPSettings", "fRunline1", "fWaterfal", "fTheme"};
    const QString name = r.window ? r.window->objectName() : QString();
    const int known = static_cast<int>(std::size(kOrder));
    for (int i = 0; i < known; ++i)
        if (name == QLatin1String(kOrder[i])) return 2 * i;
    // Unknown form-pass windows after the run-line window (before the title-only
    // ones), unknown fixed-key windows at the end.
    return r.fixedKeys ? 2 * known : 2 * 10 - 1;
}

void TranslateOne(const Registered& r) {
    // A copied entry may outlive its window when an earlier window in the same pass destroyed it.
    if (!r.window) return;
    if (!r.fixedKeys) {
        TranslateForm(r.window);
        return;
    }
    // An empty title key leaves the window title as it is; only the named captions change.
    if (!r.titleKey.isEmpty()) r.window->setWindowTitle(TranslateCaption(r.titleKey));
    TranslateFixedCaptions(r.window, r.captionKeys);
}

void Add(Registered r) {
    auto& reg = Registry();
    // Registering a window again replaces its earlier entry, so its kind is the latest one given
    // and its order becomes the newest.
    std::erase_if(reg, [&](const Registered& e) { return !e.window || e.window == r.window; });
    r.order = g_nextOrder++;
    reg.push_back(r);
    if (g_passRan) TranslateOne(reg.back());
}

// The program's windows that the pass covers by name, as its window pointers
// name them: a window made at start-up is translated whether or not its own
// code registered it.
void AddProgramWindows(std::vector<Registered>& v) {
    static const char* const kFormPass[] = {"fRealtime", "Navset", "Offsets", "FShape", "fSVP",
                                            "formAbout", "FMsg", "FGPS", "frmNTRIPSettings", "fRunline1"};
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QString name = w->objectName();
        // A window already registered keeps its registered kind, and an unnamed window or one with
        // another name is never picked up here.
        if (name.isEmpty() || std::any_of(v.begin(), v.end(), [&](const Registered& r) { return r.window == w; }))
            continue;
        Registered r;
        r.window = w;
        // Order -1 puts a window found here ahead of any registered window of the same rank, since
        // registration orders start at 0.
        r.order = -1;
        if (name == QLatin1String("fWaterfal")) {
            r.fixedKeys = true;
            r.titleKey = QStringLiteral("Acoustics Waterfall");
        } else if (name == QLatin1String("fTheme")) {
            r.fixedKeys = true;
            r.titleKey = QStringLiteral("Theme Selection");
            r.captionKeys = {{QStringLiteral("bSaveExit"), QStringLiteral("Save && Exit")},
                             {QStringLiteral("bCancel"), QStringLiteral("Cancel")}};
        } else if (std::none_of(std::begin(kFormPass), std::end(kFormPass),
                                [&](const char* known) { return name == QLatin1String(known); })) {
            continue;
        }
        v.push_back(std::move(r));
    }
}

std::vector<Registered> InPassOrder() {
    std::vector<Registered> v;
    for (const auto& r : Registry())
        if (r.window) v.push_back(r);
    AddProgramWindows(v);
    // The stable sort with order as the tie-breaker keeps windows of equal rank in registration
    // order.
    std::stable_sort(v.begin(), v.end(), [](const Registered& a, const Registered& b) {
        int ra = Rank(a), rb = Rank(b);
        return ra != rb ? ra < rb : a.order < b.order;
    });
    return v;
}

} // namespace

void RegisterTranslatedWindow(QWidget* window) {
    if (!window) return;
    Registered r;
    r.window = window;
    Add(std::move(r));
}

void RegisterFixedKeyWindow(QWidget* window, const QString& titleKey, FixedCaptionKeys captionKeys) {
    if (!window) return;
    Registered r;
    r.window = window;
    r.fixedKeys = true;
    r.titleKey = titleKey;
    r.captionKeys = std::move(captionKeys);
    Add(std::move(r));
}

void UnregisterTranslatedWindow(QWidget* window) {
    // A window whose name is in the program list is found again among the top-level widgets while
    // it stays one, so it stays in the pass.
    std::erase_if(Registry(), [&](const Registered& e) { return !e.window || e.window == window; });
}

void TranslateRegisteredWindows() {
    if (!Translation) return;
    // The flag is set before the loop, so a window made during this pass is translated at once by
    // Add, even though the list copied for this loop does not hold it.
    g_passRan = true;
    // A copy: translating a window may create or destroy others.
    for (const auto& r : InPassOrder()) TranslateOne(r);
}

std::vector<QWidget*> RegisteredTranslatedWindows() {
    std::vector<QWidget*> out;
    // Program windows found by name are listed here too, in exactly the order the pass uses.
    for (const auto& r : InPassOrder()) out.push_back(r.window);
    return out;
}
