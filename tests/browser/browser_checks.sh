#!/bin/sh
# Runs check_pages.py with a Python that has PIL, when Chromium is there.
#
#   browser_checks.sh <arguments of check_pages.py>
#
# Without Chromium or PIL it ends with 77, which ctest reports as a skip,
# unless TAVRIN_REQUIRE_BROWSER=1 (set by .ci/run), when it fails instead.
set -u
here=$(cd "$(dirname "$0")" && pwd)

missing() {
  if [ "${TAVRIN_REQUIRE_BROWSER:-0}" = 1 ]; then
    echo "FAIL: $1, and TAVRIN_REQUIRE_BROWSER=1 asks for the browser checks"
    exit 1
  fi
  echo "$1: the browser checks are skipped"
  exit 77
}

if ! command -v chromium >/dev/null 2>&1 && ! command -v chromium-browser >/dev/null 2>&1 &&
  [ -z "${TAVRIN_CHROMIUM:-}" ]; then
  missing "no chromium on PATH (Debian: chromium)"
fi
# The Python on PATH may be one without Debian's packages; Debian's own has
# python3-pil.
python=
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null 2>&1 && "$candidate" -c 'import PIL' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || missing "no python3 with PIL (Debian: python3-pil)"

"$python" "$here/check_pages.py" "$@"
status=$?
[ $status -ne 77 ] || missing "check_pages.py found no browser"
exit $status
