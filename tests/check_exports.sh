#!/bin/sh
# The library's only visible symbol is its export.
set -eu
symbols=$(nm -D --defined-only "$1" | awk '$2 ~ /^[A-Z]$/ {print $3}')
echo "$symbols"
[ "$symbols" = "DudEduZadovuzivUrIvuRav" ]
