#!/usr/bin/env bash
# Runs a Windows executable under wine64: CTest's emulator for the Windows build's tests. Uses the
# WINEPREFIX it is given (tools/test-windows.sh makes one per run), else a private one in a temporary
# folder, removed afterwards. Tests that need an X display (Wine's DXGI and windows) run inside
# run-with-display.sh; without one, a message box returns at once.
set -euo pipefail

wine=$(command -v wine64 || true)
[[ -z $wine && -x /usr/lib/wine/wine64 ]] && wine=/usr/lib/wine/wine64
[[ -n $wine ]] || { echo "run-with-wine: wine64 is missing (apt-get install wine64)" >&2; exit 1; }
# Without address randomisation: Debian's Wine has no preloader to keep free the addresses Windows
# fixes, and Linux puts a program's heap anywhere in the gigabyte above it, which for wine64 takes in
# the page Windows shares with every process (0x7FFE0000). A process whose heap lands there dies
# before it starts ("failed to map the shared user data"), so that CreateProcess fails: a death
# test's parent then aborts while GoogleTest holds its standard error in a file. Processes that Wine
# starts inherit the setting. A sandbox that forbids it (some container profiles do) gets Wine as it
# is, and tools/test-windows.sh then gives a failed test a second run.
if setarch "$(uname -m)" --addr-no-randomize true 2>/dev/null; then
  wine=(setarch "$(uname -m)" --addr-no-randomize "$wine")
else
  wine=("$wine")
fi

export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: the tests need neither, and installing them would ask.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [[ -z ${WINEPREFIX:-} ]]; then
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/vx-wine-XXXXXX")
  export WINEPREFIX=$prefix
  trap '"${wine[-1]%/*}/wineserver" -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
  "${wine[@]}" "$@"
  exit $?
fi
exec "${wine[@]}" "$@"
