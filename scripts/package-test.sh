#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package and checks it as Debian would (lintian pedantic, hardening), installs
# it with apt, checks the installed manual pages, AppStream metadata and bash completion, plays
# the installed game as a new user would (fresh HOME, an unrelated folder), checks where the
# scores land and that they are kept, and removes the package again. The server's package the
# same way, then enabled as the README says, removed and purged: nothing of it may be left.
# Needs root or sudo; CI runs it on a clean machine.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
fail() { echo "package-test: $*" >&2; exit 1; }

for package in fizzlark fizzlark-server fizzlark-web; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    fail "$package is already installed here; this test would remove it"
  fi
done
state=/var/lib/fizzlark-server
if [ -e "$state" ] || [ -L "$state" ]; then fail "$state is here already; this test would remove it"; fi
debs=$("$top/scripts/package.sh")
deb=$(tail -n 1 <<<"$debs")
server_deb=$(grep '/fizzlark-server_[^/]*\.deb$' <<<"$debs" || true)
[ -f "$deb" ] || fail "no package was built"
web_deb=$(grep '/fizzlark-web_[^/]*\.deb$' <<<"$debs" || true)
[ -f "$server_deb" ] || fail "no server package was built"
[ -f "$web_deb" ] || fail "no web edition package was built"

# Lintian, pedantic and with every informational tag: nothing at all may be said.
for package in "$deb" "$server_deb" "$web_deb"; do
  tags=$(lintian --pedantic -I -E "$package" 2>/dev/null) || fail "lintian failed on $package: $tags"
  [ -z "$tags" ] || fail "lintian: $tags"
done

work=$(mktemp -d)
xvfb=""
server=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq fizzlark-server fizzlark-web fizzlark \
    >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server's unit as packaged, scored as systemd scores its exposure: "OK" (3.0 or lower).
if [ -n "$server_deb" ]; then
  dpkg-deb -x "$server_deb" "$work/server"
  unit=$(find "$work/server" -path '*/lib/systemd/system/fizzlark-server.service' | head -n 1)
  [ -n "$unit" ] || fail "no systemd unit in $server_deb"
  exposure=$(systemd-analyze security --offline=true "$unit" 2>&1 |
             sed -n 's/^.*Overall exposure level for [^:]*: \([0-9.]*\) .*$/\1/p')
  [ -n "$exposure" ] || fail "systemd-analyze gave no exposure level for $unit"
  awk -v e="$exposure" 'BEGIN { exit !(e <= 3.0) }' ||
    fail "the server's unit is exposed at $exposure (systemd-analyze security; 3.0 at most)"
fi
cp "$deb" "$work/"  # apt reads a local package as the _apt user: keep it where that user can
chmod 755 "$work"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "$work/$(basename "$deb")" >/dev/null
game=/usr/games/fizzlark
[ -x "$game" ] || fail "$game is not installed"

# Built with Debian's hardening flags: PIE, stack protector, fortify, relro and bind now. Not
# control flow protection: Debian 12's own start files (crt1.o) lack it, so no program linked
# here can have it.
module=$(dpkg -L fizzlark | grep -E '/fizzlark-window\.so$') || fail "no window module installed"
hardening=$(hardening-check --nocfprotection "$game" "$module" 2>&1) || fail "hardening-check: $hardening"
# The manual pages as man finds them, without a warning; the metadata as a software centre reads it.
for page in "6 fizzlark" "5 fizzlark.cfg"; do
  # shellcheck disable=SC2086
  path=$(man -w $page 2>/dev/null) || fail "man does not find $page"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$path" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $path: $warnings"
done
appstreamcli validate --no-net --pedantic /usr/share/metainfo/org.fizzlark.fizzlark.metainfo.xml \
  >"$work/appstream" 2>&1 || fail "AppStream metadata: $(cat "$work/appstream")"
# bash-completion loads the installed completion on demand, from Debian's folder, and it completes.
loaded=$(bash -c 'source /usr/share/bash-completion/bash_completion && __load_completion fizzlark &&
                  complete -p fizzlark') || fail "bash-completion does not load a completion for fizzlark"
[ "$loaded" = "complete -F _fizzlark fizzlark" ] || fail "bash-completion loaded: $loaded"
"$top/tests/install/completion_test.sh" /usr/share/bash-completion/completions/fizzlark "$game" >/dev/null ||
  fail "the installed bash completion"

home="$work/home"
elsewhere="$work/somewhere/else"
mkdir -p "$home" "$elsewhere"
run() { (cd "$elsewhere" && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" "$@"); }

# Headless: the scores stay in the current folder; the installed picture and font are found.
out=$(run "$game" --headless --vram-cost=0 --max-time=4000 || true)
grep -q "Images...found." <<<"$out" || fail "headless: no picture: $out"
grep -q "Font...found." <<<"$out" || fail "headless: no font"
[ -f "$elsewhere/fizzlark.001" ] || fail "headless: no score file in the current folder"
rm "$elsewhere/fizzlark.001"
[ -z "$(ls -A "$home")" ] || fail "headless: the home was touched: $(ls -A "$home")"

# In a window, twice: the score file is made in the home's game directory, then found again.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
printf '2000 down Alt\n2000 down X\n' >"$work/keys"
scores="$home/.local/share/fizzlark/fizzlark.001"
for round in 1 2; do
  out=$(run env DISPLAY=":$(head -n 1 "$work/display")" timeout 60 "$game" --script="$work/keys") ||
    fail "round $round: the game exited with $?"
  [ "$(stat -c %s "$scores" 2>/dev/null)" = 1500 ] || fail "round $round: no score file at $scores"
  case $round in
    1) grep -q "Top 10 data...not found. New created." <<<"$out" || fail "round 1: $out"
       cp "$scores" "$work/first" ;;
    2) grep -q "Top 10 data...found." <<<"$out" || fail "round 2: the scores were not kept: $out"
       cmp -s "$scores" "$work/first" || fail "round 2: the score file changed without a game" ;;
  esac
done
[ -z "$(ls -A "$elsewhere")" ] || fail "the window wrote into the current folder: $(ls -A "$elsewhere")"

# The server: installing it starts and enables nothing; the README's `systemctl enable` is undone
# by purge (the link, the helper's record of it and the board's state folder), not by removal.
apt() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get "$@" -y -qq >/dev/null; }
cp "$server_deb" "$web_deb" "$work/"
recommends=$(dpkg-deb -f "$server_deb" Recommends)
[[ $recommends == fizzlark-web* ]] || fail "the server recommends '$recommends', not the web edition"
apt install --no-install-recommends "$work/$(basename "$server_deb")" "$work/$(basename "$web_deb")"
[ -x /usr/bin/fizzlark-server ] || fail "/usr/bin/fizzlark-server is not installed"
# Started as the unit starts it, but on a free port: it serves the installed web edition unasked.
/usr/bin/fizzlark-server --listen=127.0.0.1:0 --db="$work/board.db" --workers=0 2>"$work/server.log" &
server=$!
for _ in $(seq 100); do grep -q "listening on" "$work/server.log" && break; sleep 0.1; done
address=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$work/server.log" | head -n 1)
[ -n "$address" ] || fail "the installed server did not start: $(cat "$work/server.log")"
fetch() { python3 -c 'import sys, urllib.request; sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1]).read())' "$1"; }
fetch "${address}play/index.html" >/dev/null || fail "the installed server does not serve /play/"
fetch "${address}play/fizzlark.wasm" >/dev/null || fail "the installed server does not serve the game"
fetch "$address" | grep -qF 'href="/play/index.html"' || fail "the board page does not link the web edition"
kill "$server"
wait "$server" || true
server=""
unit=fizzlark-server.service
link=/etc/systemd/system/multi-user.target.wants/$unit
leftovers() {
  find /etc/systemd /var/lib/systemd /var/lib/private /var/lib -maxdepth 3 -name 'fizzlark-server*' \
    -not -path '/var/lib/dpkg/*' 2>/dev/null | sort -u
}
if [ -L "$link" ] || [ -e "$state" ]; then fail "installing the server enabled it or made its state"; fi
$sudo systemctl enable "$unit" 2>/dev/null || fail "systemctl enable $unit"
[ -L "$link" ] || fail "systemctl enable made no link at $link"
if [ -d /run/systemd/system ]; then
  $sudo systemctl start "$unit"
  for _ in $(seq 100); do [ -e "$state/board.db" ] && break; sleep 0.1; done
else  # no systemd here (a container): the state folder as StateDirectory= under DynamicUser= makes it
  $sudo mkdir -p -m 0700 /var/lib/private/fizzlark-server
  $sudo ln -s private/fizzlark-server "$state"
  $sudo touch "$state/board.db"
fi
[ -e "$state/board.db" ] || fail "the enabled server made no board at $state/board.db"
apt remove fizzlark-server
[ ! -e /usr/bin/fizzlark-server ] || fail "/usr/bin/fizzlark-server is still there after removal"
[ -e "$state/board.db" ] || fail "removal took the board away (only purge may)"
[ -L "$link" ] || fail "removal forgot that the operator enabled the server"
if [ -d /run/systemd/system ] && systemctl is-active --quiet "$unit"; then
  fail "the removed server still runs"
fi
apt purge fizzlark-server fizzlark-web
[ -z "$(leftovers)" ] || fail "purging the server left: $(leftovers)"

installed_kb=$(dpkg-query -W -f='${Installed-Size}' fizzlark)
depends=$(dpkg-query -W -f='${Depends}' fizzlark)
$sudo env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq fizzlark >/dev/null
[ ! -e "$game" ] || fail "$game is still there after removal"
echo "package-test: $(basename "$deb"): $(stat -c %s "$deb") bytes, installed $installed_kb KiB"
echo "package-test: depends on $depends"
echo "package-test: lintian --pedantic said nothing; hardening-check:"
sed 's/^/package-test:   /' <<<"$hardening"
[ -n "$server_deb" ] && echo "package-test: the server's systemd unit: exposure $exposure (3.0 at most)"
echo "package-test: installed, man pages, metainfo and completion checked, played headless and in a window, scores kept, removed"
echo "package-test: $(basename "$server_deb"): installed, enabled, removed (board and link kept), purged (nothing left)"
echo "package-test: $(basename "$web_deb"): served under /play/ by the installed server, linked from its board page"
