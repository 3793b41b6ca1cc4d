// The navigation window's part of the translation service: the pass over all
// translated windows, the language toggle on the status bar and the opener of
// the translation editor.
#include "navigation/unavigation.h"

#include "frame/UTranslationEditor.h"
#include "platform/Guard.h"
#include "platform/IniFile.h"
#include "platform/Tolvextranslation.h"
#include "platform/TranslationPass.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>

namespace {

// The double click anywhere on the status bar, its panels included, switches the
// language. The event is taken here so that it runs exactly once.
class LanguageToggleFilter : public QObject {
public:
    explicit LanguageToggleFilter(TFNav* nav) : QObject(nav), nav_(nav) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonDblClick) return false;
        if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
        platform::Guarded([this] { nav_->ToggleLanguage(); });
        return true;
    }

private:
    TFNav* nav_;
};

// Tool buttons whose caption comes from a fixed key in every language.
const FixedCaptionKeys& FixedToolButtonKeys() {
    static const FixedCaptionKeys keys = {
        {QStringLiteral("bSelectTracks"), QStringLiteral("Select Tracks")},
        {QStringLiteral("bDelSelected"), QStringLiteral("Delete Selected")},
        {QStringLiteral("bFollowVessel"), QStringLiteral("Follow Vessel")},
        {QStringLiteral("ToolButton13"), QStringLiteral("Do Not Follow")},
        {QStringLiteral("ConnectIcon"), QStringLiteral("Connect")},
        {QStringLiteral("ToolButton11"), QStringLiteral("Clear Shapes")},
        {QStringLiteral("btEventAdd"), QStringLiteral("Add Event")},
        {QStringLiteral("btEventReset"), QStringLiteral("Reset Event")},
        {QStringLiteral("Zoomin"), QStringLiteral("Zoom In")},
        {QStringLiteral("Zoomout"), QStringLiteral("Zoom Out")},
        {QStringLiteral("bOpen"), QStringLiteral("Open")},
        {QStringLiteral("bSave"), QStringLiteral("Save")},
        {QStringLiteral("tbRunline"), QStringLiteral("Runline")},
    };
    return keys;
}

bool IsDown(QObject* o) {
    if (auto* a = qobject_cast<QAction*>(o)) return a->isChecked();
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->isCheckable() ? b->isChecked() : b->isDown();
    return false;
}

} // namespace

void TFNav::SetupLanguage(const std::string& language) {
    if (!Translation) Translation = new TTolvexTranslation(); // lives as long as the program
    // A list of missing keys that cannot be kept is told once in the error
    // display; the switch itself goes on.
    Translation->OnMissingLogFailure = [](const std::string& why) { platform::ShowErrorText(why); };
    if (language != "en") Translation->SetLanguage(language);

    if (!property("quarnelLanguageBound").toBool()) {
        setProperty("quarnelLanguageBound", true);
        auto* filter = new LanguageToggleFilter(this);
        if (auto* bar = findChild<QStatusBar*>()) bar->installEventFilter(filter);
        for (QLabel* panel : sStatusPanels)
            if (panel) panel->installEventFilter(filter);
    }

    if (sStatusPanels.size() > 4 && sStatusPanels[4]) {
        QLabel* panel = sStatusPanels[4];
        panel->setText(QString::fromStdString(Translation->CurrentLanguage).toUpper());
        QWidget* bar = panel->parentWidget() ? panel->parentWidget() : panel;
        panel->setFixedWidth(QFontMetrics(bar->font()).horizontalAdvance(QStringLiteral("EN")) + 16);
    }
}

void TFNav::ApplyTranslations() {
    if (!Translation) return;
    QMenuBar* menu = qobject_cast<QMenuBar*>(menuWidget());
    if (!menu) menu = qobject_cast<QMenuBar*>(FindInWindow(this, QStringLiteral("MainMenu1")));
    TranslateMenuBar(menu);
    if (QObject* realtime = FindInWindow(this, QStringLiteral("Realtime")))
        SetCaption(realtime, TranslateCaption(IsDown(realtime) ? QStringLiteral("Stop") : QStringLiteral("Realtime")));
    TranslateFixedCaptions(this, FixedToolButtonKeys());
    TranslateForm(this);
    TranslateRegisteredWindows();
}

void TFNav::ToggleLanguage() {
    if (!Translation || sStatusPanels.size() <= 4 || !sStatusPanels[4]) return;
    const std::string code = Translation->CurrentLanguage == "en" ? "tr" : "en";
    Translation->SetLanguage(code);
    sStatusPanels[4]->setText(code == "tr" ? QStringLiteral("TR") : QStringLiteral("EN"));
    ApplyTranslations();
    platform::IniFile ini;
    ini.WriteString("SETTINGS", "Language", code);
}

void TFNav::TranslationEditor1Click(QObject*) {
    if (!fTranslationEditor) fTranslationEditor = new TfTranslationEditor(nullptr);
    fTranslationEditor->show();
    fTranslationEditor->raise();
    fTranslationEditor->activateWindow();
}
