#!/usr/bin/env bash
# The README's two quick starts, played by a new sysop as closely as a
# script can. With INN: the packaged INN configuration with the README's
# edits, the group made with ctlinnd newgroup, the .deb installed, the
# sample home copied and edited as step 4 says, then -Check, -Report, the
# first real night and a second night by the example cron line. The
# articles are the bundled examples, fed with rnews and stored by INN in
# its default wire format. Without a news server: the same INN's nnrpd
# plays the sysop's provider (STARTTLS, a login, a certificate of its own
# CA); the password file, FETCH.INI edited, talvorn-fetch -Check, the
# first night `talvorn-fetch && talvorn` and a second one by the example
# cron line.
#
# What a script cannot do as the README does: INN is a private one (own
# configuration, spool and loopback port in a scratch directory), not the
# system's inn2 service; the .deb goes into a scratch root with its own
# dpkg database, not into the machine's; and the BBS user is the system's
# "nobody" rather than a user made for the test, so that a CI machine is
# left as it was.
# Usage: quickstart_test.sh <talvorn .deb> [<built programs>]; run as
# root. A program the .deb lacks is taken from the built programs.
set -euo pipefail
deb=$(realpath "$1")
built=${2:+$(cd "$2" && pwd)}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
. "$here/private_inn.sh"
. "$here/nnrpd_lab.sh"
fail() { inn_fail "$@"; }
[ "$(id -u)" -eq 0 ] || fail "run as root: INN runs as the user news"
bbs=nobody
as_bbs() { runuser -u "$bbs" -- "$@"; }

scratch=$(mktemp -d /tmp/talvorn-quickstart-XXXXXX)
chmod 755 "$scratch"
cleanup() {
  inn_stop
  [ -n "${KEEP_SCRATCH:-}" ] && echo "scratch kept: $scratch" || rm -rf "$scratch"
}
trap cleanup EXIT

echo "== step 1: INN with artcutoff: 0, the packaged tradspool storage, news.answers made"
lab_make "$scratch" "artcutoff: 0"
# Step 1 says to check that the packaged storage.conf already stores
# everything with tradspool.
methods=$(grep -Ev '^[[:space:]]*(#|$)' "$news/etc/storage.conf" | tr -s '[:space:]' ' ' | sed 's/ $//')
[ "$methods" = "method tradspool { newsgroups: * class: 0 }" ] \
  || fail "the packaged storage.conf is not the tradspool one the README shows: $methods"
lab_start
as_news "$newsbin/ctlinnd" newgroup news.answers >/dev/null || fail "ctlinnd newgroup failed"
grep -q '^news.answers ' "$news/db/active" || fail "news.answers is not in the active file"

# The bundled example articles, as an upstream feed brings them.
batch=$scratch/batch
for article in "$source_dir"/examples/spool/*; do rnews_block "$article"; done > "$batch"
inn_feed "$batch"
answers=$news/spool/articles/news/answers
faqs=$(grep -lis '^Newsgroups:.*news\.answers' "$source_dir"/examples/spool/* | wc -l)
inn_wait_for "$answers" "$faqs"

echo "== step 2: the .deb installed (a scratch root), the output directory made"
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
: > "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null \
  -i "$deb" >"$scratch/dpkg.out" 2>&1 || { cat "$scratch/dpkg.out"; fail "dpkg -i failed"; }
usr=$root/usr
files=$scratch/srv/bbs/files
mkdir -p "$files"
chown "$bbs" "$files"

echo "== step 3: the sample home copied, TALVORN.CFG made private"
bbs_home=$scratch/home/bbs
mkdir -p "$bbs_home"
chown "$bbs" "$bbs_home"
home=$bbs_home/talvorn
as_bbs mkdir -p "$home"
as_bbs sh -c "cp '$usr/share/doc/talvorn/examples/home/'* '$home/'"
as_bbs chmod 600 "$home/TALVORN.CFG"
listing=$(ls "$home" | paste -sd' ')
[ "$listing" = "BBSAD.TXT DOFAQS.BAT EXTRACT.LST FAQHEAD.TXT FAQTAIL.TXT FETCH.INI TALVORN.CFG" ] \
  || fail "the home holds $listing after step 3"

echo "== step 4: TALVORN.CFG edited as the README shows"
# Each statement of the README replaces the sample's line of its key; the
# sample's CR LF line ends stay.
edit() { as_bbs sed -i "s|^$1 .*|$1 = $2;\r|" "$home/TALVORN.CFG"; }
edit FAQPATH "\"$answers\""
edit TMPPATH "\"$home/work\""
edit OUTPATH "\"$files\""
edit COMPRESS '"zip -j -q"'
edit OKVALUE 0
edit DELFIRST FALSE
edit MAKETICK TRUE
edit TICKNODE '"2:280/1027"'
edit TICKPW '"your-tic-password"'
for sample in "$home"/*; do
  # The shell script and talvorn-fetch's file are Linux files.
  case ${sample##*/} in DOFAQS.BAT|FETCH.INI) continue ;; esac
  [ "$(grep -c $'\r$' "$sample")" -eq "$(wc -l < "$sample")" ] \
    || fail "${sample##*/} does not end every line with CR LF"
done

talvorn() {
  as_bbs env TALVORN="$home" COMSPEC="$usr/bin/talvorn-command" "$usr/bin/talvorn" "$@"
}
home_state() { (cd "$home" && find . -printf '%p %s %T@\n' | sort); }

# The night's feed is long done when the sysop starts: the articles are
# settled, not still being written (the second night shows the hold-back).
find "$news/spool/articles" -type f -exec touch -d '-1 hour' {} +

echo "== step 7: talvorn -Check"
before=$(home_state)
set +e
check=$(talvorn -Check 2>&1)
code=$?
set -e
[ "$code" -eq 0 ] || { printf '%s\n' "$check"; fail "talvorn -Check ended with $code"; }
printf '%s\n' "$check" | grep -q "talvorn -Check: 0 errors, 0 warnings" \
  || { printf '%s\n' "$check"; fail "talvorn -Check found something to mend"; }
[ "$(home_state)" = "$before" ] || fail "talvorn -Check changed the home directory"

echo "== step 8: talvorn -Report, then the first night"
set +e
report=$(talvorn -Report 2>&1 | tr -d '\r')
code=$?
set -e
[ "$code" -eq 0 ] || { printf '%s\n' "$report"; fail "talvorn -Report ended with $code"; }
[ "$(home_state)" = "$before" ] || fail "talvorn -Report changed the home directory"
[ -z "$(ls -A "$files")" ] || fail "talvorn -Report wrote into OUTPATH"
# The sample's group lines catch news.answers FAQs at once.
filed=$(printf '%s\n' "$report" | awk -F'\t' '$1 == "article" && $3 == "filed" {print $4}' | sort -u | paste -sd' ')
[ "$filed" = "CRYPT NEWS SPACE" ] || { printf '%s\n' "$report"; fail "the report files into '$filed'"; }

set +e
talvorn >/dev/null 2>"$scratch/night1.err"
code=$?
set -e
[ "$code" -eq 0 ] || { cat "$scratch/night1.err" "$home/TALVORN.LOG"; fail "the first night ended with $code"; }
[ -s "$scratch/night1.err" ] && { cat "$scratch/night1.err"; fail "the first night wrote to stderr"; }
# [PATH=%FAQS] puts the archives into OUTPATH/FAQS.
out=$files/FAQS
made=$(cd "$out" && ls | paste -sd' ')
[ "$made" = "CRYPT.TIC CRYPT.zip DESCRIPT.ION NEWS.TIC NEWS.zip SPACE.TIC SPACE.zip" ] \
  || fail "OUTPATH/FAQS holds $made"
members() { unzip -Z1 "$out/$1.zip" | LC_ALL=C sort | paste -sd' '; }
[ "$(members CRYPT)" = "BBSAD.TXT CONTENTS.LST DESCRIPT.ION FILE_ID.DIZ PART01.FAQ PART02.FAQ" ] \
  || fail "CRYPT.zip holds $(members CRYPT)"
[ "$(members SPACE)" = "BBSAD.TXT CONTENTS.LST DESCRIPT.ION EWPROBES.FAQ FILE_ID.DIZ" ] \
  || fail "SPACE.zip holds $(members SPACE)"
grep -q '^Area FAQS'$'\r''$' "$out/CRYPT.TIC" || fail "CRYPT.TIC has no Area FAQS line"
grep -q '^Pw your-tic-password'$'\r''$' "$out/CRYPT.TIC" || fail "CRYPT.TIC has not the TIC password"
grep -q 'startrek/faq' "$home/UNKNOWN.LST" || fail "startrek/faq is not in UNKNOWN.LST"
# Read from INN's wire format, a FAQ is the article's body as posted.
body() { sed '1,/^$/d' "$1" | sed 's/$/\r/'; }
unzip -p "$out/CRYPT.zip" PART01.FAQ | cmp -s - <(body "$source_dir/examples/spool/103") \
  || fail "CRYPT.zip's PART01.FAQ is not the body of the example article 103"
stored=$(ls "$answers" | sort -n | tail -1)
grep -q "^LASTCHECK *= *$stored;" "$home/TALVORN.CFG" || fail "LASTCHECK is not $stored after the first night"

echo "== step 9: the second night by the example cron line"
# The cron line as shipped, with the programs of the scratch root in
# place of /usr/bin and the BBS user's HOME.
cron_line=$(grep -v '^#' "$usr/share/doc/talvorn/examples/cron/talvorn.cron" | grep .)
command=$(printf '%s\n' "$cron_line" | cut -d' ' -f6- | sed "s|/usr/bin/|$usr/bin/|g")
[ -n "$command" ] || fail "the cron example has no command"
cat > "$scratch/graphics" <<'ARTICLE'
Path: gateway!news.example.org!not-for-mail
From: graphics-faq@example.org
Newsgroups: comp.graphics.misc,comp.answers,news.answers
Subject: comp.graphics resources list, part 1 of 3
Date: 4 Jun 1994 02:00:00 GMT
Message-ID: <graphics-resources-1@example.org>
Approved: news-answers-request@example.org
Archive-name: graphics/resources-list/part1

Where to find the file formats, the algorithms and the free programs.
ARTICLE
rnews_block "$scratch/graphics" > "$batch"
inn_feed "$batch"
inn_wait_for "$answers" $((faqs + 1))
# Started right after the feed, the night holds the new article back, as
# the README says: exit 3, its line on stderr, nothing packed.
set +e
as_bbs env HOME="$bbs_home" sh -c "$command" 2>"$scratch/held.err"
code=$?
set -e
[ "$code" -eq 3 ] || { cat "$scratch/held.err"; fail "a night right after the feed ended with $code, not 3"; }
grep -q "Holding back $answers/$((stored + 1)) and every later message" "$scratch/held.err" \
  || { cat "$scratch/held.err"; fail "no hold-back line on stderr"; }
[ -e "$out/GRAPHICS.zip" ] && fail "a held-back night packed GRAPHICS"
grep -q "^LASTCHECK *= *$stored;" "$home/TALVORN.CFG" || fail "a held-back night moved LASTCHECK"
find "$news/spool/articles" -type f -exec touch -d '-1 hour' {} +
set +e
as_bbs env HOME="$bbs_home" sh -c "$command" 2>"$scratch/night2.err"
code=$?
set -e
[ "$code" -eq 0 ] || { cat "$scratch/night2.err"; fail "the cron line's night ended with $code"; }
[ -s "$scratch/night2.err" ] && { cat "$scratch/night2.err"; fail "the cron line's night wrote to stderr (cron would mail it)"; }
[ "$(members GRAPHICS)" = "BBSAD.TXT CONTENTS.LST DESCRIPT.ION FILE_ID.DIZ PART1.FAQ" ] \
  || fail "GRAPHICS.zip holds $(members GRAPHICS)"
grep -q "^LASTCHECK *= *$((stored + 1));" "$home/TALVORN.CFG" || fail "the second night did not move LASTCHECK on"
echo "   the quick start with INN: done"

echo "== without a news server: the sample home copied, the spool and the password file made"
fetch_bin=$usr/bin/talvorn-fetch
[ -x "$fetch_bin" ] || fetch_bin=$built/talvorn-fetch
[ -x "$fetch_bin" ] || fail "neither the .deb nor the built programs hold talvorn-fetch"
bbs_home2=$scratch/home/bbs2
mkdir -p "$bbs_home2"
chown "$bbs" "$bbs_home2"
home=$bbs_home2/talvorn
spool=$bbs_home2/spool
files2=$scratch/srv/bbs/files2
mkdir -p "$files2"
chown "$bbs" "$files2"
as_bbs mkdir -p "$home" "$spool"
as_bbs sh -c "cp '$usr/share/doc/talvorn/examples/home/'* '$home/'"
as_bbs chmod 600 "$home/TALVORN.CFG"
printf '%s\n' "$lab_password" | as_bbs sh -c "umask 077; cat > '$home/news.pw'"
[ "$(stat -c %a "$home/news.pw")" = 600 ] || fail "the password file is not private"

echo "== FETCH.INI and TALVORN.CFG edited as the README shows"
edit FAQPATH "\"$spool\""
edit TMPPATH "\"$home/work\""
edit OUTPATH "\"$files2\""
# The provider: this machine's nnrpd with STARTTLS and a login, its
# certificate signed by a CA of its own.
as_bbs sed -i -e "s|^host = .*|host = localhost|" -e "s|^tls = .*|tls = starttls|" \
  -e "s|^port = .*|port = $starttls_port|" -e "s|^user = .*|user = $lab_user|" \
  -e "s|^password_file = .*|password_file = $home/news.pw|" \
  -e "s|^;ca_file = .*|ca_file = $lab_ca|" "$home/FETCH.INI"

fetcher() { as_bbs env TALVORN="$home" "$fetch_bin" "$@"; }
echo "== talvorn-fetch -Check"
set +e
check=$(fetcher -Check 2>&1)
code=$?
set -e
[ "$code" -eq 0 ] || { printf '%s\n' "$check"; fail "talvorn-fetch -Check ended with $code"; }
[ -z "$(ls -A "$spool")" ] || fail "talvorn-fetch -Check wrote into the spool"
printf '%s\n' "$check" | grep -qF "$lab_password" && fail "talvorn-fetch -Check shows the password"
echo "== talvorn -Check, then the first night: talvorn-fetch && talvorn"
set +e
check=$(talvorn -Check 2>&1)
code=$?
set -e
[ "$code" -eq 0 ] || { printf '%s\n' "$check"; fail "talvorn -Check ended with $code"; }
set +e
as_bbs env TALVORN="$home" COMSPEC="$usr/bin/talvorn-command" \
  sh -c "'$fetch_bin' && '$usr/bin/talvorn'" >/dev/null 2>"$scratch/fetch-night1.err"
code=$?
set -e
[ "$code" -eq 0 ] || { cat "$scratch/fetch-night1.err"; fail "talvorn-fetch && talvorn ended with $code"; }
[ -s "$scratch/fetch-night1.err" ] && { cat "$scratch/fetch-night1.err"; fail "the first night wrote to stderr"; }
out=$files2/FAQS
made=$(cd "$out" && ls | paste -sd' ')
[ "$made" = "CRYPT.TIC CRYPT.zip DESCRIPT.ION GRAPHICS.TIC GRAPHICS.zip NEWS.TIC NEWS.zip SPACE.TIC SPACE.zip" ] \
  || { cat "$home/TALVORN.LOG"; fail "the first fetched night made $made"; }

echo "== the second night by the example cron line"
cron_line=$(grep -v '^#' "$usr/share/doc/talvorn/examples/cron/talvorn-fetch.cron" | grep .)
command=$(printf '%s\n' "$cron_line" | cut -d' ' -f6- | sed "s|/usr/bin/|$usr/bin/|g; s|$usr/bin/talvorn-fetch|$fetch_bin|g")
sed -e 's/graphics-resources-1@/autos-1@/' -e 's|graphics/resources-list/part1|autos/gasoline-faq/part1|' \
  -e 's/comp.graphics resources list, part 1 of 3/Gasoline FAQ, part 1 of 2/' "$scratch/graphics" > "$scratch/autos"
rnews_block "$scratch/autos" > "$batch"
inn_feed "$batch"
inn_wait_for "$answers" $((faqs + 2))
set +e
as_bbs env HOME="$bbs_home2" sh -c "$command" 2>"$scratch/fetch-night2.err"
code=$?
set -e
[ "$code" -eq 0 ] || { cat "$scratch/fetch-night2.err"; fail "the fetch cron line's night ended with $code"; }
[ -s "$scratch/fetch-night2.err" ] && { cat "$scratch/fetch-night2.err"; fail "the fetch cron line's night wrote to stderr"; }
[ -f "$out/AUTOS.zip" ] || { cat "$home/TALVORN.LOG"; fail "the second fetched night made no AUTOS.zip"; }
echo "PASS: the README's quick starts, with INN and without a news server, step by step"
