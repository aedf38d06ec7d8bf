#!/usr/bin/env bash
# Checks that the release is reproducible: makes it here with scripts/release.sh,
# then once more from the same commit in a fresh folder elsewhere (git archive of
# HEAD, so another path and no git), and compares the two zips and the two
# installer packages byte for byte. Prints the SHA-256 sums; exits non-zero if
# either differs, after saying which files in the zips differ and, for a
# program, in which sections, or which tables, streams and summary fields of the
# installer packages. The signing
# settings of scripts/release.sh apply to both builds.
#
# The second build's folder is removed afterwards, unless something differs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "reproduce: hay cambios sin confirmar; la segunda compilación sería de otro código" >&2
  exit 1
fi
commit=$(git rev-parse HEAD)

# A signed release comes out the same twice only with osslsigncode 2.9 or
# later, whose -time gives the signature the commit's time; an older one signs
# at the moment of signing. scripts/setup.sh installs 2.9 on Debian 12; without
# it, a signed release is not claimed reproducible.
scripts/setup.sh
if [ -n "${VEKDNS_SIGN_PFX:-}" ]; then
  signer=$(osslsigncode --version 2>/dev/null | sed -n '1s/^osslsigncode \([0-9][0-9.]*\).*/\1/p')
  if [ -z "$signer" ] || [ "$(printf '2.9\n%s\n' "$signer" | sort -V | head -n 1)" != 2.9 ]; then
    echo "reproduce: osslsigncode ${signer:-(no instalado)} no es 2.9 o posterior: sin su -time, una versión" \
      "firmada no se puede reproducir, y no se comprueba" >&2
    exit 1
  fi
fi
# The commit's time, for the second build, which has no git to ask; the first
# takes it from git itself (or from SOURCE_DATE_EPOCH, when set).
date=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

echo "== Primera compilación: $root"
scripts/release.sh >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win/CMakeCache.txt)
zip="VekDns-$version-win32.zip"
msi="VekDns-$version.msi"

second=$(mktemp -d "${TMPDIR:-/tmp}/vekdns-reproduce.XXXXXX")
echo "== Segunda compilación: $second (commit $commit)"
git archive --format=tar "$commit" | tar -x -C "$second"
(cd "$second" && SOURCE_DATE_EPOCH=$date scripts/release.sh >/dev/null)

first_sum=$(sha256sum <"dist/$zip" | cut -d' ' -f1)
second_sum=$(sha256sum <"$second/dist/$zip" | cut -d' ' -f1)
first_msi=$(sha256sum <"dist/$msi" | cut -d' ' -f1)
second_msi=$(sha256sum <"$second/dist/$msi" | cut -d' ' -f1)
echo "$first_sum  $root/dist/$zip"
echo "$second_sum  $second/dist/$zip"
echo "$first_msi  $root/dist/$msi"
echo "$second_msi  $second/dist/$msi"
if [ "$first_sum" = "$second_sum" ] && [ "$first_msi" = "$second_msi" ]; then
  echo "reproduce: iguales"
  rm -rf "$second"
  exit 0
fi

# Where the installer packages differ: each table and stream as msidump writes
# them, and the summary information.
if [ "$first_msi" != "$second_msi" ]; then
  echo "  $msi: distinto"
  for side in "$root" "$second"; do
    rm -rf "$side/dist/msi-dump"
    mkdir -p "$side/dist/msi-dump"
    (cd "$side/dist/msi-dump" && msidump -t -s "../$msi" >/dev/null 2>&1 || true)
    TZ=UTC0 msiinfo suminfo "$side/dist/$msi" >"$side/dist/msi-dump/suminfo.txt" 2>&1 || true
  done
  diff -rq "$root/dist/msi-dump" "$second/dist/msi-dump" | sed 's/^/    /' || true
  diff "$root/dist/msi-dump/suminfo.txt" "$second/dist/msi-dump/suminfo.txt" | sed 's/^/    /' || true
  rm -rf "$root/dist/msi-dump"
fi

# Where they differ, to find what made them differ.
python3 - "dist/$zip" "$second/dist/$zip" <<'PY'
import os, subprocess, sys, tempfile, zipfile

def objdump(path, *flags):
    out = subprocess.run(["i686-w64-mingw32-objdump", *flags, path], capture_output=True, text=True).stdout
    return [line for line in out.replace(path, "PROGRAMA").split("\n")]

a, b = (zipfile.ZipFile(p) for p in sys.argv[1:3])
if a.namelist() != b.namelist():
    print("  entradas distintas:", a.namelist(), b.namelist())
for name in [n for n in a.namelist() if n in b.namelist()]:
    ia, ib = a.getinfo(name), b.getinfo(name)
    fixed = lambda i: (i.date_time, hex(i.external_attr), i.create_system, i.compress_type)
    if fixed(ia) != fixed(ib):
        print(f"  {name}: atributos distintos: {fixed(ia)} / {fixed(ib)}")
    da, db = a.read(name), b.read(name)
    if da == db:
        continue
    print(f"  {name}: contenido distinto ({len(da)} y {len(db)} bytes)")
    if not name.lower().endswith(".exe"):
        continue
    with tempfile.TemporaryDirectory() as scratch:
        paths = [os.path.join(scratch, side) for side in "ab"]
        for path, data in zip(paths, (da, db)):
            with open(path, "wb") as f:
                f.write(data)
        for la, lb in zip(objdump(paths[0], "-x")[:40], objdump(paths[1], "-x")[:40]):
            if la != lb:
                print(f"    cabecera: {la.strip()} / {lb.strip()}")
        if objdump(paths[0], "-h") != objdump(paths[1], "-h"):
            print("    las tablas de secciones difieren (objdump -h)")
        sections = [line.split()[1] for line in objdump(paths[0], "-h") if line.strip()[:1].isdigit()]
        for section in sections:
            if objdump(paths[0], "-s", "-j", section) != objdump(paths[1], "-s", "-j", section):
                print(f"    sección {section} distinta (objdump -s -j {section})")
PY
echo "reproduce: DISTINTOS; la segunda compilación queda en $second" >&2
exit 1
