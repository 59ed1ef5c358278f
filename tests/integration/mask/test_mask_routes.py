"""POST /mask and /unmask on the real nrv-kasa-core: vault and pairing rules, round trips,
placeholders that survive restarts, and one mapping under concurrent requests."""
import os
import shutil
import sys
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "core"))
from core_harness import Core  # noqa: E402

PASSWORD = "kasa şifresi"

CORPUS = [
    "T.C.\nİSTANBUL ANADOLU 5. ASLİYE HUKUK MAHKEMESİ'NE\n\nDAVACI\t: Ahmet YILMAZ (TCKN: 12345678950)\n"
    "ADRES\t: Atatürk Mah. Gül Sok. No: 12 D: 5 Kadıköy/İSTANBUL\nVEKİLİ\t: Av. Zeynep Kaya\n",
    "Müvekkil Yılmaz'a ait TR33 0006 1005 1978 6457 8413 26 nolu hesaba 40.511,50 TL ödenmiştir.",
    "Tel: 0532 123 45 67, +90 (212) 555 12 34, e-posta ahmet.yilmaz@example.com.tr 😀 ✓",
    "Davalı şirket VKN: 1234567890, 34 ABC 123 plakalı araç, doğum tarihi 12.03.1985, kart 4111 1111 1111 1111.",
    "Ayşe Hanım ve Kemal Bey, 6100 sayılı HMK m. 119 uyarınca 2023/1234 Esas sayılı dosyada dinlendi.",
    "Hiç kişisel veri içermeyen bir cümle [1] dipnotuyla.",
]


def code_point_slice(text, start, end):
    return text[start:end]  # Python strings index code points


class MaskRoutes(unittest.TestCase):
    def setUp(self):
        self.core = Core().start()
        self.addCleanup(self.core.cleanup)

    def set_up_vault(self):
        """A new vault is left locked; open it with the password just chosen."""
        answer = self.core.post("/setup", {"password": PASSWORD})
        self.assertEqual(answer.status, 200, answer)
        answer = self.core.post("/unlock", {"password": PASSWORD})
        self.assertEqual(answer.status, 200, answer)

    def mask(self, text, **extra):
        answer = self.core.post("/mask", dict(text=text, **extra))
        self.assertEqual(answer.status, 200, answer)
        return answer.json

    def unmask(self, text):
        answer = self.core.post("/unmask", {"text": text})
        self.assertEqual(answer.status, 200, answer)
        return answer.json

    def test_a_vault_that_is_missing_or_locked_refuses_both_routes(self):
        for path in ("/mask", "/unmask"):
            answer = self.core.post(path, {"text": "Ahmet Yılmaz"})
            self.assertEqual(answer.status, 423, answer)
            self.assertEqual(answer.json["detail"], "Kasa kilitli. Önce kasayı açın.")
        self.assertEqual(self.core.post("/setup", {"password": PASSWORD}).status, 200)
        for path in ("/mask", "/unmask"):
            self.assertEqual(self.core.post(path, {"text": "Ahmet Yılmaz"}).status, 423,
                             (path, "a vault just set up is still locked"))
        self.assertEqual(self.core.post("/unlock", {"password": PASSWORD}).status, 200)
        self.assertEqual(self.core.post("/lock").status, 200)
        for path in ("/mask", "/unmask"):
            self.assertEqual(self.core.post(path, {"text": "Ahmet Yılmaz"}).status, 423, path)

    def test_both_routes_need_the_pairing_header(self):
        self.set_up_vault()
        for path in ("/mask", "/unmask"):
            for token in ("", "0" * 64):
                answer = self.core.post(path, {"text": "Ahmet Yılmaz"}, token=token)
                self.assertEqual(answer.status, 403, (path, token, answer))
                self.assertIn("detail", answer.json)

    def test_bad_requests_are_refused_with_a_reason(self):
        self.set_up_vault()
        cases = [
            ("/mask", {}),
            ("/mask", {"text": 5}),
            ("/mask", {"text": "x", "types": "KISI"}),
            ("/mask", {"text": "x", "types": ["KISI", "SOYAD"]}),
            ("/mask", {"text": "x", "types": [3]}),
            ("/mask", {"text": "x", "extra_types": "DOSYA_NO"}),
            ("/mask", {"text": "x", "extra_types": ["DOSYA"]}),
            ("/mask", {"text": "x", "types": ["KISI"], "extra_types": ["DOSYA_NO"]}),
            ("/unmask", {"metin": "x"}),
            ("/mask", b"{not json"),
        ]
        for path, body in cases:
            answer = self.core.post(path, body)
            self.assertEqual(answer.status, 400, (path, body, answer))
            self.assertTrue(answer.json["detail"], answer)

    def test_an_unknown_type_is_named_only_when_it_is_a_short_text(self):
        self.set_up_vault()
        cases = [
            (["SOYAD"], "SOYAD"),
            ([{"gizli": "değer"}], None),
            ([[["KISI"]]], None),
            (["Ç" * 500], None),
        ]
        for types, shown in cases:
            answer = self.core.post("/mask", {"text": "x", "types": types})
            self.assertEqual(answer.status, 400, (types, answer))
            detail = answer.json["detail"]
            if shown:
                self.assertIn(shown, detail)
            self.assertNotIn("gizli", detail)
            self.assertNotIn("ÇÇÇ", detail)
            self.assertLess(len(detail), 120, detail)

    def test_a_round_trip_restores_every_text_exactly(self):
        self.set_up_vault()
        for text in CORPUS:
            masked = self.mask(text)
            for entity in masked["entities"]:
                self.assertNotIn(code_point_slice(text, entity["start"], entity["end"]), masked["masked"])
            restored = self.unmask(masked["masked"])
            self.assertEqual(restored, {"text": text, "unknown": []})

    def test_entities_report_code_point_offsets_of_the_input(self):
        self.set_up_vault()
        text = "Çağrı 😀 için: Ahmet Yılmaz'a 0532 123 45 67 numarasından ulaşın."
        masked = self.mask(text)
        found = [(e["type"], code_point_slice(text, e["start"], e["end"]), e["placeholder"]) for e in masked["entities"]]
        self.assertEqual(found, [("KISI", "Ahmet Yılmaz", "[KISI_1]"), ("TELEFON", "0532 123 45 67", "[TELEFON_1]")])
        self.assertEqual(masked["masked"], "Çağrı 😀 için: [KISI_1]'a [TELEFON_1] numarasından ulaşın.")

    def test_types_choose_what_is_masked_and_case_numbers_are_off_by_default(self):
        self.set_up_vault()
        text = "Ahmet Yılmaz, TCKN 12345678950, 2023/1234 Esas"
        self.assertEqual(self.mask(text)["masked"], "[KISI_1], TCKN [TCKN_1], 2023/1234 Esas")
        self.assertEqual(self.mask(text, types=["TCKN"])["masked"], "Ahmet Yılmaz, TCKN [TCKN_1], 2023/1234 Esas")
        self.assertEqual(self.mask(text, types=["DOSYA_NO"])["masked"], "Ahmet Yılmaz, TCKN 12345678950, [DOSYA_NO_1] Esas")
        self.assertEqual(self.mask(text, types=[])["masked"], text)
        self.assertEqual(self.mask(text, extra_types=["DOSYA_NO"])["masked"], "[KISI_1], TCKN [TCKN_1], [DOSYA_NO_1] Esas")
        self.assertEqual(self.mask(text, extra_types=[])["masked"], self.mask(text)["masked"])

    def test_restoring_tolerates_reshaped_placeholders_and_lists_unknown_ones(self):
        self.set_up_vault()
        self.mask("Ahmet Yılmaz ile Ayşe Kaya görüştü.")
        restored = self.unmask("[kisi_1], [ KİŞİ 2 ] ve [KISI_3] ile [KISI_3] görüştü.")
        self.assertEqual(restored["text"], "Ahmet Yılmaz, Ayşe Kaya ve [KISI_3] ile [KISI_3] görüştü.")
        self.assertEqual(restored["unknown"], ["[KISI_3]"])

    def test_placeholders_survive_a_lock_and_a_restart_of_the_core(self):
        self.set_up_vault()
        first = self.mask("DAVACI: Ahmet YILMAZ, IBAN TR33 0006 1005 1978 6457 8413 26")["masked"]
        self.assertEqual(self.core.post("/lock").status, 200)
        self.assertEqual(self.core.post("/unlock", {"password": PASSWORD}).status, 200)
        self.assertEqual(self.mask("Ahmet Yılmaz")["masked"], "[KISI_1]")
        self.core.restart()
        self.assertEqual(self.core.post("/unlock", {"password": PASSWORD}).status, 200)
        self.assertEqual(self.mask("AHMET YILMAZ ve Ayşe Kaya, TR330006100519786457841326")["masked"],
                         "[KISI_1] ve [KISI_2], [IBAN_1]")
        # Every writing survived, and where each stood: the first text comes back as it
        # was, another upper-case line gets the capitals seen after the restart, running
        # text the earliest of the equally frequent other writings.
        self.assertEqual(self.unmask(first)["text"], "DAVACI: Ahmet YILMAZ, IBAN TR33 0006 1005 1978 6457 8413 26")
        self.assertEqual(self.unmask("DAVALI: [KISI_1]")["text"], "DAVALI: AHMET YILMAZ")
        self.assertEqual(self.unmask("[KISI_1] geldi.")["text"], "Ahmet YILMAZ geldi.")

    def test_a_vault_of_the_previous_table_form_opens_and_keeps_where_writings_stood(self):
        # Written by the core before places were remembered (see data/kasa-tablo-v2.README).
        self.core.stop()
        fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "kasa-tablo-v2")
        for name in os.listdir(fixture):
            shutil.copyfile(os.path.join(fixture, name), os.path.join(self.core.folder, name))
        self.core.start()
        self.assertEqual(self.core.post("/unlock", {"password": "önceki biçim"}).status, 200)
        old = {
            "DAVACI : [KISI_1]\nDavacı [KISI_1], TCKN [TCKN_1]. Tanık [KISI_2] dinlendi.":
                "DAVACI : SEVGİ ÖZTÜRK\nDavacı Sevgi Öztürk, TCKN 12345678950. Tanık Ayşe Kaya dinlendi.",
            "[12.05.2024 21:22] [KISI_3]: [KISI_2] geldi mi": "[12.05.2024 21:22] murat: ayşe kaya geldi mi",
        }
        for masked, original in old.items():
            self.assertEqual(self.unmask(masked)["text"], original)
        # A capitalised name in running text needs its place remembered: the first
        # change upgrades the table, and the place survives a restart.
        text = "Dilekçe Sayın SEVGİ ÖZTÜRK'e tebliğ edildi, Ayşe Kaya imzaladı."
        masked = self.mask(text)["masked"]
        self.assertEqual(masked, "Dilekçe Sayın [KISI_1]'e tebliğ edildi, [KISI_2] imzaladı.")
        self.core.restart()
        self.assertEqual(self.core.post("/unlock", {"password": "önceki biçim"}).status, 200)
        self.assertEqual(self.unmask(masked)["text"], text)
        for masked, original in old.items():
            self.assertEqual(self.unmask(masked)["text"], original)
        # Edited text falls back to the line's case.
        self.assertEqual(self.unmask("Tebliğ [KISI_1] adına yapıldı.")["text"], "Tebliğ Sevgi Öztürk adına yapıldı.")

    def test_concurrent_requests_share_one_mapping(self):
        self.set_up_vault()
        names = ["Ahmet Yılmaz", "Ayşe Kaya", "Mehmet Öztürk", "Zeynep Demir", "Emine Şahin", "Mustafa Çelik"]
        seen = {}
        failures = []
        lock = threading.Lock()

        def worker(offset):
            for round_ in range(6):
                chosen = [names[(offset + round_ + k) % len(names)] for k in range(3)]
                text = f"Tanık {chosen[0]}, {chosen[1]} ve {chosen[2]} dinlendi."
                answer = self.core.post("/mask", {"text": text})
                if answer.status != 200:
                    failures.append(answer)
                    return
                for entity in answer.json["entities"]:
                    value = text[entity["start"]:entity["end"]]
                    with lock:
                        seen.setdefault(value, set()).add(entity["placeholder"])

        threads = [threading.Thread(target=worker, args=(n,)) for n in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])
        self.assertEqual(set(seen), set(names))
        placeholders = [p for ps in seen.values() for p in ps]
        self.assertTrue(all(len(ps) == 1 for ps in seen.values()), seen)
        self.assertEqual(sorted(placeholders), sorted(f"[KISI_{n}]" for n in range(1, len(names) + 1)))
        # The mapping that reached the vault is the one the answers used.
        self.core.restart()
        self.assertEqual(self.core.post("/unlock", {"password": PASSWORD}).status, 200)
        for value, ps in seen.items():
            self.assertEqual(self.unmask(next(iter(ps)))["text"], value)

    def test_long_documents_fit_and_oversized_ones_are_refused(self):
        self.set_up_vault()
        page = CORPUS[0] + CORPUS[1] + "\n"
        long_text = page * (1024 * 1024 // len(page.encode()))
        masked = self.mask(long_text)
        self.assertEqual(self.unmask(masked["masked"])["text"], long_text)
        answer = self.core.post("/mask", {"text": "a" * (3 * 1024 * 1024)})
        self.assertEqual(answer.status, 413, answer)


if __name__ == "__main__":
    unittest.main()
