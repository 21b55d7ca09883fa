#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh DIR PROGRAM [ARGS...]
#
# DIR holds the Wine prefix ("prefix", booted by the first program that needs
# it) and the tests' private print spooler ("spooler", see
# tests/windows/wine_spooler.sh). Every program run here reaches that spooler
# and never the host's: Wine mirrors the spooler's queues into the prefix at
# each program's start, so programs sharing a prefix must share a spooler.
set -euo pipefail
dir=$1
shift
mkdir -p "$dir"

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX="$dir/prefix"
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts to install the .NET and HTML runtimes into the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
export CUPS_SERVER="$dir/spooler/cups.sock"

{
  flock 9
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    "$wine" wineboot -i </dev/null >"$dir/wineboot.log" 2>&1 9>&-
    # The product's oldest system, rather than Wine's default of Windows 7.
    "$wine" winecfg -v win10 </dev/null >>"$dir/wineboot.log" 2>&1 9>&-
    "$wineserver" -w 9>&-
  fi
  # A server that stays between programs saves about a second on each start.
  # When it is new, its services are started here: whoever starts them hands
  # them its output, and ctest waits until everyone holding that is gone.
  if "$wineserver" -p 120 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&-
  fi
} 9>"$dir/prefix.lock"

exec "$wine" "$@"
