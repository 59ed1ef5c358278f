#!/usr/bin/env python3
"""Installs the Debian package into a throw-away root, starts the installed
launcher the way the menu entry does, and watches like a desktop panel would:
the host must register its tray item with the StatusNotifierWatcher and start
the core that ships beside it. "Çıkış" from the tray menu must end both.
Runs inside xvfb-run and dbus-run-session, which the ctest command starts."""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from package_under_test import built_deb, unpack  # noqa: E402

TOOLTIP = "Nirvel Saklavar çalışıyor"
QUIT_LABEL = "Çıkış"
WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


class Watcher:
    """The panel's side of the tray protocol: records who registers an item."""

    def __init__(self, bus):
        self.bus = bus
        self.items = []  # (bus name, object path)
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        bus.register_object("/StatusNotifierWatcher", info, self._call, self._property, None)
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "RequestName", GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 4)),
                              GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)
        if reply.unpack()[0] != 1:
            raise SystemExit("could not own org.kde.StatusNotifierWatcher")

    def _call(self, bus, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # Items pass either their bus name or their object path.
            if service.startswith("/"):
                self.items.append((sender, service))
            else:
                self.items.append((service, "/StatusNotifierItem"))
        invocation.return_value(None)

    def _property(self, bus, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [f"{b}{p}" for b, p in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)


def pump_until(condition, seconds):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == pid:
                found.append((int(entry), os.readlink(f"/proc/{entry}/exe")))
        except (OSError, IndexError, ValueError):
            pass
    return found


def item_property(bus, item, name):
    reply = bus.call_sync(item[0], item[1], "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)),
                          None, Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack()[0]


def find_menu_item(layout, label):
    item_id, props, children = layout
    if props.get("label", "").replace("_", "") == label:
        return item_id
    for child in children:
        found = find_menu_item(child, label)
        if found is not None:
            return found
    return None


def end_by_pid(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        raise SystemExit("run under xvfb-run -a dbus-run-session")

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = Watcher(bus)
    failures = []

    with tempfile.TemporaryDirectory() as scratch:
        root = os.path.join(scratch, "root")
        unpack(built_deb(args.build), root)
        launcher = os.path.join(root, "usr", "bin", "nirvel-saklavar")
        core_path = os.path.realpath(os.path.join(root, "usr", "lib", "nirvel-saklavar", "nrv-kasa-core"))
        home = os.path.join(scratch, "home")
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config",
                   XDG_DATA_HOME=f"{home}/.local/share", XDG_CACHE_HOME=f"{home}/.cache",
                   XDG_STATE_HOME=f"{home}/.local/state")
        host = subprocess.Popen([launcher], env=env, cwd=home)
        cores = []
        try:
            if not pump_until(lambda: watcher.items or host.poll() is not None, 60):
                failures.append("no tray item was registered within 60 s")
            elif not watcher.items:
                failures.append(f"the host ended with status {host.returncode} before showing a tray item"
                                " (status 0: it handed over to another running instance)")
            else:
                item = watcher.items[0]
                owner = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "GetConnectionUnixProcessID", GLib.Variant("(s)", (item[0],)),
                                      None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
                if owner != host.pid:
                    failures.append(f"the tray item belongs to pid {owner}, not the host {host.pid}")
                tooltip = item_property(bus, item, "ToolTip")
                if TOOLTIP not in (tooltip[2], tooltip[3]):
                    failures.append(f"tray tooltip is {tooltip[2]!r} / {tooltip[3]!r}")

            pump_until(lambda: any(exe == core_path for _, exe in children_of(host.pid)), 15)
            cores = [pid for pid, exe in children_of(host.pid) if exe == core_path]
            if len(cores) != 1:
                failures.append(f"expected one core {core_path} started by the host, "
                                f"found children {children_of(host.pid)}")

            if watcher.items and host.poll() is None:
                item = watcher.items[0]
                menu_path = item_property(bus, item, "Menu")
                layout = bus.call_sync(item[0], menu_path, "com.canonical.dbusmenu", "GetLayout",
                                       GLib.Variant("(iias)", (0, -1, [])), None,
                                       Gio.DBusCallFlags.NONE, 5000, None).unpack()[1]
                quit_id = find_menu_item(layout, QUIT_LABEL)
                if quit_id is None:
                    failures.append(f"the tray menu has no {QUIT_LABEL!r} item")
                else:
                    bus.call_sync(item[0], menu_path, "com.canonical.dbusmenu", "Event",
                                  GLib.Variant("(isvu)", (quit_id, "clicked", GLib.Variant("s", ""), 0)),
                                  None, Gio.DBusCallFlags.NONE, 5000, None)
                    try:
                        status = host.wait(timeout=15)
                        if status != 0:
                            failures.append(f"the host ended with status {status} after {QUIT_LABEL!r}")
                    except subprocess.TimeoutExpired:
                        failures.append(f"the host did not end within 15 s of {QUIT_LABEL!r}")
                    left = [pid for pid in cores if os.path.exists(f"/proc/{pid}")
                            and open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0] != "Z"]
                    if left:
                        failures.append(f"the core {left} outlived the host")
        finally:
            for pid in cores + [host.pid]:
                end_by_pid(pid)
            host.wait()

    if failures:
        print("\n".join(failures), file=sys.stderr)
        return 1
    print("installed host registered its tray item, started its core and ended both on quit")
    return 0


if __name__ == "__main__":
    sys.exit(main())
