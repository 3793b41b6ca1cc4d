#pragma once
// The translation pass: puts the current language of the program-wide
// translation object into the captions of a window. Captions are looked up
// exactly as they stand, "&" accelerator marks and "&&" included, and a caption
// already shown in the loaded language turns back into its English key first, so
// a pass can be run any number of times in any language.
//
// Translated kinds: labels, push buttons, speed buttons (a QToolButton that is
// not on a tool bar), check boxes, radio buttons, group boxes, tab pages (their
// tab's text), menu items (a QAction that stands in a menu or menu bar; a
// shortcut shown as text after a tab is kept as it is) and the window title. Tool-bar buttons, status-bar panels, edits, lists, grids and the
// rest keep their texts; their children are still visited. Empty captions and
// menu separators are left alone. Other windows reached through the widget tree
// (dialogs parented to this window) are not entered: each registers on its own.
#include <QString>
#include <utility>
#include <vector>

class QAction;
class QMenuBar;
class QObject;
class QWidget;

// TranslateText of the program-wide translation object; the text itself while
// there is no such object, and for a text without a letter (a counter, the
// clock, a sign), which is not looked up.
QString TranslateCaption(const QString& text);

// The caption of a label, button, group box, action or menu, or the title of a
// window; empty for other objects.
QString CaptionOf(QObject* object);
// Sets that caption; false when the object has none.
bool SetCaption(QObject* object, const QString& text);

// One component by its kind, then its children in child order.
void TranslateControl(QObject* component);
// The window's title and every component inside it.
void TranslateForm(QWidget* window);
// A menu item and, recursively, its sub-items.
void TranslateMenuItem(QAction* item);
// Every top-level item of a menu bar.
void TranslateMenuBar(QMenuBar* bar);

// The object of that name inside root (root itself included), not looking into
// other windows that hang below root; null when there is none.
QObject* FindInWindow(QObject* root, const QString& name);

// (objectName, key): the caption of the named object becomes the translation of
// the key, whatever the window's own text is.
using FixedCaptionKeys = std::vector<std::pair<QString, QString>>;
void TranslateFixedCaptions(QObject* root, const FixedCaptionKeys& keys);

// The windows the navigation window's pass covers besides itself: the program's
// windows found by their names (real-time data, navigation settings, offsets,
// vessel shape, sound velocity, About, message, settings dialog, NTRIP settings
// and run-line windows get the form pass; the waterfall window its title and the
// theme window its title and two buttons), and any window registered here.
// A window may register from the end of its constructor (after its controls exist):
//   RegisterTranslatedWindow(this);             // title and every caption
//   RegisterFixedKeyWindow(this, "Title key", {{"bSaveExit", "Save && Exit"}});
//                                               // title and the named captions only
// A window destroyed later drops out by itself. A window registered after the
// first pass has run is translated at once, so a window made on demand never
// shows the wrong language.
void RegisterTranslatedWindow(QWidget* window);
void RegisterFixedKeyWindow(QWidget* window, const QString& titleKey, FixedCaptionKeys captionKeys = {});
void UnregisterTranslatedWindow(QWidget* window);
// Translates every window the pass covers: the form-pass windows in the program's
// order (real-time data, navigation settings, offsets, vessel shape, sound
// velocity, About, message, settings dialog, NTRIP settings, run-line, then any
// other in registration order), then the fixed-key windows in the same way.
void TranslateRegisteredWindows();
// The windows the pass covers, in pass order (for tests and diagnostics).
std::vector<QWidget*> RegisteredTranslatedWindows();
