#!/bin/sh
# Installs what the build, the tests and the demo need, when it is missing.
# Idempotent and quick when everything is there.
set -e

need=""
have() { command -v "$1" >/dev/null 2>&1; }
pkg_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

for pair in cmake:cmake ninja:ninja-build i686-w64-mingw32-g++-posix:g++-mingw-w64-i686-posix \
            i686-w64-mingw32-gcc-posix:gcc-mingw-w64-i686-posix i686-w64-mingw32-windres:binutils-mingw-w64-i686 \
            Xvfb:xvfb xdotool:xdotool xwininfo:x11-utils icotool:icoutils wrestool:icoutils zip:zip unzip:unzip \
            python3:python3 g++:g++ file:file rsvg-convert:librsvg2-bin chromium:chromium node:nodejs; do
    tool=${pair%%:*}; package=${pair#*:}
    have "$tool" || need="$need $package"
done
[ -x /usr/bin/convert ] || need="$need imagemagick"
[ -f /usr/src/googletest/CMakeLists.txt ] || need="$need googletest"
pkg_installed libbenchmark-dev || need="$need libbenchmark-dev"

i386=""
dpkg --print-foreign-architectures | grep -qx i386 || i386=yes
pkg_installed wine32:i386 || need="$need wine wine32:i386"
# Software Vulkan lets Wine present Direct2D through GDI for whole-window screenshots.
pkg_installed mesa-vulkan-drivers:i386 || need="$need mesa-vulkan-drivers:i386 libvulkan1:i386"

if [ -n "$need" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "setup: installing$need"
    [ -z "$i386" ] || $sudo dpkg --add-architecture i386
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $need >/dev/null
fi
