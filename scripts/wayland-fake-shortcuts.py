#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A fake GlobalShortcuts backend for the test desktop (wayland-desktop.sh).

Serves org.freedesktop.impl.portal.GlobalShortcuts on the session bus as
org.freedesktop.impl.portal.desktop.snapvanetest, so that the portal front
end offers org.freedesktop.portal.GlobalShortcuts to its clients. Every bind
is accepted as asked. Nothing presses keys on a headless desktop, so the
test presses them through a control interface on the same name:

  /org/snapvane/FakeShortcuts, interface org.snapvane.FakeShortcuts
    Activate(s id) -> u      sends Activated for id to every session that
                             bound it; returns how many sessions that was
    Deactivate(s id) -> u    the same with Deactivated
    Bound() -> a(ssss)       (session, id, description, preferred_trigger)
                             of every shortcut bound so far
    Sessions() -> u          the number of open sessions

Each call is also written to standard error (the desktop keeps it in
$SNAPVANE_DESKTOP_LOGS/fake-shortcuts.log).
"""

import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.impl.portal.desktop.snapvanetest"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"
SESSION_IFACE = "org.freedesktop.impl.portal.Session"
CONTROL_PATH = "/org/snapvane/FakeShortcuts"
CONTROL = "org.snapvane.FakeShortcuts"
PROPS = "org.freedesktop.DBus.Properties"


def log(*parts):
    print("fake-shortcuts:", *parts, file=sys.stderr, flush=True)


class Session(dbus.service.Object):
    """The backend's side of one client session: its bound shortcuts."""

    def __init__(self, bus, path, app_id, owner):
        super().__init__(bus, path)
        self.path = path
        self.app_id = app_id
        self.owner = owner
        self.shortcuts = []  # (id, {description, preferred_trigger, ...})

    @dbus.service.method(SESSION_IFACE, in_signature="", out_signature="")
    def Close(self):
        log("session closed", self.path)
        self.owner.drop(self.path)
        self.Closed()
        self.remove_from_connection()

    @dbus.service.signal(SESSION_IFACE, signature="")
    def Closed(self):
        pass

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SESSION_IFACE and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(1)} if interface == SESSION_IFACE else {}


class Backend(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PORTAL_PATH)
        self.bus = bus
        self.sessions = {}

    def drop(self, path):
        self.sessions.pop(path, None)

    def listed(self, session):
        out = dbus.Array([], signature="(sa{sv})")
        for sid, props in session.shortcuts:
            entry = dbus.Dictionary({}, signature="sv")
            entry["description"] = dbus.String(props.get("description", ""), variant_level=1)
            trigger = props.get("preferred_trigger", "") or sid
            entry["trigger_description"] = dbus.String(trigger, variant_level=1)
            out.append(dbus.Struct((sid, entry), signature="sa{sv}"))
        return out

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        log("CreateSession", session_handle, repr(str(app_id)))
        self.sessions[str(session_handle)] = Session(self.bus, str(session_handle), str(app_id), self)
        return dbus.UInt32(0), dbus.Dictionary({"session_handle": dbus.ObjectPath(session_handle)},
                                               signature="sv")

    @dbus.service.method(IMPL, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}")
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options):
        session = self.sessions.get(str(session_handle))
        if session is None:
            log("BindShortcuts on an unknown session", session_handle)
            return dbus.UInt32(2), dbus.Dictionary({}, signature="sv")
        session.shortcuts = [(str(sid), {str(k): str(v) for k, v in props.items()}) for sid, props in shortcuts]
        log("BindShortcuts", session_handle, [s for s, _ in session.shortcuts])
        self.ShortcutsChanged(session_handle, self.listed(session))
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": self.listed(session)}, signature="sv")

    @dbus.service.method(IMPL, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        session = self.sessions.get(str(session_handle))
        if session is None:
            return dbus.UInt32(2), dbus.Dictionary({}, signature="sv")
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": self.listed(session)}, signature="sv")

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session_handle, shortcuts):
        pass

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == IMPL and name == "version":
            return dbus.UInt32(1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(1)} if interface == IMPL else {}

    def send(self, signal, shortcut_id):
        count = 0
        stamp = dbus.UInt64(int(time.monotonic() * 1000))
        for path, session in list(self.sessions.items()):
            if any(sid == shortcut_id for sid, _ in session.shortcuts):
                signal(dbus.ObjectPath(path), shortcut_id, stamp, dbus.Dictionary({}, signature="sv"))
                count += 1
        log(signal.__name__, shortcut_id, "to", count, "sessions")
        return dbus.UInt32(count)


class Control(dbus.service.Object):
    def __init__(self, bus, backend):
        super().__init__(bus, CONTROL_PATH)
        self.backend = backend

    @dbus.service.method(CONTROL, in_signature="s", out_signature="u")
    def Activate(self, shortcut_id):
        return self.backend.send(self.backend.Activated, str(shortcut_id))

    @dbus.service.method(CONTROL, in_signature="s", out_signature="u")
    def Deactivate(self, shortcut_id):
        return self.backend.send(self.backend.Deactivated, str(shortcut_id))

    @dbus.service.method(CONTROL, in_signature="", out_signature="a(ssss)")
    def Bound(self):
        out = dbus.Array([], signature="(ssss)")
        for path, session in self.backend.sessions.items():
            for sid, props in session.shortcuts:
                out.append((path, sid, props.get("description", ""), props.get("preferred_trigger", "")))
        return out

    @dbus.service.method(CONTROL, in_signature="", out_signature="u")
    def Sessions(self):
        return dbus.UInt32(len(self.backend.sessions))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    backend = Backend(bus)
    Control(bus, backend)
    # The name last, once every object is there to answer.
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    log("serving as", BUS_NAME)
    loop = GLib.MainLoop()
    try:
        loop.run()
    finally:
        del name


if __name__ == "__main__":
    main()
