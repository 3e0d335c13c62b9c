#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows edition, cross-built with MinGW-w64 and tested under Wine, all from Debian 12.
# Usage: scripts/windows.sh [deps|build|test|dist|all]...   (no step: all)
#   deps   SDL2, libpng and curl from Debian's source packages, GoogleTest from /usr/src, built
#          once into build/windows/deps/prefix (rebuilt when this script's recipe changes)
#   build  the game, its window module and tests in build/windows/build (warnings are errors)
#   test   the tests under Wine, every test binary once (scripts/wine-tests.sh), in the Wine
#          prefix build/windows/wine; then the zip's window under Xvfb (wine-window-test.sh)
#          and the installer (wine-installer-test.sh)
#   dist   build/windows/dist/fizzlark-<version>-windows-x64.zip, and its -setup.exe (NSIS)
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
  # nlohmann-json is headers only: Debian's own, beside the libraries built for Windows.
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  cmake -G Ninja -S "$root" -B "$out/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DFIZZ_WIN_PREFIX="$prefix" -DFIZZ_WINE_PREFIX="$out/wine" -DCMAKE_BUILD_TYPE=Release \
    -DFIZZ_WERROR=ON -DFIZZ_WITH_SNDFILE=OFF -DFIZZ_WITH_SDL=ON -DFIZZ_BUILD_BENCH=OFF -DFIZZ_BUILD_SERVER=OFF \
    >/dev/null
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
  # The window as a player unpacks it, when the zip is made (the dist step).
  local zip
  zip=$(ls "$out"/dist/fizzlark-*-windows-x64.zip 2>/dev/null | head -1 || true)
  if [ -n "$zip" ]; then
    ./scripts/wine-window-test.sh "$zip"
    [ ! -f "${zip%.zip}-setup.exe" ] || ./scripts/wine-installer-test.sh "${zip%.zip}-setup.exe"
  else
    echo "windows.sh: no zip yet (the dist step): the window test skipped"
  fi
}

# The DLLs a program or DLL imports that are not Windows' own: found in the dependencies'
# prefix, MinGW's sysroot or the posix C++ runtime, and followed in turn.
runtime_dlls() {
  local runtime seen=" " queue=("$@") file name found
  runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
  while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for name in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
      case " $seen " in *" $name "*) continue ;; esac
      seen="$seen$name "
      found=""
      for dir in "$prefix/bin" /usr/x86_64-w64-mingw32/lib "$runtime"; do
        [ -f "$dir/$name" ] && found=$dir/$name && break
      done
      [ -n "$found" ] || continue  # Windows' own (KERNEL32, msvcrt, USER32...) or the program
      echo "$found"
      queue+=("$found")
    done
  done
}

step_dist() {
  local version name stage
  version=$(sed -n 's/^project(fizzlark VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  name=fizzlark-$version-windows-x64
  stage=$out/dist/$name
  rm -rf "$out/dist"
  mkdir -p "$stage/licences"
  cp "$out/build/fizzlark.exe" "$out/build/fizzlark-window.dll" data/fizzlark.002 data/fizzlark.003 \
    "$stage/"
  runtime_dlls "$stage/fizzlark.exe" "$stage/fizzlark-window.dll" | sort -u | xargs -r cp -t "$stage/"
  x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll
  # Notepad before Windows 10 shows only CRLF line ends.
  crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
  crlf dist/windows/README.txt "$stage/README.txt"
  crlf LICENSE "$stage/LICENSE.txt"
  crlf data/fizzlark.003.LICENSE "$stage/licences/font-fizzlark.003.txt"
  crlf src/platform/fonts/LICENSE-unifont.txt "$stage/licences/unifont.txt"
  crlf src/platform/fonts/LICENSE-sdl2_gfx.txt "$stage/licences/SDL2_gfx-font.txt"
  for lib in SDL2 libpng curl; do crlf "$prefix/licences/$lib.txt" "$stage/licences/$lib.txt"; done
  sed -n '/Copyright (C)/,/\*\//p' /usr/x86_64-w64-mingw32/include/zlib.h >"$out/zlib.txt"
  crlf "$out/zlib.txt" "$stage/licences/zlib.txt"
  crlf /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime-libstdc++-libgcc.txt"
  crlf /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64-winpthreads.txt"
  (cd "$out/dist" && zip -qrX9 "$name.zip" "$name")
  # The installer, from the same files, where Debian's NSIS is installed (the windows set has it).
  if command -v makensis >/dev/null; then
    makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out/dist/$name-setup.exe" \
      dist/windows/fizzlark.nsi >/dev/null
    echo "windows.sh: $out/dist/$name-setup.exe, $(stat -c %s "$out/dist/$name-setup.exe") bytes"
  fi
  echo "windows.sh: $out/dist/$name.zip, $(stat -c %s "$out/dist/$name.zip") bytes:"
  (cd "$out/dist" && unzip -l "$name.zip" | sed -n 's/^ *\([0-9]\+\) .*  '"$name"'\/\(..*\)$/  \2 \1/p')
}

steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(deps build dist test)
for s in "${steps[@]}"; do
  case $s in
    deps | build | test | dist) "step_$s" ;;
    all) step_deps; step_build; step_dist; step_test ;;
    *) echo "windows.sh: unknown step '$s' (deps, build, test, dist or all)" >&2; exit 64 ;;
  esac
done
