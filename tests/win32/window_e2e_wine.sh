#!/usr/bin/env bash
# The real mirtolk.exe under Wine on the X display: start it, see its icon,
# answer a few queries through the window as a person would (typed with
# xdotool, read back through the clipboard), close it as a window manager
# would, and expect exit status 0. The same steps as tests/window_e2e.sh, from
# the same helpers.
#   usage: window_e2e_wine.sh PATH/TO/wine-run PATH/TO/mirtolk.exe PATH/TO/xwin
set -u
wine_run=$1
program=$2
export XWIN=$3
source "$(dirname "$0")/../../scripts/xsession.sh"

# 96 dots per inch, as a prefix starts out (and in case a run of this test
# was cut off at 144).
dpi_key='HKCU\Control Panel\Desktop'
"$wine_run" reg add "$dpi_key" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1

xs_start_display
xs_launch "$wine_run" "$program"
xs_wait_window

xs_expect "client area at 96 dpi" "304x202" \
  "$(xwininfo -id "$XS_WIN" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
# The icons the window reports (WM_GETICON, else its class's), large and
# small, as Wine hands them to the task bar: the program's own, pixel for
# pixel as drawn in window/icons. Without them Wine shows its default icon,
# at the same sizes.
xs_expect "icon sizes the window carries" "32x32 16x16" "$(xs_icon_sizes)"
icons=$(dirname "$0")/../../window/icons
png_pixels() {
  convert "$1" -depth 8 rgba:- | od -An -v -tu1 |
    awk '{ for (i = 1; i <= NF; i++) { v[n++ % 4] = $i; if (n % 4 == 0) printf "%.0f\n", v[3] * 16777216 + v[0] * 65536 + v[1] * 256 + v[2] } }'
}
for size in 32 16; do
  xs_expect "the window's ${size}-pixel icon is mirtolk-$size.png" yes \
    "$([ "$(xs_icon_pixels $size)" = "$(png_pixels "$icons/mirtolk-$size.png")" ] && echo yes)"
done
xs_expect "10 white, 3 black, keys only" 7.279720 "$(xs_query_by_keys 10 3)"
xs_expect_queries

# Enter and Esc press nothing: after a new count and Enter, the answer box
# still holds the last answer.
before=$(xs_query 7 1)
xs_type_into 2 112 84 81 33
xdotool key Return Escape
xs_expect "Enter and Esc in Text2 press nothing" "$before" "$(xs_read_text3)"

# Typed text in the answer box is never read; Calc replaces it.
xs_type_into hello 112 165 81 33
xs_expect "Calc replaces what was typed into Text3" 7.279720 "$(xs_query 10 3)"

xs_close_and_wait
status=$?
xs_expect "exit status after closing the window" 0 "$status"

# At 144 dots per inch (Wine's LogPixels, as Windows' display scaling of
# 150 %) the window is laid out in twips at that density.
"$wine_run" reg add "$dpi_key" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
xs_launch "$wine_run" "$program"
xs_wait_window
xs_expect "client area at 144 dpi" "456x303" \
  "$(xwininfo -id "$XS_WIN" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')"
xs_expect "10 white, 3 black at 144 dpi" 7.279720 "$(xs_query_by_keys 10 3)"
xs_close_and_wait
xs_expect "exit status at 144 dpi" 0 "$?"
"$wine_run" reg add "$dpi_key" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1

xs_summary
