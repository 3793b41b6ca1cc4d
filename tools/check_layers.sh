#!/usr/bin/env bash
# Fails when a source file includes a header of a folder above its own. The folders
# stand in one order, lowest first; canvas and receivers share a floor and do not
# include each other. Files directly in the root (main.cpp) stand at the top.
#   usage: tools/check_layers.sh [source root, default src]
set -euo pipefail
root=${1:-"$(dirname "$0")/../src"}
declare -A floor=([platform]=0 [canvas]=1 [receivers]=1 [frame]=2 [survey]=3 [formats]=4 [navigation]=5 [app]=6)
bad=0
while IFS= read -r -d '' file; do
  rel=${file#"$root"/}
  if [[ $rel == */* ]]; then
    own=${rel%%/*}
    if [[ -z ${floor[$own]+x} ]]; then
      echo "$rel: folder '$own' has no place in the layer order" >&2
      bad=1
      continue
    fi
    mine=${floor[$own]}
  else
    own=""; mine=99
  fi
  while IFS=: read -r line target; do
    [[ $target == "$own" ]] && continue
    if [[ -z ${floor[$target]+x} ]]; then
      echo "$rel:$line: includes from '$target', which has no place in the layer order" >&2
      bad=1
    elif (( floor[$target] >= mine )); then
      echo "$rel:$line: $own/ includes $target/, which is not below it" >&2
      bad=1
    fi
  done < <(awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*"[A-Za-z0-9_]+\//) {
                  s = substr($0, RSTART, RLENGTH); sub(/.*"/, "", s); sub(/\/$/, "", s)
                  print FNR ":" s }' "$file")
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
if (( bad )); then
  echo "layers run one way: platform -> canvas, receivers -> frame -> survey -> formats -> navigation -> app" >&2
fi
exit $bad
