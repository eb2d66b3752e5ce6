#!/usr/bin/env bash
# Keeps the template wizard's layers apart: the editing rules
# (Varnel/template/edits) include only their own and the template model's
# headers and no widget or GUI header of Qt, and the region views change the
# model only through those edits, never by the model's adders, removers,
# modifiers or question marks of their own.
#   check_template_edits.sh <source root> <Qt include folder>...
set -euo pipefail
root="$1"
shift
cd "$root"
edits=Varnel/template/edits
views=Varnel/template/views
status=0

gui_headers=$(for dir in "$@"; do
  case "$(basename "$dir")" in
  QtWidgets | QtGui) find "$dir" -maxdepth 1 -type f -printf '%f\n' ;;
  esac
done | sort -u)
[ -n "$gui_headers" ] || { echo "no Qt widget or GUI include folder given" >&2; exit 1; }
allowed=$(find "$edits" Varnel/schema -maxdepth 1 -name '*.h' -printf '%f\n' | sort -u)

while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  file=${hit%%:*}
  line=${hit#*:}
  if [[ "$line" =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    name=${BASH_REMATCH[1]}
    if ! grep -qx "${name##*/}" <<<"$allowed"; then
      echo "$file includes \"$name\": the edits see only their own and the model's headers" >&2
      status=1
    fi
  elif [[ "$line" =~ \#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
    name=${BASH_REMATCH[1]}
    if [[ "$name" =~ ^Qt(Widgets|Gui)/ ]] || grep -qx "$name" <<<"$gui_headers"; then
      echo "$file includes <$name>: a widget or GUI header" >&2
      status=1
    fi
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.cpp' "$edits" | cut -d: -f1,3-)

calls='(add[A-Z][A-Za-z0-9]*|removeRows?|markQuestions[A-Za-z]*|modify[A-Z][A-Za-z]*|setData|setModified|deletePage)\('
model='\b(schema|model|[A-Za-z]*Model(\(\))?)(->|\.)'
if grep -rnE "$model$calls|emit $model""dataChanged" --include='*.h' --include='*.cpp' "$views" >&2; then
  echo "the lines above change the template model in a view: a rule for $edits" >&2
  status=1
fi
[ $status -eq 0 ] && echo "template edits: no widgets; views: no model changes of their own"
exit $status
