#!/usr/bin/env bash
# INN's reader server as the server of talvorn-fetch: the private INN of
# private_inn.sh with nnrpd on loopback ports (nnrpd_lab.sh). First the
# lab itself is proven with openssl s_client and a plain client: the plain
# port, STARTTLS with AUTHINFO (refused in the clear: 483; a wrong
# password: 481), implicit TLS against the lab's CA, and a wrong host name
# refused by the certificate check. Then talvorn-fetch against it: a plain
# fetch, a second one that takes nothing, new articles fed with rnews and
# fetched on the next run, a cross-post stored once, STARTTLS with
# AUTHINFO, implicit TLS, a wrong host name, a wrong password, the
# password refused in the clear, an article cancelled between the listing
# and the fetch, and the whole chain from rnews to TIC files with talvorn
# reading only the fetched spool.
# Usage: nnrpd_fetch_test.sh <directory of the built programs>; run as root.
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
. "$here/private_inn.sh"
. "$here/nnrpd_lab.sh"
fail() { inn_fail "$@"; }
[ "$(id -u)" -eq 0 ] || fail "run as root: INN runs as the user news"

scratch=$(mktemp -d /tmp/talvorn-nnrpd-XXXXXX)
chmod 755 "$scratch"
cleanup() {
  inn_stop
  [ -n "${KEEP_SCRATCH:-}" ] && echo "scratch kept: $scratch" || rm -rf "$scratch"
}
trap cleanup EXIT

lab_make "$scratch" "artcutoff: 0"
printf '%s 0000000000 0000000001 y\n' news.answers comp.answers >> "$news/db/active"
chown news:news "$news/db/active"
lab_start

# The bundled example articles; the FAQs among them are cross-posted to
# news.answers and other groups.
batch=$scratch/batch
for article in "$source_dir"/examples/spool/*; do rnews_block "$article"; done > "$batch"
inn_feed "$batch" 2>/dev/null
answers=$news/spool/articles/news/answers
faqs=$(grep -lis '^Newsgroups:.*news\.answers' "$source_dir"/examples/spool/* | wc -l)
inn_wait_for "$answers" "$faqs"

talk() { NNTP_PASSWORD=${password:-} python3 "$here/nntp_talk.py" "$@"; }
# What a TLS conversation answers, by openssl s_client; the commands go on
# standard input, the password among them, never on a command line.
s_client() { # port, host name to verify, then any further switches; commands on stdin
  local port=$1 name=$2
  shift 2
  timeout 20 openssl s_client -quiet -crlf -connect "127.0.0.1:$port" -CAfile "$lab_ca" \
    -verify_return_error -verify_hostname "$name" "$@" 2>"$scratch/s_client.err"
}
expect() { # what, output, expected line start
  printf '%s\n' "$2" | tr -d '\r' | grep -q "^$3" || { printf '%s\n' "$2"; fail "$1: no '$3' line"; }
}

echo "== the plain port: reading without a login"
out=$(talk 127.0.0.1 "$plain_port" CAPABILITIES "GROUP news.answers" "ARTICLE 1" QUIT)
expect "plain greeting" "$out" "200 "
expect "plain CAPABILITIES" "$out" "  STARTTLS"
expect "plain GROUP" "$out" "211 $faqs 1 $faqs news.answers"
expect "plain ARTICLE" "$out" "220 1 <welcome-1@news.example.org>"

echo "== STARTTLS with AUTHINFO"
out=$(talk 127.0.0.1 "$starttls_port" "GROUP news.answers" "AUTHINFO USER $lab_user" QUIT)
expect "GROUP before the login" "$out" "480 "
expect "AUTHINFO in the clear" "$out" "483 "
password=$lab_password
out=$(printf 'AUTHINFO USER %s\nAUTHINFO PASS %s\nGROUP news.answers\nQUIT\n' "$lab_user" "$password" |
      s_client "$starttls_port" localhost -starttls nntp) \
  || { cat "$scratch/s_client.err"; fail "STARTTLS failed"; }
expect "STARTTLS login" "$out" "281 "
expect "STARTTLS GROUP" "$out" "211 $faqs "
out=$(printf 'AUTHINFO USER %s\nAUTHINFO PASS wrong-%s\nQUIT\n' "$lab_user" "$password" |
      s_client "$starttls_port" localhost -starttls nntp) || true
expect "a wrong password" "$out" "481 "
out=$(NNTP_CA=$lab_ca talk 127.0.0.1 "$starttls_port" STARTTLS "AUTHINFO USER $lab_user" \
      "AUTHINFO PASS {password}" "GROUP news.answers" QUIT)
expect "STARTTLS by a verifying client" "$out" "281 "

echo "== implicit TLS"
out=$(printf 'AUTHINFO USER %s\nAUTHINFO PASS %s\nGROUP news.answers\nSTARTTLS\nQUIT\n' "$lab_user" "$password" |
      s_client "$tls_port" localhost) || { cat "$scratch/s_client.err"; fail "implicit TLS failed"; }
expect "implicit TLS greeting" "$out" "200 "
expect "implicit TLS login" "$out" "281 "
expect "STARTTLS under TLS" "$out" "502 "
echo "== a wrong host name is refused"
if printf 'QUIT\n' | s_client "$tls_port" wrong.example.org >/dev/null; then
  fail "the certificate was taken for wrong.example.org"
fi
grep -q "verify error" "$scratch/s_client.err" || { cat "$scratch/s_client.err"; fail "no verify error for a wrong host name"; }
echo "   the lab: plain, STARTTLS with AUTHINFO and implicit TLS on 127.0.0.1"
. "$here/nnrpd_fetch_cases.sh"
echo "PASS: talvorn-fetch against INN's nnrpd, plain, STARTTLS with AUTHINFO and implicit TLS"
