#!/usr/bin/env bash
# Installs what Quarnel needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target Quarnel
exec build/Quarnel
