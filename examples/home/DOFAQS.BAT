#!/bin/sh
# DOFAQS.BAT: run before each group is packed, through the command
# interpreter that COMSPEC names, with four parameters:
#   $1 TMPPATH   $2 the group   $3 its output directory   $4 the home directory
# What it leaves in the work directory ($1$2) goes into the archive.
cp "${4}BBSAD.TXT" "$1$2/BBSAD.TXT"
