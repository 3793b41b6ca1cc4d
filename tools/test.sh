#!/usr/bin/env bash
# Installs what the tests need, builds everything with g++ and runs the whole
# suite, once under the C locale and once under a Turkish one; builds it again
# with clang under the address and undefined-behaviour sanitizers and runs it
# once more; checks that the sanitizer sees the memory the program manages
# itself and runs each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
# The same tree, tests and benchmarks included, with clang under the address and
# undefined-behaviour sanitizers: what only one compiler takes fails here, and
# so does a test that touches memory it must not, leaks or meets undefined
# behaviour. Light optimisation and line tables only: it builds in little more
# than the time an unoptimised build takes, and its reports still name the lines.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DQUARNEL_ASAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
  >/dev/null
cmake --build build-asan -j "$jobs"
export QT_QPA_PLATFORM=offscreen
(cd build && LC_ALL=tr_TR.UTF-8 ctest -j "$jobs" --output-on-failure --timeout 300)
(cd build-asan && LC_ALL=C UBSAN_OPTIONS=print_stacktrace=1 ctest -j "$jobs" --output-on-failure --timeout 300)
if compgen -G "fuzz/*.cpp" >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUARNEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz -j "$jobs"
  # The sanitizer must see faults in the memory the program manages itself.
  bash tools/check_asan_probes.sh build-fuzz/asan_probes
  for f in fuzz/*.cpp; do
    name=$(basename "$f" .cpp)
    corpus="fuzz/corpus/$name"
    mkdir -p "build-fuzz/corpus-$name"
    args=("build-fuzz/corpus-$name")
    [ -d "$corpus" ] && args+=("$corpus")
    echo "fuzzing $name for 20 s"
    "build-fuzz/$name" -max_total_time=20 -print_final_stats=0 "${args[@]}" 2>"build-fuzz/$name.log" \
      || { tail -40 "build-fuzz/$name.log"; exit 1; }
  done
fi
(cd build && LC_ALL=C ctest -j "$jobs" --output-on-failure --timeout 300)
