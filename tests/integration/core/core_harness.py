"""Starts the real nrv-kasa-core on a free port with its own vault folder and talks to it."""
import http.client
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

# The test build (honours NRV_KASA_TEST_KDF) and the program as shipped.
CORE_BINARY = os.environ.get("CORE_BINARY", "nrv-kasa-core-test")
SHIPPED_CORE_BINARY = os.environ.get("SHIPPED_CORE_BINARY", "nrv-kasa-core")
# A Windows build runs under an emulator (Wine): its command line, split on spaces.
CORE_LAUNCHER = os.environ.get("CORE_LAUNCHER", "").split()
LINUX_ORIGIN = "nirvel://localhost"
WINDOWS_ORIGIN = "http://nirvel.localhost"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Answer:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.raw = body
        try:
            self.json = json.loads(body.decode("utf-8")) if body else None
        except ValueError:
            self.json = None

    def header(self, name):
        return self.headers.get(name.lower())

    def __repr__(self):
        return f"<{self.status} {self.raw[:200]!r}>"


class Core:
    """One core process. The vault folder outlives restarts until cleanup()."""

    def __init__(self, folder=None, fast_kdf=True, shipped=False, extra_env=None):
        """shipped: run the program as installed, with NRV_KASA_TEST_KDF=fast set all the same."""
        self.folder = folder or tempfile.mkdtemp(prefix="nrv-core-it-")
        self.fast_kdf = fast_kdf or shipped
        self.binary = SHIPPED_CORE_BINARY if shipped else CORE_BINARY
        self.extra_env = dict(extra_env or {})
        self.process = None
        self.port = None

    @property
    def vault_file(self):
        return os.path.join(self.folder, "kasa.nrv")

    def environment(self, port):
        env = dict(os.environ)
        env["NRV_AGENT_PORT"] = str(port)
        env["NRV_KASA_DIR"] = self.folder
        env.pop("NRV_KASA_TEST_KDF", None)
        if self.fast_kdf:
            env["NRV_KASA_TEST_KDF"] = "fast"
        env.update(self.extra_env)
        return env

    def start(self, stdin=subprocess.PIPE, wait=True):
        self.port = free_port()
        self.process = subprocess.Popen(
            [*CORE_LAUNCHER, self.binary], stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=self.environment(self.port))
        if wait:
            self.wait_until_serving()
        return self

    def wait_until_serving(self, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError(f"core ended early with {self.process.returncode}: "
                                     f"{self.process.stderr.read().decode(errors='replace')}")
            try:
                if self.request("GET", "/health").status == 200:
                    return
            except OSError:
                time.sleep(0.02)
        raise AssertionError("core did not start serving")

    def stop(self, expect_clean_exit=True):
        """Ends the core by closing its stdin, the way the host's end does; it must exit 0."""
        process, self.process = self.process, None
        if process is None:
            return
        failure = None
        if process.poll() is None:
            process.stdin.close()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                failure = "the core did not end when its stdin closed"
        if failure is None and expect_clean_exit and process.returncode not in (0, -signal.SIGKILL):
            failure = (f"the core ended with {process.returncode}: "
                       f"{process.stderr.read().decode(errors='replace')[-2000:]}")
        for stream in (process.stdin, process.stdout, process.stderr):
            if stream and not stream.closed:
                stream.close()
        if failure:
            raise AssertionError(failure)

    def kill(self):
        if self.process and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.stop()

    def restart(self):
        self.stop()
        return self.start()

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    # --- HTTP -------------------------------------------------------------
    def connection(self, timeout=10):
        """A connection to pass to request()/post(): it stays open across requests
        (HTTP/1.1 keep-alive, as a web view keeps it) until the caller closes it."""
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None, host=None, timeout=10, connection=None):
        conn = connection or http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            conn.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            conn.putheader("Host", host if host is not None else f"127.0.0.1:{self.port}")
            data = body if isinstance(body, (bytes, type(None))) else json.dumps(body).encode()
            for name, value in (headers or {}).items():
                conn.putheader(name, value)
            if data is not None:
                conn.putheader("Content-Length", str(len(data)))
            conn.endheaders(data)
            response = conn.getresponse()
            return Answer(response.status, {k.lower(): v for k, v in response.getheaders()}, response.read())
        finally:
            if connection is None:
                conn.close()

    def health(self):
        answer = self.request("GET", "/health")
        assert answer.status == 200, answer
        return answer.json

    def post(self, path, body=None, token=None, headers=None, timeout=10, connection=None):
        headers = dict(headers or {})
        headers.setdefault("Content-Type", "application/json")
        if token is None:
            token = self.health()["pair_token"]
        if token:
            headers["X-NRV-Pair"] = token
        return self.request("POST", path, body=body, headers=headers, timeout=timeout, connection=connection)

    def raw(self, data, timeout=3):
        """Sends bytes as they are and returns what comes back until the core closes or goes quiet."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as s:
            s.sendall(data)
            received = b""
            try:
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    received += chunk
            except (socket.timeout, ConnectionResetError):
                pass
            return received
