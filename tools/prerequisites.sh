# Sourced by the tools: makes sure what a build needs is installed. As root
# it installs what is missing through apt-get; otherwise it says what to
# install and stops.
#   veloma_require native|windows|windows32|asan|tsan|fuzz|memcheck|bench|package|report|npm-sources ...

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
        [ -f /usr/include/CLI/CLI.hpp ] || missing+=(libcli11-dev)
        [ -f /usr/share/unicode/EastAsianWidth.txt ] || missing+=(unicode-data)
        # The tables' generator, which the native tests run to compare (its
        # npm data is committed: tools/tablegen/update-npm-sources).
        command -v python3 >/dev/null || missing+=(python3)
        command -v uconv >/dev/null || missing+=(icu-devtools)
        # The rename tests: the order of flushes and renames, a disk image
        # mounted from two loop devices and shut down mid-run (as root).
        command -v strace >/dev/null || missing+=(strace)
        command -v mkfs.ext4 >/dev/null || missing+=(e2fsprogs)
        command -v losetup >/dev/null || missing+=(mount)
        command -v xfs_io >/dev/null || missing+=(xfsprogs)
        [ -f /usr/share/unicode/Unihan_Readings.txt.bz2 ] || missing+=(unicode-data)
        [ -d /usr/share/unicode/cldr/common/transforms ] || missing+=(unicode-cldr-core)
        [ -f /usr/share/mecab/dic/ipadic/Noun.place.csv ] || missing+=(mecab-ipadic)
        [ -f /usr/share/mecab/dic/unidic/lex_3_1.csv ] || missing+=(unidic-mecab)
        [ -f /usr/share/libhangul/hanja/hanja.txt ] || missing+=(libhangul-data)
        [ -f /usr/share/hunspell/ko.dic ] || missing+=(hunspell-ko)
        # The ja set's search measures edit distances with it, sooner.
        [ -d /usr/lib/python3/dist-packages/Levenshtein ] || missing+=(python3-levenshtein)
        ;;
      asan|tsan)
        missing+=($(veloma_missing_packages native))
        ;;
      fuzz)
        command -v clang++-14 >/dev/null || missing+=(clang-14)
        [ -n "$(ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a 2>/dev/null)" ] ||
          missing+=(libclang-rt-14-dev)
        command -v llvm-symbolizer >/dev/null || missing+=(llvm)
        ;;
      memcheck)
        missing+=($(veloma_missing_packages native))
        command -v valgrind >/dev/null || missing+=(valgrind)
        ;;
      windows)
        command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
        command -v x86_64-w64-mingw32-objdump >/dev/null || missing+=(binutils-mingw-w64-x86-64)
        [ -f /usr/src/googletest/googletest/CMakeLists.txt ] || missing+=(googletest)
        [ -f /usr/include/CLI/CLI.hpp ] || missing+=(libcli11-dev)
        { command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ]; } || missing+=(wine64)
        { command -v localedef >/dev/null && [ -f /usr/share/i18n/locales/ja_JP ]; } || missing+=(locales)
        command -v python3 >/dev/null || missing+=(python3)
        ;;
      windows32)
        command -v i686-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-i686-posix)
        command -v i686-w64-mingw32-objdump >/dev/null || missing+=(binutils-mingw-w64-i686)
        [ -f /usr/src/googletest/googletest/CMakeLists.txt ] || missing+=(googletest)
        [ -x /usr/lib/wine/wine ] || missing+=(wine32:i386)
        { command -v localedef >/dev/null && [ -f /usr/share/i18n/locales/ja_JP ]; } || missing+=(locales)
        command -v python3 >/dev/null || missing+=(python3)
        ;;
      package)
        # Release builds of the three, without their tests.
        command -v cpack >/dev/null || missing+=(cmake)
        command -v ninja >/dev/null || missing+=(ninja-build)
        command -v g++ >/dev/null || missing+=(g++)
        command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
        command -v i686-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-i686-posix)
        command -v git >/dev/null || missing+=(git)
        command -v python3 >/dev/null || missing+=(python3)
        ;;
      report)
        command -v python3 >/dev/null || missing+=(python3)
        command -v node >/dev/null || missing+=(nodejs)
        command -v npm >/dev/null || missing+=(npm)
        command -v uconv >/dev/null || missing+=(icu-devtools)
        [ -d /usr/share/unicode/cldr/common/testData/transforms ] || missing+=(unicode-cldr-core)
        # The held-out Japanese words, and kakasi as a peer on them.
        [ -f /usr/share/mecab/dic/unidic/lex_3_1.csv ] || missing+=(unidic-mecab)
        [ -f /usr/share/mecab/dic/ipadic/Noun.place.csv ] || missing+=(mecab-ipadic)
        command -v kakasi >/dev/null || missing+=(kakasi)
        ;;
      npm-sources)
        # tools/tablegen/update-npm-sources, which fetches the npm data.
        command -v node >/dev/null || missing+=(nodejs)
        command -v npm >/dev/null || missing+=(npm)
        ;;
      bench)
        [ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
        [ -f /usr/include/unicode/translit.h ] || missing+=(libicu-dev)
        ;;
    esac
  done
  printf '%s\n' "${missing[@]}" | sort -u | tr '\n' ' '
}

# What the builds asked for need the packages for, in a few words.
veloma_purpose() {
  local want words=()
  for want in "$@"; do
    case $want in
      native) words+=("the Linux build and its tests, with the tables' generator and its dictionaries") ;;
      windows) words+=("the Windows build and Wine to test it") ;;
      windows32) words+=("the 32-bit Windows build and 32-bit Wine") ;;
      asan|tsan) words+=("the $want build") ;;
      fuzz) words+=("the fuzz targets (clang)") ;;
      memcheck) words+=("valgrind") ;;
      bench) words+=("the benchmark and its peers") ;;
      package) words+=("the packages") ;;
      report) words+=("the quality report and its peers") ;;
      npm-sources) words+=("npm") ;;
    esac
  done
  local IFS=';'
  printf '%s' "${words[*]}" | sed 's/;/; /g'
}

# Where apt-get's own output goes: one line on the terminal instead of
# dpkg's pages and the dictionaries' progress bars.
veloma_install_log() {
  local top
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  mkdir -p "$top/build" && printf '%s' "$top/build/apt-get.log"
}

veloma_require() {
  local missing log
  missing=$(veloma_missing_packages "$@")
  [ -z "${missing// /}" ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    log=$(veloma_install_log)
    echo "Installing from Debian what $(veloma_purpose "$@") need: ${missing% } (apt-get's output: $log)"
    export DEBIAN_FRONTEND=noninteractive
    {
      # wine32 comes from the i386 architecture.
      case " $missing " in
        *:i386*)
          dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
          ;;
      esac
      apt-get update -qq &&
        # shellcheck disable=SC2086
        apt-get -o DPkg::Lock::Timeout=900 install -y -qq $missing
    } </dev/null >"$log" 2>&1 || {
      echo "apt-get failed; the end of $log:" >&2
      tail -n 15 "$log" >&2
      return 1
    }
    missing=$(veloma_missing_packages "$@")
    [ -z "${missing// /}" ] && return 0
    echo "Still missing after apt-get: $missing (apt-get's output: $log)" >&2
    return 1
  fi
  echo "Missing packages. Install them first, as root:" >&2
  case " $missing " in
    *:i386*) echo "  dpkg --add-architecture i386 && apt-get update" >&2 ;;
  esac
  echo "  apt-get install $missing" >&2
  return 1
}

# Installs the npm packages of DIR at the versions of its lock file, unless a
# finished install of that lock file is there (npm writes
# node_modules/.package-lock.json last). The registry can fail a fresh
# machine's first fetch: try three times, and show npm's errors.
#   veloma_npm_ci DIR
veloma_npm_ci() {
  local dir=$1 try
  if [ -f "$dir/node_modules/.package-lock.json" ] &&
     [ ! "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
    return 0
  fi
  for try in 1 2 3; do
    npm ci --prefix "$dir" --no-audit --no-fund --loglevel=error >&2 </dev/null && return 0
    echo "npm ci in $dir failed (try $try of 3)" >&2
    sleep $((try * 5))
  done
  return 1
}
