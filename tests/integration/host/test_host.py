"""Integration tests of the real nirvel-saklavar binary. Each case runs in its
own Xvfb display and private session bus (started by ctest through xvfb-run
and dbus-run-session); this process plays the panel."""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from panel import (HostInstall, Watcher, focused_window, free_port, is_mapped, main_window,  # noqa: E402
                   process_alive, process_exists, pump, request_close, wait_until)

TOOLTIP = "Nirvel Saklavar çalışıyor"
SHOW = "Durumu Göster"
QUIT = "Çıkış"
FAILED_CORE_PREFIX = "[saklavar] çekirdek başlatılamadı: "


def started_host(watcher, **install_options):
    install = HostInstall(**install_options)
    process = install.start()
    item = watcher.wait_for_item()
    window, _ = wait_until(lambda: main_window()[0] and main_window(), what="the main window")
    return install, process, item, window


def wait_exit(process, timeout=15):
    try:
        return process.wait(timeout)
    except Exception:
        raise AssertionError("the host did not exit")


def fresh_start_shows_tray_and_hidden_window_and_starts_core_once():
    watcher = Watcher()
    install, process, item, window = started_host(watcher)
    try:
        assert watcher.item_property(item, "ToolTip")[2] == TOOLTIP
        pixmaps = watcher.item_property(item, "IconPixmap")
        assert [(w, h, len(data)) for w, h, data in pixmaps] == [(32, 32, 4096)], pixmaps
        assert watcher.item_property(item, "ItemIsMenu") is True
        entries = watcher.menu_entries(item)
        assert [props["label"] for _, props in entries] == [SHOW, QUIT], entries
        assert all(props.get("enabled", True) and props.get("type", "standard") == "standard" for _, props in entries)
        assert not is_mapped(window), "the window must start hidden"
        wait_until(lambda: install.core_starts(), what="the core to start")
        pump(0.5)
        starts = install.core_starts()
        assert len(starts) == 1, starts
        assert starts[0]["port"] == "8791" and starts[0]["args"] == "0" and starts[0]["stdin"] == "open", starts
        assert process_alive(int(starts[0]["pid"]))
        assert len(watcher.items) == 1
    finally:
        install.close()


def show_status_focuses_window_and_close_only_hides_it():
    watcher = Watcher()
    install, process, item, window = started_host(watcher)
    try:
        watcher.click(item, SHOW)
        wait_until(lambda: is_mapped(window), what="the window to be shown")
        wait_until(lambda: focused_window() == window, what="the window to take the focus")

        request_close(window)
        wait_until(lambda: not is_mapped(window), what="the window to hide on close")
        pump(0.5)
        assert process.poll() is None, "closing the window must not end the program"
        core_pid = int(install.core_starts()[0]["pid"])
        assert process_alive(core_pid)
        assert watcher.item_property(item, "ToolTip")[2] == TOOLTIP

        watcher.click(item, SHOW)
        wait_until(lambda: is_mapped(window), what="the window to come back")
        assert main_window()[0] == window, "the same window comes back, not a new one"
        assert len(install.core_starts()) == 1
    finally:
        install.close()


def quit_kills_core_then_exits_zero():
    watcher = Watcher()
    install, process, item, _ = started_host(watcher)
    try:
        wait_until(lambda: install.core_starts(), what="the core to start")
        core_pid = int(install.core_starts()[0]["pid"])
        watcher.click(item, QUIT)
        assert wait_exit(process) == 0
        assert not process_exists(core_pid), "the core must be gone (and reaped) when the host has ended"
        assert not [l for l in install.stderr_lines() if l.startswith("[saklavar]")]
    finally:
        install.close()


def missing_core_reports_one_line_and_still_quits_cleanly():
    watcher = Watcher()
    install, process, item, _ = started_host(watcher, with_core=False)
    try:
        pump(0.3)
        lines = [l for l in install.stderr_lines() if l.startswith(FAILED_CORE_PREFIX)]
        assert len(lines) == 1 and len(lines[0]) > len(FAILED_CORE_PREFIX), install.stderr_lines()
        assert watcher.item_property(item, "ToolTip")[2] == TOOLTIP
        watcher.click(item, QUIT)
        assert wait_exit(process) == 0
        lines = [l for l in install.stderr_lines() if l.startswith(FAILED_CORE_PREFIX)]
        assert len(lines) == 1
    finally:
        install.close()


def flooding_core_keeps_running_and_dead_core_is_not_restarted():
    watcher = Watcher()
    install, process, item, _ = started_host(watcher, core_mode="flood")
    try:
        wait_until(lambda: "flooded" in install.core_record(), timeout=30,
                   what="the core to write 16 MB without blocking")
        core_pid = int(install.core_starts()[0]["pid"])
        assert process_alive(core_pid)
        assert not any("xxxx" in line for line in install.stderr_lines()), "core output must be shown nowhere"
        watcher.click(item, QUIT)
        assert wait_exit(process) == 0
    finally:
        install.close()

    watcher.items.clear()
    install, process, item, _ = started_host(watcher, core_mode="exit")
    try:
        wait_until(lambda: install.core_starts(), what="the core to start")
        core_pid = int(install.core_starts()[0]["pid"])
        wait_until(lambda: not process_exists(core_pid), what="the dead core to be reaped")
        pump(2.0)
        assert len(install.core_starts()) == 1, "a core that ended must not be started again"
        assert process.poll() is None
        watcher.click(item, QUIT)
        assert wait_exit(process) == 0
    finally:
        install.close()


def second_start_hands_over_and_exits_zero():
    watcher = Watcher()
    install, first, item, window = started_host(watcher)
    try:
        wait_until(lambda: install.core_starts(), what="the core to start")
        second = install.start(args=["--ignored", "argument with spaces"], cwd="/")
        assert wait_exit(second, timeout=15) == 0
        # The second process ends only after the first has shown its window.
        wait_until(lambda: is_mapped(window), timeout=5, what="the first window to be shown")
        wait_until(lambda: focused_window() == window, what="the first window to take the focus")
        pump(1.0)
        assert first.poll() is None
        assert len(watcher.items) == 1, watcher.items
        assert len(install.core_starts()) == 1
    finally:
        install.close()


def inspector_variable_opens_no_port():
    watcher = Watcher()
    port = free_port()
    install = HostInstall()
    install.env["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{port}"
    install.env["WEBKIT_INSPECTOR_HTTP_SERVER"] = f"127.0.0.1:{free_port()}"
    try:
        install.start()
        watcher.wait_for_item()
        wait_until(lambda: main_window()[0], what="the main window")
        pump(2.0)  # give a web process time to open a port if it were going to
        for variable in ("WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"):
            inspector_port = int(install.env[variable].rsplit(":", 1)[1])
            with socket.socket() as s:
                s.settimeout(1)
                assert s.connect_ex(("127.0.0.1", inspector_port)) != 0, f"{variable} opened a port"
    finally:
        install.close()


def without_watcher_falls_back_and_registers_when_one_appears():
    install = HostInstall()
    try:
        process = install.start()
        wait_until(lambda: main_window()[0], what="the main window")
        pump(1.0)
        assert process.poll() is None, "a desktop without a watcher still runs the program"
        watcher = Watcher()
        item = watcher.wait_for_item()
        assert watcher.item_property(item, "ToolTip")[2] == TOOLTIP
        watcher.click(item, QUIT)
        assert wait_exit(process) == 0
    finally:
        install.close()


def without_a_display_the_start_fails_with_the_shell_message():
    install = HostInstall()
    install.env.pop("DISPLAY", None)
    install.env.pop("WAYLAND_DISPLAY", None)
    try:
        process = install.start()
        assert wait_exit(process) != 0, "a start that cannot open its window must fail"
        lines = install.stderr_lines()
        assert any(l.startswith("saklavar-shell başlatılamadı: ") for l in lines), lines
        assert install.core_starts() == [], "no core may start when the application cannot be built"
    finally:
        install.close()


if __name__ == "__main__":
    case = sys.argv[1]
    started = time.monotonic()
    globals()[case]()
    print(f"{case}: passed in {time.monotonic() - started:.1f}s")
