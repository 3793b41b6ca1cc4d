#!/usr/bin/env bash
# Fails unless the address sanitizer sees faults in memory that the program
# manages itself (the shape pools, whole files read into memory, the mapped
# lists, the back buffer's store): each mode of the program
# (tests/sanitizer/asan_probes.cpp, built in the fuzz build) plants one fault and
# must end non-zero with the sanitizer's report of that kind; the control mode
# plants none and must end well.
#   usage: tools/check_asan_probes.sh <path to asan_probes>
set -uo pipefail
prog=${1:?usage: check_asan_probes.sh <path to asan_probes>}
fail=0
if ! out=$("$prog" control 2>&1); then
  echo "asan_probes control: failed without a planted fault"; echo "$out" | tail -20; fail=1
else
  echo "asan_probes control: ends well"
fi
for run in "shape-overflow heap-buffer-overflow" \
           "shape-use-after-free heap-use-after-free" \
           "shape-freed-with-another-size new-delete-type-mismatch" \
           "vertex-overflow heap-buffer-overflow" \
           "file-2-past-end heap-buffer-overflow" \
           "file-8-past-end heap-buffer-overflow" \
           "list-past-memory heap-buffer-overflow" \
           "list-past-size container-overflow" \
           "store-margin use-after-poison"; do
  read -r mode kind <<<"$run"
  if out=$("$prog" "$mode" 2>&1); then
    echo "asan_probes $mode: not stopped, the sanitizer does not see that memory"; fail=1
  elif ! grep -q "ERROR: AddressSanitizer: $kind" <<<"$out"; then
    echo "asan_probes $mode: stopped without an AddressSanitizer $kind report"; echo "$out" | tail -20; fail=1
  else
    echo "asan_probes $mode: AddressSanitizer $kind, as it should"
  fi
done
exit "$fail"
