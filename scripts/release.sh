#!/usr/bin/env bash
# Makes the release: dist/VekDns-<version>-win32.zip, the Windows Installer
# package dist/VekDns-<version>.msi beside it, and dist/SHA256SUMS with both sums.
# Installs what is missing, builds the 32-bit Windows tree in Release (build/win,
# reused) and takes the zip and the package that the build makes there; the
# version is project(VERSION) in CMakeLists.txt. The same commit gives the same
# zip and the same package, byte for byte (scripts/reproduce.sh checks it).
#
# Signing: when VEKDNS_SIGN_PFX names a PKCS#12 file, the programs are signed
# with Authenticode before they are zipped, and so is the package. Its password is read from the file
# VEKDNS_SIGN_PASSWORD_FILE names (none for a file without one); a time stamp
# is asked of VEKDNS_SIGN_TIMESTAMP_URL only when that is set. Without a
# certificate the release is unsigned, and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake --preset win >/dev/null
cmake --build --preset win -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target vekdns_package

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win/CMakeCache.txt)
[ -n "$version" ] || { echo "release: no se encuentra la versión en build/win/CMakeCache.txt" >&2; exit 1; }
zip="VekDns-$version-win32.zip"
msi="VekDns-$version.msi"
mkdir -p dist
rm -f "dist/$zip" "dist/$msi" dist/SHA256SUMS

if [ -n "${VEKDNS_SIGN_PFX:-}" ]; then
  [ -f "$VEKDNS_SIGN_PFX" ] ||
    { echo "release: VEKDNS_SIGN_PFX no nombra ningún archivo: $VEKDNS_SIGN_PFX" >&2; exit 1; }
  sign=(--sign-pkcs12 "$VEKDNS_SIGN_PFX")
  if [ -n "${VEKDNS_SIGN_PASSWORD_FILE:-}" ]; then
    [ -f "$VEKDNS_SIGN_PASSWORD_FILE" ] ||
      { echo "release: VEKDNS_SIGN_PASSWORD_FILE no nombra ningún archivo" >&2; exit 1; }
    sign+=(--sign-password-file "$VEKDNS_SIGN_PASSWORD_FILE")
  fi
  if [ -n "${VEKDNS_SIGN_TIMESTAMP_URL:-}" ]; then
    sign+=(--sign-timestamp-url "$VEKDNS_SIGN_TIMESTAMP_URL")
  fi
  # The same programs, stripped and packaged as the build does, signed before they
  # are zipped and put in the installer package, which is signed too.
  python3 package/make_package.py @build/win/package/make_package.args "${sign[@]}" --output "dist/$zip" \
    --msi "dist/$msi"
  echo "release: programas y paquete de instalación firmados con $VEKDNS_SIGN_PFX"
else
  cp "build/win/package/$zip" "dist/$zip"
  cp "build/win/package/$msi" "dist/$msi"
  echo "release: programas y paquete de instalación sin firmar (VEKDNS_SIGN_PFX no nombra ningún certificado)"
fi
(cd dist && sha256sum "$zip" "$msi" >SHA256SUMS)

echo "dist/$msi ($(stat -c %s "dist/$msi") bytes)"
echo "dist/$zip"
python3 - "dist/$zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(f"  {i.filename:<12} {i.file_size:>8} bytes ({i.compress_size} comprimidos)")
PY
cat dist/SHA256SUMS
