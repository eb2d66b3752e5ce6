#!/usr/bin/env bash
# Checks that a shared library of the suite shows exactly its marked
# interface: every defined dynamic symbol belongs to a function or class that a
# header of its public folder marks with the library's export macro, and every
# marked name is there.
#   check_exports.sh <library.so> <public header folder> <export macro>
set -euo pipefail
lib="$1"
src="$2"
macro="$3"

# Names marked in the headers: "class MACRO Name" or "MACRO ... Name(".
marked=$(grep -rhw --include='*.h' "$macro" "$src" | grep -v '#define\|^\s*//' |
  sed -nE "s/.*(class|struct) $macro ([A-Za-z_][A-Za-z0-9_]*).*/\\2/p; t; s/.*$macro[^(]*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)\\s*\\(.*/\\1/p" |
  sort -u)
if [ -z "$marked" ]; then
  echo "no $macro declarations found under $src" >&2
  exit 1
fi

# Owner of each exported symbol: the name before "(" and before the first "::".
owners=$(nm -D --defined-only -C "$lib" | cut -d' ' -f3- |
  sed -E 's/^(typeinfo name for|typeinfo for|vtable for|VTT for|non-virtual thunk to|virtual thunk to|guard variable for) //' |
  sed -E 's/\(.*//; s/::.*//' | sort -u)

status=0
for owner in $owners; do
  if ! grep -qx "$owner" <<<"$marked"; then
    echo "exported but not marked: $owner" >&2
    nm -D --defined-only -C "$lib" | grep -F " $owner" | head -3 >&2 || true
    status=1
  fi
done
for name in $marked; do
  if ! grep -qx "$name" <<<"$owners"; then
    echo "marked but not exported: $name" >&2
    status=1
  fi
done
echo "$(wc -w <<<"$owners") exported names, all marked"
exit $status
