#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Lists the compositor's windows (sway's tree through swaymsg).

  windows.py [PID]
      one line per window, of process PID if given:
      "PID APP_ID X,Y,W,H fullscreen|normal focused|-"
"""

import json
import subprocess
import sys


def views(node):
    if node.get("type") in ("con", "floating_con") and node.get("pid"):
        yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from views(child)


def main(argv):
    tree = json.loads(subprocess.run(["swaymsg", "-r", "-t", "get_tree"], check=True, capture_output=True,
                                     text=True).stdout)
    for v in views(tree):
        if argv and str(v["pid"]) != argv[0]:
            continue
        r = v["rect"]
        print("%d %s %d,%d,%d,%d %s %s" % (v["pid"], v.get("app_id") or "-", r["x"], r["y"], r["width"],
                                          r["height"], "fullscreen" if v.get("fullscreen_mode") else "normal",
                                          "focused" if v.get("focused") else "-"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
