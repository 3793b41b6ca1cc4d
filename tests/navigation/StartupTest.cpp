// The program's start-up: every window it declares a program-wide pointer for is
// made and carries its pointer's name; a theme the settings name that does not
// exist is told once.
#include "NavTestSupport.h"
#include "ProgramWindows.h"
#include "app/Startup.h"
#include "platform/Clock.h"
#include "platform/DayFolders.h"
#include "frame/Themes.h"

#include <QDirIterator>
#include <QPointer>
#include <QRegularExpression>

#include <map>
#include <set>

namespace {

// Every "extern T* name;" of the sources, with the header that declares it.
std::map<std::string, std::string> DeclaredProgramPointers() {
    std::map<std::string, std::string> out;
    const QRegularExpression decl(QStringLiteral("^extern\\s+[A-Za-z_:0-9]+\\s*\\*\\s*([A-Za-z_0-9]+)\\s*;"),
                                  QRegularExpression::MultilineOption);
    const QString root = QString::fromUtf8(QUARNEL_SOURCE_DIR) + QStringLiteral("/src");
    QDirIterator it(root, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString text = QString::fromStdString(testing_support::ReadAll(path.toStdString()));
        for (auto m = decl.globalMatch(text); m.hasNext();)
            out[m.next().captured(1).toStdString()] = path.mid(root.size() + 1).toStdString();
    }
    return out;
}

} // namespace

TEST(Startup, EveryProgramWidePointerIsAWindowOfTheCreationSteps) {
    // Pointers that no start-up step sets, each for its reason.
    const std::set<std::string> notMadeAtStartUp = {
        "fTranslationEditor", // made on the first click of Tools > Translation Editor
        "Translation",        // the translation object, made by the main window's creation
    };
    std::set<std::string> stepNames;
    for (const WindowStep& step : WindowSteps()) EXPECT_TRUE(stepNames.insert(step.name).second) << step.name;
    const auto declared = DeclaredProgramPointers();
    ASSERT_FALSE(declared.empty());
    for (const auto& [name, header] : declared)
        EXPECT_TRUE(stepNames.count(name) || notMadeAtStartUp.count(name))
            << header << " declares " << name << ": add its creation to WindowSteps() in app/Startup.cpp";
    for (const std::string& name : stepNames) EXPECT_TRUE(declared.count(name)) << name << " is declared nowhere";
}

TEST(Startup, CreateWindowsSetsEveryPointerToAWindowOfItsName) {
    ProgramHome run;
    CreateWindows();
    std::vector<QPointer<QWidget>> made;
    for (const WindowStep& step : WindowSteps()) {
        QWidget* w = step.window();
        EXPECT_NE(w, nullptr) << step.name << " is not set after start-up";
        if (!w) continue;
        made.emplace_back(w);
        EXPECT_EQ(w->objectName().toStdString(), step.name);
    }
    EXPECT_TRUE(run.prompt.Texts("error").empty());

    // The main window takes its children along; the rest go one by one.
    delete FNav;
    for (QPointer<QWidget>& w : made) delete w.data();
    for (const WindowStep& step : WindowSteps()) step.forget();
}

TEST(Startup, AThemeThatDoesNotExistIsToldOnceAndTheLookStays) {
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt usePrompt(&prompt);
    ASSERT_TRUE(ApplyTheme("Carbon"));
    for (const char* name : {"Quarnel - Default", "carbon"}) ApplyThemeOfSettings(name);
    EXPECT_TRUE(prompt.log.empty());
    ApplyThemeOfSettings("quarnel - default");
    ASSERT_EQ(prompt.log.size(), 1u);
    EXPECT_EQ(prompt.log[0].kind, "warning");
    EXPECT_EQ(prompt.log[0].title, "Quarnel");
    EXPECT_EQ(prompt.log[0].text, "Style 'quarnel - default' not found");
    EXPECT_EQ(ActiveThemeName(), "Carbon");
    ApplyTheme("Light");
}
