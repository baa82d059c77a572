#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Kyrno.
set -euo pipefail

packages=(
    build-essential cmake ninja-build lld clang libclang-rt-14-dev clang-format-14
    qt6-base-dev qt6-serialport-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgl-dev
    qt6-httpserver-dev qt6-websockets-dev prometheus
    libgtest-dev libgmock-dev libbenchmark-dev
    socat xvfb xauth python3 python3-pymodbus python3-serial python3-serial-asyncio
    fonts-dejavu-core binutils-mingw-w64-x86-64
    dpkg-dev lintian appstream desktop-file-utils librsvg2-bin
    libqrencode-dev zbar-tools chromium
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "setup: run as root or install sudo to get: ${missing[*]}" >&2; exit 1; }
    sudo=sudo
fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
