#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a staging folder under an unusual prefix and checks what a desktop
# and a player get: every file in place, the desktop, AppStream and man validators clean, and the
# installed binary finding its picture and font from where it is.
# Usage: install_test.sh BUILD_DIR [icons|no-icons]   (no-icons: a build without libpng)
set -euo pipefail
build=$1
icons=${2:-icons}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

prefix=/opt/fizz
DESTDIR="$work/stage" cmake --install "$build" --prefix "$prefix" >/dev/null
root="$work/stage$prefix"
[ -d "$work/stage$prefix" ] || fail "DESTDIR was not honoured"

for f in bin/fizzlark share/fizzlark/fizzlark.002 share/fizzlark/fizzlark.003 \
         share/applications/fizzlark.desktop share/metainfo/org.fizzlark.fizzlark.metainfo.xml \
         share/man/man6/fizzlark.6.gz share/man/man5/fizzlark.cfg.5.gz \
         share/bash-completion/completions/fizzlark share/doc/fizzlark/copyright share/doc/fizzlark/changelog.gz share/doc/fizzlark/fizzlark.003.LICENSE \
         share/doc/fizzlark/LICENSE-unifont.txt share/doc/fizzlark/LICENSE-sdl2_gfx.txt; do
  [ -f "$root/$f" ] || fail "missing $prefix/$f"
done
[ -x "$root/bin/fizzlark" ] || fail "bin/fizzlark is not executable"
# Nothing of the build or the tests goes to a player.
extra=$(cd "$root" && find . -type f | grep -E 'test_|bench|make_|window_probe|\.a$' || true)
[ -z "$extra" ] || fail "installed but not for players: $extra"

if [ "$icons" = icons ]; then
  for size in 16 24 32 48 64 128 256; do
    icon="$root/share/icons/hicolor/${size}x${size}/apps/fizzlark.png"
    [ -f "$icon" ] || fail "missing icon $size"
    got=$(identify -format '%wx%h %[channels]' "$icon")
    [ "$got" = "${size}x${size} srgba" ] || fail "icon $size is '$got'"
  done
else
  [ ! -e "$root/share/icons" ] || fail "a build without libpng installed icons"
fi

# The validator reports some errors with a zero exit: anything it says is a failure.
said=$(desktop-file-validate "$root/share/applications/fizzlark.desktop" 2>&1) || fail "desktop file: $said"
[ -z "$said" ] || fail "desktop file: $said"
appstreamcli validate --no-net --pedantic "$root/share/metainfo/org.fizzlark.fizzlark.metainfo.xml" \
  >"$work/appstream" 2>&1 || { cat "$work/appstream"; fail "AppStream metadata"; }
for page in man6/fizzlark.6.gz man5/fizzlark.cfg.5.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done

# A .replay opens from a file manager in the window that watches it: its type by its name and
# by its first line, and the entry that opens it, as the system's tools see them once the
# package's triggers have run (update-mime-database, update-desktop-database).
for f in share/mime/packages/fizzlark.xml share/applications/fizzlark-replay.desktop; do
  [ -f "$root/$f" ] || fail "missing $prefix/$f"
done
said=$(desktop-file-validate "$root/share/applications/fizzlark-replay.desktop" 2>&1) || fail "replay desktop file: $said"
[ -z "$said" ] || fail "replay desktop file: $said"
grep -qx 'Exec=fizzlark --replay=%f' "$root/share/applications/fizzlark-replay.desktop" ||
  fail "the replay's desktop entry does not watch the file it is given"
update-mime-database "$root/share/mime" >/dev/null
update-desktop-database "$root/share/applications"
mkdir "$work/desk"
desk=(env PATH="$root/bin:$PATH" HOME="$work/desk" XDG_DATA_HOME="$work/desk" XDG_CONFIG_HOME="$work/desk"
      XDG_DATA_DIRS="$root/share" XDG_CURRENT_DESKTOP=GNOME)
printf 'fizzlark-replay 2\nprogram 1\n' >"$work/desk/run.replay"
printf 'fizzlark-replay 2\nprogram 1\n' >"$work/desk/no-name"
printf 'not one\n' >"$work/desk/other.txt"
for f in run.replay no-name; do
  got=$("${desk[@]}" xdg-mime query filetype "$work/desk/$f")
  [ "$got" = application/x-fizzlark-replay ] || fail "xdg-mime says $f is '$got'"
done
got=$("${desk[@]}" xdg-mime query filetype "$work/desk/other.txt")
[ "$got" = text/plain ] || fail "xdg-mime says a text file is '$got'"
got=$("${desk[@]}" gio mime application/x-fizzlark-replay)
grep -q 'Default application for .application/x-fizzlark-replay.: fizzlark-replay.desktop' <<<"$got" ||
  fail "gio mime: $got"

# The man page names every option the program takes.
options=$("$root/bin/fizzlark" --help | grep -oE '^ +--[a-z-]+' | tr -d ' ' | sort -u)
[ -n "$options" ] || fail "no options in --help"
page=$(MANWIDTH=200 man -l "$root/share/man/man6/fizzlark.6.gz" 2>/dev/null)
for option in $options; do
  grep -qe "$option" <<<"$page" || fail "the man page does not name $option"
done

# fizzlark.cfg(5) names every setting of the file the program writes on a first run.
"$root/bin/fizzlark" --headless --config="$work/first.cfg" --vram-cost=0 --max-time=0 >/dev/null 2>&1 || true
settings=$(grep -oE '^[a-z_]+ =' "$work/first.cfg" | cut -d' ' -f1)
[ -n "$settings" ] || fail "no settings in the file a first run writes"
cfg_page=$(MANWIDTH=400 man -l "$root/share/man/man5/fizzlark.cfg.5.gz" 2>/dev/null)
buttons=$(sed -n 's/.*BUTTON is one of \([^;]*\);.*/\1/p' <<<"$cfg_page" | sed "s/ and the d-pad's /, /" |
          tr -d ' ' | tr ',' '\n')
for setting in $settings; do
  case $setting in
    pad_*) grep -qxe "${setting#pad_}" <<<"$buttons" || fail "fizzlark.cfg(5) does not name the button of $setting" ;;
    *) grep -qe "^ *$setting = " <<<"$cfg_page" || fail "fizzlark.cfg(5) does not document $setting" ;;
  esac
done

"$(dirname "$0")/completion_test.sh" "$root/share/bash-completion/completions/fizzlark" "$root/bin/fizzlark" \
  >/dev/null || fail "the installed bash completion"

# The installed program, started elsewhere, finds the data installed beside it.
mkdir "$work/home" "$work/elsewhere"
out=$(cd "$work/elsewhere" && HOME="$work/home" "$root/bin/fizzlark" --headless --vram-cost=0 \
        --max-time=4000 || true)
grep -q "Images...found." <<<"$out" || fail "the installed binary found no picture: $out"
grep -q "Font...found." <<<"$out" || fail "the installed binary found no font"
echo "install_test: $(cd "$root" && find . -type f | wc -l) files installed under $prefix, all checks passed"
