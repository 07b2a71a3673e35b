#!/usr/bin/env bash
# A whole nightly run against its archiver floor. It generates a news spool
# (bench/spool.sh), adds zip as the archiver and TIC files to its
# TALVORN.CFG, and times `talvorn -KeepCFG` end to end (search, filing,
# contents sort, packing with zip through the launcher, TIC files) beside the
# floor: the same zip commands run directly over the same work files, plus a
# CRC-32 of each archive (rhash). The work files of the floor are copied by a
# DOFAQS.BAT hook during one preparation run, just before zip packs them.
# A second floor adds the search's (bench/floor_reader.cc over the same
# spool), since the run reads the whole spool before it packs anything.
#
#   bench/whole_run_bench.sh [articles]        # default 20000
#   BUILD_DIR=build-bench RUNS=5 BENCH_DIR=/tmp/talvorn-whole-run-bench KEEP=1
#
# Prints the best of RUNS rounds of each (they take turns) and the ratio.
# Install zip and rhash first (Debian packages zip and rhash).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-bench}
RUNS=${RUNS:-5}
BENCH_DIR=${BENCH_DIR:-/tmp/talvorn-whole-run-bench}
ARTICLES=${1:-20000}
for tool in zip rhash; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DTALVORN_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" --target talvorn -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
BIN=$(cd "$BUILD_DIR" && pwd)/bin
DIR=$BENCH_DIR/spool-$ARTICLES
mkdir -p "$BENCH_DIR"
g++ -O2 -std=c++20 -o "$BENCH_DIR/floor_reader" bench/floor_reader.cc

. bench/spool.sh
generate "$ARTICLES" "$DIR"
printf 'COMPRESS = "zip -j -q";\r\nOKVALUE = 0;\r\nDOSORT = TRUE;\r\nMAKETICK = TRUE;\r\n' \
  >> "$DIR/home/TALVORN.CFG"
printf 'TICKNODE = "2:280/1027";\r\nTICKAREA = "FAQS";\r\n' >> "$DIR/home/TALVORN.CFG"

# The talvorn run and the floor, each as one script from a fresh output.
cat > "$DIR/talvorn.sh" <<SCRIPT
rm -rf "$DIR/work" "$DIR/out" "$DIR/home/TALVORN.LOG" "$DIR/home/UNKNOWN.LST"
mkdir -p "$DIR/work" "$DIR/out"
cd "$DIR" && TALVORN="$DIR/home" COMSPEC="$BIN/talvorn-command" "$BIN/talvorn" -KeepCFG >/dev/null
SCRIPT
cat > "$DIR/floor.sh" <<SCRIPT
rm -rf "$DIR/floor-out"
mkdir -p "$DIR/floor-out"
for group in "$DIR/floor-src"/*; do
  zip -j -q "$DIR/floor-out/\${group##*/}" "\$group"/*
done
rhash --crc32 "$DIR/floor-out"/*.zip >/dev/null
SCRIPT
cat > "$DIR/search_floor.sh" <<SCRIPT
rm -rf "$DIR/floor-search"
mkdir -p "$DIR/floor-search"
"$BENCH_DIR/floor_reader" "$DIR/spool" "$DIR/floor-search" >/dev/null
bash "$DIR/floor.sh"
SCRIPT

# Preparation: one run whose hook keeps a copy of each group's work files.
rm -rf "$DIR/floor-src"
mkdir -p "$DIR/floor-src"
printf 'cp -r "$1$2" "%s/floor-src/$2"\n' "$DIR" > "$DIR/home/DOFAQS.BAT"
bash "$DIR/talvorn.sh"
rm "$DIR/home/DOFAQS.BAT"
groups=$(ls "$DIR/floor-src" | wc -l)
[ "$groups" -gt 0 ] || { echo "the preparation run packed no group" >&2; exit 1; }

best() { [ -z "$1" ] || [ "$2" -lt "$1" ] && echo "$2" || echo "$1"; }
one_run() {
  local start end
  start=$(date +%s%N)
  bash "$1"
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
t_us="" f_us="" s_us=""
for _ in $(seq "$RUNS"); do
  t_us=$(best "$t_us" "$(one_run "$DIR/talvorn.sh")")
  f_us=$(best "$f_us" "$(one_run "$DIR/floor.sh")")
  s_us=$(best "$s_us" "$(one_run "$DIR/search_floor.sh")")
done
archives=$(ls "$DIR/out"/*/*.zip 2>/dev/null | wc -l)
[ "$archives" -eq "$groups" ] || echo "warning: talvorn made $archives archives of $groups groups" >&2
printf '%-9s %7s %10s %10s %7s %16s %7s\n' articles groups talvorn_s zip_crc_s ratio search_zip_crc_s ratio
awk -v a="$ARTICLES" -v g="$groups" -v t="$t_us" -v f="$f_us" -v s="$s_us" \
  'BEGIN { printf "%-9s %7d %10.3f %10.3f %7.2f %16.3f %7.2f\n", a, g, t / 1e6, f / 1e6, t / f, s / 1e6, t / s }'
[ "${KEEP:-0}" = 1 ] || rm -rf "$BENCH_DIR"
