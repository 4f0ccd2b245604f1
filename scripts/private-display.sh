# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by scripts that need a display of their own:
#   private_display WxH FIRST LAST
# starts Xvfb of that size on the first free display number in FIRST..LAST
# with openbox, exports DISPLAY, and ends exactly those two at exit.
private_display() {
  local n
  for n in $(seq "$2" "$3"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  private_display_xvfb=$!
  private_display_wm=""
  trap 'kill $private_display_wm $private_display_xvfb 2>/dev/null || true' EXIT
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  private_display_wm=$!
  sleep 0.5
}
