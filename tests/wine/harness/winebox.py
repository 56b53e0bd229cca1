"""WineBox: runs the x86_64 (win64) build of zipsetup under Wine for end-to-end tests.

Python 3 standard library only.

    from winebox import WineBox

    with WineBox("build/win64") as box:
        proc = box.start(box.build_dir / "app" / "zipsetup.exe", ["/S"])
        win = box.wait_window(cls="#32770", timeout=20)      # a message box
        text = WineBox.find_child(win, cls="Static")["text"]
        box.press(win["hwnd"], 1)                               # IDOK
        code = proc.wait(30)

What a session does (see WineBox.start):
  * a TEMPLATE prefix is made once and cached under
    $HOME/.cache/zipsetup/wine-template-<hash> (ZIPSETUP_WINE_CACHE overrides the
    folder holding it); <hash> covers the recipe below and the Wine version, so it
    is remade when either changes.  Recipe: WINEARCH=win64, `wineboot -i`, the
    user shell folders (Desktop, Documents, ...) made real folders inside the
    prefix instead of symlinks into $HOME, winemenubuilder/mshtml/mscoree
    disabled, AeDebug "Debugger" = "" (a crash ends the process with a non-zero
    code instead of a debugger dialog), a 1024x768 virtual desktop (windows get
    title bars under Xvfb), no crash dialog, Wine's own fonts (fonts-wine:
    Marlett for the caption buttons) copied into C:\\windows\\Fonts.
  * each session copies the template to a private prefix (under
    <build_dir>/wine/ or a temporary folder), starts Xvfb on a free display at
    1024x768x24 and a persistent `wineserver64 -f -p` for that prefix.
  * Wine is called through Debian's wine64 loader and wineserver64 directly (the
    `wine` wrapper may pick a 32-bit loader that this kernel cannot run), with
    LANG/LC_ALL=zh_CN.UTF-8, always under `timeout`, and with stdout/stderr of
    every Wine process in files, never pipes (Wine's background processes
    inherit them and would keep a pipe open).
  * stop() kills the wineserver (and so every Wine process of the prefix) and Xvfb.

Window handles are plain ints (the driver prints them in decimal).

A process ended by TerminateProcess shows exit code 0 on the Linux side, so a
test should also check a positive marker (a file, a window, a log line).

Environment knobs:
  ZIPSETUP_WINE64, ZIPSETUP_WINESERVER64  loader and server (default: from `dpkg -L wine64`)
  ZIPSETUP_WINE_CACHE                      folder of the template prefixes
  ZIPSETUP_DRIVER                          path of zipsetup-driver.exe (win64 build)
  ZIPSETUP_WINEDEBUG                       WINEDEBUG for the session (default "-all")
  ZIPSETUP_WINE_KEEP=1                     keep the session folder (prefix and logs) after stop()
"""

from __future__ import annotations

import atexit
import fcntl
import getpass
import hashlib
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path, PureWindowsPath
from typing import Iterable, Optional, Sequence, Union

PathLike = Union[str, os.PathLike]

__all__ = ["WineBox", "WineProcess", "WineError", "DriverError", "WineTimeout", "find_wine", "CONSOLE_ENCODING"]

# Bump when the template recipe changes in a way the settings below do not show.
TEMPLATE_RECIPE_VERSION = 4

SCREEN_SIZE = (1024, 768)
LOCALE = "zh_CN.UTF-8"
DLL_OVERRIDES = "winemenubuilder.exe=d;mscoree=d;mshtml=d"

# (key, value name or None for the default value, type, data)
TEMPLATE_REGISTRY = [
    (r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug", "Debugger", "REG_SZ", ""),
    (r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug", "Auto", "REG_SZ", "0"),
    (r"HKCU\Software\Wine\WineDbg", "ShowCrashDialog", "REG_DWORD", "0"),
    (r"HKCU\Software\Wine\DllOverrides", "winemenubuilder.exe", "REG_SZ", ""),
    (r"HKCU\Software\Wine\DllOverrides", "mscoree", "REG_SZ", ""),
    (r"HKCU\Software\Wine\DllOverrides", "mshtml", "REG_SZ", ""),
    (r"HKCU\Software\Wine\Explorer", "Desktop", "REG_SZ", "Default"),
    (r"HKCU\Software\Wine\Explorer\Desktops", "Default", "REG_SZ", "%dx%d" % SCREEN_SIZE),
]


class WineError(RuntimeError):
    """Set-up or a Wine call failed."""


class DriverError(WineError):
    """zipsetup-driver exited non-zero; .result holds its JSON (if any)."""

    def __init__(self, message: str, code: int, result: Optional[dict], stdout: str, stderr: str):
        super().__init__(message)
        self.code = code
        self.result = result
        self.stdout = stdout
        self.stderr = stderr


class WineTimeout(WineError):
    pass


# --------------------------------------------------------------------------- helpers


def find_wine() -> tuple[Path, Path]:
    """The wine64 loader and wineserver64 of Debian's wine64 package."""
    loader = os.environ.get("ZIPSETUP_WINE64")
    server = os.environ.get("ZIPSETUP_WINESERVER64")
    if not (loader and server):
        listed: list[str] = []
        try:
            listed = subprocess.run(["dpkg", "-L", "wine64"], capture_output=True, text=True,
                                    timeout=30).stdout.splitlines()
        except (OSError, subprocess.SubprocessError):
            pass
        for line in listed:
            if not loader and line.endswith("/wine64") and os.access(line, os.X_OK) and not os.path.isdir(line):
                loader = line
            if not server and line.endswith("/wineserver64") and os.access(line, os.X_OK):
                server = line
        loader = loader or "/usr/lib/wine/wine64"
        server = server or "/usr/lib/wine/wineserver64"
    for p in (loader, server):
        if not os.access(p, os.X_OK):
            raise WineError("%s not found: install Debian's wine64 (sudo bash scripts/bootstrap.sh)" % p)
    return Path(loader), Path(server)


def _wine_version(loader: Path) -> str:
    """Versions of the Debian packages a prefix depends on (Wine and the fonts it
    caches), or the loader's size and time when dpkg cannot tell."""
    try:
        v = subprocess.run(["dpkg-query", "-W", "-f=${Package}=${Version};", "wine64", "libwine", "fonts-wine",
                            "fonts-wqy-microhei"], capture_output=True, text=True, timeout=30).stdout.strip()
        if "wine64=" in v:
            return v
    except (OSError, subprocess.SubprocessError):
        pass
    st = loader.stat()
    return "%s-%d-%d" % (loader, st.st_size, int(st.st_mtime))


def _have_locale(name: str) -> bool:
    want = name.lower().replace("utf-8", "utf8")
    try:
        out = subprocess.run(["locale", "-a"], capture_output=True, text=True, timeout=30).stdout
    except (OSError, subprocess.SubprocessError):
        return True  # cannot tell; let Wine try
    return any(l.strip().lower().replace("utf-8", "utf8") == want for l in out.splitlines())


# What Wine's console programs (reg, cmd, ...) write into a redirected stdout:
# the console code page, CP936 (GBK) under zh_CN.UTF-8.
CONSOLE_ENCODING = "gbk"


def _decode(data: bytes, encoding: Optional[str] = None) -> str:
    """encoding None: UTF-8 when the bytes are valid UTF-8 (the driver's output), else GBK.
    Pass CONSOLE_ENCODING for Wine's own tools: short GBK text can look like UTF-8."""
    if encoding:
        return data.decode(encoding, errors="replace")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode(CONSOLE_ENCODING, errors="replace")


def _safe_label(s: str) -> str:
    s = re.sub(r"[^A-Za-z0-9_.-]+", "_", s)[:40]
    return s or "wine"


class _Xvfb:
    def __init__(self, log_path: Path, size=SCREEN_SIZE, depth=24):
        self.log_path = log_path
        self.size = size
        self.depth = depth
        self.proc: Optional[subprocess.Popen] = None
        self.display: Optional[int] = None

    def start(self, timeout: float = 20.0) -> int:
        if shutil.which("Xvfb") is None:
            raise WineError("Xvfb not found: install xvfb (sudo bash scripts/bootstrap.sh)")
        r, w = os.pipe()
        log = open(self.log_path, "ab")
        try:
            # -displayfd: Xvfb picks a free display itself and writes its number
            # once it accepts connections (no race with other sessions).
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx%d" % (self.size + (self.depth,)),
                 "-nolisten", "tcp", "-noreset"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(w,), start_new_session=True)
        finally:
            os.close(w)
            log.close()
        data = b""
        deadline = time.monotonic() + timeout
        try:
            while not data.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    break
                ready, _, _ = select.select([r], [], [], left)
                if not ready:
                    break
                chunk = os.read(r, 64)
                if not chunk:
                    break
                data += chunk
        finally:
            os.close(r)
        if not data.strip().isdigit():
            self.stop()
            raise WineError("Xvfb did not start (log: %s)" % self.log_path)
        self.display = int(data.strip())
        return self.display

    def stop(self) -> None:
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        self.proc = None


# --------------------------------------------------------------------------- processes


class WineProcess:
    """A Wine process started by WineBox.start(); its output goes to files."""

    def __init__(self, popen: subprocess.Popen, out_path: Path, err_path: Path, label: str):
        self.popen = popen
        self.stdout_path = out_path
        self.stderr_path = err_path
        self.label = label

    @property
    def pid(self) -> int:
        """Linux pid of the `timeout` process that runs the Wine loader."""
        return self.popen.pid

    def poll(self) -> Optional[int]:
        return self.popen.poll()

    @property
    def running(self) -> bool:
        return self.popen.poll() is None

    def wait(self, timeout: Optional[float] = None) -> int:
        """Exit code (124: killed by the `timeout` guard).  Raises WineTimeout if
        the process is still running after `timeout` seconds (it is NOT killed)."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise WineTimeout("%s still running after %s s" % (self.label, timeout)) from None

    def kill(self) -> Optional[int]:
        """Ends the process (TERM through `timeout`, then KILL to its process group)."""
        if self.popen.poll() is None:
            try:
                self.popen.send_signal(signal.SIGTERM)
                self.popen.wait(5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(self.popen.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                try:
                    self.popen.wait(5)
                except subprocess.TimeoutExpired:
                    self.popen.kill()
                    self.popen.wait(5)
        return self.popen.returncode

    def __repr__(self) -> str:
        return "<WineProcess %s pid=%s rc=%s>" % (self.label, self.popen.pid, self.popen.returncode)


# --------------------------------------------------------------------------- the box


class WineBox:
    """A private Wine prefix with its own Xvfb display and wineserver."""

    def __init__(self, build_dir: Optional[PathLike] = None, *, driver: Optional[PathLike] = None,
                 session_root: Optional[PathLike] = None, keep: Optional[bool] = None,
                 winedebug: Optional[str] = None, screen_size: tuple = SCREEN_SIZE):
        """build_dir: the win64 build folder (the driver is looked up there, and
        sessions live in <build_dir>/wine/ unless session_root is given).
        screen_size: the display's and Wine's desktop's size in pixels."""
        self.screen_size = tuple(screen_size)
        self.build_dir = Path(build_dir).resolve() if build_dir else None
        self._driver = Path(driver) if driver else None
        if session_root:
            self.session_root: Optional[Path] = Path(session_root)
        elif self.build_dir:
            self.session_root = self.build_dir / "wine"
        else:
            self.session_root = None
        self.keep = keep if keep is not None else os.environ.get("ZIPSETUP_WINE_KEEP") == "1"
        self.winedebug = winedebug if winedebug is not None else os.environ.get("ZIPSETUP_WINEDEBUG", "-all")
        self.loader, self.server = find_wine()
        self.session_dir: Optional[Path] = None
        self.prefix: Optional[Path] = None
        self.log_dir: Optional[Path] = None
        self.display: Optional[int] = None
        self._xvfb: Optional[_Xvfb] = None
        self._server_proc: Optional[subprocess.Popen] = None
        self._processes: list[WineProcess] = []
        self._counter = 0
        self._started = False

    # ------------------------------------------------------------------ set-up

    def __enter__(self) -> "WineBox":
        self.start_session()
        return self

    def __exit__(self, exc_type, exc, tb) -> None:
        self.stop(failed=exc_type is not None)

    def start_session(self) -> "WineBox":
        if self._started:
            return self
        if not _have_locale(LOCALE):
            raise WineError("locale %s missing: run sudo bash scripts/bootstrap.sh" % LOCALE)
        template = self.ensure_template()
        if self.session_root:
            self.session_root.mkdir(parents=True, exist_ok=True)
        self.session_dir = Path(tempfile.mkdtemp(prefix="session-", dir=str(self.session_root) if self.session_root else None))
        self.log_dir = self.session_dir / "logs"
        self.log_dir.mkdir()
        self.prefix = self.session_dir / "prefix"
        self._started = True
        atexit.register(self.stop)
        try:
            _copy_prefix(template / "prefix", self.prefix)
            if self.screen_size != SCREEN_SIZE:
                _set_desktop_size(self.prefix, self.screen_size)
            self._xvfb = _Xvfb(self.log_dir / "xvfb.log", size=self.screen_size)
            self.display = self._xvfb.start()
            self._start_wineserver()
        except BaseException:
            self.stop(failed=True)
            raise
        return self

    def _env(self, prefix: Path, display: Optional[int]) -> dict:
        env = dict(os.environ)
        for k in ("LANGUAGE", "WINELOADERNOEXEC", "WINEDLLPATH"):
            env.pop(k, None)
        env.update({
            "WINEPREFIX": str(prefix),
            "WINEARCH": "win64",
            "WINESERVER": str(self.server),
            "WINELOADER": str(self.loader),
            "WINEDLLOVERRIDES": DLL_OVERRIDES,
            "WINEDEBUG": self.winedebug,
            "LANG": LOCALE,
            "LC_ALL": LOCALE,
        })
        if display is not None:
            env["DISPLAY"] = ":%d" % display
        else:
            env.pop("DISPLAY", None)
        return env

    @property
    def env(self) -> dict:
        """The environment of this session's Wine calls."""
        self._need_session()
        return self._env(self.prefix, self.display)

    def _server_socket(self, prefix: Path) -> Optional[Path]:
        """The wineserver socket of a prefix, if it exists: upstream Wine keeps it in
        /tmp/.wine-<uid>/server-<dev>-<ino>/, Debian's in /tmp/wine-XXXXXX/server-<dev>-<ino>/."""
        st = prefix.stat()
        name = "server-%x-%x" % (st.st_dev, st.st_ino)
        candidates = [Path("/tmp/.wine-%d" % os.getuid()) / name / "socket"]
        candidates += sorted(Path("/tmp").glob("wine-*/%s/socket" % name))
        for c in candidates:
            if c.exists():
                return c
        return None

    def _start_wineserver(self) -> None:
        out = open(self.log_dir / "wineserver.log", "ab")
        try:
            self._server_proc = subprocess.Popen([str(self.server), "-f", "-p"], env=self.env,
                                                 stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                                 start_new_session=True)
        finally:
            out.close()
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if self._server_proc.poll() is not None:
                raise WineError("wineserver64 exited with %s (log: %s)"
                                % (self._server_proc.returncode, self.log_dir / "wineserver.log"))
            if self._server_socket(self.prefix) is not None:
                return
            time.sleep(0.05)
        # Not fatal: a Wine client finds the server through its lock anyway.
        print("winebox: no wineserver socket seen for %s" % self.prefix, file=sys.stderr)

    # ------------------------------------------------------------------ template

    @classmethod
    def template_recipe(cls, loader: Path) -> dict:
        return {
            "version": TEMPLATE_RECIPE_VERSION,
            "wine": _wine_version(loader),
            "arch": "win64",
            "overrides": DLL_OVERRIDES,
            "registry": TEMPLATE_REGISTRY,
            "shell_folders": "real directories",
            "fonts": "fonts-wine copied to C:\\windows\\Fonts",
            "user": getpass.getuser(),
        }

    def ensure_template(self) -> Path:
        """The cached template prefix folder (made when missing)."""
        recipe = self.template_recipe(self.loader)
        digest = hashlib.sha256(json.dumps(recipe, sort_keys=True).encode()).hexdigest()[:12]
        cache = Path(os.environ.get("ZIPSETUP_WINE_CACHE") or Path.home() / ".cache" / "zipsetup")
        final = cache / ("wine-template-%s" % digest)
        if (final / ".complete").exists():
            return final
        cache.mkdir(parents=True, exist_ok=True)
        with open(cache / "wine-template.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if (final / ".complete").exists():
                return final
            tmp = cache / ("wine-template-%s.tmp-%d" % (digest, os.getpid()))
            shutil.rmtree(tmp, ignore_errors=True)
            tmp.mkdir()
            try:
                self._build_template(tmp, recipe)
            except BaseException:
                print("winebox: template build failed; logs in %s" % (tmp / "logs"), file=sys.stderr)
                raise
            shutil.rmtree(final, ignore_errors=True)
            os.rename(tmp, final)
        return final

    def _build_template(self, folder: Path, recipe: dict) -> None:
        logs = folder / "logs"
        logs.mkdir()
        prefix = folder / "prefix"
        xvfb = _Xvfb(logs / "xvfb.log")
        display = xvfb.start()
        env = self._env(prefix, display)
        step = [0]

        def call(args: Sequence[str], timeout: float, label: str) -> int:
            step[0] += 1
            base = logs / ("%02d-%s" % (step[0], label))
            with open(str(base) + ".out", "wb") as out, open(str(base) + ".err", "wb") as err:
                p = subprocess.run(["timeout", "-k", "10", str(int(timeout))] + list(args), env=env,
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            return p.returncode

        try:
            print("winebox: making the Wine template prefix (once; about a minute)", file=sys.stderr)
            rc = call([str(self.loader), "wineboot", "-i"], 600, "wineboot")
            if rc != 0:
                raise WineError("wineboot -i failed with %d (logs: %s)" % (rc, logs))
            call([str(self.server), "-w"], 180, "wait")
            call([str(self.server), "-k"], 30, "kill")
            _make_shell_folders_real(prefix)
            _install_wine_fonts(prefix)
            for key, name, typ, data in TEMPLATE_REGISTRY:
                args = [str(self.loader), "reg", "add", key]
                args += ["/ve"] if name is None else ["/v", name]
                args += ["/t", typ, "/d", data, "/f"]
                rc = call(args, 120, "reg")
                if rc != 0:
                    raise WineError("reg add %s %s failed with %d (logs: %s)" % (key, name, rc, logs))
            # Let the server write the registry to disk and exit.
            if call([str(self.server), "-w"], 180, "wait") != 0:
                call([str(self.server), "-k"], 30, "kill")
                time.sleep(1)
        finally:
            xvfb.stop()
        _make_shell_folders_real(prefix)  # in case a later step made links again
        system_reg = (prefix / "system.reg").read_text(encoding="utf-8", errors="replace")
        user_reg = (prefix / "user.reg").read_text(encoding="utf-8", errors="replace")
        if "AeDebug" not in system_reg or '"Debugger"=""' not in system_reg:
            raise WineError("template: AeDebug Debugger not set in system.reg (logs: %s)" % logs)
        if '"Desktop"="Default"' not in user_reg:
            raise WineError("template: virtual desktop not set in user.reg (logs: %s)" % logs)
        desktop = _user_dir(prefix) / "Desktop"
        if desktop.is_symlink() or not desktop.is_dir():
            raise WineError("template: %s is not a real folder" % desktop)
        (folder / "recipe.json").write_text(json.dumps(recipe, indent=1, sort_keys=True))
        (folder / ".complete").write_text("ok\n")

    # ------------------------------------------------------------------ running

    def _need_session(self) -> None:
        if not self._started or self.prefix is None:
            raise WineError("WineBox is not started: use `with WineBox(...) as box:`")

    def _log_paths(self, exe: PathLike) -> tuple[Path, Path, str]:
        self._counter += 1
        name = PureWindowsPath(os.fspath(exe)).name if "\\" in os.fspath(exe) else Path(os.fspath(exe)).name
        label = "%03d-%s" % (self._counter, _safe_label(name))
        return self.log_dir / (label + ".out"), self.log_dir / (label + ".err"), label

    def _command(self, exe: PathLike, args: Iterable, timeout: float) -> list[str]:
        return (["timeout", "-k", "10", "%g" % max(1, timeout), str(self.loader), os.fspath(exe)]
                + [str(a) for a in args])

    def _spawn(self, exe: PathLike, args: Iterable, timeout: float, cwd: Optional[PathLike],
               env: Optional[dict]):
        """Starts a Windows program under `timeout` with its output in the
        session's log files (never a pipe): (process, stdout path, stderr path, label)."""
        self._need_session()
        out_path, err_path, label = self._log_paths(exe)
        full_env = self.env
        if env:
            full_env.update(env)
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            p = subprocess.Popen(self._command(exe, args, timeout), env=full_env, cwd=cwd,
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        return p, out_path, err_path, label

    def run(self, exe: PathLike, args: Iterable = (), timeout: float = 60, cwd: Optional[PathLike] = None,
            env: Optional[dict] = None, encoding: Optional[str] = None) -> tuple[int, str, str]:
        """Runs a Windows program to its end: (exit code, stdout, stderr).

        exe: a Linux path of an .exe, or a Windows name/path ("notepad", "reg",
        r"C:\\x\\y.exe").  Exit code 124 (or 137) means the `timeout` guard ended it.
        encoding: of the output; None guesses (UTF-8, else GBK); CONSOLE_ENCODING
        for Wine's console tools.  The raw bytes stay in the session's log files."""
        p, out_path, err_path, label = self._spawn(exe, args, timeout, cwd, env)
        try:
            rc = p.wait(timeout + 30)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            rc = p.wait(10)
        return rc, _decode(out_path.read_bytes(), encoding), _decode(err_path.read_bytes(), encoding)

    def start(self, exe: PathLike, args: Iterable = (), timeout: float = 600, cwd: Optional[PathLike] = None,
              env: Optional[dict] = None) -> WineProcess:
        """Starts a Windows program and returns at once; `timeout` bounds its life."""
        p, out_path, err_path, label = self._spawn(exe, args, timeout, cwd, env)
        proc = WineProcess(p, out_path, err_path, label)
        self._processes.append(proc)
        return proc

    # ------------------------------------------------------------------ paths

    def _drive_root(self, letter: str) -> Path:
        self._need_session()
        link = self.prefix / "dosdevices" / (letter.lower() + ":")
        if letter.lower() == "c" and not link.exists():
            return self.prefix / "drive_c"
        if not link.exists():
            raise WineError("drive %s: is not mapped in this prefix" % letter.upper())
        return Path(os.path.realpath(link))

    def windows_path(self, linux_path: PathLike) -> str:
        """C:\\... for a path inside the prefix's drive_c, else Z:\\..."""
        self._need_session()
        p = Path(os.path.abspath(os.fspath(linux_path)))
        drive_c = Path(os.path.abspath(self.prefix / "drive_c"))
        for root in (drive_c, Path(os.path.realpath(drive_c))):
            try:
                rel = p.relative_to(root)
            except ValueError:
                continue
            return "C:\\" + "\\".join(rel.parts)
        return "Z:" + str(p).replace("/", "\\")

    def linux_path(self, windows_path: str) -> Path:
        """The Linux path of a Windows path (components matched case-insensitively)."""
        w = str(windows_path).replace("/", "\\")
        if w.startswith("\\\\?\\"):
            w = w[4:]
        m = re.match(r"^([A-Za-z]):\\?(.*)$", w)
        if not m:
            raise ValueError("not an absolute Windows path: %r" % windows_path)
        cur = self._drive_root(m.group(1))
        for part in [x for x in m.group(2).split("\\") if x and x != "."]:
            if part == "..":
                cur = cur.parent
                continue
            exact = cur / part
            if exact.exists() or not cur.is_dir():
                cur = exact
                continue
            low = part.lower()
            match = next((c for c in cur.iterdir() if c.name.lower() == low), None)
            cur = match if match is not None else exact
        return cur

    def user_dir(self) -> Path:
        self._need_session()
        return _user_dir(self.prefix)

    def desktop_dir(self) -> Path:
        """The user's Desktop folder (a real folder inside the prefix)."""
        return self.user_dir() / "Desktop"

    # ------------------------------------------------------------------ registry

    def reg_add(self, key: str, value: Optional[str], data, type: str = "REG_SZ", timeout: float = 60) -> None:
        """`reg add KEY /v VALUE /t TYPE /d DATA /f` (value None: the default value)."""
        args = ["add", key] + (["/ve"] if value is None else ["/v", value]) + ["/t", type, "/d", str(data), "/f"]
        rc, out, err = self.run("reg", args, timeout=timeout, encoding=CONSOLE_ENCODING)
        if rc != 0:
            raise WineError("reg add %s %s failed (%d): %s %s" % (key, value, rc, out.strip(), err.strip()))

    def reg_query(self, key: str, value: Optional[str] = None, timeout: float = 60) -> Optional[str]:
        """The data of a registry value as `reg query` prints it, or None when missing."""
        args = ["query", key] + (["/ve"] if value is None else ["/v", value])
        for _ in range(3):
            rc, out, err = self.run("reg", args, timeout=timeout, encoding=CONSOLE_ENCODING)
            # A reg that Wine did not get running says nothing at all, where
            # a missing value is reported on stderr: only the first is tried again.
            if rc == 0 or out.strip() or err.strip():
                break
        if rc != 0:
            return None
        for line in out.splitlines():
            parts = re.split(r"\s{2,}|\t", line.strip(), maxsplit=2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                name = parts[0]
                if (value is None and name in ("(Default)", "(默认)", "")) or (value is not None and name.lower() == value.lower()):
                    return parts[2] if len(parts) > 2 else ""
        return None

    # ------------------------------------------------------------------ screen

    def screenshot(self, png_path: PathLike, rect: Optional[dict] = None, timeout: float = 30) -> Path:
        """A PNG of the whole virtual screen (or of rect {left, top, width, height}/{..right, bottom})."""
        self._need_session()
        png_path = Path(png_path)
        png_path.parent.mkdir(parents=True, exist_ok=True)
        cmd = ["timeout", "-k", "5", str(int(timeout)), "import", "-window", "root", "-display", ":%d" % self.display]
        if rect:
            w = rect.get("width", rect.get("right", 0) - rect.get("left", 0))
            h = rect.get("height", rect.get("bottom", 0) - rect.get("top", 0))
            cmd += ["-crop", "%dx%d+%d+%d" % (w, h, rect.get("left", 0), rect.get("top", 0)), "+repage"]
        cmd.append(str(png_path))
        with open(self.log_dir / "import.log", "ab") as log:
            rc = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=self.env).returncode
        if rc != 0 or not png_path.exists():
            raise WineError("screenshot failed (%d); see %s" % (rc, self.log_dir / "import.log"))
        return png_path

    # ------------------------------------------------------------------ driver

    @property
    def driver_path(self) -> Path:
        if self._driver:
            return self._driver
        env = os.environ.get("ZIPSETUP_DRIVER")
        if env:
            self._driver = Path(env)
            return self._driver
        if self.build_dir:
            direct = self.build_dir / "bin" / "zipsetup-driver.exe"
            if direct.exists():
                self._driver = direct
                return direct
            for found in sorted(self.build_dir.rglob("zipsetup-driver.exe")):
                if "wine" not in found.relative_to(self.build_dir).parts[:1]:
                    self._driver = found
                    return found
        raise WineError("zipsetup-driver.exe not found: build target zipsetup-driver in the win64 build, "
                        "or set ZIPSETUP_DRIVER")

    def driver(self, *args, timeout: float = 60, check: bool = True) -> dict:
        """Runs zipsetup-driver with the arguments and returns its JSON output.
        With check (the default) a non-zero exit raises DriverError."""
        rc, out, err = self.run(self.driver_path, [str(a) for a in args], timeout=timeout, encoding="utf-8")
        result = None
        for line in reversed(out.splitlines()):
            if line.strip():
                try:
                    result = json.loads(line)
                except ValueError:
                    pass
                break
        if rc != 0 or result is None:
            if check or result is None:
                msg = (result or {}).get("error") if isinstance(result, dict) else None
                raise DriverError("zipsetup-driver %s: exit %d: %s" % (" ".join(map(str, args)), rc,
                                  msg or (out.strip() + " " + err.strip()).strip()[:2000]),
                                  rc, result, out, err)
        return result

    # Convenience wrappers around the driver.

    def windows(self, pid: Optional[int] = None, visible: bool = False) -> list:
        args = ["windows"] + (["--pid", pid] if pid is not None else []) + (["--visible"] if visible else [])
        return self.driver(*args)["windows"]

    def window(self, hwnd: int) -> dict:
        return self.driver("window", hwnd)["window"]

    def wait_window(self, cls: Optional[str] = None, title: Optional[str] = None,
                    title_contains: Optional[str] = None, pid: Optional[int] = None, visible: bool = False,
                    timeout: float = 15) -> dict:
        """Waits for a top-level window; returns it (with children) or raises DriverError."""
        args = ["wait-window"]
        if cls is not None:
            args += ["--class", cls]
        if title is not None:
            args += ["--title", title]
        if title_contains is not None:
            args += ["--title-contains", title_contains]
        if pid is not None:
            args += ["--pid", pid]
        if visible:
            args.append("--visible")
        args += ["--timeout", int(timeout * 1000)]
        return self.driver(*args, timeout=timeout + 60)["window"]

    def wait_gone(self, hwnd: int, timeout: float = 15) -> bool:
        r = self.driver("wait-gone", hwnd, "--timeout", int(timeout * 1000), timeout=timeout + 60, check=False)
        return bool(r.get("ok"))

    def click(self, hwnd: int) -> dict:
        return self.driver("click", hwnd)

    def mouse_click(self, hwnd: int) -> dict:
        return self.driver("mouse-click", hwnd)

    def press(self, hwnd: int, control_id: int) -> dict:
        return self.driver("press", hwnd, control_id)

    def settext(self, hwnd: int, text: str) -> dict:
        return self.driver("settext", hwnd, text)

    def key(self, hwnd: int, vk) -> dict:
        return self.driver("key", hwnd, vk)

    def close(self, hwnd: int) -> dict:
        return self.driver("close", hwnd)

    def progress(self, hwnd: int) -> dict:
        return self.driver("progress", hwnd)

    def lnk(self, path: PathLike) -> dict:
        """Reads a shell link; path may be a Linux path (converted) or a Windows path."""
        p = os.fspath(path)
        if p.startswith("/"):
            p = self.windows_path(p)
        return self.driver("lnk", p)

    def screen(self) -> dict:
        return self.driver("screen")

    @staticmethod
    def iter_children(window: dict):
        """All descendants of a window dict (depth first)."""
        for c in window.get("children", []):
            yield c
            yield from WineBox.iter_children(c)

    @staticmethod
    def find_children(window: dict, cls: Optional[str] = None, text: Optional[str] = None,
                      id: Optional[int] = None, text_contains: Optional[str] = None) -> list:
        out = []
        for c in WineBox.iter_children(window):
            if cls is not None and c.get("class", "").lower() != cls.lower():
                continue
            if text is not None and c.get("text") != text:
                continue
            if text_contains is not None and text_contains not in c.get("text", ""):
                continue
            if id is not None and c.get("id") != id:
                continue
            out.append(c)
        return out

    @staticmethod
    def find_child(window: dict, **kw) -> Optional[dict]:
        found = WineBox.find_children(window, **kw)
        return found[0] if found else None

    # ------------------------------------------------------------------ stop

    def stop(self, failed: bool = False) -> None:
        """Kills every Wine process of the session, the wineserver and Xvfb."""
        if not self._started:
            return
        self._started = False
        try:
            atexit.unregister(self.stop)
        except Exception:
            pass
        if self.prefix is not None and self.log_dir is not None and self.prefix.exists():
            try:
                with open(self.log_dir / "wineserver-kill.log", "ab") as log:
                    subprocess.run(["timeout", "-k", "5", "20", str(self.server), "-k"],
                                   env=self._env(self.prefix, self.display), stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=log)
            except OSError:
                pass
        for proc in self._processes:
            try:
                proc.kill()
            except Exception:
                pass
        if self._server_proc is not None:
            if self._server_proc.poll() is None:
                self._server_proc.terminate()
                try:
                    self._server_proc.wait(10)
                except subprocess.TimeoutExpired:
                    self._server_proc.kill()
                    self._server_proc.wait(10)
            self._server_proc = None
        if self._xvfb is not None:
            self._xvfb.stop()
            self._xvfb = None
        if self.session_dir is not None:
            keep = self.keep or (failed and self.session_root is not None)
            if keep:
                print("winebox: session kept in %s" % self.session_dir, file=sys.stderr)
            else:
                shutil.rmtree(self.session_dir, ignore_errors=True)


# --------------------------------------------------------------------------- prefix helpers


def _user_dir(prefix: Path) -> Path:
    users = prefix / "drive_c" / "users"
    me = users / getpass.getuser()
    if me.is_dir():
        return me
    for d in sorted(users.iterdir()):
        if d.is_dir() and d.name.lower() != "public":
            return d
    raise WineError("no user folder in %s" % users)


def _make_shell_folders_real(prefix: Path) -> None:
    """Replaces the shell-folder symlinks Wine makes into $HOME by real folders."""
    users = prefix / "drive_c" / "users"
    if not users.is_dir():
        return
    for user in users.iterdir():
        if not user.is_dir() or user.is_symlink():
            continue
        for entry in list(user.iterdir()):
            if entry.is_symlink():
                entry.unlink()
                entry.mkdir()
        (user / "Desktop").mkdir(exist_ok=True)


def _install_wine_fonts(prefix: Path) -> None:
    """Copies Wine's own fonts (Debian's fonts-wine: Marlett for the caption
    buttons, Tahoma, ...) into C:\windows\Fonts, where Debian's Wine does not put
    them; without Marlett the title-bar buttons show as "0 1 r"."""
    fonts = prefix / "drive_c" / "windows" / "Fonts"
    fonts.mkdir(parents=True, exist_ok=True)
    for d in (Path("/usr/share/wine/fonts"),):
        if d.is_dir():
            for f in sorted(d.glob("*.ttf")):
                if not (fonts / f.name).exists():
                    shutil.copy2(f, fonts / f.name)


def _set_desktop_size(prefix: Path, size: tuple) -> None:
    """Wine's desktop of another size than the template's, written into the
    copied prefix before its wineserver starts."""
    user_reg = prefix / "user.reg"
    text = user_reg.read_text(encoding="utf-8", errors="surrogateescape")
    old = '"Default"="%dx%d"' % SCREEN_SIZE
    if old not in text:
        raise WineError("the template prefix names no desktop of %dx%d" % SCREEN_SIZE)
    user_reg.write_text(text.replace(old, '"Default"="%dx%d"' % tuple(size)), encoding="utf-8",
                        errors="surrogateescape")


def _copy_prefix(src: Path, dst: Path) -> None:
    # cp -a keeps the dosdevices symlinks as they are and is quicker than copytree.
    rc = subprocess.run(["cp", "-a", "--reflink=auto", str(src), str(dst)], stdin=subprocess.DEVNULL).returncode
    if rc != 0:
        raise WineError("copying the template prefix %s failed" % src)
