#!/usr/bin/env bash
# `make release` on a tree it must refuse: uncommitted changes, a version on
# which CMakeLists.txt, debian/changelog and the AppStream entry disagree, a
# SIGNING_KEY that cannot sign (not a fingerprint, missing, expired, without
# its secret part), and a dist/ left from an earlier release. Each must stop
# it with one line saying which, before anything is built, leaving dist/ as it
# was. And on a clean tree, the source tarball with its SHA256SUMS, signed
# with SIGNING_KEY and said to be unsigned without. The keys are made here, in
# a keyring of the test's own.
# Works on a throwaway clone of HEAD with this tree's release scripts put in
# and committed there, and a stand-in for install-deps (nothing installed).
#   usage: release_refusals.sh SOURCE_DIR
set -u
src=$1
if ! command -v git >/dev/null || ! git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  echo "skipped: not a git checkout (a release is made from a commit)"
  exit 77
fi
. "$(dirname "$0")/gnupg_sandbox.sh" gpg gpgv
repo=$tmp/repo
git clone -q "$src" "$repo"
cp "$src/scripts/release" "$src/Makefile" "$repo/" && mv "$repo/release" "$repo/scripts/release"
printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/install-deps"
commit() { git -C "$repo" -c user.name=test -c user.email=test@invalid commit -qam "$1"; }
commit "the tree's release scripts"

# A refusal comes before any build: were it missed, this make stops the
# release instead of letting it build for real.
mkdir "$tmp/bin"
printf '#!/bin/sh\necho "make ran: the release went on" >&2\nexit 1\n' >"$tmp/bin/make"
chmod +x "$tmp/bin/make"

# Keys without a passphrase: one that signs, one that expired (made with the
# clock a year back), one whose secret part is elsewhere.
newkey() {  # NAME [GPG OPTION...]: makes a signing key, prints its fingerprint
  local name=$1
  shift
  gpg --batch --quiet "$@" --passphrase '' --quick-gen-key "$name <$name@invalid>" ed25519 sign 1d 2>/dev/null
  gpg --batch --with-colons --list-keys "<$name@invalid>" 2>/dev/null | awk -F: '/^fpr:/ { print $10; exit }'
}
good=$(newkey good)
expired=$(newkey expired --faked-system-time "$(date -u -d '1 year ago' +%Y%m%dT%H%M%S)")
public_only=$(GNUPGHOME=$tmp/elsewhere; mkdir -m 700 "$GNUPGHOME"; newkey elsewhere
              gpg --batch --export "<elsewhere@invalid>" >"$tmp/elsewhere.gpg")
gpg --batch --quiet --import "$tmp/elsewhere.gpg" 2>/dev/null
gpg --batch --check-trustdb >/dev/null 2>&1

failed=0
# What dist/ holds, file by file with its bytes.
dist_state() { (cd "$repo" && find dist -type f -exec sha256sum {} + 2>/dev/null | sort); }
# Runs the release with SIGNING_KEY=KEY, which must fail with one line on
# standard error matching PATTERN and leave dist/ as it was.
expect_refusal() {
  local what=$1 pattern=$2 key=${3:-}
  local before
  before=$(dist_state)
  (cd "$repo" && PATH=$tmp/bin:$PATH SIGNING_KEY=$key bash scripts/release) >"$tmp/out" 2>"$tmp/err"
  local status=$?
  if [ $status -eq 0 ] || [ "$(wc -l <"$tmp/err")" -ne 1 ] || ! grep -q "$pattern" "$tmp/err" ||
    [ "$(dist_state)" != "$before" ]; then
    echo "FAIL: $what: status $status, dist/: $(ls -A "$repo/dist" 2>/dev/null), stderr:"
    cat "$tmp/err"
    failed=1
  else
    echo "ok: $what: $(cat "$tmp/err")"
  fi
}

echo "change" >>"$repo/README.md"
expect_refusal "a changed file" "uncommitted changes"
git -C "$repo" checkout -q README.md
touch "$repo/new-file"
expect_refusal "a new file" "uncommitted changes"
rm "$repo/new-file"

cp "$src/tests/version/changelog-0.9.0" "$repo/debian/changelog"
commit "changelog drift"
expect_refusal "debian/changelog at 0.9.0" "versions disagree: .*debian/changelog '0.9.0'"
git -C "$repo" reset -q --hard HEAD~1

cp "$src/tests/version/metainfo-0.9.0.xml" "$repo/window/io.github.mirtolk.Mirtolk.metainfo.xml"
commit "AppStream drift"
expect_refusal "the AppStream release at 0.9.0" "versions disagree: .*AppStream release '0.9.0'"
git -C "$repo" reset -q --hard HEAD~1

sed -i 's/^project(Mirtolk VERSION [0-9.]*/project(Mirtolk VERSION 1.0.1/' "$repo/CMakeLists.txt"
commit "project drift"
expect_refusal "project(VERSION) at 1.0.1" "versions disagree: project(VERSION) '1.0.1'"
git -C "$repo" reset -q --hard HEAD~1

expect_refusal "SIGNING_KEY not a fingerprint" "SIGNING_KEY 'good' is not a key's full fingerprint" good
expect_refusal "SIGNING_KEY of no key in the keyring" "no key 0123456789ABCDEF0123456789ABCDEF01234567 in the keyring" \
  0123456789ABCDEF0123456789ABCDEF01234567
expect_refusal "an expired SIGNING_KEY" "key $expired expired on " "$expired"
expect_refusal "a SIGNING_KEY without its secret part" "key $public_only has no secret part" "$public_only"

# A clean tree: the source alone, as scripts/release makes any part; signed
# with SIGNING_KEY, the signature checked against the public key alone.
gpg --batch --export "$good" >"$tmp/good.gpg"
if ! (cd "$repo" && SIGNING_KEY=$good bash scripts/release source) >"$tmp/out" 2>&1 ||
  ! (cd "$repo/dist" && sha256sum -c --quiet SHA256SUMS) ||
  ! tar -tJf "$repo/dist/mirtolk-"*.tar.xz | grep -q '^mirtolk-[0-9.]*/CMakeLists.txt$' ||
  ! gpgv --keyring "$tmp/good.gpg" "$repo/dist/SHA256SUMS.asc" "$repo/dist/SHA256SUMS" 2>/dev/null ||
  ! grep -qx "release: SHA256SUMS signed by key $good (dist/SHA256SUMS.asc)" "$tmp/out" ||
  [ "$(ls -A "$repo/dist" | paste -sd' ')" != "SHA256SUMS SHA256SUMS.asc mirtolk-$(dpkg-parsechangelog -l "$repo/debian/changelog" -S Version).tar.xz" ]; then
  echo "FAIL: the signed source of a clean tree:"
  cat "$tmp/out"
  ls -A "$repo/dist"
  failed=1
else
  echo "ok: a clean tree, signed: $(cat "$repo/dist/SHA256SUMS")"
fi

# That release's dist/ must not become part of the next, nor its signature
# sit beside the next one's sums.
expect_refusal "dist/ left from an earlier release" "dist/ is not empty (SHA256SUMS SHA256SUMS.asc mirtolk-"

rm -rf "$repo/dist"
if ! (cd "$repo" && bash scripts/release source) >"$tmp/out" 2>&1 ||
  ! (cd "$repo/dist" && sha256sum -c --quiet SHA256SUMS) || [ -e "$repo/dist/SHA256SUMS.asc" ] ||
  [ "$(grep -c 'not signed' "$tmp/out")" -ne 1 ]; then
  echo "FAIL: the unsigned source of a clean tree:"
  cat "$tmp/out"
  failed=1
else
  echo "ok: a clean tree, unsigned: $(grep 'not signed' "$tmp/out")"
fi
exit $failed
