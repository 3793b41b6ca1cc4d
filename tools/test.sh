#!/usr/bin/env bash
# Installs what the tests need, builds everything (with g++, and with clang without
# running it) and runs the whole suite, once under the C locale and once under a
# Turkish one, then checks that the sanitizer sees the shape pools and runs each
# fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
# The same tree, tests and benchmarks included, with clang: the fuzz and sanitizer
# builds use it, so what only one compiler takes must fail here. Compiled and
# linked without optimisation or debug information, and not run.
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DCMAKE_C_FLAGS_DEBUG=-O0 >/dev/null
cmake --build build-clang -j "$jobs"
export QT_QPA_PLATFORM=offscreen
(cd build && LC_ALL=tr_TR.UTF-8 ctest -j "$jobs" --output-on-failure --timeout 300)
if compgen -G "fuzz/*.cpp" >/dev/null; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUARNEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz -j "$jobs"
  # The sanitizer must see faults in the shape pools' memory, whatever the compiler.
  bash tools/check_asan_pools.sh build-fuzz/asan_shape_pools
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
