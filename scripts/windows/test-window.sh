#!/usr/bin/env bash
# The window qh7421d.exe under Wine on a virtual display, a CTest test of the
# cross build (tests/windows) on the fixture whose COM1 leads to the
# simulator (run with --verbose, its log SIM_LOG).
#   test-window.sh BUILD_WIN SIM_LOG
#   1. A first start in an empty folder says that COM1 could not be opened
#      (no comm.set), then shows the window with its title.
#   2. "保存设置" writes comm.set for COM1 at 19200 baud.
#   3. The next start reads it (no message) and "单次" sends a request that
#      the simulator answers; the screenshot shows its readings, and every
#      text box its text (read back by OCR).
#   4. On an English Windows the window speaks English, Qt's own texts too.
# All run on an English Windows; steps 1 to 3 choose Chinese with --lang zh.
# Screenshots: build-win/screenshots/. Exit status: the number of failures.
set -uo pipefail
out="${1:?usage: test-window.sh BUILD_WIN SIM_LOG}"
sim_log="${2:?usage: test-window.sh BUILD_WIN SIM_LOG}"
shots="$out/screenshots"
folder="$out/window-test"
rm -rf "$folder" "$shots"
mkdir -p "$folder" "$shots"
cp "$out/qh7421d.exe" "$folder/"

failures=0
pass() { echo "PASS  $*"; }
fail() { echo "FAIL  $*"; failures=$((failures + 1)); }

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
window_pid=""
stop_window() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
  wineserver -k 2>/dev/null; wineserver -w 2>/dev/null
  window_pid=""
}
trap 'stop_window; kill $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# A wineserver left from the CLI's runs has a desktop without this display:
# windows started through it would never show.
wineserver -k 2>/dev/null; wineserver -w 2>/dev/null

# The first window whose title matches, waiting up to a minute for it.
find_window() {
  local id=""
  for _ in $(seq 600); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)"
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}
# start_window [ARG...]: on an English Windows, whose interface font (Tahoma)
# the prefix has; the Chinese steps choose their language with --lang zh.
start_window() {
  (cd "$folder" && exec env LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 wine ./qh7421d.exe "$@" >/dev/null 2>&1) &
  window_pid=$!
}
shot() { import -window root "$shots/$1.png" 2>/dev/null; }
# readout WINDOW NAME: the temperature read-out (client area 121,137, 190x58)
# cut from screenshot NAME into NAME-readout.png.
readout() {
  local WIDTH HEIGHT X Y border
  eval "$(xdotool getwindowgeometry --shell "$1")"
  border=$(( (WIDTH - 652) / 2 ))
  convert "$shots/$2.png" -crop "190x58+$((X + border + 121))+$((Y + HEIGHT - 462 - border + 137))" +repage \
    "$shots/$2-readout.png"
}
# box_text WINDOW NAME X Y W H: the text of the box at client X,Y (W x H) in
# screenshot NAME, read by OCR (its frame shaved off, scaled up for tesseract).
box_text() {
  local WIDTH HEIGHT X Y border
  eval "$(xdotool getwindowgeometry --shell "$1")"
  border=$(( (WIDTH - 652) / 2 ))
  convert "$shots/$2.png" -crop "$5x$6+$((X + border + $3))+$((Y + HEIGHT - 462 - border + $4))" +repage \
    -shave 2x2 -resize 400% -colorspace Gray -bordercolor white -border 20 "$shots/box.png"
  tesseract "$shots/box.png" - --psm 7 -c tessedit_char_whitelist="0123456789ABCDEF " 2>/dev/null | tr -d '\f' |
    sed -e 's/ *$//' -e '/^$/d'
  rm -f "$shots/box.png"
}
# Clicks at a point of the window's client area (652x462): Wine's X window
# holds the frame too when it draws one.
click() {
  local id="$1" x="$2" y="$3" w h border
  eval "$(xdotool getwindowgeometry --shell "$id")"
  w="$WIDTH"; h="$HEIGHT"
  border=$(( (w - 652) / 2 ))
  xdotool mousemove --window "$id" $((x + border)) $((y + h - 462 - border)) click 1
}
title="QH7421DTarvex温湿度传感器工具软件V11.11.12"
title_en="QH7421DTarvex Temperature & Humidity Sensor Tool V11.11.12"

# --- 1: first start, no comm.set ------------------------------------------------
start_window --lang zh
box="$(find_window "KWPN")"
if [ -n "$box" ]; then
  sleep 1; shot first-start-message
  pass "a first start says the port could not be opened (no comm.set)"
  xdotool key --window "$box" Return
else
  fail "a first start shows the missing-comm.set message"
fi
main="$(find_window "QH7421D")"
if [ -n "$main" ]; then
  sleep 2; shot window
  name="$(xdotool getwindowname "$main")"
  if [ "$name" = "$title" ]; then pass "the window is shown with its title ($name)"; else fail "window title: '$name'"; fi
  eval "$(xdotool getwindowgeometry --shell "$main")"
  echo "  window $WIDTH x $HEIGHT at $X,$Y; screenshot $shots/window.png"
else
  fail "the window appears"
fi

# --- 2: "保存设置" --------------------------------------------------------------
if [ -n "$main" ]; then
  # As a technician does: COM1, the first line of the port list, and
  # 19200, the last of the rates (4800, 9600, 14400, 19200), taken with the
  # keys: the height of a line follows the font.
  click "$main" 85 25; sleep 1; click "$main" 69 41; sleep 1
  click "$main" 212 25; sleep 1; xdotool key End; sleep 0.3; xdotool key Return; sleep 1
  click "$main" 340 27
  saved="$(find_window "系统提示")"
  [ -n "$saved" ] && { sleep 1; shot saved-message; xdotool key --window "$saved" Return; }
  if [ "$(tr -d '\r\n' < "$folder/comm.set" 2>/dev/null)" = "1,19200" ]; then
    pass "保存设置 writes comm.set (1,19200)"
  else
    fail "保存设置 writes comm.set: '$(cat "$folder/comm.set" 2>/dev/null)'"
  fi
fi
stop_window

# --- 3: the next start reads comm.set; "单次" ------------------------------------
start_window --lang zh
# Either the window (comm.set read, COM1 open) or the start-up message.
main="$(find_window "QH7421D|KWPN")"
if [ -n "$main" ] && [ -z "$(xdotool search --onlyvisible --name KWPN 2>/dev/null)" ]; then
  pass "the next start reads comm.set (no message)"
else
  shot next-start
  fail "the next start reads comm.set without a message: $(if [ -z "$main" ]; then echo "no window in a minute";
    else echo "the message '$(xdotool getwindowname "$main")' came"; fi); screenshot $shots/next-start.png"
  main=""
fi
if [ -n "$main" ]; then
  sleep 2
  shot before-query; readout "$main" before-query
  before="$(grep -c 'request' "$sim_log" 2>/dev/null)"
  click "$main" 450 116
  answered=""
  for _ in $(seq 300); do
    [ "$(grep -c 'request' "$sim_log" 2>/dev/null)" -gt "$before" ] && { answered=yes; break; }
    sleep 0.1
  done
  sleep 2; shot after-query
  readout "$main" after-query
  changed="$(compare -metric AE "$shots/before-query-readout.png" "$shots/after-query-readout.png" null: 2>&1)"
  if [ "${changed%% *}" -gt 100 ] 2>/dev/null; then
    pass "the temperature read-out changed with the reply ($changed pixels)"
  else
    fail "the temperature read-out did not change ($changed pixels)"
  fi
  last="$(grep 'request' "$sim_log" | tail -n1)"
  if [ -n "$answered" ] && ! grep -q "no answer" <<<"$last"; then
    pass "单次 sends a request that the simulator answers: $last"
  else
    fail "单次 sends a request that the simulator answers: ${last:-none}"
  fi
  # Every text box shows its text inside its fixed place: name, client
  # rectangle, the text the window holds after the query.
  while read -r name x y w h want; do
    got="$(box_text "$main" after-query "$x" "$y" "$w" "$h")"
    if [ "$got" = "$want" ]; then pass "the box $name shows '$want'"; else fail "the box $name shows '$got', not '$want'"; fi
  done <<'BOXES'
txtStationID 56 72 33 18 1
txtFunID 152 72 33 18 3
txtStartID 240 72 33 18 0
txtDataLength 336 72 33 18 2
txtTimerSet 512 80 41 18 1000
txtSetID(0) 448 176 29 18 1
txtSetID(1) 512 176 29 18 1
txtTAdj 520 280 49 18 0
txtHAdj 520 304 49 18 0
txtCommand 72 360 305 21 01 03 00 00 00 02 C4 0B
BOXES
  echo "  the read-outs: $shots/after-query.png"
fi
stop_window

# --- 4: an English Windows ------------------------------------------------------
rm -f "$folder/comm.set"
start_window
box="$(find_window "KWPN")"
if [ -n "$box" ]; then
  sleep 1; shot first-start-message-en
  name="$(xdotool getwindowname "$box")"
  if [ "$name" = "KWPN system error" ]; then pass "on an English Windows the message is English ($name)"; else fail "English message title: '$name'"; fi
  xdotool key --window "$box" Return
else
  fail "on an English Windows a first start shows the missing-comm.set message"
fi
main="$(find_window "QH7421D")"
if [ -n "$main" ]; then
  sleep 2; shot window-en
  name="$(xdotool getwindowname "$main")"
  if [ "$name" = "$title_en" ]; then pass "the English window's title ($name)"; else fail "English window title: '$name'"; fi
  echo "  screenshots $shots/first-start-message-en.png, $shots/window-en.png"
else
  fail "the window appears on an English Windows"
fi
stop_window
exit "$failures"
