"""GET /terms, POST /terms and /terms/remove on the real nrv-kasa-core: the same gate and
lock rules as every route, terms that /mask applies at once and after a restart, and a
vault file that never shows them."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "core"))
from core_harness import Core, LINUX_ORIGIN  # noqa: E402

PASSWORD = "kasa şifresi"
EMPTY = {"mask": [], "keep": []}


class TermsRoutes(unittest.TestCase):
    def setUp(self):
        self.core = Core().start()
        self.addCleanup(self.core.cleanup)

    def open_vault(self):
        self.assertEqual(self.core.post("/setup", {"password": PASSWORD}).status, 200)
        self.assertEqual(self.core.post("/unlock", {"password": PASSWORD}).status, 200)

    def terms(self, token=None):
        token = self.core.health()["pair_token"] if token is None else token
        return self.core.request("GET", "/terms", headers={"X-NRV-Pair": token} if token else {})

    def change(self, path, body):
        answer = self.core.post(path, body)
        self.assertEqual(answer.status, 200, (path, body, answer))
        return answer.json

    def masked(self, text, **extra):
        answer = self.core.post("/mask", dict(text=text, **extra))
        self.assertEqual(answer.status, 200, answer)
        return answer.json["masked"]

    def test_a_missing_or_locked_vault_refuses_every_terms_route(self):
        calls = [("GET", None), ("/terms", {"term": "Acme", "list": "mask"}),
                 ("/terms/remove", {"term": "Acme", "list": "mask"})]
        for stage in ("no vault", "set up", "locked again"):
            if stage == "set up":
                self.assertEqual(self.core.post("/setup", {"password": PASSWORD}).status, 200)
            if stage == "locked again":
                self.assertEqual(self.core.post("/unlock", {"password": PASSWORD}).status, 200)
                self.change("/terms", {"term": "Acme", "list": "mask"})
                self.assertEqual(self.core.post("/lock").status, 200)
            for path, body in calls:
                answer = self.terms() if path == "GET" else self.core.post(path, body)
                self.assertEqual(answer.status, 423, (stage, path, answer))
                self.assertEqual(answer.json["detail"], "Kasa kilitli. Önce kasayı açın.")

    def test_every_terms_route_needs_the_pairing_header_and_an_allowed_origin(self):
        self.open_vault()
        for token in ("", "0" * 64):
            self.assertEqual(self.terms(token=token).status, 403, token)
            for path in ("/terms", "/terms/remove"):
                answer = self.core.post(path, {"term": "Acme", "list": "mask"}, token=token)
                self.assertEqual(answer.status, 403, (path, token, answer))
        token = self.core.health()["pair_token"]
        foreign = self.core.request("GET", "/terms", headers={"X-NRV-Pair": token, "Origin": "http://evil.example"})
        self.assertEqual(foreign.status, 403, foreign)
        ours = self.core.request("GET", "/terms", headers={"X-NRV-Pair": token, "Origin": LINUX_ORIGIN})
        self.assertEqual((ours.status, ours.header("Access-Control-Allow-Origin")), (200, LINUX_ORIGIN))
        self.assertEqual(self.change("/terms", {"term": "Acme", "list": "mask"}), self.terms().json)

    def test_bad_term_requests_are_refused_with_a_reason(self):
        self.open_vault()
        for body in [
            {"term": "Acme"},
            {"term": "Acme", "list": "hepsi"},
            {"term": "Acme", "list": "mask", "type": "TCKN"},
            {"term": "Acme", "list": "mask", "type": 3},
            {"list": "mask"},
            {"term": 5, "list": "keep"},
            {"term": "  \n ", "list": "keep"},
            {"term": "- - -", "list": "keep"},
            {"term": "a" * 201, "list": "mask"},
            b"[]",
        ]:
            answer = self.core.post("/terms", body)
            self.assertEqual(answer.status, 400, (body, answer))
            self.assertTrue(answer.json["detail"], answer)
        self.assertEqual(self.terms().json, EMPTY, "a refused request stored nothing")

    def test_terms_act_on_the_next_mask_and_after_a_restart_and_never_show_in_the_vault_file(self):
        self.open_vault()
        # The lawyer's own name is a name to the scanner, but not one to hide.
        text = "Müvekkil ACME LOJİSTİK ile papatya dosyası; vekili Av. Zeynep Kaya."
        before = self.masked(text)
        self.assertIn("ACME LOJİSTİK", before)
        self.assertNotIn("Zeynep Kaya", before)

        lists = self.change("/terms", {"term": " Acme   Lojistik ", "list": "mask", "type": "KURUM"})
        self.assertEqual(lists, {"mask": [{"term": "Acme Lojistik", "type": "KURUM"}], "keep": []})
        self.change("/terms", {"term": "Papatya", "list": "mask", "type": "KISI"})
        self.change("/terms", {"term": "av. zeynep kaya", "list": "keep"})
        after = self.masked(text)
        self.assertEqual(after, "Müvekkil [KURUM_1] ile [KISI_2] dosyası; vekili Av. Zeynep Kaya.")
        self.assertEqual(self.masked(text, extra_types=["DOSYA_NO"]), after)
        self.assertEqual(self.masked(text, types=["TCKN"]), text, "terms follow the requested types")

        # Removing takes effect on the very next request.
        self.change("/terms/remove", {"term": "PAPATYA", "list": "mask"})
        self.assertEqual(self.masked(text), "Müvekkil [KURUM_1] ile papatya dosyası; vekili Av. Zeynep Kaya.")
        self.assertEqual(self.change("/terms/remove", {"term": "yok böyle", "list": "keep"}), self.terms().json)

        # Moving a term to the other list takes it off the first.
        self.change("/terms", {"term": "Yeşil Vadi", "list": "mask"})
        lists = self.change("/terms", {"term": "YEŞİL VADİ", "list": "keep"})
        self.assertEqual(lists["mask"], [{"term": "Acme Lojistik", "type": "KURUM"}])
        self.assertEqual([t["term"] for t in lists["keep"]], ["av. zeynep kaya", "YEŞİL VADİ"])

        self.core.restart()
        self.assertEqual(self.core.post("/unlock", {"password": PASSWORD}).status, 200)
        self.assertEqual(self.terms().json, lists)
        self.assertEqual(self.masked(text), "Müvekkil [KURUM_1] ile papatya dosyası; vekili Av. Zeynep Kaya.")
        self.assertEqual(self.core.post("/unmask", {"text": "[KURUM_1]"}).json["text"], "ACME LOJİSTİK")

        with open(self.core.vault_file, "rb") as vault:
            stored = vault.read()
        for term in ("Acme Lojistik", "av. zeynep kaya", "YEŞİL VADİ", "Papatya", "papatya"):
            for writing in {term, term.lower(), term.upper()}:
                self.assertNotIn(writing.encode(), stored, writing)


if __name__ == "__main__":
    unittest.main()
