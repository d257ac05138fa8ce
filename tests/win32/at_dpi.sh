#!/usr/bin/env bash
# Runs a Windows program under Wine with the system at DPI dots per inch
# (Wine's LogPixels, as Windows' display scaling: 144 is 150 %), telling it
# the density in MIRTOLK_TEST_DPI; puts 96 back afterwards, as a prefix
# starts out.
#   usage: at_dpi.sh PATH/TO/wine-run DPI PROGRAM.exe [ARG...]
set -u
wine_run=$1
dpi=$2
shift 2
dpi_key='HKCU\Control Panel\Desktop'
set_dpi() { "$wine_run" reg add "$dpi_key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
trap 'set_dpi 96' EXIT
set_dpi "$dpi" || { echo "at_dpi.sh: could not set LogPixels to $dpi" >&2; exit 1; }
MIRTOLK_TEST_DPI=$dpi "$wine_run" "$@"
