#!/bin/sh
# `cmake --install` into a DESTDIR puts exactly the expected files in
# place, each the same as its source, the programs executable, and the
# installed talvorn runs.
# Usage: destdir_install.sh <build directory> <source directory> <program list>
# The programs, each with its manual page, are those of the program list
# (cmake/programs.txt); the rest of what is installed is listed here.
set -eu
build=$1
source=$2
program_list=$3
root=$(mktemp -d /tmp/talvorn-destdir-XXXXXX)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /opt/talvorn >/dev/null

programs=$(sed -e '/^#/d' -e '/^[[:space:]]*$/d' "$program_list" | awk '{ print $1 }')
[ -n "$programs" ] || { echo "no programs in $program_list"; exit 1; }
from() { awk -v name="$1" '!/^#/ && $1 == name { print $2 }' "$program_list"; }

expected=$({
  for program in $programs; do
    echo "bin/$program"
    echo "share/man/man1/$program.1.gz"
  done
  echo "share/doc/talvorn/changelog.gz
share/doc/talvorn/copyright
share/doc/talvorn/examples/cron/talvorn-fetch.cron
share/doc/talvorn/examples/cron/talvorn.cron
share/doc/talvorn/examples/home/BBSAD.TXT
share/doc/talvorn/examples/home/DOFAQS.BAT
share/doc/talvorn/examples/home/EXTRACT.LST
share/doc/talvorn/examples/home/FAQHEAD.TXT
share/doc/talvorn/examples/home/FAQTAIL.TXT
share/doc/talvorn/examples/home/FETCH.INI
share/doc/talvorn/examples/home/TALVORN.CFG
share/doc/talvorn/examples/systemd/talvorn-fetch.service
share/doc/talvorn/examples/systemd/talvorn-fetch.timer
share/doc/talvorn/examples/systemd/talvorn.service
share/doc/talvorn/examples/systemd/talvorn.timer
share/man/man5/extract.lst.5.gz
share/man/man5/talvorn-fetch.ini.5.gz
share/man/man5/talvorn.cfg.5.gz"
} | LC_ALL=C sort)
actual=$(cd "$root/opt/talvorn" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  echo "installed files differ from the expected list:"
  echo "$actual" | diff -u - /dev/fd/3 3<<LIST || true
$expected
LIST
  exit 1
fi
nothing_else=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name opt)
[ -z "$nothing_else" ] || { echo "installed outside the prefix: $nothing_else"; exit 1; }

prefix="$root/opt/talvorn"
same() { cmp "$1" "$prefix/$2" || { echo "$2 differs from $1"; exit 1; }; }
# A program built from a directory is the build's; a script is the source's.
for program in $programs; do
  if [ -d "$source/$(from "$program")" ]; then
    same "$build/bin/$program" "bin/$program"
  else
    same "$source/$(from "$program")" "bin/$program"
  fi
done
# Compressed as Debian wants them: at gzip's best (its header says so)
# and without a name or time stamp.
same_gzipped() {
  gzip -dc "$prefix/$2" | cmp "$1" - || { echo "$2 does not unpack to $1"; exit 1; }
  header=$(od -An -tx1 -N10 "$prefix/$2" | tr -d ' \n')
  [ "$header" = 1f8b0800000000000203 ] || { echo "$2: gzip header $header"; exit 1; }
}
for page in $programs; do
  same_gzipped "$source/man/$page.1" "share/man/man1/$page.1.gz"
done
for page in talvorn.cfg extract.lst talvorn-fetch.ini; do
  same_gzipped "$source/man/$page.5" "share/man/man5/$page.5.gz"
done
same_gzipped "$source/cmake/deb/changelog" share/doc/talvorn/changelog.gz
same "$source/cmake/deb/copyright" share/doc/talvorn/copyright
for file in BBSAD.TXT DOFAQS.BAT EXTRACT.LST FAQHEAD.TXT FAQTAIL.TXT FETCH.INI TALVORN.CFG; do
  same "$source/examples/home/$file" "share/doc/talvorn/examples/home/$file"
done
same "$source/examples/systemd/talvorn.service" share/doc/talvorn/examples/systemd/talvorn.service
same "$source/examples/systemd/talvorn.timer" share/doc/talvorn/examples/systemd/talvorn.timer
same "$source/examples/systemd/talvorn-fetch.service" share/doc/talvorn/examples/systemd/talvorn-fetch.service
same "$source/examples/systemd/talvorn-fetch.timer" share/doc/talvorn/examples/systemd/talvorn-fetch.timer
same "$source/examples/cron/talvorn-fetch.cron" share/doc/talvorn/examples/cron/talvorn-fetch.cron
same "$source/examples/cron/talvorn.cron" share/doc/talvorn/examples/cron/talvorn.cron

for program in $programs; do
  [ -x "$prefix/bin/$program" ] || { echo "bin/$program is not executable"; exit 1; }
done
help=$("$prefix/bin/talvorn" -?)
printf '%s\n' "$help" | grep -q "Commandline parameters:" \
  || { echo "the installed talvorn does not show its help"; exit 1; }
echo "installed as expected"
