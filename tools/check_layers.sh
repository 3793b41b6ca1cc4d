#!/usr/bin/env bash
# Fails when a source file includes a header of a folder above its own. The folders
# stand in one order, lowest first; canvas and receivers share a floor and do not
# include each other. Files directly in the root (main.cpp) stand at the top.
#
# With --links, it checks the built libraries instead: no library calls a folder
# that is not below it (read from the symbols with nm), and each folder's
# QUARNEL_USES_<folder> line in CMakeLists.txt names exactly the lower folders
# whose symbols it uses.
#   usage: tools/check_layers.sh [source root, default src]
#          tools/check_layers.sh --links <build folder> [CMakeLists.txt]
set -euo pipefail
declare -A floor=([platform]=0 [canvas]=1 [receivers]=1 [frame]=2 [survey]=3 [formats]=4 [navigation]=5 [app]=6)
order="platform -> canvas, receivers -> frame -> survey -> formats -> navigation -> app"

if [[ ${1:-} == --links ]]; then
  build=${2:?usage: check_layers.sh --links <build folder> [CMakeLists.txt]}
  lists=${3:-"$(dirname "$0")/../CMakeLists.txt"}
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  bad=0
  folders=()
  for f in "${!floor[@]}"; do
    lib="$build/libquarnel_$f.a"
    [[ -f $lib ]] || continue
    folders+=("$f")
    # Strong definitions only: an inline function or a template is defined weakly
    # in every library that uses it and links nothing.
    nm -g --defined-only "$lib" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBRu]$/ { print $3 }' | sort -u >"$work/$f.def"
    nm -u "$lib" 2>/dev/null | awk '{ print $NF }' | sort -u >"$work/$f.und"
  done
  (( ${#folders[@]} )) || { echo "no libquarnel_*.a in $build" >&2; exit 1; }
  for f in "${folders[@]}"; do
    used=()
    for g in "${folders[@]}"; do
      [[ $g == "$f" ]] && continue
      sym=$(comm -12 "$work/$f.und" "$work/$g.def" | head -1)
      [[ -z $sym ]] && continue
      if (( floor[$g] >= floor[$f] )); then
        echo "libquarnel_$f.a calls into $g/, which is not below it: $(c++filt "$sym")" >&2
        bad=1
      else
        used+=("$g")
      fi
    done
    declared=$(awk -v key="QUARNEL_USES_$f" '$1 == "set(" key || $1 == "set(" key ")" { on = 1 }
                 on { for (i = 1; i <= NF; ++i) if ($i ~ /^quarnel_/) { s = $i; sub(/^quarnel_/, "", s); sub(/\)$/, "", s); print s } }
                 on && /\)/ { on = 0 }' "$lists" | sort -u | tr '\n' ' ')
    wanted=$(printf '%s\n' "${used[@]}" | sed '/^$/d' | sort -u | tr '\n' ' ')
    if [[ $declared != "$wanted" ]]; then
      echo "QUARNEL_USES_$f links [ ${declared}] but libquarnel_$f.a uses [ ${wanted}]" >&2
      bad=1
    fi
  done
  (( bad )) && echo "layers run one way: $order; each folder links exactly the lower folders it uses" >&2
  exit $bad
fi

root=${1:-"$(dirname "$0")/../src"}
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
  echo "layers run one way: $order" >&2
fi
exit $bad
