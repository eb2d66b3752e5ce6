#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs its main road on a
# sample exam: the stand-in marking server and object store publish the exam
# (template package, questions, students), a folder of filled answer sheets
# is generated, and the client opens in scanning mode on it. Without a
# display the same road runs without the window and reports what it did.
# With the argument "correct" the client opens in exception-handling mode
# instead: the stand-in offers some of the sample's papers for correction by
# hand (this mode needs a display).
#   ORVO_PAPERS   papers in the generated folder (default 40)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-scan}
case "$mode" in
  scan | correct) ;;
  *)
    echo "usage: bash scripts/run.sh [scan|correct]" >&2
    exit 2
    ;;
esac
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

# Papers whose results the stand-in has received (its upload result page).
uploaded() {
  curl -fsS --max-time 5 "$url/api/upload-list" 2> /dev/null | sed -n 's/.*id="count">\([0-9]*\)<.*/\1/p'
}

if [ "$mode" = correct ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): correction mode is a window and cannot run." >&2
    exit 1
  fi
  echo "Opening the client in exception-handling mode: \"去处理\" opens a paper, \"保存提交\" sends its correction."
  set +e
  "$bin/Varnel" "$("$bin/orvo-sample-exam" url "$url" correct)"
  code=$?
  set -e
  echo "The client ended with exit code $code; logs: $bin/log1/log_log.txt (client), $work/server.log (stand-in)."
  exit "$code"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the client in scanning mode: read in the folder $work/exam/sheets (the folder dialog opens on it), then start recognition and upload."
  echo "The engine's console lines go to $bin/log1/console.txt; here one line follows the uploads."
  (while sleep 2; do printf '\r  papers uploaded so far: %s ' "$(uploaded)"; done) &
  ticker=$!
  trap 'kill "$ticker" "$server" 2> /dev/null || true; wait "$server" 2> /dev/null || true' EXIT
  set +e
  "$bin/Varnel" "$("$bin/orvo-sample-exam" url "$url")"
  code=$?
  set -e
  kill "$ticker" 2> /dev/null || true
  wait "$ticker" 2> /dev/null || true
  printf '\n'
  echo "The client ended with exit code $code: $(uploaded) papers uploaded to the stand-in, $(find "$work/store" -type f | wc -l) objects in its store."
  echo "Logs: $bin/log1/log_log.txt (client), $bin/log1/console.txt and $bin/logs/ (engine), $work/server.log (stand-in)."
  exit "$code"
else
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running the same road without the window."
  "$bin/orvo-road" "$url" "$work/exam/sheets" "$work/store"
fi
