#!/usr/bin/env bash
# The intake against its floor. For each spool size (articles; default
# 20000 and 200000) it generates a news spool with LF line ends: 5% FAQ
# postings spread over 20 groups, 10% of the numbers of the range missing.
# Then it times `talvorn -NoClean -KeepCFG` on it (BUFFERIO, MAKE4DOS and
# MAKEDIZ on, LOGLEVEL 2) beside floor_reader, a plain C++ program that does
# only the unavoidable work, and prints both times, their ratio and the peak
# memory (max RSS) of each.
#
#   bench/intake_bench.sh [articles ...]
#   BUILD_DIR=build-bench BUILD_TYPE=Release RUNS=5 BENCH_DIR=/tmp/talvorn-intake-bench KEEP=1
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-bench}
RUNS=${RUNS:-5}
BENCH_DIR=${BENCH_DIR:-/tmp/talvorn-intake-bench}
SIZES=("$@")
[ ${#SIZES[@]} -eq 0 ] && SIZES=(20000 200000)

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DTALVORN_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target talvorn -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
TALVORN_EXE=$(cd "$BUILD_DIR" && pwd)/bin/talvorn
mkdir -p "$BENCH_DIR"
FLOOR_EXE=$BENCH_DIR/floor_reader
g++ -O2 -std=c++20 -o "$FLOOR_EXE" bench/floor_reader.cc

# generate ARTICLES DIR: the spool, TALVORN.CFG and EXTRACT.LST.
. bench/spool.sh

# one_run COMMAND...: the wall time (microseconds) and max RSS (kB) of one run,
# after a fresh output directory.
one_run() {
  rm -rf "$DIR/work" "$DIR/floor" "$DIR/home/TALVORN.LOG" "$DIR/home/UNKNOWN.LST"
  mkdir -p "$DIR/work" "$DIR/floor"
  local start end
  start=$(date +%s%N)
  (cd "$DIR" && TALVORN="$DIR/home" /usr/bin/time -f %M -o "$DIR/rss" "$@" >/dev/null)
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$DIR/rss")"
}

# Talvorn and the floor take turns within each of RUNS rounds, so that other
# load on the machine falls on both alike; the best round of each counts.
printf '%-9s %12s %12s %7s %14s %14s\n' articles talvorn_s floor_s ratio talvorn_rss_kB floor_rss_kB
for articles in "${SIZES[@]}"; do
  DIR=$BENCH_DIR/spool-$articles
  generate "$articles" "$DIR"
  t_us="" f_us="" t_rss=0 f_rss=0
  for _ in $(seq "$RUNS"); do
    read -r us kb < <(one_run "$TALVORN_EXE" -NoClean -KeepCFG)
    filed=$(find "$DIR/work" -name '*.FAQ' | wc -l)
    if [ -z "$t_us" ] || [ "$us" -lt "$t_us" ]; then t_us=$us; fi
    if [ "$kb" -gt "$t_rss" ]; then t_rss=$kb; fi
    read -r us kb < <(one_run "$FLOOR_EXE" "$DIR/spool" "$DIR/floor")
    copied=$(find "$DIR/floor" -name '*.FAQ' | wc -l)
    if [ -z "$f_us" ] || [ "$us" -lt "$f_us" ]; then f_us=$us; fi
    if [ "$kb" -gt "$f_rss" ]; then f_rss=$kb; fi
  done
  [ "$filed" -eq "$copied" ] || echo "warning: talvorn filed $filed FAQs, the floor copied $copied" >&2
  awk -v a="$articles" -v t="$t_us" -v f="$f_us" -v tr="$t_rss" -v fr="$f_rss" \
    'BEGIN { printf "%-9s %12.3f %12.3f %7.2f %14d %14d\n", a, t / 1e6, f / 1e6, t / f, tr, fr }'
  [ "${KEEP:-0}" = 1 ] || rm -rf "$DIR"
done
[ "${KEEP:-0}" = 1 ] || rm -rf "$BENCH_DIR"
