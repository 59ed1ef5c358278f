"""What every request passes: pairing, Host, Origin and CORS, and hostile input."""
import os
import unittest

from core_harness import Core, LINUX_ORIGIN, WINDOWS_ORIGIN


class GateTest(unittest.TestCase):
    def setUp(self):
        self.core = Core().start()
        self.addCleanup(self.core.cleanup)
        self.token = self.core.health()["pair_token"]


class Pairing(GateTest):
    def test_posts_without_the_right_token_are_refused_and_change_nothing(self):
        cases = {
            "no token": "",
            "wrong token": "0" * 64,
            "token of other case": self.token.upper(),
            "token cut short": self.token[:-1],
            "token with more": self.token + "0",
        }
        for name, token in cases.items():
            for path, body in [("/setup", {"password": "şifrem"}), ("/unlock", {"password": "şifrem"}),
                               ("/lock", None),
                               ("/recover", {"recovery_code": "x", "new_password": "şifrem"})]:
                answer = self.core.post(path, body, token=token)
                self.assertEqual(answer.status, 403, (name, path, answer))
                self.assertIn("X-NRV-Pair", answer.json["detail"])
        self.assertFalse(self.core.health()["configured"])
        self.assertFalse(os.path.exists(self.core.vault_file))

    def test_health_answers_with_any_or_no_pairing_header(self):
        for headers in [{}, {"X-NRV-Pair": self.token}, {"X-NRV-Pair": "stale"}]:
            answer = self.core.request("GET", "/health", headers=headers)
            self.assertEqual(answer.status, 200, headers)
            self.assertEqual(answer.json["pair_token"], self.token)
            self.assertRegex(answer.json["pair_token"], r"^[0-9a-f]{64}$")


class HostAndOrigin(GateTest):
    def test_only_our_own_host_names_are_served(self):
        port = self.core.port
        cases = [
            (f"127.0.0.1:{port}", 200),
            (f"localhost:{port}", 200),
            (f"LOCALHOST:{port}", 200),
            ("127.0.0.1", 403),
            (f"127.0.0.1:{port + 1}", 403),
            (f"evil.example:{port}", 403),
            (f"127.0.0.1.nip.io:{port}", 403),
            ("", 403),
        ]
        for host, status in cases:
            answer = self.core.request("GET", "/health", host=host)
            self.assertEqual(answer.status, status, host)
            if status == 403:
                self.assertNotIn("pair_token", answer.json or {}, host)
                self.assertIn("Host", answer.json["detail"])

    def test_a_request_without_any_host_is_refused(self):
        answer = self.core.raw(b"GET /health HTTP/1.0\r\n\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.1 403"), answer[:100])
        self.assertNotIn(self.token.encode(), answer)

    def test_our_web_views_get_preflight_and_cors_answers_naming_them(self):
        for origin in [LINUX_ORIGIN, WINDOWS_ORIGIN]:
            for path, method in [("/health", "GET"), ("/setup", "POST"), ("/unlock", "POST"), ("/lock", "POST")]:
                preflight = self.core.request("OPTIONS", path, headers={
                    "Origin": origin,
                    "Access-Control-Request-Method": method,
                    "Access-Control-Request-Headers": "content-type,x-nrv-pair",
                })
                self.assertEqual(preflight.status, 204, (origin, path))
                self.assertEqual(preflight.header("Access-Control-Allow-Origin"), origin)
                self.assertIn("Origin", preflight.header("Vary"))
                self.assertIn(method, preflight.header("Access-Control-Allow-Methods"))
                allowed = preflight.header("Access-Control-Allow-Headers").lower()
                self.assertIn("content-type", allowed)
                self.assertIn("x-nrv-pair", allowed)
                self.assertIsNone(preflight.header("Access-Control-Allow-Credentials"))

            answer = self.core.request("GET", "/health", headers={"Origin": origin})
            self.assertEqual(answer.status, 200)
            self.assertEqual(answer.header("Access-Control-Allow-Origin"), origin)
            refusal = self.core.post("/unlock", {"password": "şifre"}, token="", headers={"Origin": origin})
            self.assertEqual(refusal.status, 403)
            self.assertEqual(refusal.header("Access-Control-Allow-Origin"), origin,
                             "our page must be able to read the refusal's detail")

    def test_a_chromium_private_network_preflight_is_allowed_for_our_origin(self):
        preflight = self.core.request("OPTIONS", "/health", headers={
            "Origin": WINDOWS_ORIGIN, "Access-Control-Request-Method": "GET",
            "Access-Control-Request-Private-Network": "true"})
        self.assertEqual(preflight.status, 204)
        self.assertEqual(preflight.header("Access-Control-Allow-Private-Network"), "true")

    def test_foreign_origins_are_refused_without_any_cors_header(self):
        for origin in ["http://evil.example", "null", "nirvel://localhost.evil", "http://localhost",
                       f"http://127.0.0.1:{self.core.port}", "NIRVEL://LOCALHOST"]:
            for method, path, body, headers in [
                ("GET", "/health", None, {}),
                ("POST", "/setup", b'{"password":"sifrem"}', {"X-NRV-Pair": self.token}),
                ("OPTIONS", "/setup", None, {"Access-Control-Request-Method": "POST"}),
            ]:
                answer = self.core.request(method, path, body=body, headers={"Origin": origin, **headers})
                self.assertEqual(answer.status, 403, (origin, method))
                self.assertIsNone(answer.header("Access-Control-Allow-Origin"), (origin, method))
                self.assertNotIn(self.token.encode(), answer.raw)
        self.assertFalse(self.core.health()["configured"])

    def test_preflights_asking_for_more_than_we_allow_are_refused(self):
        for method, headers in [("PUT", "content-type"), ("DELETE", ""), ("POST", "authorization"),
                                ("POST", "content-type, x-other"), ("", "")]:
            answer = self.core.request("OPTIONS", "/setup", headers={
                "Origin": LINUX_ORIGIN, "Access-Control-Request-Method": method,
                "Access-Control-Request-Headers": headers})
            self.assertEqual(answer.status, 403, (method, headers))
            self.assertIsNone(answer.header("Access-Control-Allow-Methods"))


class HostileInput(GateTest):
    def assert_still_serving(self):
        self.assertEqual(self.core.request("GET", "/health").status, 200)
        self.assertIsNone(self.core.process.poll())

    def test_bad_requests_get_the_right_status_and_the_core_keeps_serving(self):
        token = {"X-NRV-Pair": self.token, "Content-Type": "application/json"}
        cases = [
            ("malformed JSON", "POST", "/setup", b'{"password": ', token, 400),
            ("not JSON at all", "POST", "/unlock", b"password=abc", token, 400),
            ("JSON array", "POST", "/setup", b'["password"]', token, 400),
            ("JSON string", "POST", "/setup", b'"password"', token, 400),
            ("number password", "POST", "/setup", b'{"password": 1234}', token, 400),
            ("null password", "POST", "/unlock", b'{"password": null}', token, 400),
            ("object password", "POST", "/unlock", b'{"password": {"a": 1}}', token, 400),
            ("missing password", "POST", "/setup", b'{"parola": "abcd"}', token, 400),
            ("empty body", "POST", "/setup", b"", token, 400),
            ("invalid UTF-8", "POST", "/setup", b'{"password": "\xff\xfe\xfd\xfc"}', token, 400),
            ("recover without code", "POST", "/recover", b'{"new_password": "abcd"}', token, 400),
            ("recover with numeric code", "POST", "/recover",
             b'{"recovery_code": 5, "new_password": "abcd"}', token, 400),
            ("deep nesting", "POST", "/setup", b"[" * 30000 + b"]" * 30000, token, 400),
            ("deep object", "POST", "/setup", b'{"a":' * 10000 + b"1" + b"}" * 10000, token, 400),
            ("huge body", "POST", "/setup", b'{"password": "' + b"a" * 2_000_000 + b'"}', token, 413),
            ("unknown path", "GET", "/admin", None, {}, 404),
            ("unknown POST path", "POST", "/mask-all", b"{}", token, 404),
            ("trailing slash", "GET", "/health/", None, {}, 404),
            ("path traversal", "GET", "/../../etc/passwd", None, {}, 404),
            ("PUT on health", "PUT", "/health", b"{}", {}, 405),
            ("DELETE on setup", "DELETE", "/setup", None, token, 405),
            ("GET on unlock", "GET", "/unlock", None, {}, 405),
            ("POST on health", "POST", "/health", b"{}", token, 405),
            ("PATCH on lock", "PATCH", "/lock", b"{}", token, 405),
        ]
        for name, method, path, body, headers, status in cases:
            answer = self.core.request(method, path, body=body, headers=headers)
            self.assertEqual(answer.status, status, (name, answer))
            self.assertTrue(answer.json and answer.json.get("detail"), (name, answer))
            self.assert_still_serving()
        self.assertFalse(self.core.health()["configured"], "no bad request created a vault")

    def test_bodies_nested_beyond_32_levels_are_refused_on_every_route_before_any_use(self):
        # 70,000 levels once ended the core: a refusal serialised the value back.
        # 30,000 levels fit the 64 KiB routes; larger bodies there are refused as too big.
        def bodies(deep):
            return {
                "deep types": b'{"text":"x","types":' + b"[" * deep + b"]" * deep + b"}",
                "deep array": b"[" * deep + b"]" * deep,
                "deep object": b'{"a":' * deep + b"1" + b"}" * deep,
                "deep and unclosed": b'{"password":"abcd","x":' + b"[" * deep,
            }
        cases = [(deep, name, body) for deep in (70_000, 30_000) for name, body in bodies(deep).items()]
        cases.append((33, "33 levels", b'{"text":"x","types":' + b"[" * 32 + b"]" * 32 + b"}"))
        limits = {"/setup": 64 * 1024, "/unlock": 64 * 1024, "/recover": 64 * 1024,
                  "/mask": 2 * 1024 * 1024, "/unmask": 2 * 1024 * 1024}
        for route, limit in limits.items():
            for deep, name, body in cases:
                answer = self.core.post(route, body, token=self.token)
                expected = 413 if len(body) > limit else 400
                self.assertEqual(answer.status, expected, (route, deep, name, answer))
                if expected == 400:
                    self.assertIn("32", answer.json["detail"], (route, name))
                self.assert_still_serving()
        # 32 levels is within the bound: refused for what it says, not for its depth.
        answer = self.core.post("/setup", b'{"password":"abcd","x":' + b"[" * 31 + b"]" * 31 + b"}",
                                token=self.token)
        self.assertEqual(answer.status, 200, answer)
        self.assertEqual(self.core.post("/lock", b"[" * 30_000, token=self.token).status, 200)
        self.assert_still_serving()

    def test_wrong_methods_name_the_allowed_ones(self):
        self.assertEqual(self.core.request("PUT", "/health", b"{}").header("Allow"), "GET")
        self.assertEqual(self.core.request("GET", "/setup").header("Allow"), "POST")

    def test_broken_http_does_not_bring_the_core_down(self):
        port = self.core.port
        host = f"Host: 127.0.0.1:{port}\r\n".encode()
        for data in [
            b"\x00\x01\x02garbage\r\n\r\n",
            b"GET /health HTTP/1.1\r\n" + host + b"X: " + b"a" * 100000 + b"\r\n\r\n",
            b"GET /" + b"a" * 100000 + b" HTTP/1.1\r\n" + host + b"\r\n",
            b"POST /setup HTTP/1.1\r\n" + host + b"Content-Length: -5\r\n\r\n",
            b"POST /setup HTTP/1.1\r\n" + host + b"Content-Length: 99999999999999999999\r\n\r\n",
            b"POST /setup HTTP/1.1\r\n" + host + b"Transfer-Encoding: chunked\r\n\r\nzz\r\n",
            b"BREW /health HTTP/1.1\r\n" + host + b"\r\n",
            b"GET /health HTTP/1.1\r\n" + host,  # never finished
        ]:
            self.core.raw(data, timeout=1)
            self.assert_still_serving()

    def test_an_oversized_body_is_answered_without_confusing_the_next_request(self):
        body = b"a" * 200_000
        answer = self.core.raw(
            f"POST /unlock HTTP/1.1\r\nHost: 127.0.0.1:{self.core.port}\r\nX-NRV-Pair: {self.token}\r\n"
            f"Content-Length: {len(body)}\r\n\r\n".encode() + body, timeout=2)
        self.assertTrue(answer.startswith(b"HTTP/1.1 413"), answer[:80])
        self.assertNotIn(b"HTTP/1.1 400", answer)
        self.assertNotIn(b"HTTP/1.1 414", answer)
        self.assert_still_serving()


if __name__ == "__main__":
    unittest.main()
