#!/usr/bin/env bash
# Installs the Debian packages that building, testing and playing need; skips what is there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libx11-dev libpng-dev libsndfile1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev
  clang-14 libclang-rt-14-dev
  xvfb xdotool x11-apps x11-utils imagemagick
  desktop-file-utils appstream man-db dpkg-dev fakeroot file lintian devscripts bash-completion
  python3
  emscripten chromium chromium-driver python3-selenium
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
