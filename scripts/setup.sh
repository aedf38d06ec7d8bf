#!/usr/bin/env bash
# Installs every Debian package that building, running and testing VekDns needs.
# Safe to run again: it only calls apt-get when something is missing.
# Works as root (CI) and through sudo for an ordinary user.
set -euo pipefail

packages=(
  cmake g++ make googletest python3
  python3-yaml python3-jinja2
  clang libclang-rt-14-dev
  g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386 fonts-wine  # fonts-wine: Marlett, which wine-session.sh puts in each prefix
  xvfb xauth x11-utils xdotool imagemagick
  locales
  osslsigncode openssl
  msitools wixl
)

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
else
  as_root() { sudo "$@"; }
fi

# wine32 comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: instalando ${missing[*]}" >&2
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine runs with LC_ALL=es_ES.UTF-8 and encodes Unix file names by that glibc
# locale: without it, Windows programs cannot make or open a file or folder
# named outside ASCII. Generated once, beside any locales already there.
locale_entry='es_ES.UTF-8 UTF-8'
if ! locale -a 2>/dev/null | grep -qix 'es_ES\.utf-\?8'; then
  echo "setup: generando la configuración regional es_ES.UTF-8" >&2
  if grep -qx "# *$locale_entry" /etc/locale.gen 2>/dev/null; then
    as_root sed -i "s/^# *$locale_entry\$/$locale_entry/" /etc/locale.gen
  elif ! grep -qx "$locale_entry" /etc/locale.gen 2>/dev/null; then
    echo "$locale_entry" | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen --keep-existing >/dev/null
fi

# Signed releases are reproducible only with osslsigncode 2.9 or later, whose
# -time gives the signature the commit's time instead of the moment of signing
# (README, Signing). Debian 12's own is 2.5; Debian's bookworm-backports has
# 2.9: when the one installed is older, it comes from there, through the same
# Debian mirror as the system's own sources. scripts/reproduce.sh refuses a
# signed release without it.
osslsigncode_needed=2.9
osslsigncode_version() {
  osslsigncode --version 2>/dev/null | sed -n '1s/^osslsigncode \([0-9][0-9.]*\).*/\1/p'
}
at_least() {  # VERSION WANTED
  [ -n "$1" ] && [ "$(printf '%s\n%s\n' "$2" "$1" | sort -V | head -n 1)" = "$2" ]
}
# The mirror of the system's own bookworm sources (deb822 or one-line form).
bookworm_mirror() {
  local uri
  uri=$(awk '/^URIs:/ { u = $2 } /^Suites:/ && / bookworm( |$)/ { print u; exit }' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [ -z "$uri" ]; then
    uri=$(sed 's/\[[^]]*\]//' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' || true)
  fi
  printf '%s' "$uri"
}
if ! at_least "$(osslsigncode_version)" "$osslsigncode_needed"; then
  codename=$(. /etc/os-release 2>/dev/null && printf '%s' "${VERSION_CODENAME:-}")
  mirror=$(bookworm_mirror)
  if [ "$codename" = bookworm ] && [ -n "$mirror" ]; then
    echo "setup: osslsigncode ${osslsigncode_needed} de bookworm-backports (hay $(osslsigncode_version))" >&2
    printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: %s\n' \
      "$mirror" /usr/share/keyrings/debian-archive-keyring.gpg |
      as_root tee /etc/apt/sources.list.d/vekdns-bookworm-backports.sources >/dev/null
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      -t bookworm-backports osslsigncode >/dev/null
  fi
  if ! at_least "$(osslsigncode_version)" "$osslsigncode_needed"; then
    echo "setup: aviso: osslsigncode $(osslsigncode_version) no es ${osslsigncode_needed} o posterior:" \
      "se puede firmar, pero una versión firmada no será reproducible (win.Signing.Verify falla," \
      "y scripts/reproduce.sh no la da por reproducible). Instale osslsigncode ${osslsigncode_needed} o posterior." >&2
  fi
fi

# A PowerShell parser for the test of the guide's PowerShell examples
# (tests/release/check_guide_powershell.mjs): tree-sitter's grammar in
# WebAssembly, from the npm registry, at the versions the lock file pins, in
# build/powershell-parser. Node.js and npm from Debian when there are none.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "setup: instalando nodejs npm" >&2
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
root=$(cd "$(dirname "$0")/.." && pwd)
parser="$root/build/powershell-parser"
if [ ! -f "$parser/node_modules/web-tree-sitter/web-tree-sitter.js" ] ||
  ! cmp -s "$root/tests/release/powershell/package-lock.json" "$parser/package-lock.json"; then
  echo "setup: instalando el analizador de PowerShell en build/powershell-parser" >&2
  rm -rf "$parser"
  mkdir -p "$parser"
  cp "$root/tests/release/powershell/package.json" "$root/tests/release/powershell/package-lock.json" "$parser/"
  # Only a test needs it: a failure here is said, and building and releasing go on.
  (cd "$parser" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null) ||
    echo "setup: aviso: no se ha podido instalar el analizador de PowerShell;" \
      "win.GuideExamples.PowerShellParses y native.GuideExamples.PowerShellParses fallarán" >&2
fi
