"""What a desktop panel does with our tray item, for tests and benchmarks:
own org.kde.StatusNotifierWatcher on the session bus, note registrations, read
the item's properties and menu, and click menu entries. Also the X11 queries
(window map state, focus, close request) and a host process in a private
folder with a stand-in core beside it."""
import ctypes
import os
import shutil
import socket
import subprocess
import tempfile
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """
<node><interface name="org.kde.StatusNotifierWatcher">
 <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
 <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
 <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
 <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
 <property name="ProtocolVersion" type="i" access="read"/>
 <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
</interface></node>"""


def pump(seconds=0.0):
    """Runs the GLib main context for a while so bus traffic is handled."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= deadline:
            return
        time.sleep(0.005)


def wait_until(predicate, timeout=15.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pump()
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError(f"timed out waiting for {what}")


class Watcher:
    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.items = []  # (sender, service, monotonic time)
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.registration = self.bus.register_object(
            "/StatusNotifierWatcher", info, self._on_call, self._on_property, None)
        reply = self.bus.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            GLib.Variant("(su)", ("org.kde.StatusNotifierWatcher", 4)), GLib.VariantType("(u)"),
            Gio.DBusCallFlags.NONE, 5000, None)
        assert reply.unpack()[0] == 1, "could not own the watcher name"

    def _on_call(self, connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            self.items.append((sender, params.unpack()[0], time.monotonic()))
        invocation.return_value(None)

    def _on_property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [s for _, s, _ in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def wait_for_item(self, timeout=15.0):
        return wait_until(lambda: self.items[0] if self.items else None, timeout, "a tray item to register")

    def _target(self, item):
        sender, service, _ = item
        return (sender if service.startswith("/") else service), (service if service.startswith("/") else "/StatusNotifierItem")

    def item_property(self, item, name):
        bus_name, path = self._target(item)
        reply = self.bus.call_sync(bus_name, path, "org.freedesktop.DBus.Properties", "Get",
                                   GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)),
                                   None, Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def menu_layout(self, item):
        bus_name, _ = self._target(item)
        menu_path = self.item_property(item, "Menu")
        reply = self.bus.call_sync(bus_name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                                   GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[1]

    def menu_entries(self, item):
        """[(dbusmenu id, properties)] of the root's children, in order."""
        _, _, children = self.menu_layout(item)
        return [(child[0], child[1]) for child in children]

    def click(self, item, label):
        bus_name, _ = self._target(item)
        menu_path = self.item_property(item, "Menu")
        ids = [i for i, props in self.menu_entries(item) if props.get("label") == label]
        assert ids, f"no menu entry {label!r}"
        self.bus.call_sync(bus_name, menu_path, "com.canonical.dbusmenu", "Event",
                           GLib.Variant("(isvu)", (ids[0], "clicked", GLib.Variant("s", ""), 0)),
                           None, Gio.DBusCallFlags.NONE, 5000, None)


# --- X11 -------------------------------------------------------------------

def x_windows_named(title):
    out = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True)
    return [int(w) for w in out.stdout.split()]


def x_window_info(window_id):
    out = subprocess.run(["xwininfo", "-id", str(window_id)], capture_output=True, text=True).stdout
    info = {}
    for line in out.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            info[key.strip()] = value.strip()
    return info


def main_window(title="Nirvel Saklavar", size=(460, 620)):
    """The X window of our main window (GTK also names helper windows after the program)."""
    for window in x_windows_named(title):
        info = x_window_info(window)
        if (int(info.get("Width", 0)), int(info.get("Height", 0))) == size:
            return window, info
    return None, None


def is_mapped(window_id):
    return x_window_info(window_id).get("Map State") == "IsViewable"


def focused_window():
    out = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
    return int(out) if out else None


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def request_close(window_id):
    """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    assert display, "cannot open the X display"
    event = _XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window_id
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


# --- processes ---------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def process_alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def process_exists(pid):
    return os.path.exists(f"/proc/{pid}")


class HostInstall:
    """A copy of the host in a private folder, with the stand-in core beside it
    (or no core at all), its own data folder and a record file for the core."""

    def __init__(self, with_core=True, core_mode="idle"):
        self.dir = tempfile.mkdtemp(prefix="saklavar-host-")
        self.host = os.path.join(self.dir, "nirvel-saklavar")
        shutil.copy2(os.environ["HOST_BINARY"], self.host)
        if with_core:
            shutil.copy2(os.environ["TEST_CORE_BINARY"], os.path.join(self.dir, "nrv-kasa-core"))
        self.record = os.path.join(self.dir, "core-record.txt")
        self.stderr_path = os.path.join(self.dir, "host-stderr.txt")
        self.env = dict(os.environ)
        self.env.update({
            "XDG_DATA_HOME": os.path.join(self.dir, "data"),
            "XDG_CACHE_HOME": os.path.join(self.dir, "cache"),
            "TEST_CORE_RECORD": self.record,
            "TEST_CORE_MODE": core_mode,
        })
        self.processes = []

    def start(self, args=(), cwd=None):
        stderr = open(self.stderr_path, "ab")
        process = subprocess.Popen([self.host, *args], env=self.env, cwd=cwd or self.dir,
                                   stdout=subprocess.DEVNULL, stderr=stderr)
        stderr.close()
        self.processes.append(process)
        return process

    def stderr_lines(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def core_record(self):
        try:
            with open(self.record) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def core_starts(self):
        starts = []
        for line in self.core_record():
            if line.startswith("start "):
                starts.append(dict(part.split("=", 1) for part in line.split()[1:]))
        return starts

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        for start in self.core_starts():
            pid = int(start["pid"])
            if process_alive(pid):
                os.kill(pid, 9)
        shutil.rmtree(self.dir, ignore_errors=True)
