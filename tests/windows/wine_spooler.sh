#!/usr/bin/env bash
# The private print spooler of the Windows tests: wine_spooler.sh start|stop DIR
#
# A cupsd in DIR/spooler, reachable only through DIR/spooler/cups.sock (where
# cmake/wine-run.sh points every Windows program), with the raw queues that
# tests/windows/spooler_test.cpp expects. Their devices point at a closed port
# until a test points one at its own sink. Without root (the spooler runs its
# jobs as user lp) nothing is started and the spooler tests skip.
set -euo pipefail
action=$1
base=$2
dir=$base/spooler
export CUPS_SERVER="$dir/cups.sock"

stop() {
  if [[ -f "$dir/cupsd.pid" ]]; then
    kill "$(cat "$dir/cupsd.pid")" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || break; sleep 0.05; done
  fi
  if [[ -L "$dir" ]]; then rm -rf "$(readlink "$dir")"; fi
  rm -rf "$dir"
}

case "$action" in
  stop)
    stop
    # The prefix's server has nothing more to do.
    WINEPREFIX="$base/prefix" "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -k 2>/dev/null || true
    exit 0
    ;;
  start) ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac

stop
mkdir -p "$base"
if [[ $(id -u) -ne 0 ]]; then
  echo "not root: no private spooler, the spooler tests will skip"
  exit 0
fi
# The scheduler drops to user lp for its helpers, which must reach the spool:
# it lives in the shared temporary folder, the build tree only links to it.
ln -s "$(mktemp -d /tmp/zarnu-wine-spooler-XXXXXX)" "$dir"
chmod 755 "$dir/"
for sub in spool cache state tmp log; do
  mkdir -p "$dir/$sub"
  chmod 777 "$dir/$sub"
done
cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
Browsing Off
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User lp
Group lp
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
CONF
cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >/dev/null 2>&1 &
echo $! >"$dir/cupsd.pid"
for _ in $(seq 200); do
  lpstat -r >/dev/null 2>&1 && break
  sleep 0.05
done
lpstat -r

# Queue names, order and default are what spooler_test.cpp checks.
for queue in Kitchen رسید Counter; do
  lpadmin -p "$queue" -E -v socket://127.0.0.1:9
done
lpadmin -d Kitchen
lpstat -e
