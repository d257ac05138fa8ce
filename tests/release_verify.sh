#!/usr/bin/env bash
# The README's commands for checking a download, taken from the README itself
# and run as a user runs them, in a folder holding a small release signed by a
# key made here: they must accept the files as signed, and reject a download
# with one byte changed, a SHA256SUMS with one line changed (to match a
# changed download), and a SHA256SUMS signed by another key, one the user's
# keyring holds as well. Each block of commands the README gives for it is
# run (gpgv, sqv).
#   usage: release_verify.sh SOURCE_DIR
set -u
src=$1
. "$(dirname "$0")/gnupg_sandbox.sh" gpg gpgv sqv sha256sum

# The README's section, its shell blocks one file each.
awk '/^### Checking a download$/ { on = 1; next }
     on && /^##/ { exit }
     on && /^```sh$/ { n++; block = 1; next }
     block && /^```$/ { block = 0; next }
     block { print > (dir "/block" n ".sh") }' dir="$tmp" "$src/README.md"
blocks=$(ls "$tmp"/block*.sh 2>/dev/null)
if [ -z "$blocks" ]; then
  echo "FAIL: no shell block under \"### Checking a download\" in README.md"
  exit 1
fi

# The publisher's key and another, both in the keyring; KEYS as the
# repository holds it, its text and then the publisher's key alone.
newkey() {
  gpg --batch --quiet --passphrase '' --quick-gen-key "$1 <$1@invalid>" ed25519 sign 1d 2>/dev/null
  gpg --batch --with-colons --list-keys "<$1@invalid>" 2>/dev/null | awk -F: '/^fpr:/ { print $10; exit }'
}
publisher=$(newkey publisher)
other=$(newkey other)
sign() {  # KEY FOLDER: SHA256SUMS.asc as `make release` makes it
  rm -f "$2/SHA256SUMS.asc"
  gpg --batch --quiet --local-user "$1" --armor --detach-sign --output "$2/SHA256SUMS.asc" "$2/SHA256SUMS"
}

release=$tmp/release
mkdir -p "$release/bookworm"
head -c 5000 /dev/urandom >"$release/mirtolk-1.0.0-x64.msi"
echo "a page" >"$release/mirtolk-1.0.0.html"
head -c 3000 /dev/urandom >"$release/bookworm/mirtolk_1.0.0_amd64.deb"
(cd "$release" && sha256sum mirtolk-1.0.0-x64.msi bookworm/mirtolk_1.0.0_amd64.deb mirtolk-1.0.0.html >SHA256SUMS)
sign "$publisher" "$release"
{ sed '/^-----BEGIN /,$d' "$src/KEYS"; gpg --batch --armor --export "$publisher"; } >"$tmp/KEYS"

# A user's folder: the files downloaded (not the page), the two lists, KEYS.
user_copy() {
  rm -rf "$tmp/user"
  mkdir -p "$tmp/user/bookworm"
  cp "$release"/{SHA256SUMS,SHA256SUMS.asc,mirtolk-1.0.0-x64.msi} "$tmp/KEYS" "$tmp/user/"
  cp "$release/bookworm/mirtolk_1.0.0_amd64.deb" "$tmp/user/bookworm/"
}
flip_a_byte() {  # FILE: its 100th byte changed
  head -c 100 "$1" | tail -c 1 | tr '\000-\377' '\001-\377\000' | dd of="$1" bs=1 seek=99 conv=notrunc status=none
}

failed=0
# Runs each block in a fresh user's folder, changed by SETUP: every one must
# end ACCEPTED (yes) or not (no).
expect() {
  local what=$1 accepted=$2 setup=$3 block got
  for block in $blocks; do
    user_copy
    (cd "$tmp/user" && eval "$setup")
    (cd "$tmp/user" && bash -e "$block") >"$tmp/out" 2>&1 && got=yes || got=no
    if [ "$got" = "$accepted" ]; then
      echo "ok: $(basename "$block" .sh): $what -> $([ $got = yes ] && echo accepted || echo rejected)"
    else
      echo "FAIL: $(basename "$block" .sh): $what: accepted $got, expected $accepted; the commands said:"
      sed 's/^/  /' "$tmp/out"
      failed=1
    fi
  done
}

expect "the files as released" yes ":"
expect "a download with one byte changed" no "flip_a_byte mirtolk-1.0.0-x64.msi"
expect "SHA256SUMS with one line changed to match a changed download" no \
  "flip_a_byte mirtolk-1.0.0-x64.msi
   sed -i \"s/^[0-9a-f]*  mirtolk-1.0.0-x64.msi\$/\$(sha256sum mirtolk-1.0.0-x64.msi | sed 's/[&/]/\\\\&/g')/\" SHA256SUMS"
expect "SHA256SUMS signed by another key" no \
  "flip_a_byte mirtolk-1.0.0-x64.msi
   sha256sum mirtolk-1.0.0-x64.msi bookworm/mirtolk_1.0.0_amd64.deb >SHA256SUMS
   sign $other ."
exit $failed
