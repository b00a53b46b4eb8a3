#!/bin/sh
# Runs a Windows program under Wine, in the prefix the build names. Wine's
# errors stay on (only its "fixme" notes are off), and a failing exit is
# named, so that a test that dies before it prints says why.
if [ -z "${VELOMA_WINEPREFIX:-}" ]; then
  echo "wine-run.sh: VELOMA_WINEPREFIX is not set" >&2
  exit 2
fi
export WINEPREFIX="$VELOMA_WINEPREFIX" WINEDEBUG="${WINEDEBUG:-fixme-all}" WINEDLLOVERRIDES="mscoree,mshtml="
for wine in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$wine" >/dev/null 2>&1; then
    "$wine" "$@"
    status=$?
    [ "$status" = 0 ] || echo "wine-run.sh: $wine $1 exited with status $status" >&2
    exit "$status"
  fi
done
echo "wine-run.sh: Wine is not installed (Debian: apt-get install wine64)" >&2
exit 2
