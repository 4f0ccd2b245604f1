#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A private, headless Wayland desktop for tests and manual runs:
#
#   bash scripts/wayland-desktop.sh [options] run CMD [ARG...]
#
# starts sway on a headless output (pixman renderer, no input devices), a
# session bus of its own, pipewire and xdg-desktop-portal with the wlr
# (Screenshot) and gtk (Access, Settings, ...) backends, runs CMD inside it
# as the desktop's user, stops everything again and exits with CMD's code.
#
# Everything runs in new mount and PID namespaces: /tmp is a private tmpfs
# (the wlr backend writes every screenshot to the fixed path /tmp/out.png,
# and the X server sockets of the host stay out of sight; the folders of
# the host's /tmp that the run needs are mounted back in), and when the
# namespace's first process ends the kernel ends every process in it, so a
# failing or killed test leaves nothing behind. Run as root (as CI does),
# the desktop runs as the user "nobody" (sway refuses root) with only the
# capability to read and search files, so it can run programs from any
# build tree; run as an ordinary user, a user namespace maps that user
# through and unprivileged user namespaces must be allowed.
#
# Options:
#   --size WxH      size of the headless output (default 1280x800)
#   --xwayland      also start XWayland and set DISPLAY for CMD (X11
#                   programs on the Wayland desktop)
#   --shortcuts     offer org.freedesktop.portal.GlobalShortcuts through
#                   the fake backend scripts/wayland-fake-shortcuts.py
#   --own DIR       give DIR (and its contents) to the desktop's user
#                   first, so that CMD can write there (may repeat; run as
#                   an ordinary user, DIR is that user's already)
#   --timeout SECS  end CMD after SECS seconds (default 300; exit code 124)
#   --share DIR     keep DIR visible inside the desktop when it lies under
#                   /tmp (may repeat; this script's source tree, the
#                   current folder, CMD's program and the folders of --own
#                   and --logs are kept visible anyway)
#   --logs DIR      copy the desktop's logs into DIR at the end
#
# Inside, CMD finds WAYLAND_DISPLAY, XDG_RUNTIME_DIR, SWAYSOCK,
# DBUS_SESSION_BUS_ADDRESS, XDG_CURRENT_DESKTOP=sway:gnome,
# XDG_SESSION_TYPE=wayland, QT_QPA_PLATFORM=wayland, a HOME of its own and
# SNAPVANE_DESKTOP_LOGS (the folder of the daemons' logs); DISPLAY is unset
# unless --xwayland.
# With --shortcuts, the test makes the fake backend send a shortcut with
#   gdbus call --session --dest org.freedesktop.impl.portal.desktop.snapvanetest \
#     --object-path /org/snapvane/FakeShortcuts \
#     --method org.snapvane.FakeShortcuts.Activate F5
# (Deactivate likewise; Bound lists what the clients bound).
set -euo pipefail

self="$(readlink -f "$0")"
here="$(dirname "$self")"
repo="$(dirname "$here")"

die() {
  echo "wayland-desktop: $*" >&2
  exit 1
}

usage() {
  sed -n '3,/^set -euo/p' "$self" | grep '^#' | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# The options travel unchanged through the stages below.
size=1280x800
shortcuts=0
xwayland=0
timeout_s=300
logs_out=""
own=()
share=()
parse() {
  while [ $# -gt 0 ]; do
    case "$1" in
      --size) size="${2:?}"; shift 2 ;;
      --shortcuts) shortcuts=1; shift ;;
      --xwayland) xwayland=1; shift ;;
      --own) own+=("$(readlink -f "${2:?}")"); shift 2 ;;
      --share) share+=("$(readlink -f "${2:?}")"); shift 2 ;;
      --timeout) timeout_s="${2:?}"; shift 2 ;;
      --logs) logs_out="$(readlink -m "${2:?}")"; shift 2 ;;
      run)
        shift
        [ $# -gt 0 ] || usage
        cmd=("$@")
        # A program named by its path is shared with the desktop (below).
        case "${cmd[0]}" in */*) cmd[0]="$(readlink -f "${cmd[0]}")" ;; esac
        return
        ;;
      *) usage ;;
    esac
  done
  usage
}

# Stage 1: check the tools, then re-enter in new namespaces.
outer() {
  local t missing=()
  for t in sway swaymsg dbus-daemon gdbus pipewire /usr/libexec/xdg-desktop-portal \
    /usr/libexec/xdg-desktop-portal-wlr /usr/libexec/xdg-desktop-portal-gtk unshare setpriv timeout; do
    command -v "$t" >/dev/null 2>&1 || missing+=("$t")
  done
  if [ "$xwayland" = 1 ]; then
    command -v Xwayland >/dev/null 2>&1 || missing+=(Xwayland)
  fi
  if [ "$shortcuts" = 1 ]; then
    /usr/bin/python3 -c 'import dbus, gi.repository.GLib' 2>/dev/null || missing+=("python3-dbus/python3-gi")
  fi
  [ ${#missing[@]} -eq 0 ] || die "missing: ${missing[*]} (bash scripts/setup-deps.sh installs them)"
  [[ "$size" =~ ^[0-9]+x[0-9]+$ ]] || die "--size wants WxH, not '$size'"
  [ -z "$logs_out" ] || mkdir -p "$logs_out" || die "cannot make $logs_out"
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --mount --pid --fork --kill-child --mount-proc --propagation private \
      "$self" __setup "$@"
  fi
  exec unshare --user --map-root-user --mount --pid --fork --kill-child --mount-proc \
    --propagation private "$self" __setup "$@"
}

# Stage 2: the first process of the namespaces, still privileged there:
# the private /tmp, the desktop's folders, then become the desktop's user.
setup() {
  # The host's /tmp stays reachable through a descriptor, so that folders
  # there which the run needs (a build tree under /tmp, say) can be
  # mounted back into the private /tmp at their own paths.
  exec 8</tmp
  mount -t tmpfs -o mode=1777,size=512m snapvane-desktop /tmp || die "cannot mount a private /tmp"
  local base=/tmp/snapvane-desktop
  mkdir -p "$base"
  local p top
  for p in "$repo" "${SNAPVANE_DESKTOP_CWD:-/}" "${own[@]}" "${share[@]}" "$logs_out" "${cmd[0]}"; do
    case "$p" in /tmp/?*) ;; *) continue ;; esac
    top="${p#/tmp/}"
    top="${top%%/*}"
    [ "$top" != snapvane-desktop ] || die "/tmp/snapvane-desktop is the desktop's own folder"
    [ ! -e "/tmp/$top" ] || continue
    if [ -d "/proc/self/fd/8/$top" ]; then
      mkdir "/tmp/$top"
    elif [ -e "/proc/self/fd/8/$top" ]; then
      touch "/tmp/$top"
    else
      continue
    fi
    mount --no-canonicalize --bind "/proc/self/fd/8/$top" "/tmp/$top" || die "cannot share /tmp/$top"
  done
  exec 8<&-
  # The wlr backend lets slurp choose the area of an interactive
  # screenshot; nobody moves a mouse here, so it would wait forever. Where
  # it is installed, it is replaced by a failing program in this namespace.
  local s
  for s in /usr/bin/slurp /usr/local/bin/slurp; do
    [ ! -e "$s" ] || mount --bind /bin/false "$s" || die "cannot hide $s"
  done
  if grep -qE '^ +0 +0 +[0-9]{5,}' /proc/self/uid_map; then
    # Real root: the desktop runs as nobody, who may read and search any
    # file (to start programs from any build tree) and nothing more.
    local uid gid
    uid="$(id -u nobody)"
    gid="$(id -g nobody)"
    chown "$uid:$gid" "$base"
    local d
    for d in "${own[@]}"; do chown -R "$uid:$gid" "$d"; done
    as_user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups
      --inh-caps=+dac_read_search --ambient-caps=+dac_read_search)
  else
    # An ordinary user: map that user through a nested user namespace so
    # that sway does not see root.
    local host_uid host_gid
    host_uid="$(awk '{print $2; exit}' /proc/self/uid_map)"
    host_gid="$(awk '{print $2; exit}' /proc/self/gid_map)"
    as_user=(unshare --user --map-user="$host_uid" --map-group="$host_gid")
  fi
  # Stage 3 runs as a child, so that this first process can still copy the
  # logs out at the end; when it ends, the kernel ends whatever is left.
  local rc=0
  trap '' INT
  trap 'kill -TERM "$child" 2>/dev/null' TERM
  # (A background job would read /dev/null: CMD gets this stdin.)
  exec 3<&0
  "${as_user[@]}" "$self" __session "$@" <&3 3<&- &
  child=$!
  exec 3<&-
  wait "$child" || rc=$?
  if [ "$rc" -gt 128 ] && kill -0 "$child" 2>/dev/null; then wait "$child" || rc=$?; fi
  if [ -n "$logs_out" ]; then
    mkdir -p "$logs_out" && cp -r "$base/logs/." "$logs_out/" || echo "wayland-desktop: could not copy the logs to $logs_out" >&2
  fi
  exit "$rc"
}

pids=()
start() {  # start LOGNAME CMD...: in the background, output to the log
  local name="$1"
  shift
  "$@" >"$LOGS/$name.log" 2>&1 &
  pids+=($!)
}

stop_all() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
}

fail_start() {
  echo "wayland-desktop: $*" >&2
  local f
  for f in "$LOGS"/*.log; do
    [ -s "$f" ] || continue
    echo "--- $(basename "$f") (last lines)" >&2
    tail -n 15 "$f" >&2
  done
  exit 1
}

# wait_for SECONDS WHAT TEST...: polls TEST every 50 ms; the time each
# step took goes to desktop.log.
wait_for() {
  local limit="$1" what="$2" i
  shift 2
  for ((i = 0; i < limit * 20; i++)); do
    if "$@" >/dev/null 2>&1; then
      echo "$(date +%T.%N | cut -c1-12) $what up after $((i * 50)) ms" >>"$LOGS/desktop.log"
      return 0
    fi
    sleep 0.05
  done
  fail_start "$what did not come up within ${limit}s"
}

name_owned() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

alive() { kill -0 "$1" 2>/dev/null; }

# Stage 3: as the desktop's user; still the namespace's first process.
session() {
  local base=/tmp/snapvane-desktop
  export XDG_RUNTIME_DIR="$base/run" HOME="$base/home" LOGS="$base/logs"
  mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$LOGS" "$base/portals" "$HOME/.config"
  chmod 0700 "$XDG_RUNTIME_DIR"
  export SNAPVANE_DESKTOP_LOGS="$LOGS"
  unset DISPLAY WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS XAUTHORITY SESSION_MANAGER
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
  export XDG_CURRENT_DESKTOP=sway:gnome XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=sway
  export QT_QPA_PLATFORM=wayland GDK_BACKEND=wayland
  # Qt programs draw into shared memory: the desktop has no GPU, and mesa's
  # software EGL, loaded for nothing, leaves allocations of an unloaded
  # driver that the leak checker cannot name (Qt says once that "none"
  # could not be loaded).
  export QT_WAYLAND_CLIENT_BUFFER_INTEGRATION="${SNAPVANE_DESKTOP_QT_BUFFERS:-none}"
  # No accessibility bus: the gtk backend would start one and, now and
  # then, wait 25 s for it while the portal front end waits for the backend.
  export NO_AT_BRIDGE=1 GTK_A11Y=none
  trap stop_all EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT

  # The compositor: one headless output of the given size, no XWayland,
  # no borders, no bar, windows laid out predictably.
  cat >"$base/sway.conf" <<EOF
output HEADLESS-1 mode $size position 0 0 scale 1
xwayland $([ "$xwayland" = 1 ] && echo force || echo disable)
default_border none
default_floating_border none
titlebar_border_thickness 0
titlebar_padding 1
focus_follows_mouse no
mouse_warping none
EOF
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 \
    start sway sway --config "$base/sway.conf"
  local sway_pid="${pids[-1]}"
  sway_socket() { alive "$sway_pid" || return 2; compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" >/dev/null; }
  wait_for 15 "sway (its IPC socket)" sway_socket
  SWAYSOCK="$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" | head -n 1)"
  export SWAYSOCK
  local w
  w="$(compgen -G "$XDG_RUNTIME_DIR/wayland-*" | grep -v '\.lock$' | head -n 1)" ||
    fail_start "sway made no Wayland socket"
  export WAYLAND_DISPLAY="${w##*/}"
  wait_for 10 "sway's IPC" swaymsg -t get_outputs
  if [ "$xwayland" = 1 ]; then
    x_socket() { compgen -G "/tmp/.X11-unix/X*" >/dev/null; }
    wait_for 15 "XWayland" x_socket
    local x
    x="$(compgen -G "/tmp/.X11-unix/X*" | head -n 1)"
    export DISPLAY=":${x##*/X}"
  fi
  local got
  got="$(swaymsg -t get_outputs -r | /usr/bin/python3 -c 'import json,sys; o=json.load(sys.stdin)[0]["rect"]; print("%dx%d" % (o["width"], o["height"]))')"
  [ "$got" = "$size" ] || fail_start "the headless output is $got, not $size"

  # The session bus: activated services (the portal backends, the
  # permission store) inherit this environment.
  start dbus dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  wait_for 10 "the session bus" name_owned org.freedesktop.DBus

  start pipewire pipewire
  wait_for 10 "pipewire" test -S "$XDG_RUNTIME_DIR/pipewire-0"

  # The portal front end reads its backends from this folder only: the
  # wlr and gtk ones of the system, and the fake shortcuts one if asked.
  cp /usr/share/xdg-desktop-portal/portals/wlr.portal /usr/share/xdg-desktop-portal/portals/gtk.portal \
    "$base/portals/"
  if [ "$shortcuts" = 1 ]; then
    cat >"$base/portals/snapvanetest.portal" <<EOF
[portal]
DBusName=org.freedesktop.impl.portal.desktop.snapvanetest
Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;
UseIn=sway;
EOF
    start fake-shortcuts /usr/bin/python3 "$here/wayland-fake-shortcuts.py"
    wait_for 10 "the fake shortcuts backend" name_owned org.freedesktop.impl.portal.desktop.snapvanetest
  fi
  # The wlr backend first, up before the front end exists: its pipewire
  # client asks the portal (when one is on the bus) for realtime priority,
  # and a front end that had started it would still be waiting for it, so
  # both would wait 25 s for D-Bus to give up.
  start portal-wlr /usr/libexec/xdg-desktop-portal-wlr -l "${SNAPVANE_DESKTOP_WLR_LOG:-INFO}"
  wait_for 20 "the wlr portal backend" name_owned org.freedesktop.impl.portal.desktop.wlr
  XDG_DESKTOP_PORTAL_DIR="$base/portals" start portal /usr/libexec/xdg-desktop-portal --replace
  wait_for 20 "xdg-desktop-portal" name_owned org.freedesktop.portal.Desktop

  local rc=0
  cd "${SNAPVANE_DESKTOP_CWD:-/}"
  timeout --kill-after=5 "$timeout_s" "${cmd[@]}" || rc=$?
  [ "$rc" -ne 124 ] || echo "wayland-desktop: '${cmd[*]}' timed out after ${timeout_s}s" >&2
  exit "$rc"
}

stage="${1:-}"
case "$stage" in
  __setup) shift; parse "$@"; setup "$@" ;;
  __session) shift; parse "$@"; session ;;
  *)
    parse "$@"
    export SNAPVANE_DESKTOP_CWD="$PWD"
    outer "$@"
    ;;
esac
