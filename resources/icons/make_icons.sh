#!/usr/bin/env bash
# Draws the program's own button and window icons (32 x 32 PNG, transparent)
# with ImageMagick. The PNGs are kept in the tree; run this again only to
# change them: cd resources/icons && ./make_icons.sh
set -euo pipefail
cd "$(dirname "$0")"
canvas=(-size 32x32 xc:none)

# Add: a green disc with a white plus.
convert "${canvas[@]}" -fill '#2e8b3a' -stroke '#1d5e26' -strokewidth 1 -draw 'circle 16,16 16,2' \
  -fill white -stroke none -draw 'rectangle 8,14 24,18' -draw 'rectangle 14,8 18,24' add.png
# Open: a manila folder with its lid raised.
convert "${canvas[@]}" -fill '#d9a441' -stroke '#8a6415' -strokewidth 1 \
  -draw 'polygon 3,8 12,8 14,11 28,11 28,27 3,27' \
  -fill '#f2c864' -draw 'polygon 6,15 31,15 27,27 3,27' open.png
# Delete: a red disc with a white bar.
convert "${canvas[@]}" -fill '#c62828' -stroke '#7f1515' -strokewidth 1 -draw 'circle 16,16 16,2' \
  -fill white -stroke none -draw 'rectangle 8,14 24,18' delete.png
# Close: a red X.
convert "${canvas[@]}" -stroke '#c62828' -strokewidth 5 -draw 'stroke-linecap round line 8,8 24,24' -draw 'stroke-linecap round line 24,8 8,24' close.png
# Select: a green check mark.
convert "${canvas[@]}" -fill none -stroke '#1e8c1e' -strokewidth 5 -draw 'stroke-linecap round stroke-linejoin round polyline 6,17 13,24 26,8' select.png
# Printer: a grey body, a white sheet coming out, a green lamp.
convert "${canvas[@]}" -fill white -stroke '#555555' -strokewidth 1 -draw 'rectangle 9,3 23,13' \
  -fill '#8c8c8c' -draw 'roundrectangle 3,12 29,24 3,3' \
  -fill white -draw 'rectangle 9,20 23,29' \
  -stroke '#9a9a9a' -draw 'line 11,23 21,23' -draw 'line 11,26 19,26' \
  -fill '#3cc43c' -stroke none -draw 'circle 25,16 26,17' printer.png
# Note: a yellow sheet with ruled lines and a turned corner.
convert "${canvas[@]}" -fill '#fff176' -stroke '#b59f00' -strokewidth 1 -draw 'polygon 5,3 21,3 27,9 27,29 5,29' \
  -fill '#e6d35a' -draw 'polygon 21,3 21,9 27,9' \
  -stroke '#7a7a7a' -draw 'line 8,13 24,13' -draw 'line 8,17 24,17' -draw 'line 8,21 24,21' -draw 'line 8,25 20,25' note.png
# Invoice: a white sheet with lines and a green dollar sign.
convert "${canvas[@]}" -fill white -stroke '#555555' -strokewidth 1 -draw 'rectangle 6,2 26,29' \
  -stroke '#9a9a9a' -draw 'line 9,7 22,7' -draw 'line 9,11 22,11' -draw 'line 9,15 16,15' \
  -fill '#1e8c1e' -stroke none -font DejaVu-Sans-Bold -pointsize 14 -draw "text 15,27 '\$'" invoice.png
# Customer: a head and shoulders.
convert "${canvas[@]}" -fill '#3f6fb5' -stroke '#24467a' -strokewidth 1 -draw 'circle 16,10 16,4' \
  -draw 'ellipse 16,29 12,10 180,360' customer.png
