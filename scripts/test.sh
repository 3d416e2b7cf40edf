#!/usr/bin/env bash
# Builds Quorvel and runs the whole test suite (headless).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${QUORVEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUORVEL_CMAKE_ARGS:-}
ninja -C "$build"
export QT_QPA_PLATFORM=offscreen
if [ -n "${QUORVEL_CTEST_ARGS:-}" ]; then
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" ${QUORVEL_CTEST_ARGS}
  exit
fi
# The live-desktop tests each run an X server, a window manager and real
# clients; they run a few at a time, after the rest. Each waits for what it
# needs, so one try is the verdict.
skipped=$(mktemp)
trap 'rm -f "$skipped"' EXIT
# Each skipped test of the last run, with the reason its output gave.
note_skipped() {
  awk '
    / Test: / && !name { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); sub(/  #.*/, "", name); reason = ""; grab = 0 }
    grab && /^\[  SKIPPED \]/ { grab = 0 }
    grab { reason = reason (reason ? " " : "") $0 }
    /: Skipped$/ { grab = 1 }
    /^Skip regular expression found/ { print "  " name ": " (reason ? reason : "no reason given") }
    /^"[^"]*" end time:/ { name = "" }
  ' "$build/Testing/Temporary/LastTest.log" >>"$skipped" 2>/dev/null || true
}
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -E '^(X11|Managers/)' || status=$?
note_skipped
if [ "$status" -eq 0 ]; then
  ctest --test-dir "$build" --output-on-failure -j 3 -R '^(X11|Managers/)' || status=$?
  note_skipped
fi
if [ -s "$skipped" ]; then
  echo "Skipped tests:"
  cat "$skipped"
fi
exit "$status"
