#!/usr/bin/env bash
# System calls of the search (`-NoClean`) and of the whole night, talvorn
# beside night_floor, on the spool of whole_run_bench.sh: `strace -c -f`
# over one run of each from fresh directories, the children (zip) included.
# Prints the total and the classes that matter for the night's cost, and
# keeps each run's whole summary.
#
#   bench/syscall_counts.sh [articles]          # default 20000
#   BUILD_DIR=build-bench BENCH_DIR=/tmp/talvorn-syscall-counts KEEP=1
#   BASE_BIN=/path/to/other/build/bin           # also count that build
#
# Installs strace with apt-get when missing (through sudo when not root).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-bench}
BENCH_DIR=${BENCH_DIR:-/tmp/talvorn-syscall-counts}
ARTICLES=${1:-20000}
if ! command -v strace >/dev/null; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get install -y strace >/dev/null
fi
command -v zip >/dev/null || { echo "zip is missing" >&2; exit 1; }

build_log=$(mktemp)
if ! { cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DTALVORN_BENCH=ON &&
  cmake --build "$BUILD_DIR" --target talvorn night_floor -j "$(nproc 2>/dev/null || echo 2)"; } >"$build_log" 2>&1; then
  cat "$build_log" >&2
  exit 1
fi
rm -f "$build_log"
BIN=$(cd "$BUILD_DIR" && pwd)/bin
[ -z "${BASE_BIN:-}" ] || BASE_BIN=$(cd "$BASE_BIN" && pwd)

. bench/spool.sh
bench_file_system "$BENCH_DIR"
finish() {
  if [ "${KEEP:-0}" = 1 ]; then
    echo "kept: $BENCH_DIR${BENCH_MOUNTED:+ (still mounted)}"
  else
    bench_unmount
    rm -rf "$BENCH_DIR"
  fi
}
trap finish EXIT
echo "file system: $BENCH_FS"
FLOOR=$BIN/night_floor
DIR=$BENCH_DIR/spool-$ARTICLES
generate "$ARTICLES" "$DIR"
night_homes "$DIR"
find "$DIR/spool" -type f -exec touch -d '-2 hours' {} +
SUMMARIES=$BENCH_DIR/strace
mkdir -p "$SUMMARIES"

# `count WHO PHASE`: one run under strace -c -f, its summary in SUMMARIES,
# and one that traces the opens, for those of directories (listings, and
# the directory syncs), which `-c` cannot tell from the others.
count() {
  local who=$1 phase=$2 switch="" prefix=""
  [ "$phase" = search ] && switch=-NoClean
  [ "$who" = talvorn ] || prefix=$who
  local out=$SUMMARIES/$who-$phase.txt
  local traced
  for traced in "-c -o $out" "-e trace=openat -o $out.opens"; do
    reset_run "$DIR" "$prefix"
    # shellcheck disable=SC2086
    case $who in
      talvorn) TALVORN=$DIR/home COMSPEC=$BIN/talvorn-command \
        strace -f $traced "$BIN/talvorn" $switch -KeepCFG >/dev/null ;;
      base) TALVORN=$DIR/base-home COMSPEC=$BASE_BIN/talvorn-command \
        strace -f $traced "$BASE_BIN/talvorn" $switch -KeepCFG >/dev/null ;;
      floor) strace -f $traced "$FLOOR" $switch "$DIR/floor-home" ;;
    esac
  done
}
directory_opens() { grep -c 'O_DIRECTORY' "$1.opens" || true; }  # the opens of SUMMARY

# The calls of CLASS in a summary (several names joined with +).
calls() {
  awk -v names="$2" '
    BEGIN { n = split(names, want, "+"); for (i = 1; i <= n; i++) keep[want[i]] = 1 }
    $NF == "total" { next }
    /^ *[0-9]/ {
      name = $NF
      # The calls column: the 4th field, or the 4th of 5 when errors are shown.
      if (name in keep) sum += $4
    }
    END { print sum + 0 }' "$1"
}
total() { awk '$NF == "total" { print $4 }' "$1"; }

whos=(talvorn floor)
[ -n "${BASE_BIN:-}" ] && whos=(base talvorn floor)
classes=(openat newfstatat+statx+fstat fcntl lseek read write fsync+fdatasync syncfs getdents64 \
  rename+renameat+renameat2 unlink+unlinkat mkdir+mkdirat rmdir utimensat execve)
for phase in search night; do
  for who in "${whos[@]}"; do count "$who" "$phase"; done
  echo
  echo "$phase, $ARTICLES articles (strace -c -f; night with zip's calls)"
  printf '%-28s' class
  for who in "${whos[@]}"; do printf ' %10s' "$who"; done
  echo
  printf '%-28s' total
  for who in "${whos[@]}"; do printf ' %10s' "$(total "$SUMMARIES/$who-$phase.txt")"; done
  echo
  for class in "${classes[@]}"; do
    printf '%-28s' "$class"
    for who in "${whos[@]}"; do printf ' %10s' "$(calls "$SUMMARIES/$who-$phase.txt" "$class")"; done
    echo
  done
  printf '%-28s' "openat of directories"
  for who in "${whos[@]}"; do printf ' %10s' "$(directory_opens "$SUMMARIES/$who-$phase.txt")"; done
  echo
done
echo
echo "whole summaries: $SUMMARIES (KEEP=1 keeps them)"
