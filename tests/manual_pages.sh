#!/bin/sh
# Checks the manual pages as they are installed: each renders without a single
# groff warning on a terminal (UTF-8 and ASCII), has the sections a reader
# looks for, documents every key its tool's usage text names (and --help and
# --version where the tool answers them), and refers only to pages that exist.
#
#   manual_pages.sh <configured man dir> <dir of the built programs> <tool>...
#
# Without groff the rendering is left out and the script ends with 77, which
# ctest reports as a skip.
set -u
man_dir=$(cd "$1" && pwd)
bin_dir=$(cd "$2" && pwd)
shift 2

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

have_groff=1
if ! command -v groff >/dev/null 2>&1; then
  have_groff=0
  echo "groff is not installed (Debian: groff-base): the pages are not rendered"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The tags of a page's tagged paragraphs: the line after each .TP.
tags() {
  awk 'previous == ".TP" { print } { previous = $0 }' "$1"
}

for tool in "$@"; do
  page=$man_dir/$tool.1
  if [ ! -f "$page" ]; then
    fail "$tool: no page $page"
    continue
  fi

  if [ $have_groff -eq 1 ]; then
    for device in utf8 ascii; do
      warnings=$(LC_ALL=C groff -man -T$device -ww -z "$page" 2>&1)
      [ -z "$warnings" ] || fail "$tool: groff -T$device warns:
$warnings"
    done
  fi

  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx ".SH $section" "$page" || grep -qx ".SH \"$section\"" "$page" ||
      fail "$tool: no $section section"
  done

  # What the tool itself says it takes.
  usage=""
  answers=0
  case $tool in
    tavrin-join-check) ;;
    *)
      usage=$(cd "$scratch" && "$bin_dir/$tool" --help) || fail "$tool: --help failed"
      answers=1
      ;;
  esac
  keys=$(printf '%s\n' "$usage" | grep -o '[a-z][a-z]*=' | sort -u)
  [ -n "$usage" ] && [ -z "$keys" ] && fail "$tool: no key found in its usage text"
  for key in $keys; do
    tags "$page" | grep -q "^\.B[IR]* $key" || fail "$tool: the key $key has no paragraph"
  done
  if [ $answers -eq 1 ]; then
    for option in help version; do
      tags "$page" | grep -qx "\.B \\\\-\\\\-$option" || fail "$tool: --$option has no paragraph"
    done
  fi

  see_also=$(awk '/^\.SH/ { inside = ($0 == ".SH SEE ALSO") } inside && /^\.BR / { print $2 }' \
    "$page" | sed 's/\\-/-/g')
  [ -n "$see_also" ] || fail "$tool: SEE ALSO names no page"
  for other in $see_also; do
    [ -f "$man_dir/$other.1" ] || fail "$tool: SEE ALSO names $other, which has no page"
  done
done

if [ $failed -ne 0 ]; then
  exit 1
fi
count=$#
echo "$count manual pages checked"
[ $have_groff -eq 1 ] || exit 77
exit 0
