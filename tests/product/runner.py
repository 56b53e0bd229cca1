#!/usr/bin/env python3
"""The product tests, run inside the test machine by its init.

    python3 runner.py SHARE

SHARE/in holds what tests/product/fixtures.py made on the host (installers,
the i686 zipsetup-driver.exe and demo-app.exe, fixtures.json).  Results go to
SHARE/out/results.jsonl, one JSON object per test: {"test", "passed",
"failures", "seconds"}; logs of every Wine call to SHARE/out/logs.

Two Wine prefixes were made when the image was built: /opt/zipsetup/prefix64
(64-bit, the installer runs under WOW64) and /opt/zipsetup/prefix32
(WINEARCH=win32).  The machine's disk is a throw-away overlay, so the tests
change the prefixes freely.  Every Wine call runs under `timeout`, with its
output in files.
"""

from __future__ import annotations

import base64
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import traceback
from pathlib import Path
from typing import Optional

SHARE = Path(sys.argv[1] if len(sys.argv) > 1 else "/share")
IN = SHARE / "in"
OUT = SHARE / "out"
LOGS = OUT / "logs"
FIX = json.loads((IN / "fixtures.json").read_text(encoding="utf-8"))

WINDOW_CLASS = "ZipSetupInstallerWindow"
ES_MULTILINE = 0x4
WINE_OVERRIDES = "winemenubuilder.exe=d;mscoree=d;mshtml=d"

BROKEN_TITLE = "安装程序已经损坏"
BROKEN_SENTENCE = "安装程序不完整！无法安装，请重新下载！"
ACCEPT, INSTALL = "接 受", "安 装"
REJECT, CANCEL = "拒 绝", "取 消"
END = "\r\n\r\n"
LOG_FAILED_WRITE = ["正在准备安装。。。", "正在提取文件失败！", "可能没有相应系统权限！",
                    "请尝试 [以管理员身份运行] 安装：{url}", "点击 [取消] 退出本次安装。"]

START = time.monotonic()


def say(msg: str) -> None:
    print("[%6.1f] %s" % (time.monotonic() - START, msg), flush=True)


def tail(output: bytes) -> str:
    """The end of a program's output, for a failure message."""
    text = output.decode("utf-8", errors="replace").strip()
    return text[-300:] if text else "empty"


class Failed(Exception):
    """A check that makes the rest of a test meaningless."""


class WineProc:
    def __init__(self, popen: subprocess.Popen, exe: str, out: Optional[Path] = None):
        self.popen = popen
        self.exe = exe  # the Windows path it was started from
        self.out = out  # its standard output's file

    def wait(self, seconds: float) -> Optional[int]:
        try:
            return self.popen.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    @property
    def running(self) -> bool:
        return self.popen.poll() is None

    def kill(self) -> None:
        if self.popen.poll() is None:
            try:
                os.killpg(self.popen.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            try:
                self.popen.wait(10)
            except subprocess.TimeoutExpired:
                pass


class Prefix:
    """One of the machine's Wine prefixes, with a persistent wineserver."""

    def __init__(self, name: str, path: str, arch: str, loader: str, servers: list[str]):
        self.name = name
        self.path = Path(path)
        self.arch = arch
        self.loader = loader
        self.server = next((s for s in servers if os.access(s, os.X_OK)), servers[-1])
        self.counter = 0
        self.server_proc: Optional[subprocess.Popen] = None
        self.procs: list[WineProc] = []

    @property
    def env(self) -> dict:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEDLLPATH", "LANGUAGE")}
        env.update({"WINEPREFIX": str(self.path), "WINEARCH": self.arch, "WINELOADER": self.loader,
                    "WINESERVER": self.server, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": WINE_OVERRIDES,
                    "LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8", "HOME": "/root", "USER": "root", "TZ": "UTC"})
        return env

    def _files(self, label: str):
        self.counter += 1
        base = LOGS / ("%s-%03d-%s" % (self.name, self.counter, "".join(c if c.isalnum() or c in "-._" else "_"
                                                                            for c in label)[:40]))
        return Path(str(base) + ".out"), Path(str(base) + ".err")

    def start_server(self) -> None:
        out, _ = self._files("wineserver")
        with open(out, "wb") as f:
            self.server_proc = subprocess.Popen([self.server, "-f", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                                                stdout=f, stderr=f, start_new_session=True)

    def stop(self) -> None:
        for p in self.procs:
            p.kill()
        out, _ = self._files("wineserver-kill")
        with open(out, "wb") as f:
            subprocess.run(["timeout", "-k", "5", "60", self.server, "-k"], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=f, stderr=f)
        if self.server_proc is not None:
            try:
                self.server_proc.wait(30)
            except subprocess.TimeoutExpired:
                os.killpg(self.server_proc.pid, signal.SIGKILL)

    def start(self, exe: str, args=(), timeout: float = 900, cwd: Optional[Path] = None) -> WineProc:
        out, err = self._files(exe.rsplit("\\", 1)[-1])
        with open(out, "wb") as fo, open(err, "wb") as fe:
            p = subprocess.Popen(["timeout", "-k", "10", str(int(timeout)), self.loader, exe] + [str(a) for a in args],
                                 env=self.env, cwd=str(cwd or self.path / "drive_c"), stdin=subprocess.DEVNULL,
                                 stdout=fo, stderr=fe, start_new_session=True)
        proc = WineProc(p, exe, out)
        self.procs.append(proc)
        return proc

    def run(self, exe: str, args=(), timeout: float = 120) -> tuple[int, bytes, bytes]:
        """Runs exe to its end; its exit code, stdout and stderr."""
        out, err = self._files(exe.rsplit("\\", 1)[-1] + "-" + (str(args[0]) if args else ""))
        with open(out, "wb") as fo, open(err, "wb") as fe:
            rc = subprocess.run(["timeout", "-k", "10", str(int(timeout)), self.loader, exe] + [str(a) for a in args],
                                env=self.env, cwd=str(self.path / "drive_c"), stdin=subprocess.DEVNULL,
                                stdout=fo, stderr=fe).returncode
        return rc, out.read_bytes(), err.read_bytes()

    def driver(self, *args, timeout: float = 120, check: bool = True) -> dict:
        rc, out, err = self.run(r"C:\zs\tools\zipsetup-driver.exe", args, timeout=timeout)
        if rc not in (0, 124, 137) and not out.strip():
            # The driver prints a line on every path of its own; nothing at
            # all, without the time limit ending it, means Wine did not get
            # it running.  Its commands act once they run, so one more start
            # is safe.
            say("zipsetup-driver %s: exit %d with no output (%s); starting it once more"
                % (args[0], rc, tail(err)))
            rc, out, err = self.run(r"C:\zs\tools\zipsetup-driver.exe", args, timeout=timeout)
        lines = [l for l in out.decode("utf-8", errors="replace").splitlines() if l.strip()]
        result = None
        if lines:
            try:
                result = json.loads(lines[-1])
            except ValueError:
                result = None
        if check and (rc != 0 or result is None):
            raise Failed("zipsetup-driver %s: exit %d: %s" % (" ".join(map(str, args)), rc,
                                                               (lines[-1] if lines else "no output, stderr: "
                                                                + tail(err))[:400]))
        return result or {}

    def reg(self, *args) -> int:
        rc, out, err = self.run("reg", args)
        if rc != 0 and not out.strip() and not err.strip():
            # reg prints a line on every path of its own (found, or not
            # found); nothing at all means Wine did not get it running, as
            # with the driver. A query is safe to repeat.
            say("reg %s: exit %d with no output; starting it once more" % (args[0] if args else "", rc))
            rc = self.run("reg", args)[0]
        return rc

    def drive_c(self, *parts: str) -> Path:
        return self.path.joinpath("drive_c", *parts)

    def desktop(self) -> Path:
        users = self.drive_c("users")
        for d in sorted(users.iterdir()):
            if d.is_dir() and d.name.lower() != "public" and (d / "Desktop").is_dir():
                return d / "Desktop"
        raise Failed("no user desktop folder in %s" % users)

    def put(self, folder: str, name: str, source: Path) -> str:
        """Copies a file to C:\\zs\\<folder>\\<name>; returns its Windows path."""
        d = self.drive_c("zs", folder)
        d.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source, d / name)
        return "C:\\zs\\%s\\%s" % (folder, name)


# ---------------------------------------------------------------------- window helpers


def walk(window: dict):
    for c in window.get("children", []):
        yield c
        yield from walk(c)


def find(window: dict, cls: str, pred=lambda c: True) -> list[dict]:
    return [c for c in walk(window) if c.get("class", "").lower() == cls.lower() and pred(c)]


def content_box(window: dict) -> dict:
    found = find(window, "Edit", lambda c: c["style"] & ES_MULTILINE)
    if len(found) != 1:
        raise Failed("expected one multi-line edit box (the content box), found %d" % len(found))
    return found[0]


def path_box(window: dict) -> dict:
    found = find(window, "Edit", lambda c: not c["style"] & ES_MULTILINE)
    if len(found) != 1:
        raise Failed("expected one single-line edit box (the path box), found %d" % len(found))
    return found[0]


def button(window: dict, *texts: str) -> dict:
    found = find(window, "Button", lambda c: c.get("text") in texts)
    if len(found) != 1:
        raise Failed("expected one button reading %s, found %d: %s" % (" or ".join(texts), len(found),
                     [c.get("text") for c in find(window, "Button")]))
    return found[0]


class Test:
    def __init__(self, name: str):
        self.name = name
        self.failures: list[str] = []

    def check(self, ok: bool, what: str) -> bool:
        if not ok:
            self.failures.append(what)
        return ok

    def equal(self, actual, expected, what: str) -> bool:
        return self.check(actual == expected, "%s: expected %r, got %r" % (what, expected, actual))

    def need(self, ok: bool, what: str) -> None:
        if not ok:
            raise Failed(what)


def wait_installer_window(prefix: Prefix, proc: WineProc, seconds: float = 150) -> dict:
    # Only the window of this installer: one left by another test must not stand in for it.
    r = prefix.driver("wait-window", "--class", WINDOW_CLASS, "--exe", proc.exe, "--visible",
                      "--timeout", int(seconds * 1000), timeout=seconds + 60, check=False)
    if "window" not in r:
        raise Failed("the installer window did not appear within %d s (installer %s)"
                     % (seconds, "running" if proc.running else "exited with %s" % proc.popen.returncode))
    # The window shows before its thread reaches the message loop, and while
    # that thread is busy the driver's WM_GETTEXT gives up at once and reads
    # empty texts.  The licence text is never empty: wait until it reads.
    return wait_for(prefix, r["window"]["hwnd"], lambda w: content_box(w)["text"] != "", 120,
                    "the installer window answering messages")


def refresh(prefix: Prefix, hwnd: int) -> dict:
    return prefix.driver("window", hwnd)["window"]


def wait_for(prefix: Prefix, hwnd: int, pred, seconds: float, what: str) -> dict:
    deadline = time.monotonic() + seconds
    while True:
        w = refresh(prefix, hwnd)
        if pred(w):
            return w
        if time.monotonic() > deadline:
            raise Failed("%s: not reached within %d s" % (what, seconds))
        time.sleep(1)


def to_install_page(t: Test, prefix: Prefix, window: dict) -> dict:
    """Clicks "接 受" and waits for the installation page."""
    hwnd = window["hwnd"]
    prefix.driver("click", button(window, ACCEPT)["hwnd"])
    w = wait_for(prefix, hwnd, lambda w: any(c.get("text") == INSTALL for c in find(w, "Button")), 90,
                 "the accept button reading 安 装")
    t.check(button(w, CANCEL)["enabled"], "the cancel button is enabled on the installation page")
    t.check(button(w, INSTALL)["enabled"], "the install button is enabled before installing")
    return w


def wait_exit(t: Test, proc: WineProc, seconds: float, what: str) -> Optional[int]:
    rc = proc.wait(seconds)
    t.check(rc is not None, "%s: the installer still runs after %d s" % (what, seconds))
    return rc


def read_marker(path: Path, seconds: float) -> Optional[str]:
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if path.exists():
            time.sleep(1)
            return path.read_bytes().decode("utf-8", errors="replace")
        time.sleep(0.5)
    return None


# ---------------------------------------------------------------------- tests


def test_digest_mismatch(t: Test, prefix: Prefix) -> None:
    fx = FIX["damaged"]
    exe = prefix.put("damaged-" + prefix.name, fx["exe"], IN / fx["exe"])
    proc = prefix.start(exe)
    r = prefix.driver("wait-window", "--class", "#32770", "--exe", exe, "--visible", "--timeout", 150000,
                      timeout=220, check=False)
    if "window" not in r:
        raise Failed("no message box within 150 s (installer %s)"
                     % ("running" if proc.running else "exited with %s" % proc.popen.returncode))
    box = r["window"]
    t.equal(box["title"], BROKEN_TITLE, "message box title")
    texts = [c["text"] for c in find(box, "Static", lambda c: c["id"] == 0xFFFF)]
    expected = fx["exe"] + "\r\n" + fx["digest"] + "\r\n" + BROKEN_SENTENCE
    t.equal(texts, [expected], "message box text")
    t.check(len(fx["digest"]) == 54 and fx["digest"][-6:] == fx["digest"][42:48] and fx["digest"] != fx["stored_digest"],
            "the expected digest is the computed one of the changed data: %r" % fx["digest"])
    buttons = find(box, "Button")
    t.equal([(b["id"], b["text"]) for b in buttons], [(1, "确定")], "message box buttons (one OK)")
    visible = prefix.driver("windows", "--pid", box["pid"], "--visible")["windows"]
    t.equal([w["class"] for w in visible], ["#32770"], "visible windows of the installer while the box is shown")
    prefix.driver("press", box["hwnd"], 1)
    rc = wait_exit(t, proc, 90, "after OK")
    t.equal(rc, 0, "exit code after the box")
    windows = prefix.driver("windows", "--pid", box["pid"])["windows"]
    t.equal(windows, [], "windows left by the installer")


UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall" + "\\"


def proposal_of(t: Test, prefix: Prefix, name: str) -> str:
    """Starts the small installer of `name`, returns its path box text, leaves with 拒 绝."""
    fx = FIX["uninstall"][name]
    exe = prefix.put("uninstall-" + name, fx["exe"], IN / fx["exe"])
    proc = prefix.start(exe)
    window = wait_installer_window(prefix, proc)
    text = path_box(window)["text"]
    t.check(not path_box(window)["visible"], "the path box is hidden on the licence page")
    prefix.driver("click", button(window, REJECT)["hwnd"])
    rc = wait_exit(t, proc, 90, "after 拒 绝")
    t.equal(rc, 0, "exit code after 拒 绝")
    return text


def add_uninstall_entry(t: Test, prefix: Prefix, name: str, folder: str, view: Optional[str]) -> None:
    """The uninstall entry of `name` naming C:\\<folder>\\<name>\\uninst.exe, in one registry
    view (view "64" or "32", or None for the plain registry), and that folder."""
    prefix.drive_c(folder, name).mkdir(parents=True, exist_ok=True)
    args = ["add", UNINSTALL_KEY + name, "/v", "UninstallString", "/t", "REG_SZ",
            "/d", "C:\\%s\\%s\\uninst.exe" % (folder, name), "/f"]
    if view:
        args.append("/reg:" + view)
    t.need(prefix.reg(*args) == 0, "reg add of the uninstall entry of %s failed" % name)


def test_registry_64_view(t: Test, prefix: Prefix) -> None:
    add_uninstall_entry(t, prefix, "ZS64Only", "Apps64", "64")
    t.need(prefix.reg("query", UNINSTALL_KEY + "ZS64Only", "/reg:64") == 0, "entry present in the 64-bit view")
    t.need(prefix.reg("query", UNINSTALL_KEY + "ZS64Only", "/reg:32") != 0, "entry absent from the 32-bit view")
    t.equal(proposal_of(t, prefix, "ZS64Only"), "C:\\Apps64\\", "proposed directory (64-bit view entry)")


def test_registry_32_view(t: Test, prefix: Prefix) -> None:
    add_uninstall_entry(t, prefix, "ZS32Only", "Apps32", "32")
    t.need(prefix.reg("query", UNINSTALL_KEY + "ZS32Only", "/reg:32") == 0, "entry present in the 32-bit view")
    t.need(prefix.reg("query", UNINSTALL_KEY + "ZS32Only", "/reg:64") != 0, "entry absent from the 64-bit view")
    t.equal(proposal_of(t, prefix, "ZS32Only"), "C:\\Program Files (x86)",
            "proposed directory (32-bit view entry not seen)")


def test_registry_plain_32(t: Test, prefix: Prefix) -> None:
    add_uninstall_entry(t, prefix, "ZSPlain32", "Apps", None)
    t.equal(proposal_of(t, prefix, "ZSPlain32"), "C:\\Apps\\", "proposed directory (32-bit Windows)")


def test_whole_installation(t: Test, prefix: Prefix, expected_dir: str) -> None:
    fx = FIX["whole"]
    installer = FIX["installer"]
    folder = "setup-" + prefix.name
    exe = prefix.put(folder, installer, IN / installer)
    demo = IN / "demo-app.exe"
    # Two running programs the package lists: one named like no other, and
    # one bearing the installer's own file name.
    victims = []
    for vfolder, vname in (("victim", FIX["victim"]), ("namesake", installer)):
        vexe = prefix.put(vfolder, vname, demo)
        marker = prefix.drive_c("zs", vfolder, "demo-app-started.txt")
        marker.unlink(missing_ok=True)
        p = prefix.start(vexe)
        victims.append((vname, p, marker))
    for vname, p, marker in victims:
        t.need(read_marker(marker, 120) is not None, "the running program %s did not start" % vname)
    deadline = time.monotonic() + 90
    while True:
        boxes = [w for w in prefix.driver("windows", "--visible")["windows"]
                 if w["class"] == "#32770" and w["title"] == "zipsetup 演示"]
        if len({b["pid"] for b in boxes}) == len(victims) or time.monotonic() > deadline:
            break
        time.sleep(1)
    t.need(len({b["pid"] for b in boxes}) == len(victims), "the running programs show %d windows" % len(boxes))
    for vname, p, marker in victims:
        t.need(p.running, "the running program %s ended by itself" % vname)

    proc = prefix.start(exe)
    window = wait_installer_window(prefix, proc)
    t.equal(window["title"], fx["license_title"], "title on the licence page")
    w = to_install_page(t, prefix, window)
    t.equal(w["title"], fx["setup_title"], "title on the installation page")
    t.equal(path_box(w)["text"], expected_dir, "proposed directory")
    t.check(path_box(w)["visible"], "the path box is shown on the installation page")
    for vname, p, _ in victims:
        t.need(p.running, "%s still runs before the install button is pressed" % vname)
    install_dir = expected_dir.rstrip("\\") + "\\"
    target = prefix.drive_c(*expected_dir[3:].split("\\")) if len(expected_dir) > 3 else prefix.drive_c()

    prefix.driver("click", button(w, INSTALL)["hwnd"])
    # Asked first: the box names both running programs; "继续" closes them.
    r = prefix.driver("wait-window", "--class", "#32770", "--exe", exe, "--visible", "--timeout", 150000,
                      timeout=220, check=False)
    t.need("window" in r, "no question before the running programs are ended")
    question = r["window"]
    asked = "".join(c["text"] for c in find(question, "Static", lambda c: c["id"] == 0xFFFF))
    for vname, p, _ in victims:
        t.check(vname + " (PID " in asked, "the question names %s: %r" % (vname, asked))
        t.need(p.running, "%s still runs before the answer" % vname)
    prefix.driver("press", question["hwnd"], 11)  # IDCONTINUE
    rc = wait_exit(t, proc, 300, "whole installation")
    t.equal(rc, 0, "exit code of the installer")

    for vname, p, _ in victims:
        t.check(p.wait(60) is not None, "the listed running program %s was ended" % vname)

    for f in fx["files"]:
        path = target.joinpath(*f["path"].split("/"))
        if f["directory"]:
            t.check(path.is_dir(), "directory %s extracted" % f["path"])
            continue
        if not t.check(path.is_file(), "file %s extracted" % f["path"]):
            continue
        expected = (IN / f["same_as"]).read_bytes() if f.get("same_as") else base64.b64decode(f["data"])
        t.check(path.read_bytes() == expected, "content of %s" % f["path"])
        t.equal(int(path.stat().st_mtime), f["mtime"], "modification time of %s" % f["path"])
    t.check(not (target / fx["archive_name"]).exists(), "the temporary archive was deleted")

    link = prefix.desktop() / (fx["shortcut_name"] + ".lnk")
    if t.check(link.is_file(), "desktop shortcut %s saved" % link.name):
        win_link = "C:\\" + "\\".join(link.relative_to(prefix.drive_c()).parts)
        info = prefix.driver("lnk", win_link)
        t.equal(info.get("target"), install_dir + fx["shortcut_target"], "shortcut target")
        t.equal(info.get("description"), fx["shortcut_description"], "shortcut description")
        t.equal(info.get("show_command_header"), 5, "shortcut show command")
        t.equal(info.get("working_dir"), "", "shortcut working directory")

    marker = target.joinpath(FIX["software"], "demo-app-started.txt")
    text = read_marker(marker, 60)
    if t.check(text is not None, "the installed program was started (marker %s)" % marker):
        # The command line is the installation directory and the run setting,
        # unquoted.  When the program's path holds a space, Wine hands the
        # started program its command line with that path quoted, as it found
        # it by the prefix rule; either form names the same program and
        # arguments.
        # It starts in its own folder.
        program = "%s%s\\demo-app.exe" % (install_dir, FIX["software"])
        accepted = ["commandLine=%s %s\r\ncwd=%s%s\r\n" % (p, fx["run_args"], install_dir, FIX["software"])
                    for p in (program, '"%s"' % program)]
        t.check(text in accepted, "the installed program's marker: expected %r, got %r" % (accepted[0], text))


def test_default_level_installation(t: Test, prefix: Prefix) -> None:
    """Installs the folder packed at the packer's default deflate level, and
    the same with real PE files in the default solid archive, into a chosen
    directory and compares every file."""
    for kind in ("deflated", "solid"):
        install_packed_folder(t, prefix, kind)


def install_packed_folder(t: Test, prefix: Prefix, kind: str) -> None:
    fx = FIX[kind]
    exe = prefix.put(kind + "-" + prefix.name, fx["exe"], IN / fx["exe"])
    install_dir = "C:\\zs\\%s-%s-target" % (kind, prefix.name)
    target = prefix.drive_c("zs", "%s-%s-target" % (kind, prefix.name))
    target.mkdir(parents=True, exist_ok=True)  # the installer does not make it
    proc = prefix.start(exe)
    w = to_install_page(t, prefix, wait_installer_window(prefix, proc))
    r = prefix.driver("settext", path_box(w)["hwnd"], install_dir)
    t.need(r.get("text") == install_dir, "the path box took the new text: %r" % r.get("text"))
    prefix.driver("click", button(w, INSTALL)["hwnd"])
    rc = wait_exit(t, proc, 300, "installation of the %s package" % kind)
    t.equal(rc, 0, "exit code of the installer")
    for rel, digest in fx["files"].items():
        path = target.joinpath(*rel.split("/"))
        if t.check(path.is_file(), "file %s extracted" % rel):
            t.equal(hashlib.sha256(path.read_bytes()).hexdigest(), digest, "SHA-256 of %s" % rel)


def test_failed_installation(t: Test, prefix: Prefix) -> None:
    fx = FIX["whole"]
    installer = FIX["installer"]
    exe = prefix.put("failing-" + prefix.name, installer, IN / installer)
    # A folder that is not there is made; one on a drive that is not there cannot be.
    missing = "Q:\\没有这个目录\\子目录"
    # The web browser of this machine: a program that leaves its command line
    # in a marker file, so the opening of the error page can be seen.
    browser = prefix.put("browser-" + prefix.name, "demo-app.exe", IN / "demo-app.exe")
    browser_marker = prefix.drive_c("zs", "browser-" + prefix.name, "demo-app-started.txt")
    for view in ([["/reg:64"], ["/reg:32"]] if prefix.arch == "win64" else [[]]):
        t.need(prefix.reg("add", r"HKCR\http\shell\open\command", "/ve", "/t", "REG_SZ",
                          "/d", browser + " --quiet %1", "/f", *view) == 0, "reg add of the web browser failed")
    proc = prefix.start(exe)
    window = wait_installer_window(prefix, proc)
    w = to_install_page(t, prefix, window)
    box = path_box(w)
    r = prefix.driver("settext", box["hwnd"], missing)
    t.need(r.get("text") == missing, "the path box took the new text: %r" % r.get("text"))
    prefix.driver("click", button(w, INSTALL)["hwnd"])
    expected = "".join(line.format(url=fx["error_url"]) + END for line in LOG_FAILED_WRITE)
    tail = LOG_FAILED_WRITE[-1] + END
    w = wait_for(prefix, w["hwnd"], lambda w: content_box(w)["text"].endswith(tail), 180, "the end of the log")
    t.equal(content_box(w)["text"], expected, "the log of a failed installation")
    install = button(w, INSTALL)
    t.check(not install["enabled"], "the install button is disabled after the failure")
    t.check(w["visible"], "the window stays open after the failure")
    t.check(proc.running, "the installer still runs after the failure")
    t.check(not prefix.drive_c("没有这个目录").exists(), "the missing directory was not created")
    opened = read_marker(browser_marker, 60)
    t.check(opened is not None and opened.startswith("commandLine=") and fx["error_url"] in opened.split("\r\n")[0],
            "the error page was opened in the web browser: %r" % opened)
    prefix.driver("click", button(w, CANCEL)["hwnd"])
    rc = wait_exit(t, proc, 90, "after 取 消")
    t.equal(rc, 0, "exit code after 取 消")


def run_watched(t: Test, prefix: Prefix, command_line: str, seconds: float) -> dict:
    """Runs a whole command line under the driver, which looks at every
    window of the process until it ends; its exit code and windows."""
    r = prefix.driver("run-watch", int(seconds * 1000), command_line, timeout=seconds + 120)
    t.check(not r.get("timed_out"), "the installer still ran after %d s" % seconds)
    visible = [(w["class"], w["title"]) for w in r.get("windows", []) if w["ever_visible"]]
    t.equal(visible, [], "windows the installer showed")
    return r


def log_lines(path: Path) -> list[str]:
    data = path.read_bytes() if path.exists() else b""
    if not data.startswith(b"\xef\xbb\xbf"):
        return []
    return [line[20:] for line in data[3:].decode("utf-8").split("\r\n") if line]


def test_silent_installation(t: Test, prefix: Prefix) -> None:
    """/S installs with no window at all and returns 0; the program is not
    started."""
    fx = FIX["whole"]
    installer = FIX["installer"]
    exe = prefix.put("silent-" + prefix.name, installer, IN / installer)
    target = prefix.drive_c("zs", "silent " + prefix.name + " target")
    target.mkdir(parents=True, exist_ok=True)
    log = prefix.drive_c("zs", "silent-%s.log" % prefix.name)
    log.unlink(missing_ok=True)
    command = '"%s" /S /LOG=C:\\zs\\silent-%s.log /D=C:\\zs\\silent %s target' % (exe, prefix.name, prefix.name)
    r = run_watched(t, prefix, command, 600)
    t.equal(r.get("exit_code"), 0, "exit code of /S")
    for f in fx["files"]:
        path = target.joinpath(*f["path"].split("/"))
        if f["directory"]:
            t.check(path.is_dir(), "directory %s extracted" % f["path"])
        elif t.check(path.is_file(), "file %s extracted" % f["path"]):
            expected = (IN / f["same_as"]).read_bytes() if f.get("same_as") else base64.b64decode(f["data"])
            t.check(path.read_bytes() == expected, "content of %s" % f["path"])
    t.check(not (target / fx["archive_name"]).exists(), "the temporary archive was deleted")
    t.check(not target.joinpath(FIX["software"], "demo-app-started.txt").exists(), "/S started no program")
    lines = log_lines(log)
    t.check(bool(lines) and lines[-1] == "安装成功，退出代码：0", "the log's last line: %r" % lines[-1:])


def test_silent_damaged(t: Test, prefix: Prefix) -> None:
    """/S on a damaged package returns the refusal's code and shows no box."""
    fx = FIX["damaged"]
    exe = prefix.put("damaged-silent-" + prefix.name, fx["exe"], IN / fx["exe"])
    r = run_watched(t, prefix, '"%s" /S' % exe, 300)
    t.equal(r.get("exit_code"), 1392, "exit code of /S on a damaged package")


def test_uninstall_entry_and_silent_uninstall(t: Test, prefix: Prefix, view: Optional[str]) -> None:
    """An installer packed with --uninstall writes its entry where the
    installer reads entries (the 64-bit view under WOW64), and the entry's
    quiet command removes everything it installed."""
    fx = FIX["registered"]
    name = fx["name"]
    exe = prefix.put("registered-" + prefix.name, fx["exe"], IN / fx["exe"])
    target = prefix.drive_c("zs", "registered " + prefix.name)
    target.mkdir(parents=True, exist_ok=True)
    r = run_watched(t, prefix, '"%s" /S /D=C:\\zs\\registered %s' % (exe, prefix.name), 600)
    t.equal(r.get("exit_code"), 0, "exit code of the installation")
    for rel in fx["files"]:
        t.check(target.joinpath(name, *rel.split("/")).is_file(), "%s installed" % rel)
    uninstaller = target / name / "卸载.exe"
    t.need(uninstaller.is_file(), "the uninstaller was written")
    key = UNINSTALL_KEY + name
    view_args = ["/reg:" + view] if view else []
    t.need(prefix.reg("query", key, "/v", "QuietUninstallString", *view_args) == 0,
           "the entry is in the view the installer reads")
    if view == "64":
        t.check(prefix.reg("query", key, "/reg:32") != 0, "no entry in the 32-bit view")
    # The next installer of the same name proposes where this one went.
    t.equal(proposal_of_installer(t, prefix, exe), "C:\\zs\\registered %s\\" % prefix.name,
            "proposed directory after the installation")
    # The next version over it: its record keeps what the first one left.
    upgrade = prefix.put("registered-2-" + prefix.name, fx["upgrade"], IN / fx["upgrade"])
    r = run_watched(t, prefix, '"%s" /S' % upgrade, 600)
    t.equal(r.get("exit_code"), 0, "exit code of the upgrade")
    t.check(target.joinpath(name, "new.txt").is_file(), "the upgrade installed where the first version went")
    quiet = '"C:\\zs\\registered %s\\%s\\卸载.exe" /S' % (prefix.name, name)
    r = run_watched(t, prefix, quiet, 300)
    t.equal(r.get("exit_code"), 0, "exit code of the quiet uninstall")
    deadline = time.monotonic() + 90
    while uninstaller.exists() and time.monotonic() < deadline:
        time.sleep(1)
    t.equal(sorted(p.name for p in target.iterdir()), [], "what the uninstall left in the directory")
    t.check(prefix.reg("query", key, *view_args) != 0, "the entry was removed")


def test_users_own_installation(t: Test, prefix: Prefix) -> None:
    """An installer packed with --scope user installs with /S into the
    user's AppData\\Local\\Programs, its entry under HKEY_CURRENT_USER only."""
    fx = FIX["users_own"]
    name = fx["name"]
    exe = prefix.put("users-own-" + prefix.name, fx["exe"], IN / fx["exe"])
    r = run_watched(t, prefix, '"%s" /S' % exe, 600)
    t.equal(r.get("exit_code"), 0, "exit code of the installation")
    programs = prefix.desktop().parent / "AppData" / "Local" / "Programs"
    t.check(programs.joinpath(name, "readme.txt").is_file(), "installed into the user's Programs folder")
    key = r"SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + name
    t.check(prefix.reg("query", "HKCU\\" + key, "/v", "QuietUninstallString") == 0, "the entry under HKCU")
    t.check(prefix.reg("query", "HKLM\\" + key) != 0, "no entry under HKLM")


def proposal_of_installer(t: Test, prefix: Prefix, exe: str) -> str:
    proc = prefix.start(exe)
    window = wait_installer_window(prefix, proc)
    text = path_box(window)["text"]
    prefix.driver("click", button(window, REJECT)["hwnd"])
    t.equal(wait_exit(t, proc, 90, "after 拒 绝"), 0, "exit code after 拒 绝")
    return text


# ---------------------------------------------------------------------- main


def run_test(results, name: str, fn, *args) -> None:
    t = Test(name)
    say("test %s" % name)
    began = time.monotonic()
    prefix = args[0]
    started = len(prefix.procs)
    try:
        fn(t, *args)
    except Failed as e:
        t.failures.append(str(e))
    except Exception:
        t.failures.append("error: " + traceback.format_exc()[-1500:])
    # A test that failed half-way may leave its programs running; the next
    # test starts without them.
    for proc in prefix.procs[started:]:
        proc.kill()
    record = {"test": name, "passed": not t.failures, "failures": t.failures,
              "seconds": round(time.monotonic() - began, 1)}
    with open(OUT / "results.jsonl", "a", encoding="utf-8") as f:
        f.write(json.dumps(record, ensure_ascii=False) + "\n")
    say("%s %s" % ("PASS" if record["passed"] else "FAIL", name))
    for msg in t.failures:
        say("    " + msg)
    results.append(record)


def main() -> int:
    LOGS.mkdir(parents=True, exist_ok=True)
    (OUT / "results.jsonl").unlink(missing_ok=True)
    results: list = []
    p64 = Prefix("prefix64", "/opt/zipsetup/prefix64", "win64", "/usr/lib/wine/wine64",
                 ["/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver"])
    p32 = Prefix("prefix32", "/opt/zipsetup/prefix32", "win32", "/usr/lib/wine/wine",
                 ["/usr/lib/wine/wineserver32", "/usr/lib/wine/wineserver"])
    plan = (
        (p64, [("digest_mismatch_box[wow64]", test_digest_mismatch),
               ("uninstall_entry_64bit_view_found[wow64]", test_registry_64_view),
               ("uninstall_entry_32bit_view_not_seen[wow64]", test_registry_32_view),
               ("whole_installation[wow64]", test_whole_installation, "C:\\Program Files (x86)"),
               ("default_level_installation[wow64]", test_default_level_installation),
               ("failed_installation_log_and_cancel[wow64]", test_failed_installation),
               ("silent_installation[wow64]", test_silent_installation),
               ("silent_damaged_package[wow64]", test_silent_damaged),
               ("uninstall_entry_and_silent_uninstall[wow64]", test_uninstall_entry_and_silent_uninstall, "64"),
               ("users_own_installation[wow64]", test_users_own_installation)]),
        (p32, [("digest_mismatch_box[win32]", test_digest_mismatch),
               ("uninstall_entry_plain_registry[win32]", test_registry_plain_32),
               ("whole_installation[win32]", test_whole_installation, "C:\\Program Files"),
               ("default_level_installation[win32]", test_default_level_installation),
               ("failed_installation_log_and_cancel[win32]", test_failed_installation),
               ("silent_installation[win32]", test_silent_installation),
               ("silent_damaged_package[win32]", test_silent_damaged),
               ("uninstall_entry_and_silent_uninstall[win32]", test_uninstall_entry_and_silent_uninstall, None),
               ("users_own_installation[win32]", test_users_own_installation)]),
    )
    (OUT / "planned.json").write_text(json.dumps([e[0] for _, tests in plan for e in tests], ensure_ascii=False),
                                      encoding="utf-8")
    for prefix, tests in plan:
        say("prefix %s (server %s)" % (prefix.path, prefix.server))
        prefix.start_server()
        try:
            tools = prefix.drive_c("zs", "tools")
            tools.mkdir(parents=True, exist_ok=True)
            shutil.copy2(IN / "zipsetup-driver.exe", tools / "zipsetup-driver.exe")
            # Wine's desktop registers no shell window: a stand-in, whose user
            # an elevated installer starts the installed program as.
            shell = prefix.start(r"C:\zs\tools\zipsetup-driver.exe", ["shell", 7200000], timeout=7300)
            deadline = time.monotonic() + 120
            while b"ready" not in (shell.out.read_bytes() if shell.out.exists() else b"") and \
                    time.monotonic() < deadline:
                time.sleep(0.5)
            for entry in tests:
                run_test(results, entry[0], entry[1], prefix, *entry[2:])
        finally:
            prefix.stop()
    passed = sum(1 for r in results if r["passed"])
    say("%d passed, %d failed" % (passed, len(results) - passed))
    return 0 if passed == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
