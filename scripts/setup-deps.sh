#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Snapvane needs to build, run and test, when
# they are missing. Uses sudo when not root; downloads nothing else.
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ ninja-build pkg-config
  qt6-base-dev libqt6svg6-dev
  # the Qt platform plugin of Wayland sessions; wl-copy keeps a copied
  # picture on a Wayland clipboard after the program ends
  qt6-wayland wl-clipboard
  libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libxcb1-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-shape0-dev libxcb-randr0-dev
  # the capture sound: the desktop's event-sound library, its sound-server
  # output and the sound theme that has "screen-capture"
  libcanberra-dev libcanberra-pulse sound-theme-freedesktop
  libgtest-dev libgmock-dev libbenchmark-dev
  # GUI tests: X server, window manager, "another program", tray host
  xvfb xauth openbox xdotool x11-utils x11-xserver-utils xclip trayer
  # tray tests: a session bus of their own for the StatusNotifierItem host
  dbus-daemon
  # sound test: a private sound server with a null output, and its client tool
  pulseaudio pulseaudio-utils
  # printing tests rasterise the PDF jobs; the manual's link check
  poppler-utils python3
  # start-up benchmark peers (bench/startup_vs_peers.sh)
  ksnip flameshot bc
  # independent codecs used as test oracles and benchmark peers
  imagemagick netpbm python3-pil libtiff-tools giflib-tools libjpeg-turbo-progs pngcheck
  libgif-dev libtiff-dev libfftw3-dev
  # clipboard-manager test (a manager that saves the clipboard at exit)
  xfce4-clipman
  # capture benchmark peers
  scrot maim
  # conversion benchmark peer (bench/convert_vs_vips.sh)
  libvips-tools
  # metafile tests draw text with these fonts; wmf2gd and inkscape make the
  # comparison pictures (tests/data/metafile/*.sh, bench/metafile_vs_peers.sh);
  # the fuzz build's runtime
  fonts-dejavu-core fonts-urw-base35 libwmf-bin inkscape libclang-rt-14-dev
  # the headless Wayland test desktop (scripts/wayland-desktop.sh): the
  # compositor, its screenshot tool, the portal front end with the wlr and
  # gtk backends, the media server the wlr backend connects to, python's
  # D-Bus for the fake shortcuts backend, the Wayland client library and
  # scanner for the test mouse, a virtual keyboard, XWayland for X11
  # programs on that desktop (no slurp: the desktop hides it anyway, since
  # with it an interactive screenshot would wait for a mouse)
  sway grim xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk
  pipewire python3-dbus python3-gi libglib2.0-bin util-linux
  libwayland-dev libwayland-bin wtype xwayland
  # second compiler of the build-type matrix; the format check
  clang clang-format
  # the Debian package and its checks: dpkg-shlibdeps, lintian, the
  # desktop-entry and AppStream validators, man, both shells' completion,
  # starting the program from its desktop entry
  dpkg-dev lintian desktop-file-utils appstream man-db bash-completion zsh dex
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
