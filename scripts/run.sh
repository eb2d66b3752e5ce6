#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs its main road on a
# sample exam: the stand-in marking server and object store publish the exam
# (template package, questions, students), a folder of filled answer sheets
# is generated, and the client opens in scanning mode on it. Without a
# display the same road runs without the window and reports what it did.
#   ORVO_PAPERS   papers in the generated folder (default 40)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bin=$(pwd)/build/bin
work=$(pwd)/build/road
for program in orvo-sample-exam orvo-road standin-server Varnel; do
  if [ ! -x "$bin/$program" ]; then
    echo "The build has no $program: the main road cannot run." >&2
    exit 1
  fi
done

# Each run starts afresh: a new exam folder and object store, and no batches
# of the sample exam left in the client's data from an earlier run.
rm -rf "$work"
mkdir -p "$work/store"
"$bin/orvo-sample-exam" forget
"$bin/orvo-sample-exam" make "$work/exam" "${ORVO_PAPERS:-40}"

"$bin/standin-server" --uploads "$work/store" --exam "$work/exam/routes.json" \
  > "$work/server.out" 2> "$work/server.log" &
server=$!
trap 'kill "$server" 2> /dev/null || true; wait "$server" 2> /dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -s "$work/server.out" ] && break
  if ! kill -0 "$server" 2> /dev/null; then
    cat "$work/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
url=$(head -n 1 "$work/server.out")
echo "Stand-in marking server and object store at $url"
"$bin/orvo-sample-exam" config "$url" "$work" "$work/exam/sheets"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the client in scanning mode: read in the folder $work/exam/sheets (the folder dialog opens on it), then start recognition and upload."
  "$bin/Varnel" "$("$bin/orvo-sample-exam" url "$url")"
else
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running the same road without the window."
  "$bin/orvo-road" "$url" "$work/exam/sheets" "$work/store"
fi
