# Sourced by the release tests: skips the test (77) when a tool it names is
# missing, else makes $tmp, a folder of the test's own with a keyring in it
# (GNUPGHOME), both gone at exit with the agent the keyring started.
#   usage: . gnupg_sandbox.sh TOOL...
for tool in "$@"; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: no $tool (gnupg, gpgv, sqv, coreutils)"
    exit 77
  fi
done
tmp=$(mktemp -d)
export GNUPGHOME=$tmp/gnupg
trap 'gpgconf --kill all 2>/dev/null; rm -rf "$tmp"' EXIT
mkdir -m 700 "$GNUPGHOME"
