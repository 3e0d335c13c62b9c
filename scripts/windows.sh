#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows edition, cross-built with MinGW-w64 and tested under Wine, all from Debian 12.
# Usage: scripts/windows.sh [deps|build|test|dist|all]...   (no step: all)
#   deps   SDL2, libpng and curl from Debian's source packages, GoogleTest from /usr/src, built
#          once into build/windows/deps/prefix (rebuilt when this script's recipe changes)
#   build  the game, its window module and tests in build/windows/build (warnings are errors)
#   test   the tests under Wine, every test binary once (scripts/wine-tests.sh), in the Wine
#          prefix build/windows/wine
#   dist   build/windows/dist/fizzlark-<version>-windows-x64.zip (and the installer, with NSIS)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/windows
deps=$out/deps
prefix=$deps/prefix
jobs=${FIZZ_JOBS:-6}
export FIZZ_WIN_PREFIX=$prefix FIZZ_WINE_PREFIX=$out/wine
toolchain=$root/cmake/windows-toolchain.cmake

step_deps() {
  ./scripts/install-deps.sh windows
  # The recipe below and the tool chain: a change to either builds the prefix again.
  local recipe
  recipe=$(sed -n '/^step_deps()/,/^}/p' "$0" | cat - "$toolchain" | sha256sum | cut -c1-16)
  if [ -f "$prefix/.recipe" ] && [ "$(cat "$prefix/.recipe")" = "$recipe" ]; then
    return 0
  fi
  local started=$SECONDS
  rm -rf "$deps"
  mkdir -p "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial" "$deps/apt/parts" "$deps/src"
  # A private source list and state: the system's own apt lists stay as they are.
  cat >"$deps/apt/sources.list" <<LIST
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST
  local apt=(apt-get -qq -o Dir::Etc::SourceList="$deps/apt/sources.list"
             -o Dir::Etc::SourceParts="$deps/apt/parts" -o Dir::State::Lists="$deps/apt/lists"
             -o Dir::Cache="$deps/apt/cache" -o APT::Sandbox::User=root)
  "${apt[@]}" update
  (cd "$deps/src" && "${apt[@]}" source libsdl2 libpng1.6 curl >/dev/null)
  local cmake=(cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DFIZZ_WIN_PREFIX="$prefix"
               -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")
  build_one() {  # source folder, build folder, options...
    local source=$1 build=$2
    shift 2
    "${cmake[@]}" -S "$source" -B "$build" "$@" >"$build.log" 2>&1 || { tail -30 "$build.log"; exit 1; }
    cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 || { tail -30 "$build.log"; exit 1; }
    cmake --install "$build" >>"$build.log" 2>&1
  }
  build_one "$(echo "$deps"/src/libsdl2-*/)" "$deps/sdl2" -DSDL_TEST=OFF -DSDL_STATIC=OFF
  build_one "$(echo "$deps"/src/libpng1.6-*/)" "$deps/png" -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_STATIC=OFF
  build_one "$(echo "$deps"/src/curl-*/)" "$deps/curl" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_UNIX_SOCKETS=OFF
  build_one /usr/src/googletest "$deps/gtest" -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
  # The licences of what the zip ships.
  mkdir -p "$prefix/licences"
  cp "$(echo "$deps"/src/libsdl2-*/LICENSE.txt)" "$prefix/licences/SDL2.txt"
  cp "$(echo "$deps"/src/libpng1.6-*/LICENSE)" "$prefix/licences/libpng.txt"
  cp "$(echo "$deps"/src/curl-*/COPYING)" "$prefix/licences/curl.txt"
  echo "$recipe" >"$prefix/.recipe"
  echo "windows.sh: dependencies built in $((SECONDS - started)) s"
}

step_build() {
  [ -f "$prefix/.recipe" ] || step_deps
  cmake -G Ninja -S "$root" -B "$out/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DFIZZ_WIN_PREFIX="$prefix" -DFIZZ_WINE_PREFIX="$out/wine" -DCMAKE_BUILD_TYPE=Release \
    -DFIZZ_WERROR=ON -DFIZZ_WITH_SNDFILE=OFF -DFIZZ_WITH_SDL=OFF -DFIZZ_BUILD_BENCH=OFF \
    -DFIZZ_BUILD_SERVER=OFF >/dev/null
  cmake --build "$out/build" -j "$jobs"
}

wine_prefix() {
  if [ ! -f "$out/wine/system.reg" ]; then
    mkdir -p "$out/wine"
    WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine wineboot --init \
      >/dev/null 2>&1
  fi
}

# Each test binary once under Wine; a replay recorded by the Linux build (FIZZ_LINUX_FIZZLARK, or
# build/ci's when there is one) must match.
step_test() {
  wine_prefix
  local linux=${FIZZ_LINUX_FIZZLARK:-}
  [ -n "$linux" ] || [ ! -x "$root/build/ci/fizzlark" ] || linux=$root/build/ci/fizzlark
  ./scripts/wine-tests.sh "$out/build" $linux
}

step_dist() {
  cmake --build "$out/build" -j "$jobs" --target fizzlark_windows_dist
}

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(deps build test dist)
for s in "${steps[@]}"; do
  case $s in
    deps | build | test | dist) "step_$s" ;;
    all) step_deps; step_build; step_test; step_dist ;;
    *) echo "windows.sh: unknown step '$s' (deps, build, test, dist or all)" >&2; exit 64 ;;
  esac
done
