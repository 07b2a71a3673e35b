#!/usr/bin/env bash
# A whole nightly run against its floor. For each spool size it generates a
# news spool (bench/spool.sh) with zip as the archiver, a head and a tail
# text for CONTENTS.LST and TIC files, and times, in turn, talvorn and
# night_floor (bench/night_floor.cc, built in BUILD_DIR: the same files
# with the least work) for the search alone (`-NoClean`) and for the whole
# night. Before timing it checks that both leave the same bytes, and stops
# if they do not.
#
#   bench/whole_run_bench.sh [articles ...]     # default 5000 20000
#   RUNS=11 BUILD_DIR=build-bench BENCH_DIR=/tmp/talvorn-whole-run-bench KEEP=1
#   BASE_BIN=/path/to/other/build/bin           # also time that build
#   BENCH_FS_KIND=ext4|tmpfs|plain BENCH_FS_SIZE=2G
#
# The spool lives on a file system of its own (see bench_file_system). Each
# run starts from fresh work and output directories, made and synced
# outside the timed part. Prints, per size and phase, the median time of
# each program and the median and range of talvorn/floor taken pair by pair
# (and talvorn/base with BASE_BIN). Needs zip, unzip, python3 and zlib.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-bench}
RUNS=${RUNS:-11}
BENCH_DIR=${BENCH_DIR:-/tmp/talvorn-whole-run-bench}
SIZES=("$@")
[ ${#SIZES[@]} -eq 0 ] && SIZES=(5000 20000)
for tool in zip unzip zipinfo python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

build_log=$(mktemp)
if ! { cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DTALVORN_BENCH=ON &&
  cmake --build "$BUILD_DIR" --target talvorn night_floor -j "$(nproc 2>/dev/null || echo 2)"; } >"$build_log" 2>&1; then
  cat "$build_log" >&2
  exit 1
fi
rm -f "$build_log"
BIN=$(cd "$BUILD_DIR" && pwd)/bin
if [ -n "${BASE_BIN:-}" ]; then
  BASE_BIN=$(cd "$BASE_BIN" && pwd)
  [ -x "$BASE_BIN/talvorn" ] || { echo "no talvorn in $BASE_BIN" >&2; exit 1; }
fi

. bench/spool.sh
bench_file_system "$BENCH_DIR"
finish() {
  if [ "${KEEP:-0}" = 1 ]; then
    echo "kept: $BENCH_DIR${BENCH_MOUNTED:+ (still mounted; umount it and remove $BENCH_DIR.img)}"
  else
    bench_unmount
    rm -rf "$BENCH_DIR"
  fi
}
trap finish EXIT
echo "file system: $BENCH_FS"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
FLOOR=$BIN/night_floor

# One program's run: WHO is talvorn, floor or base; PHASE search or night.
run() {
  local who=$1 phase=$2 dir=$3 switch=""
  [ "$phase" = search ] && switch=-NoClean
  case $who in
    talvorn) TALVORN=$dir/home COMSPEC=$BIN/talvorn-command "$BIN/talvorn" $switch -KeepCFG >/dev/null ;;
    base) TALVORN=$dir/base-home COMSPEC=$BASE_BIN/talvorn-command "$BASE_BIN/talvorn" $switch -KeepCFG >/dev/null ;;
    floor) "$FLOOR" $switch "$dir/floor-home" ;;
  esac
}

# Microseconds of one run from fresh directories.
timed_run() {
  local who=$1 phase=$2 dir=$3 start end prefix=""
  [ "$who" = talvorn ] || prefix=$who
  reset_run "$dir" "$prefix"
  start=${EPOCHREALTIME/./}
  run "$who" "$phase" "$dir" || { echo "$who ($phase) failed" >&2; exit 1; }
  end=${EPOCHREALTIME/./}
  echo $((end - start))
}

# Differences between talvorn's files (under work and out) and another's
# (under PREFIX-work and PREFIX-out), one line each; nothing when the same.
compare_search() {
  local dir=$1 prefix=$2
  diff -r "$dir/work" "$dir/$prefix-work" || true
  # The FAQs carry their messages' time stamps; the rest is made now.
  diff <(cd "$dir/work" && find . -name '*.FAQ' -printf '%p %T@\n' | sort) \
    <(cd "$dir/$prefix-work" && find . -name '*.FAQ' -printf '%p %T@\n' | sort) || true
}

compare_night() {
  local dir=$1 prefix=$2 t f name
  diff <(cd "$dir/work" && find . | sort) <(cd "$dir/$prefix-work" && find . | sort) || true
  diff <(cd "$dir/out" && find . | sort) <(cd "$dir/$prefix-out" && find . | sort) || true
  for t in "$dir"/out/*/; do
    f=$dir/$prefix-out/${t#"$dir/out/"}
    diff <(sort "$t/DESCRIPT.ION") <(sort "$f/DESCRIPT.ION") || true
    for name in "$t"*.zip; do
      name=${name##*/}
      [ -f "$f$name" ] || continue
      # Member names and the FAQs' time stamps; the order is the directory's.
      diff <(zipinfo -T "$t$name" | grep -v '^Archive:\|^Zip file size\|files,' |
        awk '{ print $NF, ($NF ~ /\.FAQ$/ ? $(NF - 1) : "") }' | sort) \
        <(zipinfo -T "$f$name" | grep -v '^Archive:\|^Zip file size\|files,' |
          awk '{ print $NF, ($NF ~ /\.FAQ$/ ? $(NF - 1) : "") }' | sort) || true
      rm -rf "$dir/cmp-a" "$dir/cmp-b"
      mkdir -p "$dir/cmp-a" "$dir/cmp-b"
      unzip -q "$t$name" -d "$dir/cmp-a"
      unzip -q "$f$name" -d "$dir/cmp-b"
      diff -r "$dir/cmp-a" "$dir/cmp-b" || true
      rm -rf "$dir/cmp-a" "$dir/cmp-b"
    done
    # TIC files: the same apart from the time stamp, and the CRC each its
    # own archive's (the archives hold different dates).
    for name in "$t"*.TIC; do
      name=${name##*/}
      [ -f "$f$name" ] || continue
      diff <(grep -v '^Path \|^CRC ' "$t$name") <(grep -v '^Path \|^CRC ' "$f$name") || true
      python3 - "$t" "$f" "$name" <<'PY'
import sys, zlib
for d in sys.argv[1:3]:
    tic = open(d + sys.argv[3], 'rb').read().decode('latin-1').split('\r\n')
    archive = next(l[5:] for l in tic if l.startswith('File '))
    crc = next(l[4:] for l in tic if l.startswith('CRC '))
    real = '%08X' % zlib.crc32(open(d + archive, 'rb').read())
    if crc != real:
        print('%s%s: CRC %s, the archive has %s' % (d, sys.argv[3], crc, real))
PY
    done
  done
}

# Both runs once, then their files compared; stops the benchmark when they differ.
check_same() {
  local dir=$1 phase=$2 other=$3 differences
  reset_run "$dir" ""
  run talvorn "$phase" "$dir" || { echo "talvorn ($phase) failed" >&2; exit 1; }
  reset_run "$dir" "$other"
  run "$other" "$phase" "$dir" || { echo "$other ($phase) failed" >&2; exit 1; }
  differences=$("compare_$phase" "$dir" "$other" 2>&1)
  if [ -n "$differences" ]; then
    echo "OUTPUTS DIFFER: talvorn and $other ($phase, $(basename "$dir")) did not leave the same files:"
    echo "$differences" | head -40
    exit 1
  fi
  echo "same output: talvorn and $other ($phase, $(basename "$dir")): $(cd "$dir/$other-work" && find . -type f | wc -l) work files, $(cd "$dir/$other-out" && find . -type f | wc -l) output files"
}

# Median, minimum and maximum of numbers, one a line.
summary() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f %.3f %.3f", v[int((NR + 1) / 2)], v[1], v[NR] }'; }

results=()
for articles in "${SIZES[@]}"; do
  dir=$BENCH_DIR/spool-$articles
  generate "$articles" "$dir"
  night_homes "$dir"
  # Aged beyond any growing-article wait, as a spool the night finds.
  find "$dir/spool" -type f -exec touch -d '-2 hours' {} +
  sync -f "$dir"
  for phase in search night; do
    check_same "$dir" "$phase" floor
    others=(floor)
    [ -n "${BASE_BIN:-}" ] && others+=(base)
    for who in talvorn "${others[@]}"; do timed_run "$who" "$phase" "$dir" >/dev/null; done  # warm-up
    declare -A took=()
    for _ in $(seq "$RUNS"); do
      for who in talvorn "${others[@]}"; do
        took[$who]+="$(timed_run "$who" "$phase" "$dir") "
      done
    done
    line=$(printf '%-8s %-6s' "$articles" "$phase")
    read -r -a t <<<"${took[talvorn]}"
    for who in talvorn "${others[@]}"; do
      read -r -a o <<<"${took[$who]}"
      med=$(printf '%s\n' "${o[@]}" | awk '{ print $1 / 1e6 }' | summary | cut -d' ' -f1)
      line+=$(printf ' %9s' "$med")
    done
    for who in "${others[@]}"; do
      read -r -a o <<<"${took[$who]}"
      ratios=$(for i in "${!t[@]}"; do awk -v a="${t[$i]}" -v b="${o[$i]}" 'BEGIN { print a / b }'; done | summary)
      read -r m lo hi <<<"$ratios"
      line+=$(printf '   %5.2f [%5.2f..%5.2f]' "$m" "$lo" "$hi")
    done
    results+=("$line")
    unset took
  done
done

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median of $RUNS runs taken in turn; ratios pair by pair, median [min..max]"
header=$(printf '%-8s %-6s %9s %9s' articles phase talvorn_s floor_s)
[ -n "${BASE_BIN:-}" ] && header+=$(printf ' %9s' base_s)
header+="   talvorn/floor"
[ -n "${BASE_BIN:-}" ] && header+="           talvorn/base"
echo "$header"
printf '%s\n' "${results[@]}"
