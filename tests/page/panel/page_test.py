#!/usr/bin/python3
"""End-to-end tests of the control panel page in the real web view.

    page_test.py CASE

Each case first moves into a network namespace of its own (unshare -rn, with
loopback brought up), then runs under xvfb-run and dbus-run-session. The page
talks to the fixed address 127.0.0.1:8791; inside the namespace that port is
private to the case, so nothing ever touches the machine's real port 8791.
"""
import contextlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from panel_session import PanelSession  # noqa: E402
from scripted_core import ScriptedCore, json_answer, raw_answer  # noqa: E402

CHECKING = "Çekirdek durumu kontrol ediliyor…"
NOT_CONFIGURED = "Kasa kurulmadı"
LOCKED = "Kasa kilitli"
OPEN = "Kasa açık — panel maskeleme yapabilir"
UNREACHABLE = "Çekirdeğe ulaşılamıyor"
RUNNING = "Çekirdek 127.0.0.1:8791 üzerinde çalışıyor."
TOO_SHORT = "Şifre en az 4 karakter olmalı."
MISMATCH = "Şifreler uyuşmuyor."
GREY, GREEN, RED = "rgb(187, 187, 187)", "rgb(22, 163, 74)", "rgb(220, 38, 38)"

NOT_CONFIGURED_VIEW = {"stat": NOT_CONFIGURED, "dot": "dot off", "detail": RUNNING, "setup": True, "unlock": False}
LOCKED_VIEW = {"stat": LOCKED, "dot": "dot off", "detail": RUNNING, "setup": False, "unlock": True}
OPEN_VIEW = {"stat": OPEN, "dot": "dot on", "detail": RUNNING, "setup": False, "unlock": False}
INSIDE_MARK = "PAGE_TEST_PRIVATE_NETNS"


@contextlib.contextmanager
def scripted_core():
    """A scripted core on the page's fixed port, stopped afterwards."""
    core = ScriptedCore(8791)
    try:
        yield core
    finally:
        core.stop()


@contextlib.contextmanager
def panel_session(name, **options):
    """The host showing the panel under WebDriver, closed afterwards."""
    panel = PanelSession(name, **options)
    try:
        yield panel
    finally:
        panel.close()


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def expect_no_violations(panel):
    violations = panel.violations()
    check(violations == [], f"content-policy violations reported: {violations}")


def health(configured=False, unlocked=False, token="pair-1"):
    answer = {"configured": configured, "unlocked": unlocked}
    if token is not None:
        answer["pair_token"] = token
    return lambda request: json_answer(answer)


# -- cases against the real core ------------------------------------------------


def real_core_set_up_unlock_and_lock():
    with panel_session("real-core") as panel:
        state = panel.wait_for(NOT_CONFIGURED_VIEW, timeout=15, what="not configured")
        check(state["dotColour"] == RED and not state["codeBox"], f"not-configured display wrong: {state}")
        panel.screenshot("not-configured")

        # The length check comes first, even when the repeat differs.
        for pw, pw2, error in [("abc", "xyz", TOO_SHORT), ("abcd", "abce", MISMATCH)]:
            panel.fill("pw", pw)
            panel.fill("pw2", pw2)
            panel.click("setupBtn")
            panel.wait_for({"setupErr": error}, what=f"set-up refusal for {pw!r}/{pw2!r}")
        time.sleep(4.5)  # a poll later the core is still not set up: nothing was sent
        panel.wait_for(NOT_CONFIGURED_VIEW, timeout=1, what="still not configured")

        password = "dava dosyası 2024"
        panel.fill("pw", password)
        panel.fill("pw2", password)
        panel.click("setupBtn")
        state = panel.wait_for({"codeBox": True, "setupErr": ""}, what="recovery code shown")
        code = state["code"]
        check(len(code.strip()) >= 10, f"recovery code looks empty: {code!r}")
        panel.screenshot("recovery-code")
        # The core leaves a new vault locked: the set-up card hides, the unlock card
        # shows and the code stays until the user has written it down.
        state = panel.wait_for(dict(LOCKED_VIEW, openLock=False), timeout=3, what="locked after set-up")
        check(state["codeBox"] and state["code"] == code, f"recovery code gone after the card hid: {state}")
        panel.screenshot("locked")

        panel.fill("upw", "yanlış şifre")
        panel.click("unlockBtn")
        panel.wait_for({"unlockErr": "Kasa şifresi yanlış."}, timeout=10, what="core's detail for a wrong password")
        state = panel.wait_for(LOCKED_VIEW, timeout=1)
        check(state["codeBox"] and state["code"] == code, f"recovery code gone after a wrong password: {state}")
        panel.screenshot("wrong-password")

        panel.fill("upw", password)
        panel.click("unlockBtn")
        state = panel.wait_for(dict(OPEN_VIEW, unlockErr=""), timeout=15, what="open with the right password")
        check(state["dotColour"] == GREEN and state["openLock"], f"open display wrong: {state}")
        panel.screenshot("open")

        # Locking while open, from the status card.
        panel.click("lockOpenBtn")
        panel.wait_for(dict(LOCKED_VIEW, openLock=False), what="locked from the status card")

        panel.fill("upw", password)
        panel.click("unlockBtn")
        panel.wait_for(dict(OPEN_VIEW, unlockErr=""), timeout=15, what="open again")

        # The unlock card's lock button does the same; while open it is hidden, so press it from script.
        panel.session.execute('document.getElementById("lockBtn").click();')
        panel.wait_for(LOCKED_VIEW, what="locked from the unlock card's button")
        expect_no_violations(panel)


def real_core_strength_hint_and_a_new_recovery_code():
    with panel_session("real-core-renew") as panel:
        panel.wait_for(NOT_CONFIGURED_VIEW, timeout=15, what="not configured")
        # The hint follows typing, computed in the page; it warns and never blocks.
        for password, level, words in [
            ("123456", "yaygin", "Çok yaygın"),
            ("Galatasaray", "yaygin", "Çok yaygın"),
            ("kısaşifre", "zayif", "Zayıf şifre"),
            ("aaaaaaaa1", "zayif", "Zayıf şifre"),
            ("uzun ama sade", "orta", "Orta güçte"),
            ("Dava-Dosyası 2024!", "guclu", "Güçlü şifre"),
        ]:
            panel.fill("pw", password)
            state = panel.wait_for({"pwHintLevel": level}, what=f"hint for {password!r}")
            check(state["pwHint"].startswith(words) and "tek dönüş yolu kurtarma kodudur" in state["pwHint"],
                  f"hint for {password!r}: {state['pwHint']!r}")
        panel.fill("pw", "")
        panel.wait_for({"pwHint": "", "pwHintLevel": ""}, what="no hint for an empty field")

        weak = "1234"
        panel.fill("pw", weak)
        panel.fill("pw2", weak)
        panel.click("setupBtn")
        first_code = panel.wait_for({"codeBox": True, "setupErr": ""}, what="a weak password is still accepted")["code"]
        panel.wait_for(LOCKED_VIEW, timeout=3, what="locked after set-up")
        panel.fill("upw", weak)
        panel.click("unlockBtn")
        panel.wait_for(dict(OPEN_VIEW, renewForm=False, renewBox=False), timeout=15, what="open")

        panel.click("renewBtn")
        panel.wait_for({"renewForm": True}, what="the renewal form")
        panel.fill("renewPw", "yanlış")
        panel.click("renewGo")
        panel.wait_for({"renewErr": "Kasa şifresi yanlış.", "renewBox": False}, timeout=10, what="wrong password")
        panel.fill("renewPw", weak)
        panel.click("renewGo")
        state = panel.wait_for({"renewBox": True, "renewForm": False, "renewErr": ""}, timeout=10, what="new code")
        new_code = state["renewCode"]
        check(len(new_code) == 29 and new_code != first_code, f"new code {new_code!r} (first {first_code!r})")
        panel.screenshot("new-recovery-code")

        # Locking takes the code off the screen.
        panel.click("lockOpenBtn")
        panel.wait_for(dict(LOCKED_VIEW, renewBox=False, renewCode=""), what="locked, code gone")
        expect_no_violations(panel)


def real_core_stopped_then_back():
    with panel_session("core-stopped") as panel:
        panel.wait_for(NOT_CONFIGURED_VIEW, timeout=15, what="not configured")
        core = panel.core_pid()
        check(core is not None, "the host started no core")
        os.kill(core, 9)
        state = panel.wait_for({"stat": UNREACHABLE, "dot": "dot off"}, timeout=6, what="unreachable")
        detail = state["detail"]
        check(detail and detail not in (RUNNING, CHECKING), f"no web-view message in the detail line: {detail!r}")
        check(state["setup"] and not state["unlock"], f"cards changed while unreachable: {state}")
        panel.screenshot("unreachable")
        print("web view's message:", detail)

        panel.start_own_core()
        panel.wait_for(NOT_CONFIGURED_VIEW, timeout=6, what="recovered on the next poll")
        expect_no_violations(panel)


# -- the masking workspace against the real core ------------------------------------

PASSWORD = "dava dosyası 2024"
CLIENT_TEXT = ("DAVACI: Ahmet Yılmaz (TCKN 12345678950), Atatürk Mah. Gül Sok. No: 12 D: 5 Kadıköy/İSTANBUL "
               "adresinde oturur; tel 0532 123 45 67, e-posta ahmet.yilmaz@example.com.tr, "
               "IBAN TR33 0006 1005 1978 6457 8413 26. Tanık Ayşe Kaya dinlendi.")
CLIENT_MASKED = ("DAVACI: [KISI_1] (TCKN [TCKN_1]), [ADRES_1] adresinde oturur; tel [TELEFON_1], "
                 "e-posta [EPOSTA_1], IBAN [IBAN_1]. Tanık [KISI_2] dinlendi.")
CLIENT_ENTITIES = [
    ["Ahmet Yılmaz", "→ [KISI_1]", "kişi"],
    ["12345678950", "→ [TCKN_1]", "TCKN"],
    ["Atatürk Mah. Gül Sok. No: 12 D: 5 Kadıköy/İSTANBUL", "→ [ADRES_1]", "adres"],
    ["0532 123 45 67", "→ [TELEFON_1]", "telefon"],
    ["ahmet.yilmaz@example.com.tr", "→ [EPOSTA_1]", "e-posta"],
    ["TR33 0006 1005 1978 6457 8413 26", "→ [IBAN_1]", "IBAN"],
    ["Ayşe Kaya", "→ [KISI_2]", "kişi"],
]
CTRL_ENTER = "\ue009\ue007"  # WebDriver keys: Control held, then Enter


def open_vault(panel, password=PASSWORD):
    """Sets the vault up and opens it through the page, as a new user does."""
    panel.wait_for(NOT_CONFIGURED_VIEW, timeout=15, what="not configured")
    panel.fill("pw", password)
    panel.fill("pw2", password)
    panel.click("setupBtn")
    panel.wait_for(dict(LOCKED_VIEW, work=False), timeout=10, what="locked after set-up")
    unlock(panel, password)


def unlock(panel, password=PASSWORD):
    panel.fill("upw", password)
    panel.click("unlockBtn")
    panel.wait_for(dict(OPEN_VIEW, work=True), timeout=15, what="open with the workspace")


def mask_through_the_page(panel, text):
    panel.set_text("maskIn", text)
    panel.click("maskBtn")
    return panel.wait_for_workspace({"maskBtn": "Maskele", "maskOut": True}, timeout=15, what="a mask result")


def real_core_workspace_masks_copies_and_restores():
    with panel_session("workspace") as panel:
        state = panel.state()
        check(not state["work"], f"workspace shown before the vault was open: {state}")
        open_vault(panel)
        work = panel.workspace()
        check(work["terms"] and work["maskPane"] and not work["unmaskPane"] and not work["maskOut"],
              f"open workspace wrong: {work}")
        panel.screenshot("workspace-open")

        # Typed for real, run with Ctrl+Enter.
        field = panel.session.find("#maskIn")
        field.click()
        field.type(CLIENT_TEXT)
        field.type(CTRL_ENTER)
        work = panel.wait_for_workspace({"maskRes": CLIENT_MASKED}, timeout=15, what="masked by Ctrl+Enter")
        check(work["maskSum"] == "2 kişi, 1 TCKN, 1 telefon, 1 e-posta, 1 adres, 1 IBAN", f"summary: {work['maskSum']!r}")
        check(work["active"] == "maskRes" and work["selected"] == CLIENT_MASKED,
              f"the result is not selected for one Ctrl+C: {work['active']!r} {work['selected']!r}")
        check(work["maskListHead"] == "Bulunan değerler (7)" and work["entities"] == [],
              f"list drawn before it was opened: {work}")
        panel.session.execute('document.getElementById("maskList").open = true;')
        work = panel.wait_for_workspace({"entities": CLIENT_ENTITIES}, what="the entity list")
        panel.screenshot("masked-with-entities", scroll_to="entities")

        panel.click("maskCopy")
        panel.wait_for_workspace({"maskCopied": "Panoya kopyalandı."}, what="copy confirmed")
        copied = panel.clipboard()
        check(copied == CLIENT_MASKED, f"the X clipboard holds {copied!r}")

        # The answer comes back with the placeholders (one reshaped) and one the vault never gave.
        panel.click("tabUnmask")
        reply = CLIENT_MASKED.replace("[KISI_2]", "[kişi 2]") + " Ayrıca [KISI_9] aranacak."
        panel.set_text("unmaskIn", reply)
        panel.session.find("#unmaskIn").type(CTRL_ENTER)
        work = panel.wait_for_workspace({"unmaskRes": CLIENT_TEXT + " Ayrıca [KISI_9] aranacak."}, timeout=10,
                                        what="restored")
        check(work["unmaskWarn"] == "Kasanın tanımadığı yer tutucular olduğu gibi bırakıldı: [KISI_9]",
              f"unknown placeholder warning: {work['unmaskWarn']!r}")
        check(not work["maskPane"] and work["unmaskPane"], f"tabs wrong: {work}")
        panel.screenshot("restored-with-warning", scroll_to="unmaskWarn")
        panel.click("unmaskCopy")
        panel.wait_for_workspace({"unmaskCopied": "Panoya kopyalandı."}, what="copy confirmed")
        check(panel.clipboard() == work["unmaskRes"], "the restored text did not reach the clipboard")

        # Locking empties every field before hiding the workspace.
        panel.click("lockOpenBtn")
        panel.wait_for(dict(LOCKED_VIEW, work=False), what="locked")
        work = panel.workspace()
        leftovers = {k: work[k] for k in ("maskIn", "maskRes", "unmaskIn", "unmaskRes", "maskSum", "unmaskWarn",
                                          "entities", "maskTerms", "keepTerms") if work[k]}
        check(not work["terms"] and leftovers == {}, f"client data left after the lock: {leftovers}")
        panel.screenshot("locked-after-work")
        expect_no_violations(panel)


def real_core_optional_types_are_remembered_and_the_core_going_hides_the_workspace():
    text = "Ahmet Yılmaz aleyhine 2023/1234 Esas sayılı dosya"
    home = tempfile.mkdtemp(prefix="page-optional-types-")
    try:
        first_run_with_the_option_switched_on(text, home)
        with panel_session("optional-types-again", home=home) as panel:
            panel.wait_for(LOCKED_VIEW, timeout=15, what="the same vault after a restart")
            unlock(panel)
            checked = panel.session.execute('return document.getElementById("opt_DOSYA_NO").checked;')
            check(checked is True, "the optional type was not remembered across a restart")
            check(mask_through_the_page(panel, text)["maskRes"] == "[KISI_1] aleyhine [DOSYA_NO_1] Esas sayılı dosya",
                  "the remembered option was not used")
            expect_no_violations(panel)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def first_run_with_the_option_switched_on(text, home):
    with panel_session("optional-types", home=home) as panel:
        open_vault(panel)
        check(mask_through_the_page(panel, text)["maskRes"] == "[KISI_1] aleyhine 2023/1234 Esas sayılı dosya",
              "case numbers masked without being asked for")
        panel.click("opt_DOSYA_NO")
        panel.click("maskBtn")
        panel.wait_for_workspace({"maskRes": "[KISI_1] aleyhine [DOSYA_NO_1] Esas sayılı dosya",
                                  "maskSum": "1 kişi, 1 dosya no"}, timeout=10, what="case number masked")
        panel.screenshot("optional-type-on", scroll_to="maskSum")

        os.kill(panel.core_pid(), 9)
        panel.wait_for({"stat": UNREACHABLE, "work": False}, timeout=6, what="workspace hidden without a core")
        work = panel.workspace()
        check(not work["terms"] and work["maskIn"] == "" and work["maskRes"] == "", f"workspace kept: {work}")


def real_core_dictionary_terms():
    text = "Müvekkil ACME LOJİSTİK adına, vekili Av. Zeynep Kaya; karşı taraf Mehmet Öztürk."
    with panel_session("dictionary") as panel:
        open_vault(panel)
        work = mask_through_the_page(panel, text)
        check(work["maskRes"] == "Müvekkil ACME LOJİSTİK adına, vekili Av. [KISI_1]; karşı taraf [KISI_2].",
              f"before any term: {work['maskRes']!r}")

        panel.session.execute('document.getElementById("terms").open = true;')
        panel.fill("termIn", "Acme Lojistik")
        panel.session.execute('document.getElementById("termKind").value = "KURUM";')
        panel.click("termAddBtn")
        work = panel.wait_for_workspace({"maskTerms": [["Acme Lojistik", "kurum"]], "termIn": ""}, what="term added")
        panel.click("maskBtn")
        panel.wait_for_workspace({"maskRes": "Müvekkil [KURUM_1] adına, vekili Av. [KISI_1]; karşı taraf [KISI_2]."},
                                 timeout=10, what="the term masked in a new request")

        # The lawyer's own name: one click from the entity list, and the text is masked again.
        panel.session.execute('document.getElementById("maskList").open = true;')
        panel.wait_for_workspace({"maskListHead": "Bulunan değerler (3)"}, what="list")
        panel.session.execute("""
            const row = [...document.querySelectorAll("#entities li")].find((li) => li.textContent.includes("Zeynep"));
            row.querySelector("button").click();""")
        work = panel.wait_for_workspace(
            {"maskRes": "Müvekkil [KURUM_1] adına, vekili Av. Zeynep Kaya; karşı taraf [KISI_2].",
             "keepTerms": [["Zeynep Kaya"]]}, timeout=10, what="never-mask term left as written")
        check(work["maskSum"] == "1 kişi, 1 kurum", f"summary after never-mask: {work['maskSum']!r}")
        panel.screenshot("dictionary", scroll_to="terms")

        # The terms live in the vault: a new core (a restart) still applies them.
        os.kill(panel.core_pid(), 9)
        panel.wait_for({"stat": UNREACHABLE, "work": False}, timeout=6, what="core gone")
        panel.start_own_core()
        panel.wait_for(LOCKED_VIEW, timeout=8, what="the new core's vault is locked")
        unlock(panel)
        work = panel.wait_for_workspace({"maskTerms": [["Acme Lojistik", "kurum"]], "keepTerms": [["Zeynep Kaya"]]},
                                        what="terms after a restart")
        work = mask_through_the_page(panel, text)
        check(work["maskRes"] == "Müvekkil [KURUM_1] adına, vekili Av. Zeynep Kaya; karşı taraf [KISI_2].",
              f"after a restart: {work['maskRes']!r}")

        # Removing a term takes effect at once.
        panel.session.execute('document.getElementById("terms").open = true;')
        panel.session.execute('document.querySelector("#maskTerms li button").click();')
        panel.wait_for_workspace({"maskTerms": []}, what="term removed")
        panel.click("maskBtn")
        panel.wait_for_workspace({"maskRes": "Müvekkil ACME LOJİSTİK adına, vekili Av. Zeynep Kaya; karşı taraf [KISI_2]."},
                                 timeout=10, what="the removed term no longer masked")

        # A refused term shows the core's reason.
        panel.fill("termIn", "...")
        panel.click("termAddBtn")
        panel.wait_for_workspace({"termErr": "Terim en az bir harf ya da rakam içermeli."}, what="refused term")

        with open(panel.vault_file(), "rb") as vault:
            stored = vault.read()
        for term in ("Acme Lojistik", "Zeynep Kaya", "ACME", "Zeynep", "zeynep"):
            check(term.encode() not in stored, f"{term!r} readable in the vault file")
        expect_no_violations(panel)


# Ticks of a zero-delay timer: the longest gap between two is the longest stretch in
# which the page's script thread could not run anything (the engine offers no longtask).
START_STALL_METER = """
window.__meter = { last: performance.now(), longest: 0, states: new Set(), stop: false };
const tick = () => {
  const m = window.__meter, now = performance.now();
  m.longest = Math.max(m.longest, now - m.last);
  m.last = now;
  m.states.add(document.getElementById("maskBtn").textContent + "|" +
               getComputedStyle(document.getElementById("maskProg")).display);
  if (!m.stop) setTimeout(tick, 0);
};
setTimeout(tick, 0);
"""


def real_core_large_paste_stays_responsive():
    paragraph = (CLIENT_TEXT + " Dava konusu alacak 40.511,50 TL olup 6100 sayılı HMK m. 119 uyarınca "
                 "dilekçe verilmiştir. Davalı Mehmet Öztürk ile görüşülmüştür.\n\n")
    text = paragraph * (300 * 1024 // len(paragraph.encode()) + 1)
    with panel_session("large-paste") as panel:
        open_vault(panel)
        panel.set_text("maskIn", text)
        time.sleep(1.0)  # the engine's own drawing of the paste is not the page's script
        panel.session.execute(START_STALL_METER)
        started = time.monotonic()
        panel.click("maskBtn")
        work = panel.wait_for_workspace({"maskBtn": "Maskele", "maskOut": True}, timeout=60, what="large mask done")
        elapsed = time.monotonic() - started
        panel.session.execute('document.getElementById("maskList").open = true;')
        time.sleep(1.0)
        meter = panel.session.execute(
            "const m = window.__meter; m.stop = true; return {longest: m.longest, states: [...m.states]};")
        check("Maskeleniyor…|block" in meter["states"], f"no progress shown while masking: {meter['states']}")
        check(work["maskSum"] == "3 kişi, 1 TCKN, 1 telefon, 1 e-posta, 1 adres, 1 IBAN", f"summary: {work['maskSum']!r}")
        check(work["active"] == "maskCopy", f"a long result should leave Kopyala focused, not {work['active']!r}")
        rows = len(panel.workspace()["entities"])
        print(f"large paste: {len(text.encode())} bytes, answer shown after {elapsed * 1000:.0f} ms, "
              f"longest blocked stretch of the page's script {meter['longest']:.0f} ms, {rows} list rows")
        panel.screenshot("large-paste", scroll_to="maskSum")

        # Only the start is drawn, but Kopyala takes the whole text, and it comes back whole.
        panel.session.find("#maskCopy").type("\ue007")
        panel.wait_for_workspace({"maskCopied": "Panoya kopyalandı."}, what="large copy confirmed")
        masked = panel.clipboard()
        check(len(masked) > 30000 and "12345678950" not in masked and "Ahmet Yılmaz" not in masked,
              f"the clipboard does not hold the whole masked text ({len(masked)} characters)")
        panel.click("tabUnmask")
        panel.set_text("unmaskIn", masked)
        panel.click("unmaskBtn")
        panel.wait_for_workspace({"unmaskBtn": "Geri Aç", "unmaskOut": True}, timeout=60, what="large unmask done")
        panel.click("unmaskCopy")
        panel.wait_for_workspace({"unmaskCopied": "Panoya kopyalandı."}, what="restored copy confirmed")
        check(panel.clipboard() == text, "the large text did not come back exactly")
        expect_no_violations(panel)


# -- cases against the scripted core ----------------------------------------------


def initial_state_and_styles_under_the_policy():
    with scripted_core() as core:
        core.routes["/health"] = core.hold  # no answer yet
        with panel_session("initial", real_core=False) as panel:
            state = panel.state()
            check(state["stat"] == CHECKING and state["dot"] == "dot" and state["dotColour"] == GREY,
                  f"initial status wrong: {state}")
            check(state["detail"] == "" and not state["setup"] and not state["unlock"] and not state["codeBox"],
                  f"initial cards wrong: {state}")
            check(len(core.requests_to("/health")) >= 1, "the page sent no health request at start")
            # Spacings and hidden elements come from the nonce-admitted style element.
            for selector, prop, value in [
                ("#detail", "margin-top", "6px"),
                ("#setupBtn", "margin-top", "0px"),
                ("#setup .gap", "margin-top", "12px"),
                ("#codeBox", "margin-top", "12px"),
                ("#unlock .gap", "margin-top", "12px"),
                ("#setup", "display", "none"),
                ("#unlock", "display", "none"),
                ("#codeBox", "display", "none"),
                ("#work", "display", "none"),
                ("#terms", "display", "none"),
                (".card", "border-radius", "12px"),
                ("body", "padding-top", "22px"),
            ]:
                actual = panel.css(selector, prop)
                check(actual == value, f"{selector} {prop} is {actual!r}, want {value!r}")
            # The shield is drawn by the page itself; the heading's text is unchanged.
            heading = panel.session.execute("""
                const h = document.querySelector("h1"), box = h.querySelector("svg").getBoundingClientRect();
                return {text: h.textContent, width: box.width, height: box.height};""")
            check(heading == {"text": "🛡 Nirvel Saklavar", "width": 18, "height": 18}, f"heading: {heading}")
            markup_styles = panel.session.execute('return document.querySelectorAll("[style]").length;')
            check(markup_styles == 0, f"{markup_styles} elements carry style attributes at start")
            panel.screenshot("checking")
            expect_no_violations(panel)


def set_up_checks_send_nothing_and_answers_are_shown():
    with scripted_core() as core:
        core.routes["/health"] = health(configured=False)
        setup_answer = {}
        core.routes["/setup"] = lambda request: setup_answer["answer"]
        with panel_session("setup-answers", real_core=False) as panel:
            panel.wait_for(NOT_CONFIGURED_VIEW, what="not configured")

            for pw, pw2, error in [("abc", "abc", TOO_SHORT), ("abc", "xyz", TOO_SHORT), ("abcd", "abce", MISMATCH),
                                   ("şifre", "Şifre", MISMATCH), ("abcd ", "abcd", MISMATCH)]:
                panel.fill("pw", pw)
                panel.fill("pw2", pw2)
                panel.click("setupBtn")
                panel.wait_for({"setupErr": error}, what=f"refusal for {pw!r}/{pw2!r}")
            time.sleep(0.3)
            check(core.requests_to("/setup") == [], "a refused set-up still sent a request")

            # The error line is emptied first; then the answer decides what it shows.
            panel.fill("pw", "abcd")
            panel.fill("pw2", "abcd")
            for status, body, shown in [
                (409, json_answer({"detail": "Kasa zaten kurulu."}, 409), "Kasa zaten kurulu."),
                (500, json_answer({}, 500), "HTTP 500"),
                (500, raw_answer("<html>iç hata</html>", 500, "text/html"), "HTTP 500"),
                (400, json_answer({"detail": ""}, 400), "HTTP 400"),
                (422, json_answer({"detail": 42}, 422), "42"),
                (503, json_answer(["detail"], 503), "HTTP 503"),
            ]:
                setup_answer["answer"] = body
                panel.session.execute('document.getElementById("setupErr").textContent = "eski";')
                panel.click("setupBtn")
                panel.wait_for({"setupErr": shown}, what=f"failure {status} shown")
            sent = core.requests_to("/setup", "POST")
            check(all(r.json() == {"password": "abcd"} for r in sent), f"set-up bodies wrong: {sent}")
            check(all(r.headers.get("content-type") == "application/json" for r in sent), "Content-Type missing")
            check(panel.state()["codeBox"] is False, "a failed set-up showed the code box")

            # A success without a code (JSON or not) still shows the box, with nothing in it.
            for answer in [json_answer({}), raw_answer("tamam")]:
                setup_answer["answer"] = answer
                panel.click("setupBtn")
                panel.wait_for({"codeBox": True, "code": "", "setupErr": ""}, what="box without a code")
            setup_answer["answer"] = json_answer({"recovery_code": "ABCD-EFGH-IJKL"})
            panel.click("setupBtn")
            panel.wait_for({"codeBox": True, "code": "ABCD-EFGH-IJKL"}, what="code shown")
            expect_no_violations(panel)


def unlock_and_lock_failures():
    with scripted_core() as core:
        core.routes["/health"] = health(configured=True, unlocked=False)
        answers = {}
        core.routes["/unlock"] = lambda request: answers["unlock"]
        core.routes["/lock"] = lambda request: answers["lock"]
        with panel_session("unlock-failures", real_core=False) as panel:
            panel.wait_for(LOCKED_VIEW, what="locked")

            panel.fill("upw", "")
            for body, shown in [
                (json_answer({"detail": "Kasa şifresi yanlış."}, 401), "Kasa şifresi yanlış."),
                (json_answer({"detail": None}, 500), "HTTP 500"),
                (raw_answer("Internal Server Error", 500), "HTTP 500"),
                (raw_answer("", 502), "HTTP 502"),
            ]:
                answers["unlock"] = body
                panel.session.execute('document.getElementById("unlockErr").textContent = "eski";')
                panel.click("unlockBtn")
                panel.wait_for({"unlockErr": shown}, what=f"unlock failure {shown}")
            sent = core.requests_to("/unlock")
            check(sent and all(r.json() == {"password": ""} for r in sent), "an empty password was not sent as is")

            # A failed lock shows nothing and changes nothing.
            answers["lock"] = json_answer({"detail": "kilitlenemedi"}, 500)
            panel.session.execute('document.getElementById("unlockErr").textContent = "";')
            before = panel.state()
            health_before = len(core.requests_to("/health"))
            panel.click("lockBtn")
            deadline = time.monotonic() + 2
            while not core.requests_to("/lock") and time.monotonic() < deadline:
                time.sleep(0.05)
            check(core.requests_to("/lock"), "the lock button sent nothing")
            time.sleep(0.5)
            after = panel.state()
            check(after == before, f"a failed lock changed the display: {before} -> {after}")
            health_now = core.requests_to("/health")
            check(len(health_now) == health_before or health_now[-1].time - core.requests_to("/lock")[-1].time > 3,
                  "a failed lock triggered a refresh")
            expect_no_violations(panel)


def unusual_health_answers():
    with scripted_core() as core:
        core.routes["/health"] = health(configured=False, unlocked=True, token="t-1")
        core.routes["/unlock"] = lambda request: json_answer({})
        with panel_session("health-answers", real_core=False) as panel:
            state = panel.wait_for({"stat": NOT_CONFIGURED, "dot": "dot on", "setup": True, "unlock": False},
                                   what="green dot beside not configured")
            check(state["dotColour"] == GREEN, f"dot not green: {state}")
            panel.screenshot("not-configured-but-unlocked")

            # Without pair_token the token empties: no header on later requests.
            core.routes["/health"] = health(configured=True, unlocked=False, token=None)
            panel.wait_for(LOCKED_VIEW, timeout=6, what="locked, tokenless")
            mark = time.monotonic()
            panel.click("unlockBtn")
            time.sleep(0.5)
            later = [r for r in core.requests if r.time > mark]
            check(any(r.path == "/unlock" for r in later), "no unlock request")
            carried = [r for r in later if "x-nrv-pair" in r.headers]
            check(carried == [], f"requests still carried X-NRV-Pair: {carried}")

            # A health answer that is not an object, or fails, keeps the cards and the token.
            core.routes["/health"] = lambda request: json_answer({"detail": "bakımda"}, 503)
            state = panel.wait_for({"stat": UNREACHABLE, "detail": "bakımda", "dot": "dot off"}, timeout=6,
                                   what="health failure with detail")
            check(state["unlock"] and not state["setup"], f"cards changed on a failed health: {state}")

            # Another OS user's core holds the port and refuses us: say so, and show no vault card.
            core.routes["/health"] = lambda request: json_answer(
                {"detail": "Bu bilgisayarda başka bir kullanıcının Saklavar'ı çalışıyor. Bu çekirdek yalnızca "
                           "kendi kullanıcısına hizmet verir.", "code": "other_user"}, 403)
            state = panel.wait_for({"stat": "Bu bilgisayarda başka bir kullanıcının Saklavar'ı çalışıyor",
                                    "dot": "dot off"}, timeout=6, what="another user's core")
            check(not state["unlock"] and not state["setup"], f"vault cards shown for another user's core: {state}")
            expect_no_violations(panel)


def pair_header_and_timing():
    with scripted_core() as core:
        answered = []  # (time the answer left, token)

        def rotating_health(request):
            token = f"tok-{len(answered) + 1}"
            answered.append((time.monotonic(), token))
            return json_answer({"configured": False, "unlocked": False, "pair_token": token})

        core.routes["/health"] = rotating_health
        core.routes["/setup"] = lambda request: json_answer({"recovery_code": "KOD"})
        core.routes["/unlock"] = lambda request: json_answer({}, 200)
        with panel_session("pair-and-timing", real_core=False) as panel:
            panel.wait_for(NOT_CONFIGURED_VIEW, what="not configured")
            # Let the timer run on its own for a while: these gaps are pure polling.
            deadline = time.monotonic() + 13.5
            while time.monotonic() < deadline:
                time.sleep(0.2)
            polls = [r.time for r in core.requests_to("/health")]
            check(len(polls) >= 4, f"only {len(polls)} health requests in 13 s")
            gaps = [round((b - a) * 1000) for a, b in zip(polls, polls[1:])]
            print("poll gaps (ms):", gaps)
            check(all(3500 <= gap <= 5000 for gap in gaps), f"poll gaps not about 4000 ms: {gaps}")

            # The refresh that follows a set-up comes about 200 ms after its answer.
            panel.fill("pw", "abcd")
            panel.fill("pw2", "abcd")
            panel.click("setupBtn")
            panel.wait_for({"code": "KOD"}, what="code")
            setup_time = core.requests_to("/setup")[-1].time
            time.sleep(1.0)
            after = [r.time - setup_time for r in core.requests_to("/health") if r.time > setup_time]
            check(after, "no refresh after the set-up")
            delays = [round(d * 1000) for d in after]
            print("health requests after set-up (ms):", delays)
            check(any(150 <= d <= 600 for d in delays), f"no refresh about 200 ms after the set-up: {delays}")

            panel.click("unlockBtn") if panel.state()["unlock"] else panel.session.execute(
                'document.getElementById("unlockBtn").click();')
            time.sleep(0.5)

            # Every request carries the token of the latest health answer that arrived before it.
            first_answer = answered[0][0]
            for request in core.requests:
                earlier = [token for at, token in answered if at < request.time - 0.05]
                if request.time <= first_answer:
                    check("x-nrv-pair" not in request.headers, f"first request carried a token: {request}")
                    continue
                recent = [token for at, token in answered if at < request.time]
                allowed = {earlier[-1] if earlier else None, recent[-1]}
                check(request.headers.get("x-nrv-pair") in allowed,
                      f"{request} carries not the latest token (allowed {allowed})")
            check(any(r.path == "/unlock" for r in core.requests), "no unlock request")
            expect_no_violations(panel)


def serve_pages(pages):
    """Serves {path: (headers, body)} on a free port; returns (server, base url)."""
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            headers, body = pages.get(self.path, ([], b""))
            self.send_response(200 if self.path in pages else 404)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


def script_off_hash_does_not_run():
    with scripted_core() as core:
        core.routes["/health"] = health(configured=False)
        with panel_session("tampered", real_core=False) as panel:
            pages = None
            try:
                panel.wait_for(NOT_CONFIGURED_VIEW, what="the real page runs")
                expect_no_violations(panel)

                # Page delivery's own answer, served once as it is and once with one space
                # added to the script, both under the policy it composed for the real page.
                dumped = json.loads(subprocess.check_output([os.environ["PAGE_DUMP_BINARY"], "/index.html",
                                                             "nirvel://localhost"]))
                headers = [(name, value) for name, value in dumped["headers"]
                           if name.lower() in ("content-type", "content-security-policy")]
                check(any(name == "Content-Security-Policy" for name, _ in headers), f"no policy delivered: {headers}")
                body = dumped["body"]
                end = body.rindex("</script>")
                tampered = body[:end] + " " + body[end:]
                pages, base = serve_pages({"/as-delivered.html": (headers, body.encode()),
                                           "/tampered.html": (headers, tampered.encode())})

                panel.session.navigate(base + "/tampered.html")
                loaded = time.monotonic()
                time.sleep(1.5)
                state = panel.state()
                check(state["stat"] == CHECKING and state["dot"] == "dot", f"the tampered script ran: {state}")
                check(not [r for r in core.requests if r.time > loaded], "the tampered page made requests")
                violations = panel.violations()
                check(any(v["directive"].startswith("script-src") for v in violations),
                      f"the refusal was not reported as a script-src violation: {violations}")
                panel.screenshot("tampered")

                # The same delivery path with the script untouched runs.
                panel.session.navigate(base + "/as-delivered.html")
                panel.wait_for(NOT_CONFIGURED_VIEW, what="the page as delivered runs when served the same way")
                expect_no_violations(panel)
            finally:
                if pages:
                    pages.shutdown()
                    pages.server_close()



# The host saves what the page downloads (a masked document) in the downloads folder.
SAVE_FROM_PAGE = """
if (!window.savedEvents) addEventListener("saklavar-download", (e) => window.savedEvents.push(e.detail));
window.savedEvents = [];
const link = document.createElement("a");
link.href = URL.createObjectURL(new Blob([arguments[0]], {type: "text/plain"}));
link.download = arguments[1];
document.body.append(link);
link.click();
link.remove();
"""


def page_downloads_go_to_the_downloads_folder_without_overwriting():
    with panel_session("downloads", real_core=False) as panel:
        downloads = os.path.join(panel.tmp, "Downloads")  # no user-dirs.dirs: the XDG default
        os.makedirs(downloads)
        with open(os.path.join(downloads, "karar.maskeli.txt"), "w") as earlier:
            earlier.write("önceki")
        for expected in ("karar.maskeli (2).txt", "karar.maskeli (3).txt"):
            panel.session.execute(SAVE_FROM_PAGE, "[KISI_1] davacıdır.", "../karar.maskeli.txt")
            deadline = time.monotonic() + 15
            while not (events := panel.session.execute("return window.savedEvents;")):
                check(time.monotonic() < deadline, "the page never heard where the file went")
                time.sleep(0.1)
            path = os.path.join(downloads, expected)
            check(events == [{"state": "saved", "path": path, "file": expected}], f"events: {events}")
            with open(path, encoding="utf-8") as saved:
                check(saved.read() == "[KISI_1] davacıdır.", "saved content differs")
        with open(os.path.join(downloads, "karar.maskeli.txt"), encoding="utf-8") as earlier:
            check(earlier.read() == "önceki", "an existing file was overwritten")
        check(sorted(os.listdir(panel.tmp)).count("karar.maskeli.txt") == 0, "a name left the downloads folder")



READ_FILES = """
const $ = (id) => document.getElementById(id);
return {maskFileNote: $("maskFileNote").textContent, maskFileErr: $("maskFileErr").textContent,
        unmaskFileNote: $("unmaskFileNote").textContent, unmaskFileErr: $("unmaskFileErr").textContent};
"""


def real_core_a_chosen_file_comes_back_masked_in_the_downloads_folder():
    """A Word file chosen in the page is saved masked in the XDG download folder beside
    (not over) a file of the same name, the page says where, and the masked copy chosen
    on "Geri Aç" comes back restored."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "integration", "mask"))
    import docx  # Debian python3-docx: a second reader of what the core wrote
    import document_fixtures
    home = tempfile.mkdtemp(prefix="page-files-")
    try:
        downloads = os.path.join(home, "İndirilenler")
        os.makedirs(downloads)
        os.makedirs(os.path.join(home, "config"))
        with open(os.path.join(home, "config", "user-dirs.dirs"), "w", encoding="utf-8") as dirs:
            dirs.write('XDG_DOWNLOAD_DIR="$HOME/İndirilenler"\n')
        taken = os.path.join(downloads, "Dava dilekçesi.maskeli.docx")
        with open(taken, "wb") as earlier:
            earlier.write(b"an earlier copy")
        chosen = os.path.join(home, "Dava dilekçesi.docx")
        with open(chosen, "wb") as brief:
            brief.write(document_fixtures.docx())

        with panel_session("files", home=home) as panel:
            open_vault(panel)
            files = lambda: panel.session.execute(READ_FILES)  # noqa: E731
            panel.session.find("#maskFile").type(chosen)
            state = panel.wait_for({"done": True}, timeout=20, what="file masked",
                                   read=lambda: dict(st := files(), done="kaydedildi" in st["maskFileNote"]
                                                     or st["maskFileErr"] != ""))
            saved = os.path.join(downloads, "Dava dilekçesi.maskeli (2).docx")
            check(state["maskFileErr"] == "", f"file refused: {state}")
            check(state["maskFileNote"] == "8 değer maskelendi (2 kişi, 2 TCKN, 1 VKN, 1 telefon, 1 e-posta, 1 IBAN). "
                  "Maskeli kopya kaydedildi: " + saved, f"note: {state['maskFileNote']!r}")
            with open(taken, "rb") as earlier:
                check(earlier.read() == b"an earlier copy", "the earlier file was overwritten")
            masked = docx.Document(saved)
            check(masked.paragraphs[0].text == "Davacı [KISI_1], TCKN [TCKN_1] ile başvurdu.",
                  f"masked copy reads {masked.paragraphs[0].text!r}")
            panel.screenshot("file-masked", scroll_to="maskFileNote")

            panel.click("tabUnmask")
            panel.session.find("#unmaskFile").type(saved)
            state = panel.wait_for({"done": True}, timeout=20, what="file restored",
                                   read=lambda: dict(st := files(), done="kaydedildi" in st["unmaskFileNote"]
                                                     or st["unmaskFileErr"] != ""))
            restored = os.path.join(downloads, "Dava dilekçesi.acik.docx")
            check(state["unmaskFileNote"] == "8 yer tutucu geri açıldı. Açık kopya kaydedildi: " + restored,
                  f"note: {state!r}")
            check(docx.Document(restored).paragraphs[0].text == "Davacı Ahmet Yılmaz, TCKN 12345678950 ile başvurdu.",
                  "the restored copy differs")
            expect_no_violations(panel)
    finally:
        shutil.rmtree(home, ignore_errors=True)


CASES = {case.__name__: case for case in [
    real_core_a_chosen_file_comes_back_masked_in_the_downloads_folder,
    page_downloads_go_to_the_downloads_folder_without_overwriting,
    real_core_strength_hint_and_a_new_recovery_code,
    initial_state_and_styles_under_the_policy,
    real_core_set_up_unlock_and_lock,
    real_core_stopped_then_back,
    real_core_workspace_masks_copies_and_restores,
    real_core_optional_types_are_remembered_and_the_core_going_hides_the_workspace,
    real_core_dictionary_terms,
    real_core_large_paste_stays_responsive,
    set_up_checks_send_nothing_and_answers_are_shown,
    unlock_and_lock_failures,
    unusual_health_answers,
    pair_header_and_timing,
    script_off_hash_does_not_run,
]}


def net_namespace():
    return os.stat("/proc/self/ns/net").st_ino


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print(f"usage: {sys.argv[0]} CASE\ncases: {', '.join(CASES)}", file=sys.stderr)
        return 2
    case = sys.argv[1]
    if os.environ.get(INSIDE_MARK) is None:
        env = dict(os.environ, **{INSIDE_MARK: str(net_namespace())})
        inner = ("ip link set lo up && exec xvfb-run -a -s '-screen 0 1024x768x24' "
                 'dbus-run-session -- "$0" "$1" "$2"')
        return subprocess.call(["unshare", "-rn", "/bin/sh", "-c", inner, sys.executable, __file__, case], env=env)
    if str(net_namespace()) == os.environ[INSIDE_MARK]:
        print("refusing to run: not in a private network namespace", file=sys.stderr)
        return 1
    CASES[case]()
    print(f"{case}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
