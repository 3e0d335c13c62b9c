#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages a task needs; skips what is there, and says nothing when all is.
# Usage: scripts/install-deps.sh [SET...]   (no SET: every set)
#   play     build the game and play it in a window          (scripts/play.sh)
#   test     build and run the whole test suite, benchmarks   (scripts/test.sh, tsan.sh)
#   web      build the web edition and serve it              (scripts/play-web.sh)
#   package  build the Debian package, install and play it   (scripts/package.sh, package-test.sh)
#   server   the board server and its tests: HTTP, JSON, SQLite, PostgreSQL, seccomp, curl
#            (scripts/serve.sh; test.sh, fuzz.sh and package.sh, which build the server too)
#   fuzz     clang's libFuzzer and sanitizer runtimes         (scripts/fuzz.sh)
#   windows  cross-build the Windows edition, test it under Wine, zip it (scripts/windows.sh)
#   all      all of the above                                (.ci/run)
set -euo pipefail

declare -A sets
# The window speaks to a board through libcurl, its JSON through nlohmann-json.
sets[play]="build-essential cmake ninja-build pkg-config libsdl2-dev libx11-dev libxext-dev libpng-dev
  libsndfile1-dev libcurl4-openssl-dev nlohmann-json3-dev"
# Xvfb and its tools drive the window tests; desktop-file-utils, appstream, man-db,
# bash-completion, shared-mime-info, xdg-utils and libglib2.0-bin (gio) check the installed files; Chromium the web edition (built by the web set); unifont, libsdl2-gfx-dev and
# console-setup-linux hold the fonts tools/make_fonts.py converts, so its check can run;
# cpp-httplib makes the small boards the board client's tests speak to; clang-format keeps the
# house layout (scripts/check-format.sh); libxdamage-dev builds tools/first_picture, which times
# bench/first_picture.sh; xfonts-base gives Xvfb the core fonts SDL's message box draws with.
sets[test]="${sets[play]} libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xdotool x11-apps x11-utils imagemagick desktop-file-utils appstream man-db bash-completion
  shared-mime-info xdg-utils libglib2.0-bin python3 clang-format libxdamage-dev xfonts-base
  chromium chromium-driver python3-selenium unifont libsdl2-gfx-dev console-setup-linux"
sets[web]="cmake ninja-build emscripten python3"
# package-test.sh checks the package as Debian would (lintian, devscripts' hardening-check), its
# manual pages, metadata and completion, plays the installed game in a window and fetches the
# installed server's pages (python3); systemd's systemd-analyze scores the server unit's exposure.
sets[package]="${sets[play]} dpkg-dev fakeroot file lintian devscripts
  man-db appstream bash-completion xvfb python3 systemd"
sets[server]="build-essential cmake ninja-build pkg-config libboost-dev libcpp-httplib-dev nlohmann-json3-dev
  libsqlite3-dev sqlite3 libpq-dev postgresql libseccomp-dev libcurl4-openssl-dev wrk"
sets[fuzz]="cmake ninja-build clang-14 libclang-rt-14-dev"
# MinGW-w64's posix compilers (std::thread needs them) and Wine to run what they make; dpkg-dev
# unpacks the source packages SDL2, libpng and curl are built from, googletest is the tests' own
# source; zip and NSIS make what a player downloads; Xvfb and xdotool drive the window test.
sets[windows]="cmake ninja-build pkg-config dpkg-dev g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64
  googletest nlohmann-json3-dev zip nsis xvfb xdotool x11-apps imagemagick python3"

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(all)
packages=()
for set in "${wanted[@]}"; do
  if [ "$set" = all ]; then
    for name in "${!sets[@]}"; do read -ra more <<<"${sets[$name]//$'\n'/ }"; packages+=("${more[@]}"); done
  elif [ -n "${sets[$set]:-}" ]; then
    read -ra more <<<"${sets[$set]//$'\n'/ }"
    packages+=("${more[@]}")
  else
    echo "install-deps.sh: unknown set '$set' (play, test, web, package, server, fuzz, windows or all)" >&2
    exit 64
  fi
done
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)

# One query for all of them; a package dpkg has never heard of prints nothing on stdout.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
            awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
