#!/usr/bin/env bash
# Checks that the client's libraries depend on each other one way only: each
# rule names a folder, the folders under it that are exempt, and the headers
# that no file of it may include.
#   check_layers.sh <source root>
set -euo pipefail
cd "$1"

status=0
# folder | exempt folder ('' for none) | forbidden include names (regex)
while IFS='|' read -r folder exempt forbidden why; do
  [ -n "$folder" ] || continue
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file=${hit%%:*}
    if [ -n "$exempt" ] && [[ "$file" == "$exempt"/* ]]; then continue; fi
    echo "$file: ${hit#*:*:} ($why)" >&2
    status=1
  done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($forbidden)\"" \
             --include='*.h' --include='*.cpp' "$folder" || true)
done <<'RULES'
Varnel/scan|Varnel/scan/window|scanmainwnd\.h|the pages reach their window through ScanPageHost
Varnel/exceptions||scanmainwnd\.h|the pages reach their window through ScanPageHost
Varnel/correction||scanmainwnd\.h|the pages reach their window through ScanPageHost
RULES
[ $status -eq 0 ] && echo "client layers: one way"
exit $status
