#!/usr/bin/env bash
# Installs every Debian 12 package that Quarnel needs to build, run and test.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
PKGS=(build-essential cmake ninja-build pkg-config
      qt6-base-dev libgl-dev zlib1g-dev libzip-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      fonts-liberation fonts-dejavu-core locales
      proj-bin libproj-dev rtklib socat python3 python3-ezdxf python3-shapely gdal-bin qpdf geographiclib-tools
      clang libclang-rt-14-dev llvm xvfb xauth x11-xserver-utils xdotool iproute2 util-linux)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The suite also runs under a Turkish locale, whose decimal comma must change nothing.
if ! locale -a 2>/dev/null | grep -qi '^tr_TR\.utf8$'; then
  $SUDO sed -i 's/^# *tr_TR.UTF-8 UTF-8/tr_TR.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^tr_TR.UTF-8 UTF-8' /etc/locale.gen || echo 'tr_TR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
