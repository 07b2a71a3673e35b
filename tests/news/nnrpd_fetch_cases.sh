# talvorn-fetch against the nnrpd lab; sourced by nnrpd_fetch_test.sh once
# the lab runs and holds the example articles in news.answers.

# A home of its own for each case: FETCH.INI with one server section (the
# lines given) and its groups, the spool, the password file.
new_home() { # name, server lines, groups (default news.answers)
  fhome=$scratch/fetch-$1
  spool=$fhome/spool
  mkdir -p "$spool"
  (umask 077; printf '%s\n' "$lab_password" > "$fhome/news.pw")
  {
    printf '[fetch]\nspool = %s\n\n[server lab]\n%s\n' "$spool" "$2"
    local group
    for group in ${3:-news.answers}; do printf '\n[group %s]\nservers = lab\n' "$group"; done
  } > "$fhome/FETCH.INI"
}
fetch() { # switches; sets code, and the output in $fhome/stdout and $fhome/stderr
  set +e
  TALVORN=$fhome "$bin/talvorn-fetch" "$@" >"$fhome/stdout" 2>"$fhome/stderr"
  code=$?
  set -e
}
expect_code() { # expected code, what
  [ "$code" -eq "$1" ] || { cat "$fhome/stderr" "$fhome/stdout"; fail "$2: exit code $code, not $1"; }
}
spooled() { find "$spool" -maxdepth 1 -type f -name '[0-9]*' | wc -l; }
ids() { cat "$spool"/[0-9]* 2>/dev/null | grep -i '^Message-ID:' | sort; }
no_id_twice() {
  local twice
  twice=$(ids | uniq -d)
  [ -z "$twice" ] || fail "$1: stored twice: $twice"
}
post() { # file of the article, newsgroups, Message-ID, archive name
  cat > "$1" <<ARTICLE
Path: lab-upstream!not-for-mail
From: faq-keeper@example.org
Newsgroups: $2
Subject: A FAQ for $4
Date: $(date -u -R)
Message-ID: $3
Approved: news-answers-request@example.org
Archive-name: $4

The body of $4.
ARTICLE
}
feed() { # article files; waits until news.answers holds the given total
  local total=$1 file
  shift
  for file in "$@"; do rnews_block "$file"; done > "$scratch/feed"
  inn_feed "$scratch/feed"
  inn_wait_for "$answers" "$total"
}
plain="host = 127.0.0.1
port = $plain_port
tls = none"
starttls="host = localhost
port = $starttls_port
tls = starttls
ca_file = $lab_ca
user = $lab_user
password_file = \$fhome/news.pw"
implicit="host = localhost
port = $tls_port
tls = implicit
ca_file = $lab_ca
user = $lab_user
password_file = \$fhome/news.pw"
with_home() { printf '%s' "${1//\$fhome/$scratch/fetch-$2}"; }

echo "== talvorn-fetch: a plain fetch, then one that takes nothing"
new_home plain "$plain"
fetch
expect_code 0 "the plain fetch"
[ "$(spooled)" -eq "$faqs" ] || fail "the plain fetch stored $(spooled) articles, not $faqs"
grep -qx 'Message-ID: <cryptfaq-1@example.edu>' "$spool"/* || fail "the crypt FAQ is not in the spool"
# As INN's tradspool has it without wire format: LF lines, no final ".".
first=$(ls "$spool" | grep '^[0-9]' | sort -n | head -1)
grep -q $'\r' "$spool/$first" && fail "a fetched article has CR LF lines"
[ "$(tail -n1 "$spool/$first")" != "." ] || fail "a fetched article keeps the block's final line"
no_id_twice "the plain fetch"
fetch
expect_code 0 "the second fetch"
[ "$(spooled)" -eq "$faqs" ] || fail "the second fetch stored something: $(spooled) articles"

echo "== new articles fed with rnews, fetched on the next run; a cross-post stored once"
post "$scratch/new1" news.answers "<lab-new-1@example.org>" "graphics/resources-list/part1"
post "$scratch/new2" news.answers,comp.answers "<lab-cross-1@example.org>" "autos/gasoline-faq/part1"
feed $((faqs + 2)) "$scratch/new1" "$scratch/new2"
grep -q '^comp.answers ' "$news/db/active" || fail "no comp.answers in the lab"
new_home cross "$plain" "news.answers comp.answers"
fetch
expect_code 0 "the fetch of both groups"
[ "$(spooled)" -eq $((faqs + 2)) ] || fail "the cross-post is stored $(( $(spooled) - faqs - 1 )) times"
no_id_twice "the cross-post"
fhome=$scratch/fetch-plain spool=$fhome/spool
fetch
expect_code 0 "the next run of the plain fetch"
[ "$(spooled)" -eq $((faqs + 2)) ] || fail "the next run stored $(spooled) articles, not $((faqs + 2))"
grep -qx 'Message-ID: <lab-new-1@example.org>' "$spool"/* || fail "the new article was not fetched"
no_id_twice "the next run"

echo "== STARTTLS with AUTHINFO, and implicit TLS, against the lab's CA"
new_home starttls "$(with_home "$starttls" starttls)"
fetch
expect_code 0 "the STARTTLS fetch"
[ "$(spooled)" -eq $((faqs + 2)) ] || fail "the STARTTLS fetch stored $(spooled) articles"
grep -qF "$lab_password" "$fhome/stderr" "$fhome/stdout" "$fhome"/FETCH.LOG 2>/dev/null \
  && fail "the password shows in the output or the log"
new_home implicit "$(with_home "$implicit" implicit)"
fetch
expect_code 0 "the implicit TLS fetch"
[ "$(spooled)" -eq $((faqs + 2)) ] || fail "the implicit TLS fetch stored $(spooled) articles"

echo "== a wrong host name, a wrong password, the password in the clear"
# The server on that port shows a certificate of the lab's CA for
# other.example.org: refused before any login.
new_home wrongname "$(with_home "${implicit/port = $tls_port/port = $wrong_name_port}" wrongname)"
fetch
[ "$code" -ne 0 ] || fail "a certificate for another host name was taken"
[ "$(spooled)" -eq 0 ] || fail "a refused certificate still fetched"
grep -qi "certificate\|verif\|host name\|hostname" "$fhome/stderr" \
  || { cat "$fhome/stderr"; fail "the refusal does not name the certificate check"; }
new_home wrongpw "$(with_home "$starttls" wrongpw)"
printf 'wrong-%s\n' "$lab_password" > "$fhome/news.pw"
fetch
expect_code 2 "a wrong password"
grep -q "481" "$fhome/stderr" || { cat "$fhome/stderr"; fail "no 481 on stderr for a wrong password"; }
[ "$(spooled)" -eq 0 ] || fail "a refused login stored articles"
# The login on the port that requires TLS, over a plain connection: the
# client never sends the password in the clear, and when the sysop allows
# it, the server refuses with 483.
new_home clear "$(with_home "${starttls/tls = starttls/tls = none}" clear)"
fetch
[ "$code" -ne 0 ] || fail "a login without TLS was taken"
[ "$(spooled)" -eq 0 ] || fail "a login without TLS stored articles"
new_home clear483 "$(with_home "${starttls/tls = starttls/tls = none}"$'\n'"plain_login = yes" clear483)"
fetch
[ "$code" -ne 0 ] || fail "the server's 483 was taken as a login"
grep -q "483" "$fhome/stderr" || { cat "$fhome/stderr"; fail "no 483 on stderr"; }

echo "== an article cancelled between the listing and the fetch"
post "$scratch/new3" news.answers "<lab-cancel-1@example.org>" "macintosh/faq"
post "$scratch/new4" news.answers "<lab-after-1@example.org>" "x-faq/part1"
feed $((faqs + 4)) "$scratch/new3" "$scratch/new4"
# What a cancel leaves between a client's OVER and its ARTICLE: the
# overview still lists the article, its text is gone. INN's own storage
# tool removes the text and leaves the overview alone (a cancel by
# ctlinnd takes both at once).
token=$(as_news "$newsbin/grephistory" "<lab-cancel-1@example.org>") || fail "no history entry to cancel"
as_news "$newsbin/sm" -d "$token" || fail "sm -d did not remove the article"
out=$(talk 127.0.0.1 "$plain_port" "GROUP news.answers" "OVER $((faqs + 3))-$((faqs + 4))" "ARTICLE $((faqs + 3))" QUIT)
expect "the cancelled article in the overview" "$out" "  $((faqs + 3))"$'\t'
expect "the cancelled article" "$out" "423 "
fhome=$scratch/fetch-plain spool=$fhome/spool
fetch
expect_code 0 "the fetch over a cancelled article"
[ "$(spooled)" -eq $((faqs + 3)) ] || fail "the fetch over a cancelled article stored $(spooled) articles"
grep -qx 'Message-ID: <lab-after-1@example.org>' "$spool"/* || fail "the article after the cancelled one was not fetched"
grep -q 'lab-cancel-1' "$spool"/* && fail "the cancelled article was stored"
tail -n3 "$fhome/FETCH.LOG" | grep -q "1 expired skipped" \
  || { cat "$fhome/FETCH.LOG"; fail "the closing line does not count the cancelled article"; }
fetch
expect_code 0 "the run after the cancelled article"
[ "$(spooled)" -eq $((faqs + 3)) ] || fail "the run after the cancelled article stored $(spooled)"

echo "== the whole chain: rnews, talvorn-fetch over STARTTLS, talvorn, TIC files"
new_home chain "$(with_home "$starttls" chain)"
cp "$source_dir"/examples/home/{EXTRACT.LST,FAQHEAD.TXT,FAQTAIL.TXT,BBSAD.TXT,DOFAQS.BAT,TALVORN.CFG} "$fhome/"
sed -i "s|^FAQPATH .*|FAQPATH = \"$spool\";\r|; s|^TMPPATH .*|TMPPATH = \"$fhome/work\";\r|; s|^OUTPATH .*|OUTPATH = \"$fhome/out\";\r|" \
  "$fhome/TALVORN.CFG"
# FETCH.INI names no spool: it is FAQPATH, as talvorn finds it.
sed -i '/^spool = /d' "$fhome/FETCH.INI"
set +e
(cd "$fhome" && TALVORN=$fhome COMSPEC=$bin/talvorn-command sh -c "'$bin/talvorn-fetch' && '$bin/talvorn'") \
  >"$fhome/stdout" 2>"$fhome/stderr"
code=$?
set -e
expect_code 0 "talvorn-fetch && talvorn"
[ -s "$fhome/stderr" ] && { cat "$fhome/stderr"; fail "the chain wrote to stderr"; }
made=$(cd "$fhome/out/FAQS" && ls | paste -sd' ')
[ "$made" = "AUTOS.TIC AUTOS.zip CRYPT.TIC CRYPT.zip DESCRIPT.ION GRAPHICS.TIC GRAPHICS.zip NEWS.TIC NEWS.zip SPACE.TIC SPACE.zip XFAQ.TIC XFAQ.zip" ] \
  || { cat "$fhome/TALVORN.LOG"; fail "the chain made $made"; }
grep -q "^LASTCHECK *= *$((faqs + 3));" "$fhome/TALVORN.CFG" || fail "LASTCHECK is not $((faqs + 3)) after the chain"
