"""The vault's whole road through the real core: set-up, restart, unlock, lock, recovery."""
import os
import stat
import struct
import time
import unittest

from core_harness import CORE_LAUNCHER, Core


class VaultRoad(unittest.TestCase):
    def setUp(self):
        self.core = Core().start()
        self.addCleanup(self.core.cleanup)

    def test_the_whole_road_from_set_up_to_recovery(self):
        core = self.core
        self.assertEqual({k: v for k, v in core.health().items() if k != "pair_token"},
                         {"configured": False, "unlocked": False, "older_vault": False})

        answer = core.post("/setup", {"password": "ilk şifre"})
        self.assertEqual(answer.status, 200, answer)
        code = answer.json["recovery_code"]
        self.assertRegex(code, r"^[0-9A-HJKMNP-TV-Z]{5}(-[0-9A-HJKMNP-TV-Z]{5}){4}$")
        health = core.health()
        self.assertEqual((health["configured"], health["unlocked"]), (True, False),
                         "a new vault is written and left locked")
        self.assertEqual(core.post("/unlock", {"password": "ilk şifre"}).status, 200,
                         "the password just chosen opens it")
        self.assertEqual(core.post("/lock").status, 200)
        if not CORE_LAUNCHER:  # Unix modes say nothing about a Windows build's access lists
            self.assertEqual(stat.S_IMODE(os.stat(core.vault_file).st_mode), 0o600)
            self.assertEqual(stat.S_IMODE(os.stat(core.folder).st_mode), 0o700)

        again = core.post("/setup", {"password": "başka"})
        self.assertEqual(again.status, 409, again)
        self.assertTrue(again.json["detail"])

        first_token = core.health()["pair_token"]
        core.restart()
        health = core.health()
        self.assertEqual((health["configured"], health["unlocked"]), (True, False))
        self.assertNotEqual(health["pair_token"], first_token, "a new token at every start")
        self.assertEqual(core.post("/unlock", {"password": "ilk şifre"}, token=first_token).status, 403)

        wrong = core.post("/unlock", {"password": "yanlış"})
        self.assertEqual(wrong.status, 401, wrong)
        self.assertEqual(wrong.json["detail"], "Kasa şifresi yanlış.")

        self.assertEqual(core.post("/unlock", {"password": "ilk şifre"}).status, 200)
        self.assertTrue(core.health()["unlocked"])
        self.assertEqual(core.post("/lock").status, 200)
        self.assertFalse(core.health()["unlocked"])

        recovered = core.post("/recover", {"recovery_code": code.lower(), "new_password": "yeni şifre"})
        self.assertEqual(recovered.status, 200, recovered)
        new_code = recovered.json["recovery_code"]
        self.assertNotEqual(new_code, code)
        self.assertTrue(core.health()["unlocked"], "recovery opens the vault")

        core.restart()
        self.assertEqual(core.post("/unlock", {"password": "ilk şifre"}).status, 401)
        self.assertEqual(core.post("/recover", {"recovery_code": code, "new_password": "x1234"}).status, 401)
        self.assertEqual(core.post("/unlock", {"password": "yeni şifre"}).status, 200)

    def test_a_new_recovery_code_for_the_password_retires_the_old_one(self):
        core = self.core
        old_code = core.post("/setup", {"password": "şifrem"}).json["recovery_code"]
        self.assertEqual(core.post("/unlock", {"password": "şifrem"}).status, 200)
        masked = core.post("/mask", {"text": "Sayın Ayşe Kaya"}).json["masked"]
        wrong = core.post("/recovery-code", {"password": "yanlış"})
        self.assertEqual((wrong.status, wrong.json["detail"]), (401, "Kasa şifresi yanlış."))
        renewed = core.post("/recovery-code", {"password": "şifrem"})
        self.assertEqual(renewed.status, 200, renewed)
        new_code = renewed.json["recovery_code"]
        self.assertNotEqual(new_code, old_code)
        self.assertEqual(core.post("/unmask", {"text": masked}).json["text"], "Sayın Ayşe Kaya")
        core.restart()
        self.assertEqual(core.post("/recover", {"recovery_code": old_code, "new_password": "başka"}).status, 401)
        self.assertEqual(core.post("/recover", {"recovery_code": new_code, "new_password": "başka"}).status, 200)
        self.assertEqual(core.post("/unmask", {"text": masked}).json["text"], "Sayın Ayşe Kaya")
        core.post("/lock")
        # A locked vault: the password opens it and it stays open.
        self.assertEqual(core.post("/recovery-code", {"password": "başka"}).status, 200)
        self.assertTrue(core.health()["unlocked"])

    def test_an_older_vault_put_back_continues_numbering_above_the_newest_and_says_so(self):
        core = self.core
        core.post("/setup", {"password": "şifrem"})
        core.post("/unlock", {"password": "şifrem"})
        self.assertEqual(core.post("/mask", {"text": "a@ornek.com.tr"}).json["masked"], "[EPOSTA_1]")
        core.stop()
        def vault_files():
            return [n for n in os.listdir(core.folder) if n.startswith("kasa.nrv") and n != "kasa.nrv.sayac"]

        backup = {}
        for name in vault_files():
            with open(os.path.join(core.folder, name), "rb") as f:
                backup[name] = f.read()
        core.start()
        core.post("/unlock", {"password": "şifrem"})
        self.assertEqual(core.post("/mask", {"text": "b@ornek.com.tr ve c@ornek.com.tr"}).json["masked"],
                         "[EPOSTA_2] ve [EPOSTA_3]")
        self.assertFalse(core.health()["older_vault"])
        core.stop()
        for name in vault_files():
            os.remove(os.path.join(core.folder, name))
        for name, data in backup.items():  # the backup is put back
            with open(os.path.join(core.folder, name), "wb") as f:
                f.write(data)

        core.start()
        unlocked = core.post("/unlock", {"password": "şifrem"})
        self.assertEqual(unlocked.status, 200)
        self.assertIn("daha eski", unlocked.json["warning"])
        self.assertTrue(core.health()["older_vault"])
        self.assertEqual(core.post("/mask", {"text": "d@ornek.com.tr"}).json["masked"], "[EPOSTA_4]")
        restored = core.post("/unmask", {"text": "[EPOSTA_1] [EPOSTA_2] [EPOSTA_4]"}).json
        self.assertEqual((restored["text"], restored["unknown"]),
                         ("a@ornek.com.tr [EPOSTA_2] d@ornek.com.tr", ["[EPOSTA_2]"]))
        core.post("/lock")
        self.assertFalse(core.health()["older_vault"])
        again = core.post("/unlock", {"password": "şifrem"})
        self.assertNotIn("warning", again.json, "the gap was recorded: the vault is no longer behind")
        self.assertEqual(core.post("/mask", {"text": "e@ornek.com.tr"}).json["masked"], "[EPOSTA_5]")

    def test_unlock_and_recover_before_set_up_are_refused(self):
        for path, body in [("/unlock", {"password": "şifre"}), ("/recovery-code", {"password": "şifre"}),
                           ("/recover", {"recovery_code": "00000-00000-00000-00000-00000",
                                         "new_password": "şifre"})]:
            answer = self.core.post(path, body)
            self.assertEqual(answer.status, 409, (path, answer))
            self.assertEqual(answer.json["detail"], "Kasa henüz kurulmadı.")

    def test_lock_without_a_body_and_when_already_locked_is_fine(self):
        for _ in range(2):
            self.assertEqual(self.core.post("/lock", None, headers={}).status, 200)
        self.assertEqual(self.core.post("/lock", {}).status, 200)

    def test_short_passwords_are_refused_with_the_pages_rule(self):
        for password in ["", "abc", "çöğ"]:
            answer = self.core.post("/setup", {"password": password})
            self.assertEqual(answer.status, 400, (password, answer))
            self.assertEqual(answer.json["detail"], "Şifre en az 4 karakter olmalı.")
        self.assertFalse(os.path.exists(self.core.vault_file))
        self.assertEqual(self.core.post("/setup", {"password": "çöğü"}).status, 200)

    def test_a_damaged_vault_is_reported_and_never_replaced(self):
        core = self.core
        self.assertEqual(core.post("/setup", {"password": "şifrem"}).status, 200)
        core.stop()
        with open(core.vault_file, "r+b") as f:
            data = bytearray(f.read())
            data[len(data) // 2] ^= 0x10
            f.seek(0)
            f.write(data)
        damaged = bytes(data)
        core.start()
        self.assertTrue(core.health()["configured"])
        answer = core.post("/unlock", {"password": "şifrem"})
        self.assertEqual(answer.status, 500, answer)
        self.assertIn("bozuk", answer.json["detail"])
        self.assertEqual(core.post("/setup", {"password": "yenisi"}).status, 409)
        self.assertEqual(core.post("/recover", {"recovery_code": "00000-00000-00000-00000-00000",
                                                "new_password": "yenisi"}).status, 500)
        with open(core.vault_file, "rb") as f:
            self.assertEqual(f.read(), damaged, "the damaged file is left as it was")

    def test_a_foreign_file_in_place_of_the_vault_is_refused_clearly(self):
        with open(self.core.vault_file, "wb") as f:
            f.write(b"PK\x03\x04 not ours")
        answer = self.core.post("/unlock", {"password": "şifrem"})
        self.assertEqual(answer.status, 500, answer)
        self.assertIn("tanınmıyor", answer.json["detail"])
        self.assertEqual(self.core.post("/setup", {"password": "şifrem"}).status, 409)


class BruteForce(unittest.TestCase):
    def test_repeated_wrong_secrets_meet_growing_waits(self):
        core = Core().start()
        self.addCleanup(core.cleanup)
        self.assertEqual(core.post("/setup", {"password": "doğrusu"}).status, 200)
        for _ in range(3):
            self.assertEqual(core.post("/unlock", {"password": "yanlış"}).status, 401)
        waiting = core.post("/unlock", {"password": "doğrusu"})
        self.assertEqual(waiting.status, 429, "even the right password waits its turn")
        self.assertIn("saniye sonra tekrar deneyin", waiting.json["detail"])
        self.assertGreaterEqual(int(waiting.header("Retry-After")), 1)
        code_attempt = core.post("/recover", {"recovery_code": "00000-00000-00000-00000-00000",
                                              "new_password": "yenisi"})
        self.assertEqual(code_attempt.status, 429, "recovery codes share the count")
        time.sleep(int(waiting.header("Retry-After")) + 0.1)
        self.assertEqual(core.post("/unlock", {"password": "doğrusu"}).status, 200)


class ShippedKeyDerivation(unittest.TestCase):
    # The real cost: a few seconds per request on a busy machine.
    SLOW = 120

    def test_the_shipped_core_ignores_the_test_override_and_costs_at_least_64_MiB(self):
        core = Core(shipped=True).start()
        self.addCleanup(core.cleanup)
        self.assertEqual(core.post("/setup", {"password": "gerçek şifre"}, timeout=self.SLOW).status, 200)
        with open(core.vault_file, "rb") as f:
            header = f.read(12 + 13)
        kdf_id, opslimit, memlimit = struct.unpack("<BIQ", header[12:25])
        self.assertEqual(kdf_id, 1)
        self.assertGreaterEqual(memlimit, 64 * 1024 * 1024)
        self.assertGreaterEqual(opslimit, 1)

    def test_the_test_override_cannot_weaken_an_existing_vault(self):
        strong = Core(fast_kdf=False).start()
        self.addCleanup(strong.cleanup)
        code = strong.post("/setup", {"password": "gerçek şifre"}, timeout=self.SLOW).json["recovery_code"]
        strong.stop()
        with open(strong.vault_file, "rb") as f:
            before = f.read(25)[12:25]
        weak = Core(folder=strong.folder, fast_kdf=True).start()
        recovered = weak.post("/recover", {"recovery_code": code, "new_password": "yeni şifre"}, timeout=self.SLOW)
        self.assertEqual(recovered.status, 200)
        weak.stop()
        with open(strong.vault_file, "rb") as f:
            self.assertEqual(f.read(25)[12:25], before, "the password slot keeps its cost")

    def test_a_vault_made_under_the_test_switch_gets_the_shipped_cost_at_its_next_unlock(self):
        weak = Core(fast_kdf=True).start()
        self.addCleanup(weak.cleanup)
        self.assertEqual(weak.post("/setup", {"password": "zayıf kurulum"}).status, 200)
        weak.stop()
        shipped = Core(folder=weak.folder, fast_kdf=False).start()
        self.addCleanup(shipped.stop)
        self.assertEqual(shipped.post("/unlock", {"password": "zayıf kurulum"}, timeout=self.SLOW).status, 200)
        with open(weak.vault_file, "rb") as f:
            _, opslimit, memlimit = struct.unpack("<BIQ", f.read(25)[12:25])
        self.assertGreaterEqual(memlimit, 64 * 1024 * 1024)
        self.assertGreaterEqual(opslimit, 2)
        shipped.post("/lock")
        self.assertEqual(shipped.post("/unlock", {"password": "zayıf kurulum"}, timeout=self.SLOW).status, 200)


if __name__ == "__main__":
    unittest.main()
