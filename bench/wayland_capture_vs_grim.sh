#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Desktop capture on the headless Wayland test desktop, whole process
# (start, portal request, read, encode, write), against grim writing a PNG
# of the same size. Each tool runs ROUNDS times, the tools taking turns;
# the median wall time counts. Prints both medians and ours / grim.
#   bench/wayland_capture_vs_grim.sh [BUILD_DIR] [ROUNDS] [WxH]
# (defaults: build, 15, 1920x1080). Our capture goes through
# org.freedesktop.portal.Screenshot (xdg-desktop-portal and its wlr
# backend, which itself writes a PNG that we then read), grim straight
# through the compositor's screencopy protocol; both pictures are checked
# to be equal before the figures count.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(readlink -f "${1:-$here/build}")"
rounds="${2:-15}"
size="${3:-1920x1080}"
app="$build/src/app/snapvane"
cli="$build/src/cli/snapvane-cli"
client="$build/tests/wayland/snapvane_colour_client"
for f in "$app" "$cli" "$client"; do
  [ -x "$f" ] || { echo "no $f (build first: bash scripts/build.sh release)" >&2; exit 2; }
done
command -v grim >/dev/null || { echo "missing grim (scripts/setup-deps.sh installs it)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# As root, every tool runs at the same raised priority, so other work on
# the machine disturbs the figures less.
boost=""
if [ "$(id -u)" -eq 0 ]; then boost="nice -n -15"; fi

WORK="$work" $boost bash "$here/scripts/wayland-desktop.sh" --size "$size" --own "$work" --timeout 600 run \
  /usr/bin/python3 - "$app" "$cli" "$client" "$rounds" "$size" "$here/tests/wayland/portal_client.py" <<'EOF'
import os, statistics, subprocess, sys, time
from PIL import Image, ImageChops

app, cli, client, rounds, size, portal_client = (sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]),
                                                 sys.argv[5], sys.argv[6])
work = os.environ["WORK"]
env = dict(os.environ)
env.pop("SNAPVANE_PLATFORM", None)
env["QT_LOGGING_RULES"] = "qt.qpa.wayland.warning=false"
shown = subprocess.Popen([client], env=env, stdout=subprocess.PIPE, text=True)
line = shown.stdout.readline().strip()
if line != "shown " + size:
    sys.exit("the colour client said %r" % line)
time.sleep(0.3)

tools = {
    "grim": ["grim", os.path.join(work, "grim.png")],
    "snapvane --capture desktop": [app, "--capture", "desktop", "-o", os.path.join(work, "ours.png")],
    "snapvane-cli capture desktop": [cli, "capture", "desktop", "-o", os.path.join(work, "cli.png")],
    # The portal's own share: one Screenshot request from a small python
    # client (its start included), the file it names copied.
    "portal request alone (python)": ["/usr/bin/python3", portal_client, "screenshot",
                                      os.path.join(work, "portal.png")],
}
times = {k: [] for k in tools}
for _ in range(rounds):
    for name, cmd in tools.items():
        start = time.perf_counter()
        subprocess.run(cmd, env=env, check=True, stdout=subprocess.DEVNULL)
        times[name].append(time.perf_counter() - start)

ref = Image.open(tools["grim"][1]).convert("RGB")
for name in ("snapvane --capture desktop", "snapvane-cli capture desktop", "portal request alone (python)"):
    img = Image.open(tools[name][-1]).convert("RGB")
    if img.size != ref.size or ImageChops.difference(img, ref).getbbox() is not None:
        sys.exit("%s does not equal grim's picture" % name)

grim = statistics.median(times["grim"])
print("Desktop capture to PNG on the headless Wayland desktop, %s, median of %d rounds" % (size, rounds))
for name in tools:
    med = statistics.median(times[name])
    print("  %-30s %8.1f ms   (min %.1f)   ours / grim %5.2f" % (name, med * 1000, min(times[name]) * 1000,
                                                                 med / grim))
shown.terminate()
EOF
