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
  wine wine32:i386 fonts-wine
  xvfb xauth x11-utils xdotool imagemagick
  locales
  osslsigncode openssl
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
