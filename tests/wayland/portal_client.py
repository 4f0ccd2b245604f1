#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A small portal client for the test desktop's own checks.

  portal_client.py screenshot OUT [--interactive]
      asks org.freedesktop.portal.Screenshot for a picture and copies the
      file it names to OUT; exits 0 on success, else prints the response
      code (1 cancelled, 2 failed) and exits 1
  portal_client.py shortcuts ID[,ID...] ACTIVATE
      opens a GlobalShortcuts session, binds the IDs, makes the fake
      backend press ACTIVATE and waits for Activated (then Deactivated)
      for it; prints what it saw; exits 0 when both came for ACTIVATE
  portal_client.py interfaces
      prints the portal interfaces the front end offers, one a line
  portal_client.py fake bound | activate ID | deactivate ID | sessions
      asks the fake shortcuts backend: the bound shortcuts, one
      "ID|DESCRIPTION|TRIGGER" a line; or how many sessions a press
      reached; or how many sessions are open
"""

import shutil
import sys
from urllib.parse import unquote, urlparse

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
portal = bus.get_object("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop")
sender = bus.get_unique_name()[1:].replace(".", "_")
counter = [0]


def request(call, *args, options=None, timeout=20):
    """Calls a request-style portal method; returns (response, results)."""
    counter[0] += 1
    token = "snapvanetest%d" % counter[0]
    path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender, token)
    loop = GLib.MainLoop()
    answer = {}

    def on_response(response, results):
        answer["r"] = (int(response), results)
        loop.quit()

    # Subscribe before calling so that a quick answer is not lost.
    match = bus.add_signal_receiver(on_response, "Response", "org.freedesktop.portal.Request", path=path)
    opts = dict(options or {})
    opts["handle_token"] = token
    handle = call(*args, opts)
    if str(handle) != path:
        print("unexpected request path", handle, file=sys.stderr)
    GLib.timeout_add_seconds(timeout, loop.quit)
    loop.run()
    match.remove()
    if "r" not in answer:
        sys.exit("no Response within %ds" % timeout)
    return answer["r"]


def screenshot(out, interactive):
    iface = dbus.Interface(portal, "org.freedesktop.portal.Screenshot")
    response, results = request(iface.Screenshot, "", options={"interactive": dbus.Boolean(interactive)})
    if response != 0:
        print("response", response)
        return 1
    uri = urlparse(str(results["uri"]))
    shutil.copyfile(unquote(uri.path), out)
    print("uri", str(results["uri"]))
    return 0


def shortcuts(ids, press):
    iface = dbus.Interface(portal, "org.freedesktop.portal.GlobalShortcuts")
    response, results = request(iface.CreateSession, options={"session_handle_token": "snapvanetestsession"})
    if response != 0:
        print("CreateSession response", response)
        return 1
    session = dbus.ObjectPath(str(results["session_handle"]))
    wanted = dbus.Array([(i, {"description": "press " + i, "preferred_trigger": i}) for i in ids],
                        signature="(sa{sv})")
    response, results = request(iface.BindShortcuts, session, wanted, "")
    if response != 0:
        print("BindShortcuts response", response)
        return 1
    print("bound", ",".join(str(s) for s, _ in results["shortcuts"]))
    seen = []
    loop = GLib.MainLoop()

    def on(kind):
        def handler(session_handle, shortcut_id, timestamp, options):
            seen.append("%s %s" % (kind, shortcut_id))
            if session_handle != session:
                seen.append("for another session " + str(session_handle))
            if kind == "Deactivated":
                loop.quit()
        return handler

    for kind in ("Activated", "Deactivated"):
        bus.add_signal_receiver(on(kind), kind, "org.freedesktop.portal.GlobalShortcuts")
    control = dbus.Interface(bus.get_object("org.freedesktop.impl.portal.desktop.snapvanetest",
                                            "/org/snapvane/FakeShortcuts"), "org.snapvane.FakeShortcuts")
    print("sent to", int(control.Activate(press)), "sessions")
    control.Deactivate(press)
    GLib.timeout_add_seconds(10, loop.quit)
    loop.run()
    print("\n".join(seen))
    return 0 if seen == ["Activated " + press, "Deactivated " + press] else 1


def interfaces():
    xml = dbus.Interface(portal, "org.freedesktop.DBus.Introspectable").Introspect()
    import xml.etree.ElementTree as ET
    for node in ET.fromstring(str(xml)).findall("interface"):
        if node.get("name").startswith("org.freedesktop.portal."):
            print(node.get("name"))
    return 0


def fake(argv):
    control = dbus.Interface(bus.get_object("org.freedesktop.impl.portal.desktop.snapvanetest",
                                            "/org/snapvane/FakeShortcuts"), "org.snapvane.FakeShortcuts")
    if argv == ["bound"]:
        for _, sid, description, trigger in control.Bound():
            print("%s|%s|%s" % (sid, description, trigger))
    elif len(argv) == 2 and argv[0] in ("activate", "deactivate"):
        print(int(control.Activate(argv[1]) if argv[0] == "activate" else control.Deactivate(argv[1])))
    elif argv == ["sessions"]:
        print(int(control.Sessions()))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


def main(argv):
    if argv[:1] == ["fake"]:
        return fake(argv[1:])
    if len(argv) >= 2 and argv[0] == "screenshot":
        return screenshot(argv[1], "--interactive" in argv[2:])
    if len(argv) == 3 and argv[0] == "shortcuts":
        return shortcuts(argv[1].split(","), argv[2])
    if argv == ["interfaces"]:
        return interfaces()
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
