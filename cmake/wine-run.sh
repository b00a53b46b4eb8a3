#!/bin/sh
# Runs a Windows program under Wine, in the prefix the build names. Wine's
# errors stay on (only its "fixme" notes are off), and a failing exit is
# named, so that a test that dies before it prints says why.
#
# Wine itself, rarely, dies while it starts a process, before the program
# prints a line. Such a start is tried once more; a program that printed
# anything before it failed is never run again.
if [ -z "${VELOMA_WINEPREFIX:-}" ]; then
  echo "wine-run.sh: VELOMA_WINEPREFIX is not set" >&2
  exit 2
fi
export WINEPREFIX="$VELOMA_WINEPREFIX" WINEDEBUG="${WINEDEBUG:-fixme-all}" WINEDLLOVERRIDES="mscoree,mshtml="

# A 32-bit build (VELOMA_WINEARCH=win32) runs in a win32 prefix under the
# 32-bit loader; the 64-bit one under wine64.
if [ "${VELOMA_WINEARCH:-win64}" = win32 ]; then
  export WINEARCH=win32
  candidates="/usr/lib/wine/wine wine"
  package=wine32
else
  candidates="wine64 /usr/lib/wine/wine64 wine"
  package=wine64
fi
wine=
for candidate in $candidates; do
  if command -v "$candidate" >/dev/null 2>&1; then
    wine=$candidate
    break
  fi
done
if [ -z "$wine" ]; then
  echo "wine-run.sh: Wine is not installed (Debian: apt-get install $package)" >&2
  exit 2
fi

out=$(mktemp) || exit 2
err=$(mktemp) || exit 2
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  "$wine" "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" != 0 ] && [ ! -s "$out" ] && [ "$attempt" = 1 ]; then
    cat "$err" >&2
    echo "wine-run.sh: $1 died before it printed anything (status $status); starting it once more" >&2
    continue
  fi
  break
done
cat "$out"
cat "$err" >&2
[ "$status" = 0 ] || echo "wine-run.sh: $wine $1 exited with status $status" >&2
exit "$status"
