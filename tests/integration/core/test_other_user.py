"""A process of another OS user reaches 127.0.0.1 too: it must get 403 and nothing else."""
import json
import os
import shutil
import subprocess
import sys
import unittest

from core_harness import Core, LINUX_ORIGIN

# Runs as the stranger: GET /health and a POST carrying the real token (as if it
# had been learnt), each on its own connection; prints status, headers and body.
PROBE = r"""
import http.client, json, sys
port, token = int(sys.argv[1]), sys.argv[2]
out = []
for method, path, headers, body in [
        ("GET", "/health", {}, None),
        ("GET", "/health", {"Origin": "nirvel://localhost"}, None),
        ("POST", "/unlock", {"X-NRV-Pair": token, "Content-Type": "application/json"}, b'{"password":"abcd"}'),
        ("POST", "/lock", {"X-NRV-Pair": token}, None)]:
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    conn.request(method, path, body=body, headers={"Host": f"127.0.0.1:{port}", **headers})
    answer = conn.getresponse()
    out.append({"status": answer.status, "headers": dict((k.lower(), v) for k, v in answer.getheaders()),
                "body": answer.read().decode("utf-8", "replace")})
    conn.close()
print(json.dumps(out))
"""

STRANGER = 65534  # nobody


@unittest.skipUnless(sys.platform.startswith("linux") and os.geteuid() == 0 and shutil.which("setpriv"),
                     "needs root to run a probe as another user")
class OtherUser(unittest.TestCase):
    def setUp(self):
        self.core = Core().start()
        self.addCleanup(self.core.cleanup)
        self.token = self.core.health()["pair_token"]
        self.assertEqual(self.core.post("/setup", {"password": "abcd"}).status, 200)
        self.assertEqual(self.core.post("/unlock", {"password": "abcd"}).status, 200)

    def probe_as(self, uid):
        result = subprocess.run(
            ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", sys.executable, "-c", PROBE,
             str(self.core.port), self.token], capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        return json.loads(result.stdout)

    def test_another_users_process_gets_403_without_token_or_state_and_the_owner_is_served(self):
        for answer in self.probe_as(STRANGER):
            self.assertEqual(answer["status"], 403, answer)
            body = json.loads(answer["body"])
            self.assertEqual(set(body), {"detail", "code"}, body)
            self.assertEqual(body["code"], "other_user")
            self.assertIn("başka bir kullanıcının", body["detail"])
            self.assertNotIn(self.token, answer["body"])
            for word in ("configured", "unlocked", "pair_token"):
                self.assertNotIn(word, answer["body"])
            # The other user's page must be able to read the refusal to explain it.
            if answer["headers"].get("access-control-allow-origin"):
                self.assertEqual(answer["headers"]["access-control-allow-origin"], LINUX_ORIGIN)
        # Its POST /lock changed nothing; the owner still has the vault open and is served.
        health = self.core.health()
        self.assertTrue(health["unlocked"])
        self.assertEqual(health["pair_token"], self.token)
        self.assertEqual(self.core.post("/unmask", {"text": "x"}).status, 200)

    def test_a_probe_of_our_own_user_is_served(self):
        answers = self.probe_as(os.geteuid())
        self.assertEqual(answers[0]["status"], 200)
        self.assertEqual(json.loads(answers[0]["body"])["pair_token"], self.token)


if __name__ == "__main__":
    unittest.main()
