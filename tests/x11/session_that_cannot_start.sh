#!/usr/bin/env bash
# A live desktop that cannot start (here an X server that exits at once) fails
# the live tests with its reason; ctest must never count them as skipped.
set -u
exe=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\nexit 1\n' >"$fake/Xvfb"
chmod +x "$fake/Xvfb"
out=$(env -u QUORVEL_X11_TEST_DISPLAY PATH="$fake:$PATH" QT_QPA_PLATFORM=offscreen \
  "$exe" --gtest_filter='X11Lifecycle.*' 2>&1)
status=$?
printf '%s\n' "$out"
if [ "$status" -eq 0 ]; then echo "FAIL: the run passed without a desktop"; exit 1; fi
if printf '%s\n' "$out" | grep -q '\[  SKIPPED \]'; then echo "FAIL: the tests were reported as skipped"; exit 1; fi
if ! printf '%s\n' "$out" | grep -q 'Xvfb did not report a display number'; then echo "FAIL: no reason given"; exit 1; fi
