#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install into a staging folder: every file lands where the desktop,
# man and the shells look for it, and the desktop entry and the AppStream
# metainfo pass their validators.
#   $1 = build folder, $2 = whether the GUI parts are built (ON/OFF)
set -u
BUILD="$1" GUI="$2"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$T" cmake --install "$BUILD" --prefix /usr >"$T/log" 2>&1 || fail "install failed: $(cat "$T/log")"
R="$T/usr"
want=(bin/snapvane-cli share/man/man1/snapvane-cli.1.gz share/bash-completion/completions/snapvane-cli
  share/zsh/vendor-completions/_snapvane-cli share/doc/snapvane/README.md)
if [ "$GUI" = ON ]; then
  want+=(bin/snapvane share/man/man1/snapvane.1.gz share/applications/org.snapvane.Snapvane.desktop
    share/metainfo/org.snapvane.Snapvane.metainfo.xml share/icons/hicolor/scalable/apps/org.snapvane.Snapvane.svg)
  for s in 16 22 24 32 48 64 128 256 512; do
    want+=("share/icons/hicolor/${s}x${s}/apps/org.snapvane.Snapvane.png")
  done
fi
for f in "${want[@]}"; do
  [ -s "$R/$f" ] || fail "not installed: $f"
done
"$R/bin/snapvane-cli" --version | grep -q '^snapvane-cli ' || fail "the installed snapvane-cli does not run"
if [ "$GUI" = ON ]; then
  # The installed command line finds its metafile renderer plug-in.
  ls "$R"/lib*/snapvane/libsnapvane_metafile.so "$R"/lib/*/snapvane/libsnapvane_metafile.so >/dev/null 2>&1 ||
    [ -n "$(find "$R" -name libsnapvane_metafile.so)" ] || fail "not installed: libsnapvane_metafile.so"
  "$R/bin/snapvane-cli" convert "$(dirname "$0")/../data/metafile/pillow/drawing.emf" "$T/drawing.png" >"$T/v" 2>&1 ||
    fail "the installed snapvane-cli does not draw an EMF: $(cat "$T/v")"
fi
if [ "$GUI" = ON ]; then
  for s in 16 22 24 32 48 64 128 256 512; do
    size="$(identify -format '%wx%h' "$R/share/icons/hicolor/${s}x${s}/apps/org.snapvane.Snapvane.png")"
    [ "$size" = "${s}x${s}" ] || fail "the ${s}x${s} icon is $size"
  done
  desktop-file-validate --no-hints "$R/share/applications/org.snapvane.Snapvane.desktop" >"$T/v" 2>&1 ||
    fail "desktop entry: $(cat "$T/v")"
  [ ! -s "$T/v" ] || fail "desktop entry: $(cat "$T/v")"
  appstreamcli validate --no-net "$R/share/metainfo/org.snapvane.Snapvane.metainfo.xml" >"$T/v" 2>&1 ||
    fail "metainfo: $(cat "$T/v")"
  # Every screenshot the metainfo names is one of docs/.
  src="$(dirname "$0")/../../docs"
  for img in $(grep -o '<image>[^<]*</image>' "$R/share/metainfo/org.snapvane.Snapvane.metainfo.xml" |
    sed -e 's|</image>||' -e 's|.*/||'); do
    [ -f "$src/$img" ] || fail "the metainfo shows $img, which docs/ does not hold"
  done
fi
echo "ok"
