#!/usr/bin/env bash
# talvorn-fetch against INN's own nnrpd on this machine: the private INN of
# tests/news (its own configuration, spool and loopback ports, stopped at
# the end) holds ARTICLES articles of a few KB in news.answers (10,000
# unless told). Three commands fetch all of them over the plain port:
# talvorn-fetch and the floor in turn, RUNS rounds (5 unless told), and
# pullnews PULL_RUNS times (1 unless told: it takes one article at a time
# and needs minutes for 10,000):
#
#   talvorn-fetch   into an empty spool each time, durable (its syncs)
#   pullnews        INN's own puller, writing what it takes to an rnews
#                   batch file (-r), with a fresh marks file each time
#   floor           the same ARTICLE commands over one connection, the
#                   replies read and thrown away (nntp_floor)
#
# It prints the median wall time of each and the ratios talvorn-fetch /
# pullnews and talvorn-fetch / floor, then talvorn-fetch's peak memory when
# it takes a tenth of the articles and all of them (new_group), and with
# BIG=N (say 50000) when it takes N articles of a second group, big.answers,
# fed for that alone. With
# SYSCALLS=1 it then runs talvorn-fetch and the floor once more each under
# `strace -c -f` and prints their system calls per article by class.
# Figures only: no goal is checked.
#
# Usage, as root (INN runs as the user news):
#   bench/fetch_bench.sh [build directory of the benchmarks, default build-bench]
# Build it first: cmake -S . -B build-bench -DTALVORN_BENCH=ON
#   -DCMAKE_BUILD_TYPE=Release && cmake --build build-bench -j
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build-bench}" && pwd)
articles=${ARTICLES:-10000}
runs=${RUNS:-5}
pull_runs=${PULL_RUNS:-1}
. "$source_dir/tests/news/private_inn.sh"
. "$source_dir/tests/news/nnrpd_lab.sh"
[ "$(id -u)" -eq 0 ] || inn_fail "run as root: INN runs as the user news"
for program in "$build/bin/talvorn-fetch" "$build/bin/nntp_floor" /usr/bin/time "$newsbin/pullnews"; do
  [ -x "$program" ] || inn_fail "$program is missing"
done

scratch=$(mktemp -d /tmp/talvorn-fetch-bench-XXXXXX)
chmod 755 "$scratch"
# talvorn-fetch's home and spool on a file system of their own, so that
# its one sync per batch writes its own articles, not what INN's feed or
# other work on the machine left dirty (BENCH_FS_KIND, BENCH_FS_SIZE as
# for whole_run_bench.sh).
. "$source_dir/bench/spool.sh"
trap 'inn_stop; bench_unmount; rm -rf "$scratch"' EXIT
bench_file_system "$scratch/fetch-fs"
echo "== talvorn-fetch's spool: $BENCH_FS"
lab_make "$scratch" "artcutoff: 0"
printf 'news.answers 0000000000 0000000001 y\nbig.answers 0000000000 0000000001 y\n' \
  >> "$news/db/active"
chown news:news "$news/db/active"
lab_start

feed() { # group count
python3 - "$1" "$2" > "$scratch/batch" <<'PY'
import sys
group = sys.argv[1].encode()
count = int(sys.argv[2])
out = sys.stdout.buffer
line = b"This line of a FAQ is here to give the article a few kilobytes of body.\n"
for n in range(1, count + 1):
    body = b"".join(line for _ in range(20 + n % 40))
    text = (b"Path: bench-upstream!not-for-mail\n"
            b"From: faq-keeper@example.org\n"
            b"Newsgroups: " + group + b"\n"
            b"Subject: Benchmark FAQ %d\n"
            b"Date: Mon, 04 Jan 2027 00:00:00 +0000\n"
            b"Message-ID: <bench-%d@" % (n, n) + group + b">\n"
            b"Archive-name: bench/part%d\n\n" % n) + body
    out.write(b"#! rnews %d\n" % len(text) + text)
PY
inn_feed "$scratch/batch"
local dir=$news/spool/articles/${1//.//} _
for _ in $(seq 600); do  # rnews hands a large batch on for a while
  [ "$(find "$dir" -maxdepth 1 -name '[0-9]*' | wc -l)" -ge "$2" ] && break
  sleep 0.5
done
inn_wait_for "$dir" "$2"
echo "   $(du -sk "$dir" | cut -f1) KiB in $1"
}
echo "== feeding $articles articles of a few KB"
feed news.answers "$articles"
big=${BIG:-0}
[ "$big" -eq 0 ] || feed big.answers "$big"

# A fresh home each time: FETCH.INI, an empty spool, no state.
fetch_home() { # new_group [group]
  rm -rf "$scratch/fetch-fs/fetch"
  mkdir -p "$scratch/fetch-fs/fetch/spool"
  printf '[fetch]\nspool = %s\n\n[server lab]\nhost = 127.0.0.1\nport = %s\ntls = none\nnew_group = %s\n\n[group %s]\nservers = lab\n' \
    "$scratch/fetch-fs/fetch/spool" "$plain_port" "$1" "${2:-news.answers}" \
    > "$scratch/fetch-fs/fetch/FETCH.INI"
  sync -f "$scratch/fetch-fs/fetch"  # the last run's removal is not this run's to write
}
pull_marks() {
  rm -f "$scratch/pullnews.batch"
  printf '127.0.0.1:%s\n    news.answers\n' "$plain_port" > "$scratch/pullnews.marks"
}
# Wall seconds and peak KiB of one command: "seconds kib".
timed() {
  /usr/bin/time -f '%e %M' -o "$scratch/time" "$@" >/dev/null 2>"$scratch/stderr" \
    || { cat "$scratch/stderr"; inn_fail "$1 failed"; }
  cat "$scratch/time"
}
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

echo "== $runs rounds: talvorn-fetch, floor"
: > "$scratch/fetch.times"; : > "$scratch/pull.times"; : > "$scratch/floor.times"
for round in $(seq "$runs"); do
  fetch_home "$articles"
  TALVORN=$scratch/fetch-fs/fetch timed "$build/bin/talvorn-fetch" >> "$scratch/fetch.times"
  got=$(find "$scratch/fetch-fs/fetch/spool" -maxdepth 1 -type f -name '[0-9]*' | wc -l)
  [ "$got" -eq "$articles" ] || inn_fail "talvorn-fetch took $got articles, not $articles"
  timed "$build/bin/nntp_floor" 127.0.0.1 "$plain_port" news.answers >> "$scratch/floor.times"
  echo "   round $round: talvorn-fetch $(tail -1 "$scratch/fetch.times" | cut -d' ' -f1) s," \
       "floor $(tail -1 "$scratch/floor.times" | cut -d' ' -f1) s"
done
echo "== pullnews, $pull_runs runs"
for round in $(seq "$pull_runs"); do
  pull_marks
  timed "$newsbin/pullnews" -q -w 0 -c "$scratch/pullnews.marks" -r "$scratch/pullnews.batch" \
    >> "$scratch/pull.times"
  taken=$(grep -c '^#! rnews ' "$scratch/pullnews.batch")
  [ "$taken" -eq "$articles" ] || inn_fail "pullnews took $taken articles, not $articles"
  echo "   run $round: pullnews $(tail -1 "$scratch/pull.times" | cut -d' ' -f1) s"
done
fetch=$(cut -d' ' -f1 "$scratch/fetch.times" | median)
pull=$(cut -d' ' -f1 "$scratch/pull.times" | median)
floor=$(cut -d' ' -f1 "$scratch/floor.times" | median)
echo "== medians, $articles articles"
echo "   talvorn-fetch $fetch s   pullnews $pull s   floor $floor s"
awk -v f="$fetch" -v p="$pull" -v l="$floor" 'BEGIN {
  printf "   talvorn-fetch / pullnews = %.2f (goal: at most 0.5)\n", (p > 0 ? f / p : 0)
  printf "   talvorn-fetch / floor    = %.2f (goal: at most 1.5)\n", (l > 0 ? f / l : 0) }'

echo "== talvorn-fetch's peak memory"
for take in $((articles / 10)) "$articles"; do
  fetch_home "$take"
  kib=$(TALVORN=$scratch/fetch-fs/fetch timed "$build/bin/talvorn-fetch" | cut -d' ' -f2)
  echo "   $take articles: $kib KiB"
done
if [ "$big" -gt 0 ]; then
  fetch_home "$big" big.answers
  kib=$(TALVORN=$scratch/fetch-fs/fetch timed "$build/bin/talvorn-fetch" | cut -d' ' -f2)
  echo "   $big articles (big.answers): $kib KiB"
fi

[ "${SYSCALLS:-0}" = 1 ] || exit 0
command -v strace >/dev/null || apt-get install -y -qq strace >/dev/null
echo "== system calls per article (strace -c -f), $articles articles"
fetch_home "$articles"
TALVORN=$scratch/fetch-fs/fetch strace -c -f -o "$scratch/fetch.strace" \
  "$build/bin/talvorn-fetch" >/dev/null 2>&1 || inn_fail "talvorn-fetch failed under strace"
strace -c -f -o "$scratch/floor.strace" "$build/bin/nntp_floor" 127.0.0.1 "$plain_port" \
  news.answers >/dev/null 2>&1 || inn_fail "nntp_floor failed under strace"
per_article() { # summary file: one line of classes
  awk -v n="$articles" '
    # "% time, seconds, usecs/call, calls, [errors,] syscall"
    $1 ~ /^[0-9.]+$/ && $NF != "total" && NF == 5 { calls[$NF] = $4 }
    $1 ~ /^[0-9.]+$/ && $NF != "total" && NF == 6 { calls[$NF] = $4 }
    END {
      split("create:openat write:write close:close link:linkat,renameat2,rename,link " \
            "sync:syncfs,fsync,fdatasync stat:newfstatat,statx,fstat,lstat,stat " \
            "list:getdents64 net:recvfrom,sendto,read,poll", classes, " ")
      total = 0; for (c in calls) total += calls[c]
      line = sprintf("total %.2f", total / n)
      for (i = 1; i in classes; i++) {
        split(classes[i], kv, ":"); split(kv[2], names, ",")
        sum = 0; for (j in names) sum += calls[names[j]]
        line = line sprintf("  %s %.3f", kv[1], sum / n)
      }
      print line
    }' "$1"
}
echo "   talvorn-fetch: $(per_article "$scratch/fetch.strace")"
echo "   floor:         $(per_article "$scratch/floor.strace")"
