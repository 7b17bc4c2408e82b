#!/usr/bin/env bash
# The Windows build's linker launcher: what mingw-w64's GCC would link with GNU ld, LLVM's lld links.
# GNU ld's PE back end takes half a minute over a test executable of tens of thousands of COMDAT
# sections; lld takes under a second. This GCC is built to run its own ld whatever -fuse-ld says,
# so it is asked what it would run (-###), and the linker's arguments go to lld, less those of GCC's
# LTO plugin (the build uses no LTO).
#
#   link-with-lld.sh <the link command>
set -euo pipefail

lld=$(command -v ld.lld) || { echo "link-with-lld: ld.lld is missing (apt-get install lld)" >&2; exit 1; }

# -### prints each command as the shell reads it (words quoted where they need it); the last is
# collect2's, which runs the linker with its own arguments.
collect2=$("$@" -### 2>&1 | grep -E '^ "?[^ "]*/collect2"? ' | tail -n 1) || true
if [[ -z $collect2 ]]; then
  echo "link-with-lld: GCC names no linker command for: $*" >&2
  exit 1
fi
eval "words=($collect2)"

args=()
for ((i = 1; i < ${#words[@]}; i++)); do
  case ${words[i]} in
    -plugin) ((i += 1)) ;;
    -plugin-opt=*) ;;
    *) args+=("${words[i]}") ;;
  esac
done
exec "$lld" "${args[@]}"
