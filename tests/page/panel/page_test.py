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
import subprocess
import sys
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
                (".card", "border-radius", "12px"),
                ("body", "padding-top", "22px"),
            ]:
                actual = panel.css(selector, prop)
                check(actual == value, f"{selector} {prop} is {actual!r}, want {value!r}")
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


CASES = {case.__name__: case for case in [
    initial_state_and_styles_under_the_policy,
    real_core_set_up_unlock_and_lock,
    real_core_stopped_then_back,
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
