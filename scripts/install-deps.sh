#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libboost-dev
  libcurl4-openssl-dev libsodium-dev libcups2-dev libserialport-dev
  portaudio19-dev libbrotli-dev zlib1g-dev libxrandr-dev libgtest-dev libgmock-dev libbenchmark-dev desktop-file-utils
  xvfb x11-utils x11-xserver-utils xdotool imagemagick dbus dbus-x11 socat cups cups-client
  cups-bsd minisign openssl sox python3 nodejs openbox pulseaudio pulseaudio-utils libasound2-plugins
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 googletest
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
