"""A scripted stand-in for the core, for answers the real core never gives.

It serves the core's four paths on 127.0.0.1 with answers the test chooses,
answers the cross-origin preflight like the core, and logs every request with
its arrival time and headers so tests can check what the page sent.
"""
import json
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def json_answer(obj, status=200):
    return status, json.dumps(obj).encode(), "application/json"


def raw_answer(body, status=200, content_type="text/plain"):
    return status, body if isinstance(body, bytes) else body.encode(), content_type


class Request:
    def __init__(self, method, path, headers, body):
        self.time = time.monotonic()
        self.method = method
        self.path = path
        self.headers = {name.lower(): value for name, value in headers.items()}
        self.body = body

    def json(self):
        return json.loads(self.body) if self.body else None

    def __repr__(self):
        return f"{self.method} {self.path} pair={self.headers.get('x-nrv-pair')!r} t={self.time:.3f}"


class ScriptedCore:
    """routes: path -> function(Request) -> (status, body, content type)."""

    def __init__(self, port):
        self.routes = {}
        self.requests = []
        self.lock = threading.Lock()
        self.release = threading.Event()  # lets held requests go when the test ends
        core = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _cors(self):
                origin = self.headers.get("Origin")
                if origin:
                    self.send_header("Access-Control-Allow-Origin", origin)
                    self.send_header("Vary", "Origin")

            def do_OPTIONS(self):
                self.send_response(204)
                self._cors()
                self.send_header("Access-Control-Allow-Methods", "GET, POST")
                self.send_header("Access-Control-Allow-Headers", "Content-Type, X-NRV-Pair")
                self.send_header("Content-Length", "0")
                self.end_headers()

            def _answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                request = Request(self.command, self.path, self.headers, body)
                with core.lock:
                    core.requests.append(request)
                    route = core.routes.get(self.path)
                status, payload, content_type = route(request) if route else json_answer({"detail": "yok"}, 404)
                try:
                    self.send_response(status)
                    self._cors()
                    self.send_header("Content-Type", content_type)
                    self.send_header("Content-Length", str(len(payload)))
                    self.end_headers()
                    self.wfile.write(payload)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the page went away (a held request at the end of a test)

            do_GET = _answer
            do_POST = _answer

        self.server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def hold(self, request):
        """A route that never answers while the test runs."""
        self.release.wait(120)
        return json_answer({}, 503)

    def requests_to(self, path, method=None):
        with self.lock:
            return [r for r in self.requests if r.path == path and (method is None or r.method == method)]

    def stop(self):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()
