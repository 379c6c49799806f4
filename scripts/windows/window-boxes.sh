#!/usr/bin/env bash
# Reads back by OCR (tesseract) the text every box of the window shows, from
# the pieces of the window's picture that win_window_tests cut out (SHOTS:
# its boxes.txt lists each piece with the text the box holds). The pixels,
# not the widgets, must show the text: a font whose line does not fit the
# 18 px boxes draws it outside them. Exit status: the number of failures.
set -uo pipefail
shots="${1:?usage: window-boxes.sh SHOTS}"
[ -s "$shots/boxes.txt" ] || { echo "FAIL  no $shots/boxes.txt (win_window_tests did not run)"; exit 1; }
failures=0
while read -r name want; do
  # The frame shaved off, scaled up and grey for tesseract.
  convert "$shots/$name.png" -shave 2x2 -resize 400% -colorspace Gray -bordercolor white -border 20 "$shots/ocr.png"
  got="$(tesseract "$shots/ocr.png" - --psm 7 -c tessedit_char_whitelist="0123456789ABCDEF " 2>/dev/null |
    tr -d '\f' | sed -e 's/ *$//' -e '/^$/d')"
  if [ "$got" = "$want" ]; then echo "PASS  the box $name shows '$want'"
  else echo "FAIL  the box $name shows '$got', not '$want'"; failures=$((failures + 1)); fi
done <"$shots/boxes.txt"
rm -f "$shots/ocr.png"
exit "$failures"
