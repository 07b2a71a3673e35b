#!/usr/bin/env bash
# The .deb installs with dpkg into a scratch root (its own dpkg database,
# so the machine is left alone), and the installed talvorn shows its help
# and makes a short run on the installed examples.
# Usage: deb_package_test.sh <talvorn .deb>
set -euo pipefail
deb=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
root=$(mktemp -d /tmp/talvorn-deb-XXXXXX)
trap '[ -n "${KEEP_SCRATCH:-}" ] && echo "kept $root" || rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
: > "$root/var/lib/dpkg/status"
# The scratch database knows none of the libraries the package depends on.
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless \
  --log=/dev/null -i "$deb" >"$root/dpkg.out" 2>&1 || { cat "$root/dpkg.out"; fail "dpkg -i failed"; }
# Output is read whole before it is searched: grep -q ending early would
# break the pipe of the program it reads.
has_line() { printf '%s\n' "$1" | tr -d '\r' | grep -qx -- "$2"; }
has_line "$(dpkg --root="$root" -s talvorn)" "Status: install ok installed" \
  || fail "dpkg does not list talvorn as installed"
has_line "$(dpkg --root="$root" -L talvorn)" /usr/bin/talvorn || fail "the package has no /usr/bin/talvorn"
has_line "$(dpkg --root="$root" -L talvorn)" /usr/bin/talvorn-fetch || fail "the package has no /usr/bin/talvorn-fetch"
has_line "$(dpkg --root="$root" -L talvorn)" /usr/share/man/man5/talvorn-fetch.ini.5.gz \
  || fail "the package has no talvorn-fetch.ini(5)"

usr=$root/usr
has_line "$("$usr/bin/talvorn" -?)" "Commandline parameters:" || fail "talvorn -? shows no help"

# A short run: the installed sample home, with one FAQ in the spool.
run=$root/run
mkdir -p "$run/spool"
cp -r "$usr/share/doc/talvorn/examples/home" "$run/home"
# The sample keeps its CR LF line ends.
sed -i "s|^FAQPATH .*|FAQPATH = \"$run/spool\";\r|; s|^TMPPATH .*|TMPPATH = \"$run/work\";\r|; s|^OUTPATH .*|OUTPATH = \"$run/out\";\r|" \
  "$run/home/TALVORN.CFG"
printf 'Subject: Cryptography FAQ (01/10: Overview)\nArchive-Name: cryptography-faq/part01\n\nWhat is cryptology?\n' \
  > "$run/spool/1"
# Settled, as a finished fetch leaves it: an article that changed in the
# last seconds is held back for the next run.
touch -d '-1 hour' "$run/spool/1"
echo "Brought to you by the BBS" > "$run/home/BBSAD.TXT"
set +e
TALVORN="$run/home" COMSPEC="$usr/bin/talvorn-command" "$usr/bin/talvorn" >/dev/null
code=$?
set -e
[ "$code" -eq 0 ] || { cat "$run/home/TALVORN.LOG"; fail "talvorn ended with exit code $code"; }
archive=$(find "$run/out" -iname 'CRYPT.zip')
[ -n "$archive" ] || { cat "$run/home/TALVORN.LOG"; fail "no CRYPT.zip"; }
members=$(unzip -Z1 "$archive")
has_line "$members" PART01.FAQ || fail "CRYPT.zip holds no PART01.FAQ"
# DOFAQS.BAT ran through the installed interpreter.
has_line "$members" BBSAD.TXT || fail "DOFAQS.BAT did not add BBSAD.TXT"
[ -f "$(dirname "$archive")/CRYPT.TIC" ] || fail "no CRYPT.TIC"
grep -q "^LASTCHECK *= *1;" "$run/home/TALVORN.CFG" || fail "LASTCHECK is not 1 after the run"
echo "PASS: the .deb installs and runs"
