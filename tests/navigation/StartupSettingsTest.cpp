// The real program started under an X server with a settings file that is no file
// it can read: it says so and shows its main window with the defaults, instead
// of hanging before any window (a FIFO) or reading until the memory runs out
// (/dev/zero).
#include "NavTestSupport.h"

#include <QDir>
#include <QProcess>
#include <sys/stat.h>

namespace {

using navtest::WaitFor;
using testing_support::TempHome;

TEST(RealProgram, StartsWithItsDefaultsWhenTheSettingsFileIsNoFile) {
    ASSERT_TRUE(testing_support::Installed("Xvfb"));
    ASSERT_TRUE(testing_support::Installed("xdotool"));
    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return xvfb.canReadLine() || xvfb.state() != QProcess::Running; }, 20000));
    const QString display = ":" + QString::fromLatin1(xvfb.readLine()).trimmed();
    ASSERT_GT(display.size(), 1);

    struct Case {
        const char* what;
        std::function<void(const std::string& settings)> make;
    } cases[] = {
        {"FIFO", [](const std::string& s) { ASSERT_EQ(::mkfifo(s.c_str(), 0600), 0); }},
        {"/dev/zero", [](const std::string& s) { ASSERT_EQ(::symlink("/dev/zero", s.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const QString program = testing_support::CopyProgramInto(home);
        ASSERT_FALSE(program.isEmpty());
        c.make(home.SettingsFile());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        QProcess quarnel;
        testing_support::StartProgram(quarnel, program, home, env);
        ASSERT_TRUE(quarnel.waitForStarted(10000));
        // The main window, by its title, once it is mapped.
        const auto mainWindowShown = [&] {
            QProcess search;
            search.setProcessEnvironment(env);
            search.start("xdotool", {"search", "--onlyvisible", "--name", "^Quarnel - "});
            return search.waitForFinished(5000) && search.exitCode() == 0 && !search.readAll().trimmed().isEmpty();
        };
        const bool shown = WaitFor([&] { return mainWindowShown() || quarnel.state() != QProcess::Running; }, 30000);
        const bool running = quarnel.state() == QProcess::Running;
        quarnel.kill();
        quarnel.waitForFinished(5000);
        const std::string err = quarnel.readAllStandardError().toStdString();
        ASSERT_TRUE(shown && running) << err;
        EXPECT_NE(err.find("Quarnel: Not a regular file: " + home.SettingsFile() + " (the settings are at their defaults)"),
                  std::string::npos)
            << err;
    }
    xvfb.kill();
    xvfb.waitForFinished(5000);
}

} // namespace
