#!/usr/bin/env bash
# Checks that the client, the controls library and the helper programs reach
# the logic library and the engine only through their public folders
# (Tovick/include, Melvar/include): no quoted include names an internal
# folder, or a header that exists only in one.
#   check_client_includes.sh <source root>
set -euo pipefail
root="$1"
cd "$root"

internal_headers=$(find Tovick Melvar -name '*.h' -not -path '*/include/*' -printf '%f\n' | sort -u)
status=0
for folder in Varnel Crestal Ostrem Brisca Pellan; do
  [ -d "$folder" ] || continue
  own_headers=$(find "$folder" -name '*.h' -printf '%f\n' | sort -u)
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file=${hit%%:*}
    name=$(sed -nE 's/.*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' <<<"${hit#*:}")
    base=${name##*/}
    if [[ "$name" =~ (^|/)(Tovick|Melvar|store|pipeline)/ ]]; then
      echo "$file includes \"$name\": an internal folder of a library" >&2
      status=1
    elif grep -qx "$base" <<<"$internal_headers" && ! grep -qx "$base" <<<"$own_headers"; then
      echo "$file includes \"$name\": an internal header of a library" >&2
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' "$folder" || true)
done
[ $status -eq 0 ] && echo "client includes: public folders only"
exit $status
