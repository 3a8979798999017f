#!/bin/sh
# The committed icons are what tools/make_icon.py draws: an edit of the
# generator without its output, or of the output by hand, shows here.
# usage: icon.sh SOURCE-DIR
set -eu
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 "$source/tools/make_icon.py" "$scratch"
for icon in lyraplot.png lyraplot.svg; do
  cmp "$scratch/$icon" "$source/packaging/$icon" || {
    echo "packaging/$icon differs from what tools/make_icon.py draws" >&2
    exit 1
  }
done
