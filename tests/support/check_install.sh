#!/usr/bin/env bash
# The per-user installation of the README: `cmake --install` into a folder of
# the user's gives the four programs, the libraries they load from beside
# themselves and a config.ini, and a second installation keeps the config.ini
# that is there.
#   check_install.sh <build folder>
set -euo pipefail
build="$1"
prefix=$(mktemp -d "${TMPDIR:-/tmp}/orvo-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null
status=0
for program in Varnel Ostrem Brisca Pellan; do
  [ -x "$prefix/$program" ] || { echo "missing program $program" >&2; status=1; }
done
[ -f "$prefix/config.ini" ] || { echo "missing config.ini" >&2; status=1; }
# The programs with windows find every library of the suite in the folder.
for program in Varnel Ostrem; do
  if ldd "$prefix/$program" | grep -q 'not found'; then
    echo "$program: a library is not found" >&2
    ldd "$prefix/$program" | grep 'not found' >&2
    status=1
  fi
  for lib in $(ldd "$prefix/$program" | awk '/lib(Tovick|Crestal|Melvar|platform|UCloudSDK)/ { print $3 }'); do
    case "$lib" in
      "$prefix"/*) ;;
      *) echo "$program loads $lib from outside the installation" >&2; status=1 ;;
    esac
  done
done

# A second installation keeps the teacher's settings and installed version.
printf '[GLOBAL]\nclient_version=9.9.9\n' > "$prefix/config.ini"
cmake --install "$build" --prefix "$prefix" > /dev/null
grep -q 'client_version=9.9.9' "$prefix/config.ini" || { echo "config.ini was replaced" >&2; status=1; }
exit $status
