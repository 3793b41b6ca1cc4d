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

# The check of the built libraries, on two tiny ones: survey calls platform, and
# then platform calls back up into survey.
lib() { # folder, C source
  printf '%s\n' "$2" >"$work/$1.c"
  cc -c -o "$work/$1.o" "$work/$1.c" && ar rcs "$work/build/libquarnel_$1.a" "$work/$1.o"
}
links() { # CMakeLists text; prints the complaints, returns the check's status
  printf '%s\n' "$1" >"$work/CMakeLists.txt"
  bash "$check" --links "$work/build" "$work/CMakeLists.txt" 2>&1
}
mkdir -p "$work/build"
lib survey 'void base(void); void up(void) {} void survey(void) { base(); }'
lib platform 'void base(void) {}'
uses=$'set(QUARNEL_USES_platform Qt6::Core)\nset(QUARNEL_USES_survey quarnel_platform)'
out=$(links "$uses") || { echo "clean libraries refused: $out"; fail=1; }
out=$(links $'set(QUARNEL_USES_platform Qt6::Core)\nset(QUARNEL_USES_survey quarnel_frame\n    quarnel_platform)') &&
  { echo "a link to an unused folder passed"; fail=1; }
[[ $out == *"QUARNEL_USES_survey links [ frame platform ] but libquarnel_survey.a uses [ platform ]"* ]] ||
  { echo "unused link: $out"; fail=1; }
lib platform 'void up(void); void base(void) { up(); }'
out=$(links "$uses") && { echo "an upward call passed"; fail=1; }
[[ $out == *"libquarnel_platform.a calls into survey/, which is not below it: up"* ]] ||
  { echo "upward call: $out"; fail=1; }

exit $fail
