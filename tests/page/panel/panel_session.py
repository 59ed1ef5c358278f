"""One page-test session: the test build of the host driven by WebKitWebDriver.

Every test runs in a network namespace of its own (see page_test.py), so the
page's fixed core address 127.0.0.1:8791 belongs to that test alone: the real
core started by the host, or a scripted core the test starts first.
"""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.request

from webdriver import Session

DRIVER = "/usr/bin/WebKitWebDriver"
PAGE_URL = "nirvel://localhost/index.html"
CORE_PORT = 8791

# Reads what the tests assert on in one round trip.
READ_STATE = """
const $ = (id) => document.getElementById(id);
const shown = (id) => getComputedStyle($(id)).display !== "none";
return {
  dot: $("dot").className,
  dotColour: getComputedStyle($("dot")).backgroundColor,
  stat: $("stat").textContent,
  detail: $("detail").textContent,
  setup: shown("setup"),
  unlock: shown("unlock"),
  codeBox: shown("codeBox"),
  code: $("code").textContent,
  setupErr: $("setupErr").textContent,
  unlockErr: $("unlockErr").textContent,
  openLock: $("openLock") ? shown("openLock") : false,
  work: $("work") ? shown("work") : false,
  pwHint: $("pwHint") ? $("pwHint").textContent : "",
  pwHintLevel: $("pwHint") ? $("pwHint").dataset.level : "",
  renewForm: $("renewForm") ? shown("renewForm") : false,
  renewBox: $("renewBox") ? shown("renewBox") : false,
  renewCode: $("renewCode") ? $("renewCode").textContent : "",
  renewErr: $("renewErr") ? $("renewErr").textContent : "",
};
"""

# The masking workspace and the dictionary, in one round trip.
READ_WORKSPACE = """
const $ = (id) => document.getElementById(id);
const shown = (id) => getComputedStyle($(id)).display !== "none";
const rows = (id) => [...$(id).querySelectorAll("li")].map((li) =>
  [...li.querySelectorAll("span, code")].map((part) => part.textContent));
const active = document.activeElement;
return {
  work: shown("work"), terms: shown("terms"),
  maskPane: shown("maskPane"), unmaskPane: shown("unmaskPane"),
  maskIn: $("maskIn").value, maskRes: $("maskRes").value, maskOut: shown("maskOut"),
  maskSum: $("maskSum").textContent, maskErr: $("maskErr").textContent, maskCopied: $("maskCopied").textContent,
  maskBtn: $("maskBtn").textContent, maskListHead: $("maskListHead").textContent, entities: rows("entities"),
  unmaskBtn: $("unmaskBtn").textContent,
  unmaskIn: $("unmaskIn").value, unmaskRes: $("unmaskRes").value, unmaskOut: shown("unmaskOut"),
  unmaskWarn: $("unmaskWarn").textContent, unmaskErr: $("unmaskErr").textContent,
  unmaskCopied: $("unmaskCopied").textContent,
  termIn: $("termIn").value, termErr: $("termErr").textContent,
  maskTerms: rows("maskTerms"), keepTerms: rows("keepTerms"),
  active: active ? active.id : "",
  selected: active && active.value !== undefined ? active.value.substring(active.selectionStart, active.selectionEnd) : "",
};
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def children_of(pid):
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as listing:
                found += [int(child) for child in listing.read().split()]
    except OSError:
        pass
    return found


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return ""


def end_process(pid, grace=3.0):
    """Ends one process we started (or that our host started), by its id."""
    if pid is None:
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline:
        if not os.path.exists(f"/proc/{pid}") or process_name(pid) == "":
            return
        try:
            with open(f"/proc/{pid}/stat") as stat:
                if stat.read().split(") ")[1].startswith("Z"):
                    return
        except OSError:
            return
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class PanelSession:
    """The host test build with its page, driven over WebDriver.

    With real_core the host starts the real nrv-kasa-core beside it; otherwise
    the host runs from a folder without a core and the test serves port 8791.
    """

    def __init__(self, name, real_core=True, home=None):
        """`home`: the folder of an earlier session (its vault and web-view data) to start
        again from; the caller removes it."""
        self.name = name
        self.owns_home = home is None
        self.tmp = home or tempfile.mkdtemp(prefix=f"page-{name}-")
        self.host_binary = os.environ["HOST_BINARY"]
        self.core_binary = os.environ["CORE_BINARY"]
        self.artefacts = os.environ.get("ARTEFACT_DIR", self.tmp)
        os.makedirs(self.artefacts, exist_ok=True)
        if not real_core:
            lone = os.path.join(self.tmp, "bin")
            os.makedirs(lone)
            self.host_binary = shutil.copy2(self.host_binary, lone)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.tmp,
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "NRV_KASA_TEST_KDF": "fast",
        })
        self.driver = None
        self.session = None
        self.host_pid = None
        self.extra_cores = []
        self.driver_log = open(os.path.join(self.tmp, "driver.log"), "ab")
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _start(self):
        port = free_port()
        self.driver = subprocess.Popen([DRIVER, f"--port={port}"], env=self.env, stdout=self.driver_log,
                                       stderr=subprocess.STDOUT)
        url = f"http://127.0.0.1:{port}"
        deadline = time.monotonic() + 20
        while True:
            try:
                with urllib.request.urlopen(url + "/status", timeout=2):
                    break
            except OSError:
                if time.monotonic() > deadline or self.driver.poll() is not None:
                    raise RuntimeError("WebKitWebDriver did not come up")
                time.sleep(0.1)
        self.session = Session(url, {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": self.host_binary, "args": []}}})
        hosts = children_of(self.driver.pid)
        if len(hosts) != 1:
            raise RuntimeError(f"expected one host under the driver, found {hosts}")
        self.host_pid = hosts[0]
        # A second start shows the window the way a user would bring it forward.
        shown = subprocess.run([self.host_binary], env=self.env, timeout=20, capture_output=True)
        if shown.returncode != 0:
            raise RuntimeError(f"second start failed: {shown.stderr.decode(errors='replace')}")

    # -- reading and waiting -------------------------------------------------

    def state(self):
        return self.session.execute(READ_STATE)

    def workspace(self):
        return self.session.execute(READ_WORKSPACE)

    def wait_for(self, expected, timeout=8.0, what="", read=None):
        """Waits until every key of `expected` has its value; returns the state."""
        deadline = time.monotonic() + timeout
        while True:
            state = (read or self.state)()
            if all(state.get(key) == value for key, value in expected.items()):
                return state
            if time.monotonic() > deadline:
                have = {key: (value[:200] + "…" if isinstance(value, str) and len(value) > 200 else value)
                        for key, value in state.items()}
                raise AssertionError(f"{what or 'state'} not reached: wanted {expected}, have {have}")
            time.sleep(0.1)

    def violations(self):
        return self.session.execute("return window.__policyViolations || null;")

    def css(self, selector, prop):
        return self.session.execute(
            "return getComputedStyle(document.querySelector(arguments[0])).getPropertyValue(arguments[1]);",
            selector, prop)

    # -- acting ---------------------------------------------------------------

    def fill(self, element_id, text):
        field = self.session.find("#" + element_id)
        field.clear()
        if text:
            field.type(text)

    def wait_for_workspace(self, expected, timeout=8.0, what=""):
        return self.wait_for(expected, timeout, what, read=self.workspace)

    def click(self, element_id):
        self.session.find("#" + element_id).click()

    def set_text(self, element_id, text):
        """Puts text into a field the way a paste does (typing 300 KB key by key would take minutes)."""
        self.session.execute(
            'const f = document.getElementById(arguments[0]); f.focus(); f.value = arguments[1];'
            'f.dispatchEvent(new InputEvent("input", {bubbles: true, inputType: "insertFromPaste"}));',
            element_id, text)

    def clipboard(self):
        """What the X clipboard holds (the host owns it while the web view put text there)."""
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, timeout=10,
                              check=False).stdout.decode()

    def screenshot(self, state_name, scroll_to=None):
        """Saved for a person to look at; never asserted. `scroll_to`: an element id to
        bring into the window first (the page is taller than the window)."""
        try:
            if scroll_to:
                self.session.execute('document.getElementById(arguments[0]).scrollIntoView({block: "end"});',
                                     scroll_to)
            image = self.session.screenshot_png(timeout=10)
            with open(os.path.join(self.artefacts, f"{self.name}-{state_name}.png"), "wb") as out:
                out.write(image)
        except Exception as error:  # an artefact must not fail the test
            print(f"screenshot {state_name} not saved: {error}")

    # -- the core ---------------------------------------------------------------

    def core_pid(self):
        cores = [pid for pid in children_of(self.host_pid) if process_name(pid) == "nrv-kasa-core"]
        return cores[0] if cores else None

    def start_own_core(self):
        """A core started by the test (after the host's one was stopped)."""
        env = dict(self.env, NRV_AGENT_PORT=str(CORE_PORT))
        core = subprocess.Popen([self.core_binary], env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.extra_cores.append(core)
        return core

    def close(self):
        core = self.core_pid() if self.host_pid else None
        if self.session:
            self.session.close()
        end_process(self.host_pid)
        end_process(core)
        for extra in self.extra_cores:
            end_process(extra.pid)
            extra.wait()
        if self.driver:
            end_process(self.driver.pid)
            self.driver.wait()
        self.driver_log.close()
        if self.owns_home and os.environ.get("KEEP_PAGE_TEST_FILES") != "1":
            shutil.rmtree(self.tmp, ignore_errors=True)

    def vault_file(self):
        return os.path.join(self.env["XDG_DATA_HOME"], "com.nirvel-hukuk.saklavar", "kasa", "kasa.nrv")
