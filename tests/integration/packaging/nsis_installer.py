#!/usr/bin/python3
"""Windows installer checks under Wine (run by the Windows ctest set, inside the
Wine prefix, server and Xvfb that scripts/test-windows.sh sets up).

  install   the real installer: silent install into a folder with spaces, the
            files, shortcut and uninstall registration; an update run keeps the
            folder; the silent uninstaller removes the program and keeps the
            user's vault and web-view data
  update    an installer whose host is a probe that records its arguments: the
            update path's passive command line closes the running copy and starts
            the new one with the forwarded arguments; a copy that cannot be
            closed makes the installation fail instead of leaving old files; as
            in a build with the WebView2 SDK, the loader is installed beside the
            host and removed by the uninstaller
  webview2  the runtime detection table, and the signature check refusing an
            unsigned program and other signers (certificates made here with
            openssl, programs signed with osslsigncode)
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

WEBVIEW2_KEY = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
HKCU_WEBVIEW2 = "HKCU\\Software\\" + WEBVIEW2_KEY
HKLM32_WEBVIEW2 = "HKLM\\Software\\Wow6432Node\\" + WEBVIEW2_KEY
HKLM64_WEBVIEW2 = "HKLM\\Software\\" + WEBVIEW2_KEY
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"

failures = []
STARTED = time.monotonic()


def check(condition, what):
    print(f"{time.monotonic() - STARTED:6.1f}s " + ("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def wine_env():
    env = dict(os.environ)
    for name in ("WINEPREFIX", "DISPLAY"):
        if not env.get(name):
            sys.exit(f"nsis_installer: {name} is not set (run through scripts/test-windows.sh)")
    # No Linux menu entries for the Start-menu shortcut, no debugger on a crash.
    env["WINEDLLOVERRIDES"] = "winedbg.exe=d;winemenubuilder.exe=d"
    env.setdefault("WINEDEBUG", "-all")
    return env


ENV = None


def wine(*args, timeout=120):
    # Output through files, not pipes: a Windows process started meanwhile can
    # inherit a pipe's end and keep it open long after this command has ended.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run(["wine", *args], env=ENV, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                timeout=timeout)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(result.args, result.returncode, out.read(), err.read())


def windows_path(path):
    """Z: maps the Linux root in every Wine prefix."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def run_command_line(scratch, line, timeout=240):
    """Runs an exact Windows command line (Wine would re-quote separate
    arguments) through a batch file, and returns its exit code."""
    batch = Path(scratch) / "run.bat"
    batch.write_bytes(f"@{line}\r\n@exit /b %errorlevel%\r\n".encode("utf-8"))
    result = wine("cmd", "/c", windows_path(batch), timeout=timeout)
    return result.returncode


def reg_query(key, value=None):
    args = ["reg", "query", key] + (["/v", value] if value else [])
    result = wine(*args)
    if result.returncode != 0:
        return None
    values = {}
    for line in result.stdout.decode("utf-8", "replace").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) == 3 else ""
    return values


def reg_import(scratch, deleted, values):
    """One registry change in one Wine call: DELETED keys removed, then the
    string VALUES {key: {name: data}} written."""
    full = {"HKCU": "HKEY_CURRENT_USER", "HKLM": "HKEY_LOCAL_MACHINE"}

    def spelled(key):
        root, rest = key.split("\\", 1)
        return full[root] + "\\" + rest

    lines = ["Windows Registry Editor Version 5.00", ""]
    lines += [f"[-{spelled(key)}]" for key in deleted]
    for key, named in values.items():
        lines += ["", f"[{spelled(key)}]"] + [f'"{name}"="{data}"' for name, data in named.items()]
    reg_file = Path(scratch) / "change.reg"
    reg_file.write_text("\r\n".join(lines) + "\r\n", encoding="utf-16")
    wine("regedit", "/S", windows_path(reg_file)).check_returncode()


class WebView2Registration:
    """Sets the runtime's registration for a case and puts the previous one back."""

    KEYS = (HKCU_WEBVIEW2, HKLM32_WEBVIEW2, HKLM64_WEBVIEW2)

    def __init__(self, scratch):
        self.scratch = scratch

    def __enter__(self):
        self.saved = {key: (reg_query(key) or {}).get("pv") for key in self.KEYS}
        return self

    def set(self, versions):
        reg_import(self.scratch, self.KEYS, {key: {"pv": version} for key, version in versions.items()})

    def __exit__(self, *exc):
        self.set({key: version for key, version in self.saved.items() if version is not None})


def known_folder(variable):
    result = wine("cmd", "/c", f"echo %{variable}%")
    text = result.stdout.decode("utf-8", "replace").strip()
    unix = subprocess.run(["winepath", "-u", text], env=ENV, capture_output=True, text=True, check=True)
    return Path(unix.stdout.strip())


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.25)
    return condition()


def app_config(source):
    return json.loads((Path(source) / "config" / "app.json").read_text(encoding="utf-8"))


def uninstall_key(config):
    return "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + config["identifier"]


def prefix_scratch(prefix):
    """A scratch folder inside the prefix whose name has spaces, as users' do."""
    drive_c = Path(ENV["WINEPREFIX"]) / "drive_c"
    folder = Path(tempfile.mkdtemp(prefix=prefix, dir=drive_c))
    return folder, "C:\\" + folder.name


def uninstall_silently(scratch, install_dir, install_win):
    code = run_command_line(scratch, f'"{install_win}\\uninstall.exe" /S')
    check(code == 0, "the silent uninstaller starts")
    # The uninstaller works from a copy of itself in the temporary folder.
    check(wait_until(lambda: not install_dir.exists(), 60),
          "the silent uninstaller removes the program files and the emptied folder")


# ---------------------------------------------------------------------------

def test_install(args):
    config = app_config(args.source)
    installers = sorted((Path(args.build) / "packages").glob("*-setup.exe"))
    check(len(installers) == 1, f"one installer in {args.build}/packages: {installers}")
    installer = installers[0]
    check(installer.name == f"{config['productName']}_{config['version']}_x64-setup.exe",
          f"the installer is named after product, version and architecture: {installer.name}")
    identity = (Path(args.build) / "generated" / "saklavar" / "app_identity.h").read_text(encoding="utf-8")
    check('kPackageKind = "nsis"' in identity, "the installer's build records the package kind \"nsis\"")
    host = (Path(args.build) / "binaries" / "nirvel-saklavar.exe").read_bytes()
    check(re.search(rb"[^\x20-\x7e]nsis[^\x20-\x7e]", host) is not None,
          "the host carries the package kind \"nsis\" for the update check")

    local_app_data = known_folder("LOCALAPPDATA")
    programs_menu = known_folder("APPDATA") / "Microsoft" / "Windows" / "Start Menu" / "Programs"
    shortcut = programs_menu / (config["productName"] + ".lnk")
    user_data = local_app_data / config["identifier"]
    vault = user_data / "kasa" / "vault.nrv"
    web_data = user_data / "EBWebView" / "Local State"
    scratch = Path(tempfile.mkdtemp(prefix="nsis-install-", dir=args.work))
    root, root_win = prefix_scratch("nsis install ")
    install_dir = root / config["productName"]
    install_win = root_win + "\\" + config["productName"]
    key = uninstall_key(config)
    created_user_data = not user_data.exists()
    try:
        vault.parent.mkdir(parents=True, exist_ok=True)
        vault.write_bytes(b"the user's vault \x00\x01")
        web_data.parent.mkdir(parents=True, exist_ok=True)
        web_data.write_text("{}")

        with WebView2Registration(scratch) as webview2:
            # A present runtime: the installer must not go to the network here.
            webview2.set({HKCU_WEBVIEW2: "120.0.2210.91"})
            code = run_command_line(scratch, f'"{windows_path(installer)}" /S /D={install_win}')
            check(code == 0, "the silent installation succeeds")
            files = sorted(p.name for p in install_dir.iterdir()) if install_dir.exists() else []
            check(files == ["nirvel-saklavar.exe", "nrv-kasa-core.exe", "uninstall.exe"],
                  f"both programs and the uninstaller sit side by side in the chosen folder: {files}")
            for name in ("nirvel-saklavar.exe", "nrv-kasa-core.exe"):
                built = Path(args.build) / "binaries" / name
                installed = install_dir / name
                check(installed.exists() and installed.read_bytes() == built.read_bytes(),
                      f"{name} is the program of the installer's build")
            check(shortcut.exists(), f"the Start-menu shortcut {shortcut.name} exists")

            values = reg_query(key) or {}
            expected = {
                "DisplayName": config["productName"],
                "DisplayVersion": config["version"],
                "Publisher": config["package"]["authors"][0],
                "InstallLocation": install_win,
                "UninstallString": f'"{install_win}\\uninstall.exe"',
                "NoModify": "0x1",
                "NoRepair": "0x1",
            }
            for name, value in expected.items():
                check(values.get(name) == value, f"uninstall registration {name} = {value!r} (got {values.get(name)!r})")
            run_values = reg_query(RUN_KEY) or {}
            check(config["productName"] not in run_values, "no launch-at-login entry is made")

            # An update run without /D keeps the installed copy's folder.
            default_dir = local_app_data / "Programs" / config["productName"]
            existed_default = default_dir.exists()
            code = run_command_line(scratch, f'"{windows_path(installer)}" /S /UPDATE')
            check(code == 0, "a silent update of the installed copy succeeds")
            check((install_dir / "nirvel-saklavar.exe").exists() and
                  (existed_default or not default_dir.exists()),
                  "the update installs into the installed copy's folder, not the default one")

        uninstall_silently(scratch, install_dir, install_win)
        check(not shortcut.exists(), "the uninstaller removes the shortcut")
        check(reg_query(key) is None, "the uninstaller removes its registration")
        check(vault.exists() and vault.read_bytes() == b"the user's vault \x00\x01",
              "the user's vault is left as it was")
        check(web_data.exists(), "the web view's data is left as it was")
    finally:
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)
        if created_user_data:
            shutil.rmtree(user_data, ignore_errors=True)


# ---------------------------------------------------------------------------

def make_installer(source, work, name, defines):
    output = Path(work) / name
    command = ["makensis", "-V2", "-INPUTCHARSET", "UTF8", f"-DOUTFILE={output}"]
    command += [f"-D{key}={value}" for key, value in defines.items()]
    return output, command


def build(command, what):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        print(result.stdout, result.stderr, sep="\n")
        sys.exit(f"nsis_installer: makensis failed for {what}")


def read_records(record):
    if not record.exists():
        return []
    return [json.loads(line) for line in record.read_text(encoding="utf-8").splitlines() if line.strip()]


def start_probe(program_win, record):
    env = dict(ENV, SAKLAVAR_PROBE_RECORD=windows_path(record))
    before = len(read_records(record))
    process = subprocess.Popen(["wine", program_win, "--stay"], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = wait_until(lambda: read_records(record)[before:] == [["--stay"]], 30)
    return process, started


def test_update(args):
    config = app_config(args.source)
    scratch = Path(tempfile.mkdtemp(prefix="nsis-update-", dir=args.work))
    # What a build with the WebView2 SDK passes: the loader to ship beside the host.
    loader = scratch / "WebView2Loader.dll"
    loader.write_bytes(b"stand-in for the SDK's loader \x00\x01")
    installer, command = make_installer(args.source, scratch, "probe-setup.exe",
                                        {"CONFIG": args.config, "HOST_EXE": args.probe, "CORE_EXE": args.core,
                                         "WEBVIEW2_LOADER_DLL": loader})
    build(command + [str(Path(args.source) / "packaging" / "windows" / "installer.nsi")], "the probe installer")
    record = scratch / "record.jsonl"
    ENV["SAKLAVAR_PROBE_RECORD"] = windows_path(record)
    root, root_win = prefix_scratch("nsis update ")
    install_dir = root / config["productName"]
    install_win = root_win + "\\" + config["productName"]
    host_win = install_win + "\\nirvel-saklavar.exe"
    processes = []
    try:
        with WebView2Registration(scratch) as webview2:
            webview2.set({HKCU_WEBVIEW2: "120.0.2210.91"})
            code = run_command_line(scratch, f'"{windows_path(installer)}" /S /D={install_win}')
            check(code == 0, "the probe installer installs silently")
            check(read_records(record) == [], "without /R nothing is started")
            installed_loader = install_dir / "WebView2Loader.dll"
            check(installed_loader.exists() and installed_loader.read_bytes() == loader.read_bytes(),
                  "the WebView2 loader is installed beside the host")

            running, started = start_probe(host_win, record)
            processes.append(running)
            check(started, "the installed copy runs")
            # The command line the update path gives an installer in its default
            # (passive) mode, with the program's own arguments after /ARGS.
            forwarded = ["C:/x y", "plain", 'say "hi"', "trail\\"]
            line = '/P /R /UPDATE /ARGS "C:/x y" plain "say \\"hi\\"" "trail\\\\"'
            code = run_command_line(scratch, f'"{windows_path(installer)}" {line}')
            check(code == 0, "the passive update succeeds")
            try:
                running.wait(timeout=30)
                closed = True
            except subprocess.TimeoutExpired:
                closed = False
            check(closed, "the update closes the running copy before replacing it")
            check(wait_until(lambda: len(read_records(record)) == 2, 30) and
                  read_records(record)[1] == forwarded,
                  f"/R starts the program with the forwarded arguments intact: {read_records(record)[1:]}")

            # A copy the installer cannot close (started through another spelling of
            # its path, so it is not recognised as the installed one) keeps its file
            # in use: the installation must fail rather than end with the old file.
            other_spelling = windows_path(install_dir / "nirvel-saklavar.exe")
            blocking, started = start_probe(other_spelling, record)
            processes.append(blocking)
            check(started, "a copy runs from the installation folder under another path spelling")
            code = run_command_line(scratch, f'"{windows_path(installer)}" /S /UPDATE')
            check(code != 0, f"a file in use makes the silent installation fail (exit code {code})")
            check(blocking.poll() is None, "a process that is not the installed copy is left running")
            blocking.kill()
            blocking.wait(timeout=30)

        # The folder goes only once empty, so this also shows the loader removed.
        uninstall_silently(scratch, install_dir, install_win)
    finally:
        for process in processes:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=30)
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)


# ---------------------------------------------------------------------------

def sign_with_test_certificates(scratch, program, signers):
    """Copies of PROGRAM with Authenticode signatures by code-signing
    certificates of a root made here (trusted by nobody)."""
    folder = Path(scratch) / "signing"
    folder.mkdir()

    def openssl(*arguments):
        subprocess.run(["openssl", *arguments], cwd=folder, check=True, capture_output=True)

    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key", "-out", "root.pem",
            "-days", "2", "-subj", "/CN=Saklavar Test Root",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    (folder / "leaf.cnf").write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                     "extendedKeyUsage=codeSigning\n")
    signed = {}
    for index, signer in enumerate(signers):
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{index}.key", "-out", f"{index}.csr",
                "-subj", f"/CN={signer}/O={signer}")
        openssl("x509", "-req", "-in", f"{index}.csr", "-CA", "root.pem", "-CAkey", "root.key",
                "-set_serial", str(index + 1), "-out", f"{index}.pem", "-days", "2", "-extfile", "leaf.cnf")
        output = folder / f"signed-{index}.exe"
        subprocess.run(["osslsigncode", "sign", "-certs", f"{index}.pem", "-key", f"{index}.key",
                        "-in", str(program), "-out", str(output)], cwd=folder, check=True, capture_output=True)
        signed[signer] = output
    return signed


def test_webview2(args):
    scratch = Path(tempfile.mkdtemp(prefix="nsis-webview2-", dir=args.work))
    tool, command = make_installer(args.source, scratch, "webview2_check.exe", {})
    build(command + [f"-X!addincludedir {Path(args.source) / 'packaging' / 'windows'}",
                     str(Path(__file__).with_name("webview2_check.nsi"))], "the WebView2 check tool")
    result_file = scratch / "result.txt"

    def run_tool(*options):
        result_file.unlink(missing_ok=True)
        code = run_command_line(scratch, f'"{windows_path(tool)}" /OUT={windows_path(result_file)} {" ".join(options)}')
        if code != 0 or not result_file.exists():
            return None
        return result_file.read_bytes().decode("utf-16-le")

    cases = [
        ("no registration", {}, ""),
        ("per user", {HKCU_WEBVIEW2: "120.0.2210.91"}, "120.0.2210.91"),
        ("machine-wide, 32-bit registry view", {HKLM32_WEBVIEW2: "121.0.2277.83"}, "121.0.2277.83"),
        ("placeholder version per user", {HKCU_WEBVIEW2: "0.0.0.0"}, ""),
        ("placeholder machine-wide, real per user",
         {HKLM32_WEBVIEW2: "0.0.0.0", HKCU_WEBVIEW2: "120.0.2210.91"}, "120.0.2210.91"),
        ("machine-wide and per user", {HKLM32_WEBVIEW2: "121.0.2277.83", HKCU_WEBVIEW2: "120.0.2210.91"},
         "121.0.2277.83"),
        ("only in the 64-bit view, where the runtime never registers", {HKLM64_WEBVIEW2: "122.0.0.0"}, ""),
    ]
    try:
        with WebView2Registration(scratch) as webview2:
            for name, versions, expected in cases:
                webview2.set(versions)
                found = run_tool("/DETECT")
                check(found == expected, f"runtime detection, {name}: {expected!r} (got {found!r})")

        refusal = "İndirilen WebView2 kurulum programının imzası doğrulanamadı; çalıştırılmadı"
        other_signer = "İndirilen WebView2 kurulum programı Microsoft tarafından imzalanmamış; çalıştırılmadı. İmzalayan: "
        for name, target in (("an unsigned program", args.probe), ("a missing file", scratch / "missing.exe")):
            verdict = run_tool(f"/VERIFY={windows_path(target)}")
            check(verdict is not None and verdict.startswith(refusal),
                  f"the signature check refuses {name}: {verdict!r}")

        signed = sign_with_test_certificates(scratch, args.probe,
                                             ["Someone Else", "microsoft corporation", "Microsoft Corporation"])
        for signer in ("Someone Else", "microsoft corporation"):
            verdict = run_tool(f"/VERIFY={windows_path(signed[signer])}")
            # Windows already refuses the test root; Wine accepts the chain, and
            # then the signer's name is what refuses it.
            check(verdict is not None and (verdict.startswith(refusal) or verdict == other_signer + signer),
                  f"the signature check refuses a program signed by {signer!r}: {verdict!r}")
        verdict = run_tool(f"/VERIFY={windows_path(signed['Microsoft Corporation'])}")
        # Accepted under Wine; Windows refuses the untrusted test root. What must
        # never happen is a refusal of the expected name itself.
        check(verdict is not None and (verdict == "" or verdict.startswith(refusal)),
              f"the signer \"Microsoft Corporation\" is read and accepted by name: {verdict!r}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("test", choices=["install", "update", "webview2"])
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True, help="folder for scratch files")
    parser.add_argument("--build", help="the installer's build folder (install)")
    parser.add_argument("--config", help="nsis_config.nsh of a Windows build (update)")
    parser.add_argument("--probe", help="the restart probe program")
    parser.add_argument("--core", help="the core program")
    args = parser.parse_args()
    global ENV
    ENV = wine_env()
    Path(args.work).mkdir(parents=True, exist_ok=True)
    {"install": test_install, "update": test_update, "webview2": test_webview2}[args.test](args)
    if failures:
        sys.exit(f"{len(failures)} check(s) failed")


if __name__ == "__main__":
    main()
