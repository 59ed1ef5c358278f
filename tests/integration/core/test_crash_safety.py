"""kill -9 at random moments during set-up and recovery never leaves a vault that does not open."""
import os
import random
import shutil
import threading
import time
import unittest

from core_harness import Core


class CrashSafety(unittest.TestCase):
    ROUNDS = 40

    def post_in_background(self, core, path, body):
        token = core.health()["pair_token"]
        result = {}

        def send():
            try:
                result["answer"] = core.post(path, body, token=token)
            except Exception as error:  # the connection dies with the core
                result["error"] = error

        thread = threading.Thread(target=send)
        thread.start()
        return thread, result

    def opens_with(self, core, password):
        answer = core.post("/unlock", {"password": password})
        self.assertIn(answer.status, (200, 401), answer)
        if answer.status == 200:
            core.post("/lock")
        return answer.status == 200

    def test_killed_mid_write_the_vault_is_the_old_one_or_the_new_one(self):
        rng = random.Random(int(os.environ.get("CRASH_SEED", time.time())))
        core = Core()
        self.addCleanup(core.cleanup)
        password, code, generation = None, None, 0
        outcomes = {"old": 0, "new": 0}
        for _ in range(self.ROUNDS):
            core.start()
            generation += 1
            new_password = f"şifre-{generation}"
            if code is None:
                thread, result = self.post_in_background(core, "/setup", {"password": new_password})
            else:
                thread, result = self.post_in_background(
                    core, "/recover", {"recovery_code": code, "new_password": new_password})
            time.sleep(rng.uniform(0, 0.02))
            core.kill()
            thread.join(timeout=5)

            core.start()
            health = core.health()
            if password is None and not health["configured"]:
                self.assertFalse(os.path.exists(core.vault_file))
                outcomes["old"] += 1
            elif self.opens_with(core, new_password):
                answer = result.get("answer")
                self.assertFalse(password and self.opens_with(core, password), "both passwords open it")
                password = new_password
                code = answer.json["recovery_code"] if answer and answer.status == 200 else None
                outcomes["new"] += 1
            else:
                self.assertIsNotNone(password, "a vault appeared that its password does not open")
                self.assertTrue(self.opens_with(core, password), "neither the old nor the new password opens it")
                outcomes["old"] += 1
            leftovers = [n for n in os.listdir(core.folder) if n not in ("kasa.nrv", "kasa.lock")]
            self.assertEqual(leftovers, [], "temporary files are cleared at start")
            if password is not None and code is None:
                # The new code died with the core: start over in a fresh folder.
                core.stop()
                shutil.rmtree(core.folder)
                os.makedirs(core.folder)
                password = None
                continue
            core.stop()
        print(f"crash rounds ending in the old state: {outcomes['old']}, new state: {outcomes['new']}")


if __name__ == "__main__":
    unittest.main()
