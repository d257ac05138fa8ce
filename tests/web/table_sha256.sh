#!/usr/bin/env bash
# The table built along one path in WebAssembly under node, hashed, against the
# hash every native build gives.
#   usage: table_sha256.sh NODE table_bytes.js PATH
set -euo pipefail
reference=10eaf4dea5dcc596d066eb06385638675edf1652ce81de2e8e107f8d2b52f3ca
got=$("$1" "$2" "$3" 1 | sha256sum | cut -d' ' -f1)
echo "$3 under node: $got"
[ "$got" = "$reference" ] || { echo "expected $reference" >&2; exit 1; }
