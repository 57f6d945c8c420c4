#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
# Idempotent: prints nothing and installs nothing when all is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libbullet-dev libbullet-extras-dev
  libsdl2-dev libepoxy-dev libimgui-dev libstb-dev libpng-dev
  libopenal-dev libopenal1
  libenet-dev libmsgpack-cxx-dev
  libssl-dev openssl
  libsqlite3-dev sqlite3
  nlohmann-json3-dev libcpp-httplib-dev libglm-dev libcli11-dev
  fonts-dejavu-core
  xvfb xauth libgl1-mesa-dri libglx-mesa0
  clang ccache
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
