# Sourced by the tools: makes sure what a build needs is installed. As root
# it installs what is missing through apt-get; otherwise it says what to
# install and stops.
#   veloma_require native|windows ...

veloma_missing_packages() {
  local missing=()
  local want
  for want in "$@"; do
    case $want in
      native)
        command -v cmake >/dev/null || missing+=(cmake)
        command -v ninja >/dev/null || missing+=(ninja-build)
        command -v g++ >/dev/null || missing+=(g++)
        command -v objdump >/dev/null || missing+=(binutils)
        [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
        # The tables' generator, which the native tests run to compare.
        command -v python3 >/dev/null || missing+=(python3)
        command -v node >/dev/null || missing+=(nodejs)
        command -v npm >/dev/null || missing+=(npm)
        command -v uconv >/dev/null || missing+=(icu-devtools)
        [ -f /usr/share/unicode/Unihan_Readings.txt.bz2 ] || missing+=(unicode-data)
        [ -d /usr/share/unicode/cldr/common/transforms ] || missing+=(unicode-cldr-core)
        ;;
      windows)
        command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
        command -v x86_64-w64-mingw32-objdump >/dev/null || missing+=(binutils-mingw-w64-x86-64)
        [ -f /usr/src/googletest/googletest/CMakeLists.txt ] || missing+=(googletest)
        { command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ]; } || missing+=(wine64)
        { command -v localedef >/dev/null && [ -f /usr/share/i18n/locales/ja_JP ]; } || missing+=(locales)
        ;;
    esac
  done
  printf '%s\n' "${missing[@]}" | sort -u | tr '\n' ' '
}

veloma_require() {
  local missing
  missing=$(veloma_missing_packages "$@")
  [ -z "${missing// /}" ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq </dev/null
    # shellcheck disable=SC2086
    apt-get install -y -qq $missing </dev/null
    missing=$(veloma_missing_packages "$@")
    [ -z "${missing// /}" ] && return 0
    echo "Still missing after apt-get: $missing" >&2
    return 1
  fi
  echo "Missing packages. Install them first, as root:" >&2
  echo "  apt-get install $missing" >&2
  return 1
}
