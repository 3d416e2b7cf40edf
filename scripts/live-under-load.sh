#!/usr/bin/env bash
# Runs the live-desktop tests (as scripts/test.sh does) three times in a row
# while 16 busy processes keep every core loaded: a developer's check that no
# live test leans on the machine being quiet. Not part of CI.
#
#   scripts/live-under-load.sh              # the build in ./build
#   QUORVEL_BUILD_DIR=build-asan scripts/live-under-load.sh
#   QUORVEL_LOAD=32 QUORVEL_RUNS=5 scripts/live-under-load.sh
#
# Exits non-zero when any run had a failure; the busy processes end with
# the script however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUORVEL_BUILD_DIR:-build}
load=${QUORVEL_LOAD:-16}
runs=${QUORVEL_RUNS:-3}
ninja -C "$build" quorvel test_x11  # what the live tests run
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/quorvel-live-under-load}
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

busy=()
tests=
stop_busy() {
  # A run cut short goes first, then the load.
  if [ -n "$tests" ]; then kill "$tests" 2>/dev/null || true; wait "$tests" 2>/dev/null || true; fi
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy=()
}
trap stop_busy EXIT
trap 'exit 130' INT TERM

if command -v stress-ng >/dev/null; then
  stress-ng --cpu "$load" --quiet &
  busy+=($!)
else
  for _ in $(seq "$load"); do
    bash -c 'while :; do :; done' &
    busy+=($!)
  done
fi
sleep 5  # the load is there before the first test starts
echo "== $load busy processes; load average: $(cut -d' ' -f1-3 /proc/loadavg)"

failed=0
for run in $(seq "$runs"); do
  echo "== live tests, run $run of $runs (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  # In the background, so a signal to the script ends the run at once.
  ctest --test-dir "$build" --output-on-failure -j 3 -R '^(X11|Managers/)' &
  tests=$!
  if wait "$tests"; then
    echo "== run $run: passed"
  else
    echo "== run $run: FAILED"
    failed=1
  fi
  tests=
done
exit "$failed"
