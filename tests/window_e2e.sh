#!/usr/bin/env bash
# The built program on a real X server: start it, see that it carries its
# icon, answer a few queries through the window as a person would, close it as
# a window manager would, and expect exit status 0.
#   usage: window_e2e.sh PATH/TO/mirtolk PATH/TO/xwin
set -u
program=$1
export XWIN=$2
source "$(dirname "$0")/../scripts/xsession.sh"

xs_start_display
xs_launch "$program"
xs_wait_window

xs_expect "icon sizes the window carries" "16x16 24x24 32x32 48x48 64x64 128x128" "$(xs_icon_sizes)"
xs_expect "10 white, 3 black, keys only" 7.279720 "$(xs_query_by_keys 10 3)"
xs_expect_queries

xs_close_and_wait
status=$?
xs_expect "exit status after closing the window" 0 "$status"

xs_summary
