"""POST /mask/document and /unmask/document on the real nrv-kasa-core: Word, UYAP and text
files masked with their structure kept and restored exactly, and hostile files refused with a
clear reason while the core keeps serving."""
import io
import json
import os
import sys
import unittest
import urllib.parse
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "core"))
from core_harness import Core  # noqa: E402
import document_fixtures as fixtures  # noqa: E402

from lxml import etree  # noqa: E402  (Debian python3-lxml, with python3-docx)
import docx  # noqa: E402

PASSWORD = "kasa şifresi"
W = "{%s}" % fixtures.W
UNDER_WINE = bool(os.environ.get("CORE_LAUNCHER"))


def entries(package):
    with zipfile.ZipFile(io.BytesIO(package)) as z:
        return {info.filename: (z.read(info), info.compress_type) for info in z.infolist()}


def paragraphs(xml):
    """Each paragraph's text and its runs' (properties, text), text boxes on their own."""
    root = etree.fromstring(xml)
    found = []
    for p in root.iter(W + "p"):
        runs = [(etree.tostring(r.find(W + "rPr")) if r.find(W + "rPr") is not None else b"",
                 "".join(t.text or "" for t in r.iter(W + "t") if t.getparent() is r))
                for r in p.iter(W + "r") if r.find(W + "t") is not None]
        found.append(("".join(text for _, text in runs), runs))
    return found


class DocumentRoutes(unittest.TestCase):
    def setUp(self):
        self.core = Core().start()
        self.addCleanup(self.core.cleanup)
        self.assertEqual(self.core.post("/setup", {"password": PASSWORD}).status, 200)
        self.assertEqual(self.core.post("/unlock", {"password": PASSWORD}).status, 200)

    def send(self, path, name, data, expect=200, **headers):
        headers = {"Content-Type": "application/octet-stream",
                   "X-NRV-File-Name": urllib.parse.quote(name), **headers}
        answer = self.core.post(path, data, headers=headers, timeout=60)
        self.assertEqual(answer.status, expect, answer)
        if expect == 200:
            answer.summary = json.loads(answer.header("X-NRV-Summary"))
        else:
            self.assertTrue(answer.json["detail"], answer)
        return answer

    def mask(self, name, data, **headers):
        return self.send("/mask/document", name, data, **headers)

    def unmask(self, name, data):
        return self.send("/unmask/document", name, data)

    def test_a_word_file_is_masked_everywhere_with_every_run_keeping_its_formatting(self):
        original = fixtures.docx()
        answer = self.mask("Dava dilekçesi.docx", original)
        masked = answer.raw
        self.assertEqual(answer.summary["file"], "Dava dilekçesi.maskeli.docx")
        self.assertEqual(answer.header("Content-Disposition"),
                         "attachment; filename*=UTF-8''Dava%20dilek%C3%A7esi.maskeli.docx")
        self.assertEqual(answer.summary["counts"]["KISI"], 2)
        self.assertEqual(answer.summary["counts"]["TCKN"], 2)

        before, after = entries(original), entries(masked)
        self.assertEqual(list(before), list(after), "every part kept, in its order")
        for name, (content, _) in after.items():
            text = content.decode("utf-8", "replace")
            for value in fixtures.DOCX_VALUES:
                self.assertNotIn(value, text, (name, value))
        for name in ("word/media/image1.png", "word/_rels/document.xml.rels", "_rels/.rels"):
            self.assertEqual(before[name], after[name], name)

        old, new = paragraphs(before["word/document.xml"][0]), paragraphs(after["word/document.xml"][0])
        self.assertEqual(len(old), len(new))
        for (_, old_runs), (_, new_runs) in zip(old, new):
            self.assertEqual([p for p, _ in old_runs], [p for p, _ in new_runs], "run properties unchanged")
        self.assertEqual([t for _, t in new[0][1]],
                         ["Davacı ", "[KISI_1]", "", "", ", TCKN [TCKN_1] ile başvurdu."])
        self.assertIn("Kutuda: [KISI_1]", [text for text, _ in new])

        comments = etree.fromstring(after["word/comments.xml"][0])
        self.assertEqual(comments.find(W + "comment").get(W + "author"), "")
        self.assertEqual(comments.find(W + "comment").get(W + "initials"), "")

        # A second reader opens the masked copy and sees the masked text.
        read = docx.Document(io.BytesIO(masked))
        self.assertEqual(read.paragraphs[0].text, "Davacı [KISI_1], TCKN [TCKN_1] ile başvurdu.")
        self.assertEqual(read.tables[0].cell(0, 1).text, "[TELEFON_1]")
        self.assertEqual(read.core_properties.author, "")
        self.assertEqual(read.core_properties.last_modified_by, "")
        self.assertEqual(read.core_properties.title, "Dava dilekçesi")
        self.assertIn("[EPOSTA_1]", read.sections[0].header.paragraphs[0].text)
        self.assertIn("[IBAN_1]", read.sections[0].footer.paragraphs[0].text)

        # The same value has the same placeholder in pasted text.
        self.assertEqual(self.core.post("/mask", {"text": "Ahmet Yılmaz"}).json["masked"], "[KISI_1]")

        restored = self.unmask(answer.summary["file"], masked)
        self.assertEqual(restored.summary["file"], "Dava dilekçesi.acik.docx")
        self.assertEqual(restored.summary["unknown"], [])
        back = entries(restored.raw)
        for part in ("word/document.xml", "word/header1.xml", "word/footer1.xml", "word/footnotes.xml",
                     "word/comments.xml"):
            self.assertEqual([t for t, _ in paragraphs(back[part][0])], [t for t, _ in paragraphs(before[part][0])],
                             part)

    def test_restoring_a_word_file_reports_placeholders_the_vault_does_not_know(self):
        edited = fixtures.docx(fixtures.part("document", "<w:body>" + fixtures.para(
            fixtures.run("[KISI_1] ve [KISI_9] görüştü.")) + "</w:body>"))
        self.core.post("/mask", {"text": "Ahmet Yılmaz"})
        restored = self.unmask("yanit.docx", edited)
        self.assertEqual(restored.summary["unknown"], ["[KISI_9]"])
        self.assertEqual(restored.summary["restored"], 1)
        self.assertEqual(paragraphs(entries(restored.raw)["word/document.xml"][0])[0][0],
                         "Ahmet Yılmaz ve [KISI_9] görüştü.")

    def test_a_uyap_file_keeps_every_element_on_its_own_text(self):
        original, text = fixtures.udf()
        answer = self.mask("karar.udf", original)
        self.assertEqual(answer.summary["file"], "karar.maskeli.udf")

        def elements(package):
            content = entries(package)["content.xml"][0]
            root = etree.fromstring(content)
            body = root.find("content").text.encode("utf-16-le")
            spans = [(e.tag, int(e.get("startOffset")), int(e.get("length")))
                     for e in root.find("elements").iter() if e.get("startOffset") is not None]
            return root.find("content").text, [(tag, body[2 * s:2 * (s + n)].decode("utf-16-le")) for tag, s, n in spans]

        old_text, old = elements(original)
        new_text, new = elements(answer.raw)
        self.assertEqual(old_text, text)
        for value in ("Ahmet Yılmaz", "12345678950", "0532 123 45 67", "ahmet.yilmaz@example.com.tr", "Ayşe Kaya"):
            self.assertNotIn(value, new_text)
        self.assertEqual(len(old), len(new))
        self.assertEqual(new[1], ("content", "[KISI_1]"), "a value that was a whole element still is")
        self.assertEqual(new[6], ("field", "[TELEFON_1]"))
        # Each element's new text is its old text masked: restoring it gives the old text back.
        for (tag, old_piece), (new_tag, new_piece) in zip(old, new):
            self.assertEqual(tag, new_tag)
            back = self.core.post("/unmask", {"text": new_piece}).json["text"]
            self.assertEqual(back, old_piece)
        # The paragraphs still tile the text before the table, line by line.
        lines = [piece for tag, piece in new if tag == "paragraph"]
        self.assertEqual(len(lines), 3)
        self.assertTrue(new_text.startswith("".join(lines)))
        self.assertTrue(all(line.endswith("\n") and "\n" not in line[:-1] for line in lines))
        self.assertEqual(entries(answer.raw)["documentproperties.xml"], entries(original)["documentproperties.xml"])

        restored = self.unmask("karar.maskeli.udf", answer.raw)
        self.assertEqual(restored.summary["file"], "karar.acik.udf")
        self.assertEqual(elements(restored.raw), elements(original))

    def test_text_files_round_trip_byte_for_byte_in_their_own_encoding(self):
        text = "Davacı Ahmet Yılmaz (TCKN 12345678950) İstanbul'da oturur.\r\nŞikâyet: ğüşıöç ĞÜŞİÖÇ\r\n"
        cases = [
            ("utf-8", text.encode("utf-8")),
            ("utf-8 with BOM", b"\xef\xbb\xbf" + text.encode("utf-8")),
            ("utf-16le with BOM", b"\xff\xfe" + text.encode("utf-16-le")),
            ("utf-16be with BOM", b"\xfe\xff" + text.encode("utf-16-be")),
            ("cp1254", text.encode("cp1254")),
        ]
        for what, data in cases:
            with self.subTest(what):
                masked = self.mask("not.txt", data).raw
                self.assertEqual(masked[:3] == b"\xef\xbb\xbf", data[:3] == b"\xef\xbb\xbf")
                self.assertEqual(masked[:2], data[:2])
                codec = {"utf-8": "utf-8", "utf-8 with BOM": "utf-8-sig", "utf-16le with BOM": "utf-16",
                         "utf-16be with BOM": "utf-16", "cp1254": "cp1254"}[what]
                decoded = masked.decode(codec)
                self.assertIn("Davacı [KISI_1] (TCKN [TCKN_1]) İstanbul'da", decoded)
                self.assertIn("ğüşıöç ĞÜŞİÖÇ", decoded)
                self.assertEqual(self.unmask("not.maskeli.txt", masked).raw, data)

    def test_types_choose_what_a_file_has_masked_as_for_text(self):
        data = "Ahmet Yılmaz, TCKN 12345678950, 2023/1234 Esas".encode()
        cases = [({}, "[KISI_1], TCKN [TCKN_1], 2023/1234 Esas"),
                 ({"X-NRV-Types": "TCKN"}, "Ahmet Yılmaz, TCKN [TCKN_1], 2023/1234 Esas"),
                 ({"X-NRV-Extra-Types": "DOSYA_NO"}, "[KISI_1], TCKN [TCKN_1], [DOSYA_NO_1] Esas")]
        for headers, masked in cases:
            self.assertEqual(self.mask("a.txt", data, **headers).raw.decode(), masked, headers)
        # The user's own terms apply to files as to text.
        self.assertEqual(self.core.post("/terms", {"term": "Acme Lojistik", "list": "mask", "type": "KURUM"}).status, 200)
        self.assertEqual(self.mask("b.txt", "ACME LOJİSTİK ile görüşüldü.".encode()).raw.decode(),
                         "[KURUM_1] ile görüşüldü.")

    def test_files_it_cannot_or_must_not_read_are_refused_with_a_reason(self):
        good = fixtures.docx()
        ole = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504)
        encrypted = ole + "EncryptionInfo".encode("utf-16-le") + bytes(1000)
        xxe = fixtures.part("document", "<w:body>" + fixtures.para(fixtures.run("&xxe;")) + "</w:body>").replace(
            "<w:document", '<!DOCTYPE w:document [<!ENTITY xxe SYSTEM "file:///etc/passwd">]>\n<w:document', 1)
        laughs = "".join(f'<!ENTITY l{i} "{"&l%d;" % (i - 1) * 10 if i else "ha"}">' for i in range(10))
        billion = fixtures.part("document", "<w:body>" + fixtures.para(fixtures.run("&l9;")) + "</w:body>").replace(
            "<w:document", f"<!DOCTYPE w:document [{laughs}]>\n<w:document", 1)
        # 100 MB of spaces in a part: about 100 KB compressed.
        bomb = fixtures.zip_of({"[Content_Types].xml": entries(good)["[Content_Types].xml"][0],
                                "word/document.xml": b" " * (100 * 1024 * 1024)})
        cases = [
            ("a PDF", "dilekce.pdf", b"%PDF-1.7\n...", 415, "PDF"),
            ("a PDF named .docx", "dilekce.docx", b"%PDF-1.7\n...", 415, "PDF"),
            ("an unknown type", "resim.png", fixtures.PNG, 415, "desteklenmiyor"),
            ("an encrypted Word file", "gizli.docx", encrypted, 422, "parola"),
            ("an old Word file", "eski.docx", ole, 415, ".doc"),
            ("text named .docx", "metin.docx", "Ahmet Yılmaz".encode(), 422, "uzantısıyla"),
            ("a Word file named .txt", "belge.txt", good, 422, "uzantısıyla"),
            ("binary named .txt", "veri.txt", bytes(range(256)), 422, "metin"),
            ("a Word file named .udf", "belge.udf", good, 422, "content.xml"),
            ("a truncated Word file", "yarim.docx", good[:len(good) // 2], 422, "bozuk"),
            ("external entities", "xxe.docx", fixtures.docx(xxe), 422, "DOCTYPE"),
            ("billion laughs", "laughs.docx", fixtures.docx(billion), 422, "DOCTYPE"),
            ("a ZIP bomb", "bomba.docx", bomb, 422, "boyut"),
        ]
        for what, name, data, status, word in cases:
            with self.subTest(what):
                for path in ("/mask/document", "/unmask/document"):
                    answer = self.send(path, name, data, expect=status)
                    self.assertIn(word, answer.json["detail"], (what, path))
        too_big = self.send("/mask/document", "buyuk.txt", b"a" * (50 * 1024 * 1024 + 1), expect=413)
        self.assertTrue(too_big.json["detail"])
        self.send("/mask/document", "", b"x", expect=400)
        self.send("/mask/document", "a.txt", b"x", expect=400, **{"X-NRV-Types": "KISI,SOYAD"})
        self.send("/mask/document", "a.txt", b"x", expect=400, **{"X-NRV-Types": "KISI", "X-NRV-Extra-Types": "DOSYA_NO"})
        # Still serving, and masking as before.
        self.assertEqual(self.core.post("/mask", {"text": "Ahmet Yılmaz"}).json["masked"], "[KISI_1]")
        if not UNDER_WINE:
            with open(f"/proc/{self.core.process.pid}/status") as status:
                peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
            self.assertLess(peak, 600 * 1024, "peak memory in KiB stays bounded")

    def test_the_document_routes_follow_the_vault_and_pairing_rules(self):
        data = "Ahmet Yılmaz".encode()
        headers = {"X-NRV-File-Name": "a.txt", "Content-Type": "application/octet-stream"}
        for path in ("/mask/document", "/unmask/document"):
            self.assertEqual(self.core.post(path, data, token="", headers=headers).status, 403, path)
            self.assertEqual(self.core.post(path, data, headers={**headers, "Origin": "http://evil.example"}).status,
                             403, path)
        self.assertEqual(self.core.post("/lock").status, 200)
        for path in ("/mask/document", "/unmask/document"):
            self.assertEqual(self.core.post(path, data, headers=headers).status, 423, path)


if __name__ == "__main__":
    unittest.main()
