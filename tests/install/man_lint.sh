#!/bin/sh
# Every manual page formats without a single groff warning.
# Usage: man_lint.sh <directory of the pages>
set -u
status=0
for page in "$1"/*.[15]; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$warnings"
    status=1
  fi
done
exit $status
