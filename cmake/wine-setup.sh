#!/bin/sh
# Makes the build's Wine prefix, then starts Wine once under each locale the
# tests use, one after another, and waits for the server to write the prefix
# out: the tests, run in parallel, then find it complete.
#   wine-setup.sh LOCALE...
set -eu
here=$(dirname "$0")
wait_for_server() {
  for server in wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver /usr/lib/wine/wineserver32; do
    if command -v "$server" >/dev/null 2>&1; then
      WINEPREFIX="$VELOMA_WINEPREFIX" "$server" -w
      return
    fi
  done
}
# A prefix made for the other word size (a build tree from before) cannot
# be reused: make it afresh.
arch=${VELOMA_WINEARCH:-win64}
if [ -f "$VELOMA_WINEPREFIX/system.reg" ] &&
   ! grep -qx "#arch=$arch" "$VELOMA_WINEPREFIX/system.reg"; then
  rm -rf "$VELOMA_WINEPREFIX"
fi
"$here/wine-run.sh" wineboot -i
wait_for_server
for locale in "$@"; do
  LANG=$locale LC_ALL= LC_CTYPE= "$here/wine-run.sh" cmd /c exit
done
wait_for_server
