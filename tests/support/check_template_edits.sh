#!/usr/bin/env bash
# Keeps the template wizard's layers apart: the editing rules
# (Varnel/template/edits) include only their own and the template model's
# headers and no widget or GUI header of Qt, the region views change the
# model only through those edits, never by the model's adders, removers,
# modifiers, setters or question marks of their own, and the views include
# no header of the pages or the window above them.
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

# Each include of the sources under a folder as "file|q|name" ("...") or
# "file|a|name" (<...>).
includes() {
  grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.cpp' "$1" |
    sed -nE 's/^([^:]+):[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1|q|\2/p
      s/^([^:]+):[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1|a|\2/p' || true
}

while IFS='|' read -r file kind name; do
  if [ "$kind" = q ] && ! grep -qx "${name##*/}" <<<"$allowed"; then
    echo "$file includes \"$name\": the edits see only their own and the model's headers" >&2
    status=1
  elif [ "$kind" = a ] && { [[ "$name" =~ ^Qt(Widgets|Gui)/ ]] || grep -qx "$name" <<<"$gui_headers"; }; then
    echo "$file includes <$name>: a widget or GUI header" >&2
    status=1
  fi
done < <(includes "$edits")

# The model's setters include the flags it keeps with an area (its edit mode
# and RectType): they are stored with the template like any other field.
calls='(add[A-Z][A-Za-z0-9]*|removeRows?|markQuestions[A-Za-z]*|modify[A-Z][A-Za-z]*|set[A-Z][A-Za-z0-9]*|deletePage)\('
model='\b(schema|model|[A-Za-z]*Model(\(\))?)(->|\.)'
# The view's own selection model is no template model.
changes=$(grep -rnE "$model$calls|emit $model""dataChanged" --include='*.h' --include='*.cpp' "$views" |
  sed -E 's/\bselectionModel\(\)(->|\.)/selection /g' | grep -E "$model$calls|emit $model""dataChanged" || true)
if [ -n "$changes" ]; then
  echo "$changes" >&2
  echo "the lines above change the template model in a view: a rule for $edits" >&2
  status=1
fi

# One way down: the wizard's pages and window use the views, the views never
# include a page's or the window's header.
above=$(find Varnel/template/pages Varnel/template/images Varnel/template/window -name '*.h' -printf '%f\n' | sort -u)
while IFS='|' read -r file kind name; do
  if [ "$kind" = q ] && grep -qx "${name##*/}" <<<"$above"; then
    echo "$file includes \"$name\": a view sees no page or window header" >&2
    status=1
  fi
done < <(includes "$views")
[ $status -eq 0 ] && echo "template edits: no widgets; views: no model changes of their own, no page headers"
exit $status
