#!/usr/bin/env bash
# Builds the app with its panel address pointing at the local test panel
# (tests/panel/), then starts the panel and the app. Without a display the app
# runs on a private Xvfb; take a look with
#   DISPLAY=<the display printed below> import -window root shot.png
# Environment: ZARNU_DEV_PANEL_PORT (default 47180), ZARNU_DEV_SCENARIO (default
# "basic", one of tests/panel/scenarios/*.js). Arguments go to the app.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh

port=${ZARNU_DEV_PANEL_PORT:-47180}
cmake -S . -B build-dev -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARNU_TESTS=OFF -DZARNU_BENCH=OFF \
  -DZARNU_PANEL_URL="http://127.0.0.1:${port}"
cmake --build build-dev --target zarnu-tiv

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

python3 tests/panel/panel_server.py --port "$port" --scenario "${ZARNU_DEV_SCENARIO:-basic}" >/dev/null &
pids+=($!)
echo "test panel: http://127.0.0.1:${port} (reports: http://127.0.0.1:${port}/reports)"

if [[ -z ${DISPLAY:-} ]]; then
  number=90
  while [[ -e /tmp/.X${number}-lock || -e /tmp/.X11-unix/X${number} ]]; do number=$((number + 1)); done
  Xvfb ":${number}" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":${number}"
  for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${number} ]] && break; sleep 0.05; done
  export NO_AT_BRIDGE=1
  echo "no display: running on Xvfb ${DISPLAY}"
fi
if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
fi

build-dev/src/zarnu-tiv "$@"
