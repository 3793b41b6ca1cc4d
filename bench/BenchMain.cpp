// Entry point of the benchmark executable; each bench/*.cpp registers its own
// benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
