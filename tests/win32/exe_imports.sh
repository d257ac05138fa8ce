#!/usr/bin/env bash
# mirtolk.exe imports only Windows' own DLLs (statically linked: no DLL of the
# compiler's, nor any other runtime's), and has ASLR with high-entropy
# addresses and DEP on.
#   usage: exe_imports.sh PATH/TO/mirtolk.exe
set -u
exe=$1
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
imports=$(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort | paste -sd' ')
echo "imports: $imports"
failed=0 passed=0
check() {
  if [ "$2" = "$3" ]; then echo "ok: $1"; passed=$((passed + 1)); else echo "FAIL: $1 -> '$3', expected '$2'"; failed=$((failed + 1)); fi
}
# The system's own: the window (user32, gdi32, comctl32), COM for the
# accessible name (ole32), the kernel and the C runtime every Windows has.
for dll in $imports; do
  case $dll in
    kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | ole32.dll | msvcrt.dll) check "$dll is Windows' own" yes yes ;;
    *) check "$dll is Windows' own" yes no ;;
  esac
done
for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
  check "$flag" yes "$(grep -q "^[[:space:]]*$flag\$" <<<"$headers" && echo yes)"
done
check "a GUI program" "Windows GUI" "$(sed -n 's/^Subsystem.*(\(.*\))$/\1/p' <<<"$headers")"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
