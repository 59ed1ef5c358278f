#!/usr/bin/python3
"""A small HTTPS (or, with --plain, HTTP) server for the update tests.

Answers GET requests from a routes file (re-read on every request, so a test can
change the answers) and appends every request's path and headers to a log file.
Prints its port on the first line of standard output.
"""
import argparse
import json
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--plain", action="store_true")
parser.add_argument("--routes", required=True)
parser.add_argument("--log", required=True)
args = parser.parse_args()
log_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    # HTTP/1.0: the connection closes after each answer, so a body needs no length.
    protocol_version = "HTTP/1.0"

    def log_message(self, *_):
        pass

    def do_GET(self):
        with open(args.routes) as f:
            routes = json.load(f)
        with log_lock, open(args.log, "a") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
        route = routes.get(self.path, {"status": 404, "body": "not here"})
        time.sleep(route.get("delay", 0))
        status = route.get("status", 200)
        body = b""
        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        elif "body" in route:
            body = route["body"].encode()
        self.send_response(status)
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        if route.get("trickle"):
            # One byte at a time with a pause between, for ever.
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(route["trickle"])
            except OSError:
                return
        if route.get("stream_forever"):
            self.end_headers()
            block = b" " * 65536
            try:
                while True:
                    self.wfile.write(block)
            except OSError:
                return
        if route.get("content_length", True) and status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        size = route.get("block", 65536)
        try:
            for start in range(0, len(body), size):
                self.wfile.write(body[start:start + size])
                self.wfile.flush()
                if route.get("block_pause"):
                    time.sleep(route["block_pause"])
        except OSError:
            pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if not args.plain:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
