#!/usr/bin/env bash
# Checks a built Windows binary:
#   check-binary.sh imports FILE...   every imported DLL is a Windows system DLL
#   check-binary.sh exports FILE N... FILE exports exactly the names N...
#   check-binary.sh lacks FILE D...   FILE imports none of the DLLs D... (it loads them when needed)
set -euo pipefail
objdump=i686-w64-mingw32-objdump
mode=$1
shift
case "$mode" in
  imports)
    system='^(kernel32|ntdll|user32|gdi32|shell32|ole32|oleaut32|advapi32|comctl32|comdlg32|msvcrt|shlwapi|uuid)\.dll$'
    status=0
    for file in "$@"; do
      header=$("$objdump" -f "$file")
      grep -q 'file format pei-i386' <<<"$header" ||
        { echo "$file: no es un ejecutable de Windows de 32 bits"; status=1; }
      while read -r dll; do
        if grep -qiE "$system" <<<"$dll"; then
          echo "$file: $dll"
        else
          echo "$file: importa $dll, que no es una DLL del sistema"
          status=1
        fi
      done < <("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
    done
    exit $status
    ;;
  exports)
    file=$1
    shift
    actual=$("$objdump" -p "$file" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
             sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
    expected=$(printf '%s\n' "$@" | sort)
    echo "$file exporta:"
    echo "$actual"
    [ "$actual" = "$expected" ]
    ;;
  lacks)
    file=$1
    shift
    imported=$("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
    status=0
    for dll in "$@"; do
      if grep -qxF "$(tr '[:upper:]' '[:lower:]' <<<"$dll")" <<<"$imported"; then
        echo "$file: importa $dll, que solo debe cargar cuando lo necesita"
        status=1
      fi
    done
    exit $status
    ;;
  *) echo "uso: check-binary.sh imports FILE... | exports FILE NAME... | lacks FILE DLL..." >&2; exit 2 ;;
esac
