#!/usr/bin/env bash
# Fails unless the address sanitizer sees faults in the shape pools' memory: each
# mode of the program (tests/sanitizer/asan_shape_pools.cpp, built in the fuzz
# build) plants one fault and must end non-zero with the sanitizer's report of
# that kind; the control mode plants none and must end well.
#   usage: tools/check_asan_pools.sh <path to asan_shape_pools>
set -uo pipefail
prog=${1:?usage: check_asan_pools.sh <path to asan_shape_pools>}
fail=0
if ! out=$("$prog" control 2>&1); then
  echo "asan_shape_pools control: failed without a planted fault"; echo "$out" | tail -20; fail=1
else
  echo "asan_shape_pools control: ends well"
fi
for run in "overflow heap-buffer-overflow" "use-after-free heap-use-after-free" "vertex-overflow heap-buffer-overflow"; do
  read -r mode kind <<<"$run"
  if out=$("$prog" "$mode" 2>&1); then
    echo "asan_shape_pools $mode: not stopped, the sanitizer does not see the pools"; fail=1
  elif ! grep -q "ERROR: AddressSanitizer: $kind" <<<"$out"; then
    echo "asan_shape_pools $mode: stopped without an AddressSanitizer $kind report"; echo "$out" | tail -20; fail=1
  else
    echo "asan_shape_pools $mode: AddressSanitizer $kind, as it should"
  fi
done
exit "$fail"
