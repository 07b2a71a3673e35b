# A private INN 2 on this machine only: its own configuration, databases,
# spool and loopback port in a scratch directory, selected by INNCONF, so
# that a test starts and stops it beside any system INN; neither innwatch
# nor nnrpd refuses work on a busy machine. Sourced by the
# tests of this directory, which run as root (INN runs as the user news).
#
#   inn_make DIR [INN.CONF LINES]  the tree under DIR/news, from the packaged
#                                  configuration with every path moved in
#   inn_start / inn_stop           innd; inn_stop also ends every nnrpd
#   inn_feed FILE                  a batch of "#! rnews N" blocks, by rnews
#   rnews_block FILE               one article as a batch block, on stdout
#   as_news CMD...                 CMD as news, with the lab's INNCONF

newsbin=/usr/lib/news/bin
inn_port=11119
innd_pid=
nnrpd_pids=()

inn_fail() { echo "FAIL: $*" >&2; exit 1; }
as_news() { runuser -u news -- env INNCONF="$INNCONF" "$@"; }

# The packaged inn.conf with every path under DIR/news and the given lines
# (key: value) put in place of the packaged ones.
inn_make() {
  local dir=$1 extra=${2:-}
  [ -x "$newsbin/innd" ] || inn_fail "INN 2 is not installed (./dev test-news installs it)"
  news=$dir/news
  export INNCONF=$news/etc/inn.conf
  mkdir -p "$news"/{etc,db,run,log,tmp,http} \
           "$news"/spool/{articles,overview,incoming/bad,outgoing,archive,innfeed}
  local overrides="pathnews: /usr/lib/news
pathbin: $newsbin
pathetc: $news/etc
pathdb: $news/db
pathrun: $news/run
pathlog: $news/log
pathtmp: $news/tmp
pathhttp: $news/http
pathspool: $news/spool
patharticles: $news/spool/articles
pathoverview: $news/spool/overview
pathincoming: $news/spool/incoming
pathoutgoing: $news/spool/outgoing
patharchive: $news/spool/archive
pathhost: talvorn-test.localdomain
domain: localdomain
server: 127.0.0.1
bindaddress: 127.0.0.1
bindaddress6: none
port: $inn_port
nnrpdpostport: $inn_port
doinnwatch: false
nnrpdloadlimit: 0
pgpverify: false
logipaddr: false"
  [ -n "$extra" ] && overrides+=$'\n'"$extra"
  local keys
  keys=$(printf '%s\n' "$overrides" | cut -d: -f1 | sort -u | paste -sd'|')
  # Later lines win, so the given ones override the lab's defaults.
  { grep -Ev "^($keys):" /etc/news/inn.conf
    printf '%s\n' "$overrides" | tac | awk -F: '!seen[$1]++' | tac; } > "$INNCONF"
  cp /etc/news/storage.conf "$news/etc/"
  echo 'ME:*::' > "$news/etc/newsfeeds"
  printf 'peer ME {\n    hostname: "localhost, 127.0.0.1, ::1"\n}\n' > "$news/etc/incoming.conf"
  local file
  for file in readers.conf expire.ctl moderators distributions; do
    [ -f "/etc/news/$file" ] && cp "/etc/news/$file" "$news/etc/"
  done
  # The active file of a fresh install: no news.answers yet.
  printf '%s 0000000000 0000000001 n\n' control control.cancel junk > "$news/db/active"
  : > "$news/db/active.times"
  : > "$news/db/newsgroups"
  : > "$news/db/history"
  chown -R news:news "$news"
  (cd "$news/db" && as_news "$newsbin/makedbz" -i -o)
}

inn_start() {
  as_news "$newsbin/innd" -f -d >"$news/log/innd.out" 2>&1 &
  innd_pid=$!
  local _
  for _ in $(seq 100); do
    as_news "$newsbin/ctlinnd" -t 2 mode >/dev/null 2>&1 && return 0
    kill -0 "$innd_pid" 2>/dev/null || { cat "$news/log/innd.out"; inn_fail "innd did not start"; }
    sleep 0.2
  done
  inn_fail "innd does not answer"
}

inn_stop() {
  local pid _
  for pid in "${nnrpd_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${nnrpd_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  nnrpd_pids=()
  [ -n "$innd_pid" ] || return 0
  as_news "$newsbin/ctlinnd" -t 20 shutdown "test done" >/dev/null 2>&1 || true
  # innd ends by itself after the shutdown; it is only killed if it hangs.
  for _ in $(seq 50); do kill -0 "$innd_pid" 2>/dev/null || break; sleep 0.2; done
  kill "$innd_pid" 2>/dev/null || true
  wait "$innd_pid" 2>/dev/null || true
  innd_pid=
}

rnews_block() { printf '#! rnews %d\n' "$(wc -c < "$1")"; cat "$1"; }

inn_feed() {
  chown news:news "$1"
  as_news "$newsbin/rnews" -N -v < "$1" || inn_fail "rnews failed on $1"
}

# Waits until DIR holds at least N numbered articles.
inn_wait_for() {
  local dir=$1 count=$2 _
  for _ in $(seq 100); do
    [ "$(find "$dir" -maxdepth 1 -name '[0-9]*' 2>/dev/null | wc -l)" -ge "$count" ] && return 0
    sleep 0.2
  done
  cat "$news/log/innd.out" >&2
  inn_fail "$dir holds $(find "$dir" -maxdepth 1 -name '[0-9]*' 2>/dev/null | wc -l) articles, not $count"
}
