#!/usr/bin/env bash
# `make release` on a tree it must refuse: uncommitted changes, or a version
# on which CMakeLists.txt, debian/changelog and the AppStream entry disagree.
# Each must stop it with one line saying which, before anything is in dist/.
# And on a clean tree, the source tarball with its SHA256SUMS.
# Works on a throwaway clone of HEAD with this tree's release scripts put in
# and committed there, and a stand-in for install-deps (nothing installed).
#   usage: release_refusals.sh SOURCE_DIR
set -u
src=$1
if ! command -v git >/dev/null || ! git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  echo "skipped: not a git checkout (a release is made from a commit)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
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

failed=0
# Runs the release, which must fail with one line on standard error matching
# PATTERN and leave dist/ empty or absent.
expect_refusal() {
  local what=$1 pattern=$2
  (cd "$repo" && PATH=$tmp/bin:$PATH bash scripts/release) >"$tmp/out" 2>"$tmp/err"
  local status=$?
  if [ $status -eq 0 ] || [ "$(wc -l <"$tmp/err")" -ne 1 ] || ! grep -q "$pattern" "$tmp/err" ||
    [ -n "$(ls -A "$repo/dist" 2>/dev/null)" ]; then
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

# A clean tree: the source alone, as scripts/release makes any part.
if ! (cd "$repo" && bash scripts/release source) >"$tmp/out" 2>&1 ||
  ! (cd "$repo/dist" && sha256sum -c --quiet SHA256SUMS) ||
  ! tar -tJf "$repo/dist/mirtolk-"*.tar.xz | grep -q '^mirtolk-[0-9.]*/CMakeLists.txt$'; then
  echo "FAIL: the source of a clean tree:"
  cat "$tmp/out"
  failed=1
else
  echo "ok: a clean tree: $(cat "$repo/dist/SHA256SUMS")"
fi
exit $failed
