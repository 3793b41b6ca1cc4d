// Entry point of the benchmark executable; each bench/*.cpp registers its own
// benchmarks. Texts and windows need a GUI application, so one is made here on the
// offscreen platform before any benchmark runs. Unless QT_QPA_PLATFORM says
// otherwise, the offscreen platform gets one screen of 1920 x 1080
// (bench/one_screen.json) instead of its default 800 x 600, so that a window of
// that size fits its screen: one larger than its screen was seen shrunk back
// some ticks into a run, which then timed a smaller plan than it named.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstring>

#include "BenchFiles.h"
#include "LayoutSaveOutside.h"

namespace {
QtMessageHandler qtMessages = nullptr;

// The offscreen platform warns on every window whose size limits change; that
// line, repeated between the rows, would break the results' table apart.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support propagateSizeHints"))) return;
    qtMessages(type, context, text);
}
} // namespace

int main(int argc, char** argv) {
    // The same work in a process without a GUI, for the comparison with this one.
    if (argc == 2 && std::strcmp(argv[1], "--plain-work") == 0) return benchfiles::RunPlainWork();
    // A fresh process for the first-import comparison.
    if (argc == 3 && std::strcmp(argv[1], "--first-import") == 0) return benchfiles::RunFirstImport(argv[2]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUARNEL_BENCH_DIR "/one_screen.json");
    qtMessages = qInstallMessageHandler(QuietMessages);
    QApplication app(argc, argv);
    // The program's windows in a process of their own, for a benchmark that watches them from outside.
    if (argc >= 2 && std::strcmp(argv[1], "--save-child") == 0) return RunSaveChild(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
