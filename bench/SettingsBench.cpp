// Reading the settings file at start-up when it has grown huge (a hand-made or
// damaged file, or a port map of many adapters): the start-up values, the port
// list, and one open with a few reads per window, as the windows' creation does.
// The budget is 0.5 s for either file.
#include <benchmark/benchmark.h>

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/SerialPort.h"
#include "platform/TextFile.h"

#include <QTemporaryDir>
#include <unistd.h>
#include <string>

namespace {

void WriteSettings(const std::string& path, const std::string& bigSection, int keys, bool comKeys) {
    std::string text = "[APPLICATION]\r\nThemeStyle=Light\r\n[OVERLAY_SETTINGS]\r\nFontSize=40\r\n";
    text += "[" + bigSection + "]\r\n";
    text.reserve(text.size() + static_cast<size_t>(keys) * 40);
    for (int i = 1; i <= keys; ++i) {
        if (comKeys) text += "COM" + std::to_string(i) + "=/dev/quarnel-absent-" + std::to_string(i) + "\r\n";
        else text += "Key" + std::to_string(i) + "=value of key " + std::to_string(i) + "\r\n";
    }
    text += "[NTRIP]\r\nServer=127.0.0.1\r\nPort=2101\r\n[SETTINGS]\r\nLanguage=en\r\n";
    platform::AtomicWriteFile(path, text);
}

void StartupReads(benchmark::State& state, const char* bigSection, bool comKeys) {
    const std::string oldProgram = platform::ProgramPath();
    QTemporaryDir dir;
    // One program folder per run, so that each run starts as a new process does,
    // with nothing indexed yet; and the files are left alone for a few seconds, as
    // start-up finds the file the last run wrote.
    constexpr int kRuns = 3;
    for (int run = 0; run < kRuns; ++run) {
        platform::MakeDirs(dir.path().toStdString() + "/" + std::to_string(run));
        platform::SetProgramPath(dir.path().toStdString() + "/" + std::to_string(run) + "/Quarnel");
        WriteSettings(platform::SettingsFileName(), bigSection, static_cast<int>(state.range(0)), comKeys);
    }
    ::sleep(3);
    int run = 0;
    for (auto _ : state) {
        platform::SetProgramPath(dir.path().toStdString() + "/" + std::to_string(run++ % kRuns) + "/Quarnel");
        {
            platform::IniFile ini;
            benchmark::DoNotOptimize(ini.ReadString("APPLICATION", "ThemeStyle", "Light"));
            benchmark::DoNotOptimize(ini.ReadInteger("OVERLAY_SETTINGS", "FontSize", 40));
        }
        benchmark::DoNotOptimize(platform::ListSerialPorts());
        // The windows, each opening the file for its own keys.
        for (int window = 0; window < 18; ++window) {
            platform::IniFile ini;
            benchmark::DoNotOptimize(ini.ReadString("NTRIP", "Server", ""));
            benchmark::DoNotOptimize(ini.ReadString("SETTINGS", "Language", "en"));
            benchmark::DoNotOptimize(ini.ReadInteger("FNav", "Left", 0));
            benchmark::DoNotOptimize(ini.ReadString(bigSection, comKeys ? "COM3" : "Key500000", ""));
        }
    }
    platform::SetProgramPath(oldProgram);
}

void BM_StartupSettingsManyKeys(benchmark::State& state) { StartupReads(state, "BIG", false); }
void BM_StartupSettingsManyPorts(benchmark::State& state) { StartupReads(state, "SERIAL_DEVICES", true); }

BENCHMARK(BM_StartupSettingsManyKeys)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartupSettingsManyPorts)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
