#!/usr/bin/env bash
# Makes the release package dist/VekDns-<version>-win32.zip: installs what is
# missing, builds the 32-bit Windows tree in Release (build/win, reused) and
# copies the zip that the build makes there. The version is project(VERSION)
# in CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake --no-warn-unused-cli -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j "$(nproc)" --target vekdns_package

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win/CMakeCache.txt)
[ -n "$version" ] || { echo "release: no se encuentra la versión en build/win/CMakeCache.txt" >&2; exit 1; }
zip="VekDns-$version-win32.zip"
mkdir -p dist
cp "build/win/package/$zip" "dist/$zip"
echo "dist/$zip"
python3 - "dist/$zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(f"  {i.filename:<12} {i.file_size:>8} bytes ({i.compress_size} comprimidos)")
PY
