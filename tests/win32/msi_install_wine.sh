#!/usr/bin/env bash
# The MSI as a user on Windows meets it, under Wine: installed quietly with
# msiexec over an earlier version, which it replaces, the program started from
# where its Start-menu shortcut points and asked 10 white and 3 black
# (7.279720), closed (exit status 0), then removed with msiexec /x, leaving
# none of its files, its shortcut or its Add/Remove Programs entry behind.
# First its package code: the same for the same package, another for a
# changed one (the other MSIs are made as this one is: tests/win32/CMakeLists.txt).
#   usage: msi_install_wine.sh PATH/TO/wine-run PATH/TO/mirtolk-VERSION-x64.msi PATH/TO/xwin
#            AGAIN.msi CHANGED.msi EARLIER.msi PATH/TO/LICENSE
set -u
wine_run=$1
msi=$2
export XWIN=$3
again=$4 changed=$5 earlier=$6 license=$7
source "$(dirname "$0")/../../scripts/xsession.sh"

package_code() { msiinfo suminfo "$1" | sed -n 's/^Revision number (UUID): //p'; }
product_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }'; }
code=$(package_code "$msi")
xs_expect "a package code" yes "$([[ $code =~ ^\{[0-9A-F-]{36}\}$ ]] && echo yes)"
xs_expect "the same package made again: the same bytes" yes "$(cmp -s "$msi" "$again" && echo yes)"
xs_expect "one byte of the licence changed: the same product code" "$(product_code "$msi")" \
  "$(product_code "$changed")"
xs_expect "one byte of the licence changed: another package code" yes \
  "$([ -n "$code" ] && [ "$(package_code "$changed")" != "$code" ] && echo yes)"

prefix=$(dirname "$wine_run")/wine/prefix
drive_c=$prefix/drive_c
msi_win="Z:$(realpath "$msi" | tr / '\\')"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
upgrade_code=$(msiinfo export "$msi" Upgrade | awk -F'\t' 'NR > 3 {print $1; exit}')
xs_expect "the MSI carries the fixed UpgradeCode" "{6579442E-235A-45CE-B419-E2D1CC5786D6}" "$upgrade_code"

# What the prefix holds of the program, one path a line.
leftovers() {
  find "$drive_c" -ipath '*mirtolk*' -printf '%P\n' 2>/dev/null | sort
}
arp_entry() {
  "$wine_run" reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | grep -A30 'DisplayName *REG_SZ *Mirtolk$'
}

xs_expect "nothing of the program before the install" "" "$(leftovers)"
installed_license="$drive_c/Program Files/Mirtolk/LICENSE.txt"
"$wine_run" msiexec /i "Z:$(realpath "$earlier" | tr / '\\')" /qn
xs_expect "msiexec /i of the earlier version" 0 "$?"
xs_expect "the earlier version in Add/Remove Programs" 0.9.0 \
  "$(arp_entry | sed -n 's/^ *DisplayVersion *REG_SZ *//p')"
xs_expect "the earlier version's licence" yes "$(grep -q 'an earlier build' "$installed_license" && echo yes)"

"$wine_run" msiexec /i "$msi_win" /qn
xs_expect "msiexec /i /qn over the earlier version" 0 "$?"
xs_expect "one Add/Remove Programs entry" 1 "$(arp_entry | grep -c 'DisplayName *REG_SZ *Mirtolk$')"
xs_expect "this version's" 1.0.0 "$(arp_entry | sed -n 's/^ *DisplayVersion *REG_SZ *//p' | paste -sd' ')"
xs_expect "the licence is this version's" yes "$(cmp -s "$license" "$installed_license" && echo yes)"
"$wine_run" msiexec /i "Z:$(realpath "$earlier" | tr / '\\')" /qn
xs_expect "the earlier version refused over this one" yes "$([ $? -ne 0 ] && echo yes)"
xs_expect "still this version after the refusal" 1.0.0 \
  "$(arp_entry | sed -n 's/^ *DisplayVersion *REG_SZ *//p' | paste -sd' ')"

xs_expect "the program under Program Files" yes \
  "$([ -f "$drive_c/Program Files/Mirtolk/mirtolk.exe" ] && echo yes)"
xs_expect "the licence beside it" yes "$([ -f "$drive_c/Program Files/Mirtolk/LICENSE.txt" ] && echo yes)"
entry=$(arp_entry)
xs_expect "Add/Remove Programs: version" 1.0.0 "$(sed -n 's/^ *DisplayVersion *REG_SZ *//p' <<<"$entry")"
xs_expect "Add/Remove Programs: publisher" "The Mirtolk authors" \
  "$(sed -n 's/^ *Publisher *REG_SZ *//p' <<<"$entry")"
product=$(sed -n 's/^ *UninstallString *REG_EXPAND_SZ *MsiExec.exe \/X//p' <<<"$entry")
xs_expect "Add/Remove Programs: its icon, kept by Windows Installer" yes \
  "$([ -n "$product" ] && [ -f "$drive_c/windows/Installer/$product/mirtolk.ico" ] && echo yes)"

# Windows puts a per-machine shortcut in the Start menu of all users; Wine's
# msi puts it in the installing user's. Either is the Start menu.
shortcut=$(find "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
                "$drive_c/users" -ipath '*Start Menu/Programs/Mirtolk.lnk' 2>/dev/null | head -1)
xs_expect "a Start-menu shortcut" yes "$([ -n "$shortcut" ] && echo yes)"
# The link's target as its LinkInfo holds it, and the icon it shows.
target=$(strings -a "$shortcut" 2>/dev/null | grep -i -m1 '^[A-Z]:\\.*\\mirtolk\.exe$')
xs_expect "the shortcut points to the installed program" 'C:\Program Files\Mirtolk\mirtolk.exe' "$target"
xs_expect "the shortcut has the icon" yes \
  "$(strings -a -el "$shortcut" | grep -qi 'mirtolk\.ico$' && echo yes)"

xs_start_display
xs_launch "$wine_run" "$target"
xs_wait_window
xs_expect "10 white, 3 black from the installed program" 7.279720 "$(xs_query_by_keys 10 3)"
xs_close_and_wait
xs_expect "exit status after closing the window" 0 "$?"

"$wine_run" msiexec /x "$msi_win" /qn
xs_expect "msiexec /x /qn" 0 "$?"
xs_expect "nothing of the program left after /x" "" "$(leftovers)"
xs_expect "no Add/Remove Programs entry after /x" "" "$(arp_entry)"

xs_summary
