#!/usr/bin/env bash
# The end-to-end tests' pictures, written as BMP under Wine, as PNG: ImageMagick
# converts each one outside Wine after the tests, and the BMP goes.
#   pictures_to_png.sh CONVERT FOLDER
set -euo pipefail
convert=$1
folder=$2
shopt -s nullglob
for bmp in "$folder"/*.bmp; do
  "$convert" "$bmp" "${bmp%.bmp}.png"
  rm -f "$bmp"
done
