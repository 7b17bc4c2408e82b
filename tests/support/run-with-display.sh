#!/usr/bin/env bash
# Runs a command with a private X display (Xvfb), its own XDG_RUNTIME_DIR and the software
# Vulkan driver, then tears all of it down. Used for every test labelled gpu.
set -euo pipefail

lavapipe=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
[[ -f $lavapipe ]] || { echo "run-with-display: the software Vulkan driver is missing ($lavapipe)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "run-with-display: Xvfb is missing" >&2; exit 1; }

runtime_dir=$(mktemp -d "${TMPDIR:-/tmp}/vx-runtime-XXXXXX")
chmod 700 "$runtime_dir"
xvfb_pid=
cleanup() {
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$runtime_dir"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the given descriptor: a file, as a
# pipe read with a timeout at times lost the number and the start waited out its whole minute.
# Two servers starting at the same moment can both pick one display; the loser exits, so try again.
start_xvfb() {
  local display_file=$runtime_dir/display display_fd
  : >"$display_file"
  exec {display_fd}>"$display_file"
  Xvfb -displayfd "$display_fd" -screen 0 1920x1080x24 -nolisten tcp -noreset \
    >"$runtime_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec {display_fd}>&-
  display=
  # A minute: a busy machine can take long to start it; a server that lost the race ends at once.
  # The number is whole once its line has ended.
  for _ in $(seq 600); do
    if [[ -s $display_file && -z $(tail -c 1 "$display_file") ]]; then
      display=$(<"$display_file")
      break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n $display ]] && kill -0 "$xvfb_pid" 2>/dev/null
}

display=
for attempt in 1 2 3 4 5; do
  start_xvfb && break
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid= display=
  sleep "0.$((RANDOM % 5 + 1))"
done
if [[ -z $display ]]; then
  echo "run-with-display: Xvfb did not start:" >&2
  cat "$runtime_dir/xvfb.log" >&2
  exit 1
fi

export DISPLAY=":$display"
export XDG_RUNTIME_DIR="$runtime_dir"
export VK_DRIVER_FILES="$lavapipe" VK_ICD_FILENAMES="$lavapipe"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
"$@"
