#!/bin/sh
# Times DEXTAL's CRC-32 listing beside rhash --crc32 and 7-Zip's CRC32 hash,
# and beside the read floor (cat of the same files to /dev/null), on one
# 1 GiB file and on 2,000 files of 64 KiB, and prints MB/s and how
# DEXTAL compares with each. The data lives under /tmp and is reused from
# run to run; every tool reads it from the page cache (one warm-up pass).
#
#   bench/dextal_bench.sh [path/to/dextal]     (default: build/bin/dextal)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
dextal=${1:-$here/../build/bin/dextal}
data=${DEXTAL_BENCH_DATA:-/tmp/dextal-bench}
runs=${DEXTAL_BENCH_RUNS:-5}

[ -x "$dextal" ] || { echo "no dextal at $dextal: build first" >&2; exit 1; }

install_peers() {
  missing=""
  command -v rhash >/dev/null 2>&1 || missing="$missing rhash"
  command -v 7zz >/dev/null 2>&1 || missing="$missing 7zip"
  [ -z "$missing" ] && return 0
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing:$missing"
  $sudo apt-get install -y $missing >/dev/null
}

make_data() {
  mkdir -p "$data/small"
  if [ "$(stat -c %s "$data/big.bin" 2>/dev/null || echo 0)" -ne 1073741824 ]; then
    echo "making $data/big.bin (1 GiB)"
    head -c 1073741824 /dev/urandom > "$data/big.bin"
  fi
  if [ "$(ls "$data/small" | wc -l)" -ne 2000 ]; then
    echo "making $data/small (2000 x 64 KiB)"
    rm -f "$data/small/"*
    head -c $((2000 * 65536)) /dev/urandom |
      split -b 65536 -a 4 -d - "$data/small/f" 2>/dev/null
    # DOS names: 8.3, no extension needed.
  fi
}

now() { date +%s.%N; }

# Wall time of one run of the command given as arguments.
time_once() {
  start=$(now)
  "$@" >/dev/null 2>&1
  end=$(now)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }'
}

smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

# Times the three tools on one set: label, bytes, dextal spec, files... The
# tools take turns within each round, so load from elsewhere on the machine
# falls on all three alike; each keeps its best round.
bench_set() {
  label=$1 bytes=$2 spec=$3
  shift 3
  cat "$@" >/dev/null  # warm the page cache
  t_dextal="" t_rhash="" t_7zz="" t_cat=""
  i=0
  while [ $i -lt "$runs" ]; do
    t_dextal=$(smaller "$(time_once "$dextal" "$spec")" "$t_dextal")
    t_rhash=$(smaller "$(time_once rhash --crc32 "$@")" "$t_rhash")
    t_7zz=$(smaller "$(time_once 7zz h -scrcCRC32 "$@")" "$t_7zz")
    t_cat=$(smaller "$(time_once cat "$@")" "$t_cat")
    i=$((i + 1))
  done
  echo ""
  echo "$label ($((bytes / 1048576)) MiB, best of $runs rounds):"
  for tool in dextal rhash 7zz cat; do
    eval t=\$t_$tool
    awk -v n="$tool" -v t="$t" -v b="$bytes" \
      'BEGIN { printf "  %-8s %8.3f s %9.1f MB/s\n", n, t, b / t / 1e6 }'
  done
  awk -v d="$t_dextal" -v r="$t_rhash" -v z="$t_7zz" -v c="$t_cat" \
    'BEGIN { printf "  dextal speed / rhash: %.2f   / 7zz: %.2f   dextal time / read floor (cat): %.2f\n", r / d, z / d, d / c }'
}

check_agreement() {
  ours=$("$dextal" "$data/big.bin" | tail -n 1 | tr -d '\r' | sed 's/.* \.\. //')
  theirs=$(rhash --crc32 --simple "$data/big.bin" | cut -d' ' -f1 | tr a-f A-F)
  echo "CRC-32 of big.bin: dextal $ours, rhash $theirs"
  [ "$ours" = "$theirs" ] || { echo "the checksums differ" >&2; exit 1; }
}

install_peers
make_data
check_agreement
bench_set "one file of 1 GiB" 1073741824 "$data/big.bin" "$data/big.bin"
bench_set "2000 files of 64 KiB" $((2000 * 65536)) "$data/small/*" "$data/small/"*
