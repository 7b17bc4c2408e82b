#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#
#   tools/run.sh [--build-dir DIR]
#
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the program runs under a private Xvfb, with
# SDL's dummy audio driver unless SDL_AUDIODRIVER is set. Exits with the program's status.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build_dir=build
while [[ $# -gt 0 ]]; do
  case $1 in
    --build-dir) build_dir=$2; shift ;;
    *) echo "usage: tools/run.sh [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done

tools/install-deps.sh
mkdir -p "$build_dir"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$build_dir/configure.log" 2>&1 \
  || { cat "$build_dir/configure.log"; exit 1; }
cmake --build "$build_dir" --target VelorixVantorized

program=$(cd "$build_dir" && pwd)/src/main/VelorixVantorized
echo "run: starting $program"
echo "run: its log is $(dirname "$program")/VelorixVantorized.log"

status=0
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "run: no display found; running the program under a private Xvfb (nothing will be visible)"
  echo "run: error boxes cannot be answered there; their text is in the log (Ctrl+C stops the program)"
  "$root/tests/support/run-with-display.sh" "$program" || status=$?
else
  "$program" || status=$?
fi
echo "run: the program ended with status $status; its log is $(dirname "$program")/VelorixVantorized.log"
exit "$status"
