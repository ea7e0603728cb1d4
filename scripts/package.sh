#!/bin/sh
# Builds dist/Dantrel-<version>-win32.zip (or into the folder given as $1)
# from an already built build/win32: the program, dantrel-play (which plays a
# recording to the robot), dantrel-replay (which shows what a recording or a
# servo frame does to the robot), a sample settings file, an empty ADDON
# folder for the output, a README for Windows users and the licence. The stand-in sensor library is
# never put in: beside Dantrel.exe it would shadow the real sensor runtime.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/dist}
version=$(sed -n 's/^project(Dantrel VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
name=Dantrel-$version-win32
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/ADDON" "$out"
cp "$here/build/win32/Dantrel.exe" "$stage/$name/"
i686-w64-mingw32-strip "$stage/$name/Dantrel.exe"
for tool in dantrel-play dantrel-replay; do
    cp "$here/build/win32/bin/$tool.exe" "$stage/$name/"
    i686-w64-mingw32-strip "$stage/$name/$tool.exe"
done
cp "$here/packaging/Quorvel.ini" "$stage/$name/Quorvel.ini"
sed "s/@VERSION@/$version/" "$here/packaging/README-Windows.txt.in" | sed 's/$/\r/' > "$stage/$name/README.txt"
sed 's/$/\r/' "$here/LICENSE" > "$stage/$name/LICENSE.txt"
rm -f "$out/$name.zip"
(cd "$stage" && zip -q -X -r "$out/$name.zip" "$name")
echo "$out/$name.zip"
