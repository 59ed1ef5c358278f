"""A flood of idle and slow connections must not starve the page's requests."""
import os
import resource
import socket
import statistics
import sys
import threading
import time
import unittest

from core_harness import Core

IDLE = 1000
SLOW = 200
PROBES = 200
P99_LIMIT = 0.050
# How long the core lets a connection wait for a whole request head (docs/core.md).
HEAD_TIME = 10.0


def open_connection(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def process_status(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return int(fields["Threads"]), int(fields["VmRSS"].split()[0]) * 1024


def open_descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


@unittest.skipUnless(sys.platform.startswith("linux"), "reads the core's threads and memory from /proc")
class Flood(unittest.TestCase):
    def setUp(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        wanted = IDLE + SLOW + 256
        if soft < wanted:
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))
        self.core = Core().start()
        self.addCleanup(self.core.cleanup)
        self.assertEqual(self.core.post("/setup", {"password": "abcd"}).status, 200)
        self.assertEqual(self.core.post("/unlock", {"password": "abcd"}).status, 200)
        self.sockets = []
        self.addCleanup(self.close_all)
        self.stop_trickle = threading.Event()

    def close_all(self):
        self.stop_trickle.set()
        for s in self.sockets:
            s.close()

    def trickle(self, slow):
        """Each slow sender sends one more byte of a request head every second."""
        head = f"POST /mask HTTP/1.1\r\nHost: 127.0.0.1:{self.core.port}\r\nX-Slow: ".encode() + b"a" * 1000
        sent = 0
        while not self.stop_trickle.wait(1.0):
            for s in slow:
                try:
                    s.send(head[sent:sent + 1])
                except OSError:
                    pass
            sent = (sent + 1) % len(head)

    def timed_health(self):
        started = time.perf_counter()
        answer = self.core.request("GET", "/health", timeout=5)
        elapsed = time.perf_counter() - started
        self.assertEqual(answer.status, 200)
        return elapsed

    def test_idle_and_slow_connections_leave_health_fast_and_are_closed_in_time(self):
        pid = self.core.process.pid
        baseline_threads, _ = process_status(pid)
        idle = [open_connection(self.core.port) for _ in range(IDLE)]
        slow = [open_connection(self.core.port) for _ in range(SLOW)]
        self.sockets += idle + slow
        opened = time.monotonic()
        trickler = threading.Thread(target=self.trickle, args=(slow,), daemon=True)
        trickler.start()
        # Every connection is accepted and held by the core.
        deadline = time.monotonic() + 5
        while open_descriptors(pid) < IDLE + SLOW and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertGreaterEqual(open_descriptors(pid), IDLE + SLOW)

        times = sorted(self.timed_health() for _ in range(PROBES))
        p99 = times[int(len(times) * 0.99) - 1]
        print(f"\n/health under {IDLE} idle + {SLOW} slow connections: median "
              f"{statistics.median(times) * 1000:.1f} ms, p99 {p99 * 1000:.1f} ms", file=sys.stderr)
        self.assertLess(p99, P99_LIMIT)
        masked = self.core.post("/mask", {"text": "Ahmet Yılmaz, TCKN 12345678950"})
        self.assertEqual(masked.status, 200, masked)
        self.assertIn("[TCKN_1]", masked.json["masked"])

        threads, memory = process_status(pid)
        print(f"core under the flood: {threads} threads (idle: {baseline_threads}), "
              f"{memory / 2**20:.1f} MiB resident", file=sys.stderr)
        self.assertLessEqual(threads, baseline_threads)
        self.assertLess(memory, 64 * 2**20)
        self.assertLess(time.monotonic() - opened, HEAD_TIME, "the measurement outlasted the flood")

        # After the documented time every flood connection is closed by the core
        # and its descriptor released, while /health keeps answering.
        for s in idle + slow:
            s.settimeout(HEAD_TIME + 5 - (time.monotonic() - opened))
        for s in idle:
            self.assertEqual(s.recv(1), b"")
        self.stop_trickle.set()
        trickler.join()
        for s in slow:
            try:
                self.assertEqual(s.recv(4096), b"")
            except ConnectionResetError:
                pass
        self.assertLess(time.monotonic() - opened, HEAD_TIME + 3)
        self.close_all()
        self.assertEqual(self.core.request("GET", "/health").status, 200)
        deadline = time.monotonic() + 3
        while open_descriptors(pid) > 32 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertLessEqual(open_descriptors(pid), 32)


if __name__ == "__main__":
    unittest.main()
