"""Where the hidden-window PSS goes: starts the host once like
startup_memory.py, lets it settle, then prints per process the PSS of each
mapping group (a library file, the heap, anonymous memory, stacks …), with its anonymous part
(copy-on-write and heap pages count as anonymous), private dirty and clean. Run it the same way:
    xvfb-run -a dbus-run-session -- /usr/bin/python3 memory_breakdown.py
with HOST_BINARY and TEST_CORE_BINARY set. TOP (default 25) rows per process."""
import collections
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from startup_memory import SETTLE_SECONDS, name_of, process_tree  # noqa: E402
from panel import HostInstall, Watcher, main_window, pump, wait_until  # noqa: E402

TOP = int(os.environ.get("TOP", "25"))
FIELDS = ("Pss", "Anonymous", "Private_Dirty", "Private_Clean", "Shared_Clean", "Shared_Dirty", "Rss")


def group_of(name, size_kib):
    """One row per library or kind of anonymous memory."""
    if not name:
        # Large anonymous regions are mostly allocator arenas (glibc, bmalloc, JSC
        # gigacage); the size class tells them apart well enough for a breakdown.
        return "[anon ≥ 64 MiB reservation]" if size_kib >= 65536 else "[anon]"
    if name.startswith("/memfd:"):
        return "[memfd " + name.split(":", 1)[1].split(" ")[0] + "]"
    if name.startswith("["):
        return "[stack]" if name.startswith("[stack") else name
    return name


def smaps(pid):
    groups = collections.defaultdict(collections.Counter)
    current, size = None, 0
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head = line.split(None, 1)[0]
                if "-" in head and not head.endswith(":"):
                    parts = line.split(None, 5)
                    name = parts[5].strip() if len(parts) > 5 else ""
                    current = name
                    start, end = (int(x, 16) for x in head.split("-"))
                    size = (end - start) // 1024
                    continue
                key = head.rstrip(":")
                if key in FIELDS:
                    groups[group_of(current, size)][key] += int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        pass
    return groups


def print_process(pid):
    groups = smaps(pid)
    total = collections.Counter()
    for counts in groups.values():
        total.update(counts)
    print(f"\n== {name_of(pid)}[{pid}]: PSS {total['Pss'] / 1024:.1f} MB "
          f"(anonymous RSS {total['Anonymous'] / 1024:.1f}; "
          f"private dirty {total['Private_Dirty'] / 1024:.1f}, private clean {total['Private_Clean'] / 1024:.1f}, "
          f"shared clean {total['Shared_Clean'] / 1024:.1f})")
    print(f"   {'PSS':>7} {'anon':>7} {'prv-dty':>7} {'prv-cln':>7} {'shr-cln':>7}  mapping")
    rows = sorted(groups.items(), key=lambda item: -item[1]["Pss"])
    for name, c in rows[:TOP]:
        print(f"   {c['Pss'] / 1024:7.1f} {c['Anonymous'] / 1024:7.1f} "
              f"{c['Private_Dirty'] / 1024:7.1f} {c['Private_Clean'] / 1024:7.1f} {c['Shared_Clean'] / 1024:7.1f}  {name}")
    rest = collections.Counter()
    for _, c in rows[TOP:]:
        rest.update(c)
    if rest:
        print(f"   {rest['Pss'] / 1024:7.1f} {rest['Anonymous'] / 1024:7.1f} "
              f"{rest['Private_Dirty'] / 1024:7.1f} {rest['Private_Clean'] / 1024:7.1f} "
              f"{rest['Shared_Clean'] / 1024:7.1f}  ({len(rows) - TOP} more)")
    return total["Pss"]


def main():
    watcher = Watcher()
    install = HostInstall()
    try:
        process = install.start()
        watcher.wait_for_item()
        wait_until(lambda: main_window()[0], what="the main window")
        pump(SETTLE_SECONDS)
        core_pids = {int(s["pid"]) for s in install.core_starts()}
        pids = process_tree(process.pid, core_pids)
        summed = sum(print_process(pid) for pid in pids)
        print(f"\nhidden-window tree PSS: {summed / 1024:.1f} MB")
    finally:
        install.close()


if __name__ == "__main__":
    main()
