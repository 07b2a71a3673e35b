#!/usr/bin/env bash
# Whole-program test against a real news server: a private INN 2 with the
# tradspool storage method, on this machine only (loopback, no peers),
# receives generated articles in news.answers and two other groups; once
# they are stored INN is stopped, and talvorn runs with FAQPATH on the
# news.answers directory of the spool and zip as its archiver. Checks the
# archives, the TIC files, and that each filed FAQ's body is byte for byte
# the body as it was posted (with CR LF line ends), leading dots and "."
# lines included. It runs twice: once with INN storing its articles in
# wire format (wireformat: true, INN 2.7's default: CR LF, doubled leading
# dots, a final "." line) and once without. Everything runs in a scratch
# directory, and the server is stopped however the test ends.
# Usage: inn_spool_test.sh <directory of the built programs>; run as root
# (INN runs as the user news).
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/private_inn.sh"
fail() { inn_fail "$@"; }
[ "$(id -u)" -eq 0 ] || fail "run as root: INN runs as the user news"

scratch=
stop_inn() { inn_stop; }
cleanup() {
  stop_inn
  [ -n "$scratch" ] || return 0
  [ -n "${KEEP_SCRATCH:-}" ] && echo "scratch kept: $scratch" || rm -rf "$scratch"
  scratch=
}
trap cleanup EXIT

# One night: INN storing with wireformat $1, then talvorn on its spool.
night() {
wire=$1
echo "==== INN with wireformat: $wire"
scratch=$(mktemp -d /tmp/talvorn-inn-XXXXXX)
chmod 755 "$scratch"
inn_make "$scratch" "enableoverview: false
wireformat: $wire
wanttrash: false"
cat > "$news/etc/storage.conf" <<CONF
method tradspool {
    newsgroups: *
    class: 0
}
CONF
cat >> "$news/db/active" <<CONF
news.answers 0000000000 0000000001 m
comp.os.msdos.programmer 0000000000 0000000001 y
rec.pets.dogs.info 0000000000 0000000001 y
CONF
chown news:news "$news/db/active" "$news/etc/storage.conf"

echo "== starting INN"
inn_start

# The articles: FAQ postings (Archive-Name) and ordinary ones, in
# news.answers and the two other groups; one FAQ is cross-posted.
batch=$scratch/batch
: > "$batch"
count=0
mkdir -p "$scratch/posted"
article() { # newsgroups, subject, archive name or "", body
  count=$((count + 1))
  # The body as posted, with the CR LF line ends of a filed FAQ.
  printf '%s\n' "$4" | sed 's/$/\r/' > "$scratch/posted/$count"
  local text
  text="Path: talvorn-test!not-for-mail
From: faq-maintainer@example.org (FAQ Maintainer)
Newsgroups: $1
Subject: $2
Date: $(date -u -R)
Message-ID: <talvorn-test-$count-$$@example.org>
Approved: news-answers-request@example.org"
  [ -n "$3" ] && text+="
Archive-Name: $3"
  text+="

$4
"
  printf '#! rnews %d\n%s' "$(printf '%s' "$text" | wc -c)" "$text" >> "$batch"
}
article news.answers "Introduction to the news.answers newsgroup" news-answers/introduction \
  "This posting explains what news.answers is for."
article news.answers,comp.os.msdos.programmer "comp.os.msdos.programmer FAQ, part 1 of 2" \
  msdos-programmer-faq/part1 "How do I read a key without echo? Use INT 21h function 08h.
.
..
....and countless others
.. two dots and a blank

Last line."
article news.answers,comp.os.msdos.programmer "comp.os.msdos.programmer FAQ, part 2 of 2" \
  msdos-programmer-faq/part2 "How do I find the free memory? INT 21h function 48h with BX=FFFFh."
article news.answers,rec.pets.dogs.info "rec.pets.dogs: Breed FAQ: Beagles" dogs-faq/breeds/beagles \
  "Beagles are friendly hounds."
article news.answers "A FAQ nobody asked for" alt.binaries.pictures/faq "Ignored by EXTRACT.LST."
article news.answers "A FAQ with no group yet" sci/astro/faq "Listed as unknown."
article rec.pets.dogs.info "Walking in the rain" "" "An ordinary article, not a FAQ."
article comp.os.msdos.programmer "Borland C or Microsoft C?" "" "An ordinary article."

echo "== feeding $count articles with rnews"
inn_feed "$batch"

# Stored means numbered files in the group's directory; the tradspool
# directory of news.answers is articles/news/answers.
answers=$news/spool/articles/news/answers
for _ in $(seq 100); do
  [ "$(find "$answers" -maxdepth 1 -name '[0-9]*' 2>/dev/null | wc -l)" -ge 6 ] && break
  sleep 0.2
done
stored=$(find "$answers" -maxdepth 1 -name '[0-9]*' 2>/dev/null | wc -l)
[ "$stored" -eq 6 ] || { cat "$news/log/innd.out"; fail "news.answers holds $stored articles, not 6"; }
[ "$(ls "$news/spool/articles/comp/os/msdos/programmer" | wc -l)" -eq 3 ] \
  || fail "comp.os.msdos.programmer does not hold its 3 articles"
[ "$(ls "$news/spool/articles/rec/pets/dogs/info" | wc -l)" -eq 2 ] \
  || fail "rec.pets.dogs.info does not hold its 2 articles"
echo "== stopping INN"
server=$innd_pid
stop_inn
kill -0 "$server" 2>/dev/null && fail "innd is still running"
# As stored: CR LF and the final "." line in wire format, LF without it.
first=$(ls "$answers" | sort -n | head -1)
if [ "$wire" = true ]; then
  [ "$(tail -c5 "$answers/$first" | od -An -tx1 | tr -d ' \n')" = 0d0a2e0d0a ] \
    || fail "INN did not store $answers/$first in wire format"
else
  grep -q $'\r' "$answers/$first" && fail "INN stored $answers/$first with CR LF"
fi
# The night's fetch is long done when the BBS run comes: the articles are
# settled, not still being written.
find "$news/spool/articles" -type f -exec touch -d '-1 hour' {} +

# The BBS side: the home directory as the examples give it, with the spool
# of the news server.
home=$scratch/home
mkdir -p "$home"
cp /dev/null "$home/BBSAD.TXT"
printf 'This archive holds:\r\n' > "$home/FAQHEAD.TXT"
printf '\r\nFiled by Talvorn.\r\n' > "$home/FAQTAIL.TXT"
cat > "$home/EXTRACT.LST" <<'LIST'
[PATH=%FAQS]
[TICKAREA=FAQS]
!SKIP alt.binaries.
NEWS news-answers/ Introductions to the newsgroups
[TICKAREA=DOSFAQ]
DOSFAQ msdos-programmer-faq/ Programming under MS-DOS
[TICKAREA=PETS]
PETS dogs-faq/ Dogs, their breeds and their care
LIST
cat > "$home/TALVORN.CFG" <<CFG
FAQPATH     = "$answers";
TMPPATH     = "$scratch/work";
OUTPATH     = "$scratch/out";
LASTCHECK   = 0;
MAKE4DOS    = TRUE;
DELFIRST    = TRUE;
DOSORT      = TRUE;
LOGFILE     = "TALVORN.LOG";
LOGLEVEL    = 3;
UNKNOWN     = "UNKNOWN.LST";
COMPRESS    = "zip -j -q";
OKVALUE     = 0;
MAKETICK    = TRUE;
TICKNODE    = "2:280/1027";
TICKPW      = "secret";
CFG

echo "== talvorn"
set +e
TALVORN="$home" COMSPEC="$bin/talvorn-command" "$bin/talvorn"
code=$?
set -e
[ "$code" -eq 0 ] || { cat "$home/TALVORN.LOG"; fail "talvorn ended with exit code $code"; }

out=$scratch/out/FAQS
# The CRC-32 of a file from gzip's trailer, independent of Talvorn's own.
crc32() { gzip -c < "$1" | tail -c8 | od -An -tx4 -N4 | tr -d ' ' | tr a-f A-F; }
check_archive() { # group, expected members (sorted), TIC area, description
  local archive=$out/$1.zip tic=$out/$1.TIC
  [ -f "$archive" ] || { ls -lR "$scratch/out"; cat "$home/TALVORN.LOG"; fail "no $archive"; }
  unzip -tq "$archive" >/dev/null || fail "$archive is damaged"
  local members
  members=$(unzip -Z1 "$archive" | LC_ALL=C sort | paste -sd' ')
  [ "$members" = "$2" ] || fail "$1.zip holds '$members', not '$2'"
  [ -f "$tic" ] || fail "no $tic"
  # Every line of a TIC file ends with CR LF; the creator line is the
  # product's own and only its start is fixed.
  [ "$(grep -c $'\r$' "$tic")" -eq "$(wc -l < "$tic")" ] || fail "$1.TIC lines do not end with CR LF"
  local crc expected actual
  crc=$(crc32 "$archive")
  expected="Area $3
Origin 2:280/1027
From 2:280/1027
File $1.zip
Replaces $1.zip
Desc $4
CRC $crc
Size $(stat -c %s "$archive")
Created By
Path 2:280/1027 <time>
Seenby 2:280/1027
Pw secret"
  # The Path line's time: seconds since 1970, then asctime of it in UTC.
  actual=$(tr -d '\r' < "$tic" | sed -e 's/^Created By .*/Created By/' \
    -e 's/^Path 2:280\/1027 [0-9]* [A-Z][a-z][a-z] [A-Z][a-z][a-z] [0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9]* UTC$/Path 2:280\/1027 <time>/')
  [ "$actual" = "$expected" ] || { printf '%s\n' "$actual"; fail "$1.TIC is not as expected"; }
  echo "   $1.zip: $members; $1.TIC: Area $3, CRC $crc"
}
echo "== checking the archives and TIC files"
check_archive NEWS "CONTENTS.LST DESCRIPT.ION ODUCTION.FAQ" FAQS "Introductions to the newsgroups"
check_archive DOSFAQ "CONTENTS.LST DESCRIPT.ION PART1.FAQ PART2.FAQ" DOSFAQ "Programming under MS-DOS"
check_archive PETS "BEAGLES.FAQ CONTENTS.LST DESCRIPT.ION" PETS "Dogs, their breeds and their care"
grep -qi "sci/astro/faq" "$home/UNKNOWN.LST" || fail "sci/astro/faq is not in UNKNOWN.LST"
grep -q "^LASTCHECK *= *6;" "$home/TALVORN.CFG" || fail "LASTCHECK is not 6 after the run"
echo "== checking each FAQ's body against the article as posted"
check_body() { # group, member, number of the posted article
  unzip -p "$out/$1.zip" "$2" | cmp -s - "$scratch/posted/$3" || {
    unzip -p "$out/$1.zip" "$2" | od -c | head -20
    fail "$1.zip's $2 is not the body of article $3 as posted"
  }
  echo "   $1/$2: the body of article $3 as posted"
}
check_body NEWS ODUCTION.FAQ 1
check_body DOSFAQ PART1.FAQ 2
check_body DOSFAQ PART2.FAQ 3
check_body PETS BEAGLES.FAQ 4
cleanup
}

night true
night false
echo "PASS: INN tradspool spool filed and packed, in wire format and without"
