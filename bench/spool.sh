# The benchmark spool, shared by intake_bench.sh and whole_run_bench.sh:
# `generate ARTICLES DIR` writes DIR/spool (LF line ends; every twentieth
# article a FAQ posting of one of 20 groups, every tenth number missing),
# DIR/home/TALVORN.CFG (BUFFERIO, MAKE4DOS, MAKEDIZ, LOGLEVEL 2) and
# DIR/home/EXTRACT.LST for the 20 groups; the articles are dated an hour
# back, as a finished fetch leaves them. STRIDE (default 1) spaces the
# numbers out: number k of the dense spool becomes k * STRIDE.

generate() {
  local articles=$1 dir=$2
  rm -rf "$dir"
  mkdir -p "$dir/spool" "$dir/home"
  awk -v count="$articles" -v spool="$dir/spool" -v stride="${STRIDE:-1}" '
    BEGIN {
      text = "The quick brown fox jumps over the lazy dog, and the dog lets it be."
      number = 0
      for (n = 1; n <= count; ) {
        number++
        if (number % 10 == 0) continue          # every tenth number is missing
        path = spool "/" (number * stride)
        faq = (n % 20 == 0)                     # every twentieth article is a FAQ
        group = sprintf("%02d", (n / 20) % 20 + 1)
        print "Path: gateway!news.example.org!not-for-mail" > path
        print "From: poster" n "@example.org (A. Poster)" > path
        print "Newsgroups: bench.group" group ",news.answers" > path
        print "Subject: " (faq ? "Bench group " group " FAQ, topic " n : "Re: question number " n) > path
        print "Date: 3 Jun 1994 12:00:00 GMT" > path
        print "Organization: The Benchmark Society" > path
        print "Lines: " (faq ? 250 : 30) > path
        print "Message-ID: <" n "@news.example.org>" > path
        print "References: <" (n - 1) "@news.example.org>" > path
        print "NNTP-Posting-Host: host" (n % 97) ".example.org" > path
        print "X-Newsreader: tin [version 1.2 PL2]" > path
        print "Xref: news.example.org bench.group" group ":" n > path
        if (faq) {
          print "Archive-name: group" group "-faq/topic" n > path
          print "Posting-frequency: monthly" > path
          print "Last-modified: 1994/06/01" > path
        }
        print "" > path
        lines = faq ? 250 : 30
        for (i = 1; i <= lines; i++) print i ": " text > path
        close(path)
        n++
      }
    }'
  # A spool the night's fetch left an hour ago: talvorn holds back an
  # article that changed in the last seconds, which may still be written.
  find "$dir/spool" -type f -exec touch -d '-1 hour' {} +
  {
    printf 'FAQPATH = "%s/spool";\r\n' "$dir"
    printf 'TMPPATH = "%s/work";\r\n' "$dir"
    printf 'OUTPATH = "%s/out";\r\n' "$dir"
    printf 'LOGFILE = "TALVORN.LOG";\r\nLOGLEVEL = 2;\r\nUNKNOWN = "UNKNOWN.LST";\r\n'
    printf 'MAKE4DOS = TRUE;\r\nMAKEDIZ = TRUE;\r\nBUFFERIO = TRUE;\r\nLASTCHECK = 0;\r\n'
  } > "$dir/home/TALVORN.CFG"
  {
    printf '# Benchmark groups\r\n[PATH=%%FAQS]\r\n!IGN alt.binaries.\r\n'
    for g in $(seq -w 1 20); do
      printf 'G%s group%s-faq/ Frequently asked questions of bench group %s\r\n' "$g" "$g" "$g"
    done
  } > "$dir/home/EXTRACT.LST"
}

# `night_homes DIR`: turns DIR/home into the whole night's (zip as the
# archiver, CONTENTS.LST sorted between FAQHEAD.TXT and FAQTAIL.TXT, TIC
# files) and makes DIR/floor-home and DIR/base-home beside it: the same
# settings and lists with work and output directories of their own
# (DIR/floor-work, DIR/floor-out, DIR/base-work, DIR/base-out), so that each
# program's files can be compared with the others'.
night_homes() {
  local dir=$1 other
  printf 'COMPRESS = "zip -j -q";\r\nOKVALUE = 0;\r\nDOSORT = TRUE;\r\nMAKETICK = TRUE;\r\n' \
    >> "$dir/home/TALVORN.CFG"
  printf 'TICKNODE = "2:280/1027";\r\nTICKAREA = "FAQS";\r\n' >> "$dir/home/TALVORN.CFG"
  printf 'Frequently asked questions of the benchmark groups\r\n\r\n' > "$dir/home/FAQHEAD.TXT"
  printf '\r\nEnd of the contents list.\r\n' > "$dir/home/FAQTAIL.TXT"
  for other in floor base; do
    mkdir -p "$dir/$other-home"
    cp "$dir/home/EXTRACT.LST" "$dir/home/FAQHEAD.TXT" "$dir/home/FAQTAIL.TXT" "$dir/$other-home/"
    sed -e "s#^TMPPATH = \"$dir/work\"#TMPPATH = \"$dir/$other-work\"#" \
      -e "s#^OUTPATH = \"$dir/out\"#OUTPATH = \"$dir/$other-out\"#" \
      "$dir/home/TALVORN.CFG" > "$dir/$other-home/TALVORN.CFG"
  done
}

# `bench_file_system BENCH_DIR`: puts BENCH_DIR on a file system of its own,
# so that what other work leaves dirty is not written by the runs' syncs: a
# loop-mounted ext4 image when run as root and mounting works, else a tmpfs,
# else the plain directory. Sets BENCH_FS to say which; `bench_unmount`
# undoes it.
bench_file_system() {
  local dir=$1 image=$1.img
  BENCH_MOUNTED=""
  BENCH_IMAGE=""
  mkdir -p "$dir"
  if [ "$(id -u)" = 0 ] && [ "${BENCH_FS_KIND:-ext4}" = ext4 ] && command -v mkfs.ext4 >/dev/null; then
    rm -f "$image"
    if truncate -s "${BENCH_FS_SIZE:-2G}" "$image" &&
      mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$image" >/dev/null 2>&1 &&
      mount -o loop "$image" "$dir" 2>/dev/null; then
      BENCH_MOUNTED=$dir
      BENCH_IMAGE=$image
      BENCH_FS="ext4 image $image loop-mounted on $dir"
      return
    fi
    rm -f "$image"
  fi
  if [ "$(id -u)" = 0 ] && [ "${BENCH_FS_KIND:-ext4}" != plain ] &&
    mount -t tmpfs -o size="${BENCH_FS_SIZE:-2G}" tmpfs "$dir" 2>/dev/null; then
    BENCH_MOUNTED=$dir
    BENCH_FS="tmpfs mounted on $dir"
    return
  fi
  BENCH_FS="the plain directory $dir (no file system of its own: other work's dirty pages fall into the syncs)"
}

bench_unmount() {
  if [ -n "${BENCH_MOUNTED:-}" ]; then
    umount "$BENCH_MOUNTED" 2>/dev/null || umount -l "$BENCH_MOUNTED" 2>/dev/null || true
    BENCH_MOUNTED=""
  fi
  if [ -n "${BENCH_IMAGE:-}" ]; then
    rm -f "$BENCH_IMAGE"
    BENCH_IMAGE=""
  fi
}

# `reset_run DIR WHO`: a fresh work and output directory for one run of
# talvorn (WHO empty), the floor or the base build, and its log removed;
# then the file system is synced, so that a run's own sync writes only what
# the run wrote.
reset_run() {
  local dir=$1 who=${2:-} prefix=""
  [ -n "$who" ] && prefix=$who-
  rm -rf "$dir/${prefix}work" "$dir/${prefix}out"
  rm -f "$dir/${prefix}home/TALVORN.LOG" "$dir/${prefix}home/FLOOR.LOG" \
    "$dir/${prefix}home/UNKNOWN.LST"
  mkdir -p "$dir/${prefix}work" "$dir/${prefix}out"
  sync -f "$dir"
}
