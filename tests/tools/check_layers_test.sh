#!/usr/bin/env bash
# The layering check against a small tree that obeys the order, then against
# copies of it with one include added that breaks it.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
check="$here/tools/check_layers.sh"
fixture="$here/tests/fixtures/layers"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

out=$(bash "$check" "$fixture" 2>&1) || { echo "clean tree refused: $out"; fail=1; }

# file | added line | expected complaint (empty: the check must pass)
cases=(
  'survey/Settings.h|#include "navigation/Nav.h"|survey/Settings.h:3: survey/ includes navigation/'
  'platform/Base.cpp|#include "app/Start.h"|platform/Base.cpp:4: platform/ includes app/'
  'canvas/Plan.h|#include "receivers/Port.h"|canvas/Plan.h:3: canvas/ includes receivers/'
  'frame/Window.h|  #  include "frame/Window.h"|'
  'navigation/Nav.h|#include "tools/Thing.h"|navigation/Nav.h:5: includes from '\''tools'\'''
  'main.cpp|#include "platform/Base.h"|'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line expect <<<"$c"
  rm -rf "$work/src" && cp -r "$fixture" "$work/src"
  printf '%s\n' "$line" >>"$work/src/$file"
  out=$(bash "$check" "$work/src" 2>&1); rc=$?
  if [[ -z $expect ]]; then
    [[ $rc == 0 ]] || { echo "$file + $line: refused: $out"; fail=1; }
  elif [[ $rc == 0 || $out != *"$expect"* ]]; then
    echo "$file + $line: rc=$rc, wanted \"$expect\", got: $out"; fail=1
  fi
done

# A folder outside the order is refused rather than passed over.
rm -rf "$work/src" && cp -r "$fixture" "$work/src" && mkdir "$work/src/extra"
printf '#pragma once\n' >"$work/src/extra/X.h"
out=$(bash "$check" "$work/src" 2>&1) && { echo "unknown folder passed"; fail=1; }
[[ $out == *"folder 'extra' has no place"* ]] || { echo "unknown folder: $out"; fail=1; }

exit $fail
