"""Host start-up and idle memory: time from exec to the tray item registering
with the (test) watcher, and the summed PSS of the host and its web-view
processes while the window is hidden. Run inside a display and session bus:
    xvfb-run -a dbus-run-session -- /usr/bin/python3 startup_memory.py
with HOST_BINARY and TEST_CORE_BINARY set (startup_memory.sh does all that)."""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "integration", "host"))
from panel import HostInstall, Watcher, main_window, pump, wait_until  # noqa: E402

ROUNDS = int(os.environ.get("ROUNDS", "5"))
SETTLE_SECONDS = float(os.environ.get("SETTLE_SECONDS", "5"))


def children_of():
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
        tree.setdefault(ppid, []).append(int(entry))
    return tree


def process_tree(root, skip):
    tree, found, stack = children_of(), [], [root]
    while stack:
        pid = stack.pop()
        if pid in skip:
            continue
        found.append(pid)
        stack.extend(tree.get(pid, []))
    return found


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        pass
    return 0


def name_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except FileNotFoundError:
        return "?"


def one_round(watcher):
    install = HostInstall()
    watcher.items.clear()
    try:
        started = time.monotonic()
        process = install.start()
        _, _, registered = watcher.wait_for_item()
        startup_ms = (registered - started) * 1000
        wait_until(lambda: main_window()[0], what="the main window")
        pump(SETTLE_SECONDS)
        core_pids = {int(s["pid"]) for s in install.core_starts()}
        pids = process_tree(process.pid, core_pids)
        per_process = {f"{name_of(p)}[{p}]": pss_kib(p) for p in pids}
        return startup_ms, sum(per_process.values()) / 1024, per_process
    finally:
        install.close()


def main():
    watcher = Watcher()
    times, memories = [], []
    for i in range(ROUNDS):
        startup_ms, pss_mb, per_process = one_round(watcher)
        times.append(startup_ms)
        memories.append(pss_mb)
        detail = ", ".join(f"{k} {v / 1024:.1f} MB" for k, v in per_process.items())
        print(f"round {i + 1}: tray registered after {startup_ms:.0f} ms; hidden-window PSS {pss_mb:.1f} MB ({detail})")
    print(f"exec -> tray registered: median {statistics.median(times):.0f} ms, max {max(times):.0f} ms (target < 500 ms)")
    print(f"hidden-window tree PSS: median {statistics.median(memories):.1f} MB, max {max(memories):.1f} MB (target < 150 MB)")


if __name__ == "__main__":
    main()
