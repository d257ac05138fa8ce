#!/usr/bin/env bash
# The table built under Wine, written in binary to standard output and
# hashed: the plain build must give the reference table's SHA-256 (the one
# make cross-check holds every CPU to), and every other path this CPU runs,
# at the program's own thread count, the same bytes. engine_test holds every
# path at 1, 2, 3, 4 and 8 threads to the plain build in memory; this holds
# the plain build, and the bytes as a file receives them, to the reference.
#   usage: table_bytes_wine.sh PATH/TO/wine-run PATH/TO/table_bytes.exe
set -u
wine_run=$1
exe=$2
reference=10eaf4dea5dcc596d066eb06385638675edf1652ce81de2e8e107f8d2b52f3ca
passed=0 failed=0

mapfile -t paths < <("$wine_run" "$exe" --paths | tr -d '\r')
[ ${#paths[@]} -gt 0 ] || { echo "FAIL: table_bytes.exe --paths said nothing"; exit 1; }
want=$("$wine_run" "$exe" Plain | sha256sum | cut -d' ' -f1)
echo "Plain: $want"
if [ "$want" = "$reference" ]; then
  passed=$((passed + 1))
else
  echo "FAIL: the plain build under Wine is not the reference table ($reference)"
  failed=$((failed + 1))
fi
for path in "${paths[@]}"; do
  [ "$path" = Plain ] && continue
  got=$("$wine_run" "$exe" "$path" | sha256sum | cut -d' ' -f1)
  if [ "$got" = "$want" ]; then
    echo "ok: $path: $got"
    passed=$((passed + 1))
  else
    echo "FAIL: $path -> $got"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
