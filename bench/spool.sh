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
