"""kill -9 at random moments during set-up, recovery, masking and the journal's folds never
leaves a vault that does not open, nor loses or reuses a placeholder that was handed out."""
import http.client
import os
import random
import shutil
import threading
import time
import unittest

from core_harness import Core


class CrashSafety(unittest.TestCase):
    ROUNDS = 40
    MASK_ROUNDS = 25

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
            leftovers = [n for n in os.listdir(core.folder)
                         if n not in ("kasa.nrv", "kasa.lock", "kasa.nrv.sayac")
                         and not n.startswith("kasa.nrv.journal-")]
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

    def test_killed_while_masking_every_answered_placeholder_still_restores(self):
        rng = random.Random(int(os.environ.get("CRASH_SEED", time.time())))
        # A fold every few records, so kills land in folds as well as in appends.
        core = Core(extra_env={"NRV_KASA_TEST_JOURNAL_RECORDS": "3"})
        self.addCleanup(core.cleanup)
        core.start()
        self.assertEqual(core.post("/setup", {"password": "şifre"}).status, 200)
        handed_out = {}  # placeholder -> value, from answered requests only
        requests = 0
        for round_ in range(self.MASK_ROUNDS):
            self.assertEqual(core.post("/unlock", {"password": "şifre"}).status, 200, "the vault opens")
            if handed_out:
                placeholders = list(handed_out)
                restored = core.post("/unmask", {"text": "\n".join(placeholders)}).json["text"].split("\n")
                for placeholder, value in zip(placeholders, restored):
                    self.assertEqual(value, handed_out[placeholder], f"round {round_}: {placeholder} lost its value")
            token = core.health()["pair_token"]
            stop = threading.Event()
            answered = []

            def stream(round_=round_, token=token):
                n = 0
                while not stop.is_set():
                    values = [f"kisi{round_}x{n}x{k}@ornek.com.tr" for k in range(3)]
                    n += 1
                    try:
                        answer = core.post("/mask", {"text": " ve ".join(values)}, token=token, timeout=5)
                    except (OSError, http.client.HTTPException):  # the core died mid-answer
                        return
                    if answer.status == 200:
                        answered.append((values, answer.json["entities"]))

            thread = threading.Thread(target=stream)
            thread.start()
            time.sleep(rng.uniform(0.05, 0.4))
            core.kill()
            stop.set()
            thread.join(timeout=10)
            for values, entities in answered:
                requests += 1
                self.assertEqual(len(entities), len(values))
                for value, entity in zip(values, entities):
                    earlier = handed_out.setdefault(entity["placeholder"], value)
                    self.assertEqual(earlier, value, f"{entity['placeholder']} was handed out twice")
            core.start()
        print(f"masking crash rounds: {self.MASK_ROUNDS}, answered requests: {requests}, "
              f"placeholders checked: {len(handed_out)}")


if __name__ == "__main__":
    unittest.main()
