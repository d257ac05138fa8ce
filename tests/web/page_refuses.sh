#!/usr/bin/env bash
# The page's assembly (cmake/WebPage.cmake) given a program's JavaScript that
# the page cannot start with: it must fail the build and say why, rather
# than leave a page that shows nothing.
#   usage: page_refuses.sh CMAKE WEBPAGE_CMAKE PAGE_TEMPLATE CASE
set -euo pipefail
cmake=$1 script=$2 template=$3
case $4 in
  # an Emscripten that fetches its WebAssembly itself, never handing it to the page
  fetch) js="var Module = {}; fetch('prog.wasm').then(r => r.arrayBuffer());"
         why="never calls Module.instantiateWasm" ;;
  # JavaScript that would end its inline script early
  script_end) js="Module['instantiateWasm'](info, receiveInstance); var s = '</SCRIPT>';"
              why="would break its inline script" ;;
  *) echo "page_refuses: no case $4" >&2; exit 2 ;;
esac
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '%s\n' "$js" >"$dir/prog.js"
printf '\0asm\1\0\0\0' >"$dir/prog.wasm"
if out=$("$cmake" -DJS="$dir/prog.js" -DWASM="$dir/prog.wasm" -DPAGE="$template" \
  -DOUT="$dir/prog.html" -P "$script" 2>&1); then
  echo "page_refuses: the page was made" >&2
  exit 1
fi
printf '%s\n' "$out"
# (CMake wraps the message's lines.)
tr -s ' \n' '  ' <<<"$out" | grep -qF "$why" || { echo "page_refuses: the build does not say why" >&2; exit 1; }
# Nothing left that the next build would take as done.
for f in prog.html prog.js; do
  [ ! -e "$dir/$f" ] || { echo "page_refuses: $f is left behind" >&2; exit 1; }
done
