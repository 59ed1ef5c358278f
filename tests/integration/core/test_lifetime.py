"""How the core starts and ends: its port setting, its stdin pipe, signals and a terminal."""
import os
import pty
import signal
import socket
import subprocess
import time
import unittest

from core_harness import Core, CORE_BINARY


class Lifetime(unittest.TestCase):
    def setUp(self):
        self.core = Core()
        self.addCleanup(self.core.cleanup)

    def hold_idle_keep_alive_connection(self, core):
        """What a web view does between its polls."""
        connection = socket.create_connection(("127.0.0.1", core.port))
        self.addCleanup(connection.close)
        connection.sendall(f"GET /health HTTP/1.1\r\nHost: 127.0.0.1:{core.port}\r\n\r\n".encode())
        self.assertTrue(connection.recv(4096).startswith(b"HTTP/1.1 200"))

    def test_closing_stdin_locks_and_exits_0_within_a_second(self):
        core = self.core.start()
        self.assertEqual(core.post("/setup", {"password": "şifrem"}).status, 200)
        self.assertEqual(core.post("/unlock", {"password": "şifrem"}).status, 200)
        self.hold_idle_keep_alive_connection(core)
        process = core.process
        started = time.monotonic()
        process.stdin.close()
        self.assertEqual(process.wait(timeout=1), 0)
        self.assertLess(time.monotonic() - started, 1.0)

    def test_sigterm_and_sigint_end_it_with_status_0(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            core = self.core.start()
            self.hold_idle_keep_alive_connection(core)
            core.process.send_signal(sig)
            self.assertEqual(core.process.wait(timeout=1), 0, sig)
            core.stop()

    def test_a_terminal_on_stdin_keeps_it_running(self):
        controller, terminal = pty.openpty()
        self.addCleanup(os.close, controller)
        try:
            core = self.core.start(stdin=terminal)
        finally:
            os.close(terminal)
        time.sleep(1.0)
        self.assertIsNone(core.process.poll(), "a core started by hand keeps running")
        self.assertEqual(core.health()["configured"], False)
        core.process.send_signal(signal.SIGTERM)
        self.assertEqual(core.process.wait(timeout=2), 0)

    def test_stdin_from_a_file_keeps_it_running(self):
        with open(os.devnull, "rb") as devnull:
            core = self.core.start(stdin=devnull)
        time.sleep(0.5)
        self.assertIsNone(core.process.poll())
        core.process.send_signal(signal.SIGTERM)
        self.assertEqual(core.process.wait(timeout=2), 0)

    def run_with_port(self, value):
        env = self.core.environment(0)
        if value is None:
            env.pop("NRV_AGENT_PORT")
        else:
            env["NRV_AGENT_PORT"] = value
        return subprocess.run([CORE_BINARY], env=env, stdin=subprocess.PIPE, capture_output=True, timeout=5)

    def test_an_invalid_port_setting_ends_with_status_2_and_says_why(self):
        for value in ["", "0", "65536", "abc", "87 91", "-8791", "8791x"]:
            result = self.run_with_port(value)
            self.assertEqual(result.returncode, 2, value)
            message = result.stderr.decode()
            self.assertIn("NRV_AGENT_PORT", message)
            self.assertEqual(result.stdout, b"")

    def test_a_taken_port_ends_with_a_message(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            result = self.run_with_port(str(taken.getsockname()[1]))
        self.assertEqual(result.returncode, 1)
        self.assertIn("dinlenemiyor", result.stderr.decode())

    def test_a_second_core_on_the_same_vault_folder_refuses_to_start(self):
        first = self.core.start()
        second = Core(folder=first.folder)
        second.start(wait=False)
        self.assertEqual(second.process.wait(timeout=5), 1)
        self.assertIn("başka bir çekirdek", second.process.stderr.read().decode())
        second.stop(expect_clean_exit=False)
        self.assertEqual(first.health()["configured"], False)

    def test_it_listens_on_loopback_only(self):
        core = self.core.start()
        with open("/proc/net/tcp") as table:
            listening = [line.split()[1] for line in table.readlines()[1:] if line.split()[3] == "0A"]
        ours = [address for address in listening if int(address.split(":")[1], 16) == core.port]
        self.assertEqual(ours, ["0100007F:%04X" % core.port])

    def test_nothing_secret_is_written_to_its_streams(self):
        core = self.core.start()
        code = core.post("/setup", {"password": "çok gizli şifre"}).json["recovery_code"]
        self.assertEqual(core.post("/unlock", {"password": "çok gizli şifre"}).status, 200)
        token = core.health()["pair_token"]
        process = core.process
        process.stdin.close()
        process.wait(timeout=2)
        output = process.stdout.read() + process.stderr.read()
        for secret in ["çok gizli şifre", code, token]:
            self.assertNotIn(secret.encode(), output)


if __name__ == "__main__":
    unittest.main()
