"""Shared helpers of the installer's end-to-end tests under Wine.

The tests run the x86_64 build of the installer stub under Wine's 64-bit
loader (tests/wine/harness/winebox.py) and look at its windows through
zipsetup-driver.  Installers are made with the native packaging tool
zipsetup-pack; damaged packages are put together here, byte by byte.

Every test file takes the same options (or environment variables):

    --build-dir  the win64 build folder (sessions and logs go to <it>/wine/)
    --driver     zipsetup-driver.exe          (ZIPSETUP_DRIVER)
    --stub       zipsetup-stub.exe (x86_64)   (ZIPSETUP_STUB)
    --demo-app   demo-app.exe (x86_64)        (ZIPSETUP_DEMO_APP)
    --pack       native zipsetup-pack         (ZIPSETUP_PACK)

Defaults are looked up in build/win64 and build/native of the source tree.
"""

from __future__ import annotations

import argparse
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import time
import unittest
import zlib
from pathlib import Path
from typing import Callable, Iterable, Optional

sys.dont_write_bytecode = True  # keep the source tree clean

HERE = Path(__file__).resolve().parent
SOURCE_DIR = HERE.parent.parent
sys.path.insert(0, str(HERE / "harness"))

from winebox import DriverError, WineBox, WineTimeout  # noqa: E402,F401
from installer import (ACCEPT, BROWSE, CANVAS, CONTENT, INSTALLER_CLASS, LABEL_FOLDER,  # noqa: E402,F401
                       LABEL_PROGRESS, PANEL, PATH, PROGRESS, REJECT, accept_licence, installer_controls,
                       wait_for, window_controls)

# The picture file writers the demo's own assets are made with.
sys.path.insert(0, str(SOURCE_DIR / "demo"))
sys.path.insert(0, str(SOURCE_DIR / "tests" / "support"))
import pe_loader_rules  # noqa: E402
sys.path.insert(0, str(SOURCE_DIR / "scripts"))
from package_fields import read_fields  # noqa: E402
from make_assets import PALETTE, dib_4bpp, ico_file, png_rgba  # noqa: E402,F401

# --------------------------------------------------------------------------- configuration


def build_outputs(build_dir: Path) -> tuple[Path, Path, Path]:
    """(driver, stub, demo_app): where a win64 build folder holds them."""
    return (build_dir / "bin" / "zipsetup-driver.exe", build_dir / "platform" / "win32" / "zipsetup-stub.exe",
            build_dir / "demo" / "app" / "demo-app.exe")


class Paths:
    build_dir: Path = SOURCE_DIR / "build" / "win64"
    driver, stub, demo_app = build_outputs(build_dir)
    pack: Path = SOURCE_DIR / "build" / "native" / "tools" / "pack" / "zipsetup-pack"
    salt: Path = SOURCE_DIR / "config" / "integrity-salt"


def main(doc: str = "") -> None:
    """Command line of a test file: the paths above, then unittest's own options."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    env = os.environ.get
    parser.add_argument("--build-dir", default=env("ZIPSETUP_WINE_BUILD_DIR"))
    parser.add_argument("--driver", default=env("ZIPSETUP_DRIVER"))
    parser.add_argument("--stub", default=env("ZIPSETUP_STUB"))
    parser.add_argument("--demo-app", default=env("ZIPSETUP_DEMO_APP"))
    parser.add_argument("--pack", default=env("ZIPSETUP_PACK"))
    parser.add_argument("--salt-file", default=env("ZIPSETUP_SALT_FILE"))
    args, rest = parser.parse_known_args()
    if args.build_dir:
        Paths.build_dir = Path(args.build_dir)
        Paths.driver, Paths.stub, Paths.demo_app = build_outputs(Paths.build_dir)
    for name in ("driver", "stub", "demo_app", "pack"):
        if getattr(args, name):
            setattr(Paths, name, Path(getattr(args, name)))
    if args.salt_file:
        Paths.salt = Path(args.salt_file)
    for name in ("build_dir", "driver", "stub", "demo_app", "pack", "salt"):
        p = Path(getattr(Paths, name)).resolve()
        setattr(Paths, name, p)
        if not p.exists():
            parser.error("%s not found: %s (build it, or pass --%s)" % (name, p, name.replace("_", "-")))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


# --------------------------------------------------------------------------- texts and the package format


def gbk(text: str) -> bytes:
    return text.encode("gbk")


def marker(tag: str, end: bool = False) -> bytes:
    return (b"</" if end else b"<") + gbk(tag) + b">"


OUTER_DATA = "安装数据"
OUTER_DIGEST = "完整性校验"
# Every field of the install data, in the order a package holds them, by
# its key in `inspect --json`: package/package_fields.def, the one
# declaration of the fields.
FIELD_TAGS = {field.inspect_key: field.tag for field in read_fields()}


def between(data: bytes, start: bytes, end: bytes) -> tuple[int, int]:
    """(first, past) byte offsets of what lies between the first start marker
    and the first end marker after it; ValueError when either is missing."""
    s = data.index(start) + len(start)
    return s, data.index(end, s)


def integrity_digest(install_data: bytes, salt: bytes) -> str:
    """The 54-digit digest of install data: three chained MD5s with the salt."""
    m1 = hashlib.md5(install_data).hexdigest()
    d = m1[-6:]
    a = salt + m1.encode() + d.encode()
    m2 = hashlib.md5(a).hexdigest()
    d += m2[-10:]
    a += m2.encode() + m2.encode()
    m3 = hashlib.md5(a).hexdigest()
    return d + m3 + m3[-6:]


def raw_package(fields: dict, salt: Optional[bytes] = None, digest: Optional[str] = None) -> bytes:
    """A package from field values (bytes, or str for GBK texts), in the usual
    field order; the stored digest is computed unless given."""
    data = b""
    for key, tag in FIELD_TAGS.items():
        if key in fields:
            value = fields[key]
            value = gbk(value) if isinstance(value, str) else bytes(value)
            data += marker(tag) + value + marker(tag, True)
    if digest is None:
        digest = integrity_digest(data, salt if salt is not None else Paths.salt.read_bytes())
    return (marker(OUTER_DATA) + data + marker(OUTER_DATA, True) +
            marker(OUTER_DIGEST) + digest.encode("ascii") + marker(OUTER_DIGEST, True))


def install_data_of(package: bytes) -> bytes:
    s, e = between(package, marker(OUTER_DATA), marker(OUTER_DATA, True))
    return package[s:e]


# --------------------------------------------------------------------------- the packaging tool


def run_pack(*args, check: bool = True) -> subprocess.CompletedProcess:
    """Runs the native packaging tool (a Linux program: pipes are fine)."""
    p = subprocess.run([str(Paths.pack)] + [str(a) for a in args], stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=300)
    if check and p.returncode != 0:
        raise AssertionError("zipsetup-pack %s: exit %d\n%s%s" % (
            " ".join(map(str, args)), p.returncode, p.stdout.decode(errors="replace"),
            p.stderr.decode(errors="replace")))
    # Every installer written is held to the rules Windows loads images by.
    strings = [str(a) for a in args]
    if p.returncode == 0 and "-o" in strings:
        out = strings[strings.index("-o") + 1]
        if out.lower().endswith(".exe"):
            pe_loader_rules.require(out)
    return p


PACK_OPTIONS = {
    "license": "--license", "license_title": "--license-title", "notice": "--notice",
    "notice_title": "--notice-title", "icon": "--icon", "cover": "--cover", "run": "--run",
    "end_processes": "--end-processes", "shortcut": "--shortcut", "error_url": "--error-url",
    "cover_url": "--cover-url", "sign_command": "--sign-command",
    "version": "--version", "publisher": "--publisher", "scope": "--scope",
    "app_id": "--app-id", "arch": "--arch",
}
# Switches: True gives --key, False --no-key.
PACK_FLAGS = {"uninstall": "--uninstall", "start_menu": "--start-menu"}


def pack_build(out: Path, name: str, files: Optional[Path] = None, zip: Optional[Path] = None,
               stub: Optional[Path] = None, **options) -> Path:
    """`zipsetup-pack build`: an installer when out ends in .exe (with the
    x86_64 stub unless another is given), else the raw package."""
    args = ["build", "--name", name]
    args += ["--files", files] if files is not None else ["--zip", zip]
    for key, value in options.items():
        if key in PACK_FLAGS:
            args += [PACK_FLAGS[key]] if value else []
        elif value is not None:
            args += [PACK_OPTIONS[key], value]
    if str(out).lower().endswith(".exe"):
        args += ["--stub", stub or Paths.stub]
    args += ["--salt-file", Paths.salt, "-o", out]
    Path(out).parent.mkdir(parents=True, exist_ok=True)
    run_pack(*args)
    return Path(out)


def pack_embed(package: Path, out: Path) -> Path:
    run_pack("embed", "--package", package, "--stub", Paths.stub, "-o", out)
    return Path(out)


def pack_inspect(path: Path) -> dict:
    p = run_pack("inspect", "--json", "--salt-file", Paths.salt, path, check=False)
    if p.returncode not in (0, 1):
        raise AssertionError("zipsetup-pack inspect %s: exit %d: %s" % (path, p.returncode, p.stderr.decode()))
    info = json.loads(p.stdout.decode("utf-8"))
    info["_exit"] = p.returncode
    return info


def write_files(root: Path, files: dict, mtime: Optional[float] = None) -> Path:
    """Writes {relative path: bytes or str} under root (folders made as needed);
    every file and folder gets mtime when given."""
    for rel, content in files.items():
        p = root / rel
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes(content.encode("utf-8") if isinstance(content, str) else content)
    if mtime is not None:
        for p in sorted(root.rglob("*"), key=lambda q: -len(q.parts)):
            os.utime(p, (mtime, mtime))
    return root


# --------------------------------------------------------------------------- small pictures


def ico_solid(colour: tuple, sizes=(32, 16)) -> bytes:
    """An icon file whose 16-colour images are filled with one palette colour
    (colour must be one of the 16 standard colours of the demo's palette)."""
    index = PALETTE.index(tuple(colour))
    return ico_file([(size, dib_4bpp(size, lambda x, y: index)) for size in sizes])


def bmp_rgb(width: int, height: int, pixel: Callable[[int, int], tuple]) -> bytes:
    """A 24-bit bottom-up Windows bitmap file."""
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)[:3]
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    header = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return header + info + data


class Image:
    """An 8-bit RGB(A) PNG as the screenshots give it, decoded to RGB pixels."""

    def __init__(self, path: Path):
        data = Path(path).read_bytes()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError("%s is not a PNG" % path)
        pos, idat, palette = 8, b"", None
        while pos < len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            if kind == b"IHDR":
                self.width, self.height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            elif kind == b"PLTE":
                palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
            elif kind == b"IDAT":
                idat += body
            pos += 12 + length
        if depth != 8 or interlace != 0 or ctype not in (2, 3, 6):
            raise ValueError("unsupported PNG (depth %d, colour type %d, interlace %d)" % (depth, ctype, interlace))
        bpp = {2: 3, 3: 1, 6: 4}[ctype]
        raw = zlib.decompress(idat)
        stride = self.width * bpp
        rows, prev = [], bytearray(stride)
        for y in range(self.height):
            f = raw[y * (stride + 1)]
            line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                if f == 1:
                    line[i] = (line[i] + a) & 0xFF
                elif f == 2:
                    line[i] = (line[i] + b) & 0xFF
                elif f == 3:
                    line[i] = (line[i] + (a + b) // 2) & 0xFF
                elif f == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            rows.append(bytes(line))
            prev = line
        self._rows, self._bpp, self._palette = rows, bpp, palette

    def pixel(self, x: int, y: int) -> tuple:
        row = self._rows[y]
        if self._bpp == 1:
            return tuple(self._palette[row[x]])
        return tuple(row[x * self._bpp:x * self._bpp + 3])

    def colours(self, left: int, top: int, width: int, height: int) -> set:
        return {self.pixel(x, y) for y in range(top, top + height) for x in range(left, left + width)}


def near(a: tuple, b: tuple, tolerance: int = 2) -> bool:
    return all(abs(int(x) - int(y)) <= tolerance for x, y in zip(a, b))


# --------------------------------------------------------------------------- the installer under Wine

MESSAGE_BOX_CLASS = "#32770"
IDOK, IDCANCEL = 1, 2


def static_text(message_box: dict) -> str:
    """The message text of a message box: its Static control with text."""
    texts = [c["text"] for c in WineBox.find_children(message_box, cls="Static") if c["text"]]
    if len(texts) != 1:
        raise AssertionError("expected one Static text in the box: %r" % texts)
    return texts[0]


def snapshot(root: Path) -> dict:
    """Every file and folder under root with its size (folders: None)."""
    out = {}
    if root.exists():
        for p in root.rglob("*"):
            out[str(p.relative_to(root))] = None if p.is_dir() else p.stat().st_size
    return out


class WineTestCase(unittest.TestCase):
    """One Wine session for all tests of a class; each test gets a fresh
    folder in the session's drive C (self.work, C:\\zt\\<test>) and its Wine
    processes are ended afterwards."""

    box: Optional[WineBox] = None

    @classmethod
    def setUpClass(cls):
        cls.box = WineBox(Paths.build_dir, driver=Paths.driver)
        cls.box.start_session()

    @classmethod
    def tearDownClass(cls):
        if cls.box is not None:
            cls.box.stop()
            cls.box = None

    def setUp(self):
        self.procs = []
        name = self.id().rsplit(".", 1)[-1][:60]
        self.work = self.box.prefix / "drive_c" / "zt" / name
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.addCleanup(self._end_processes)
        # Wine's desktop registers no shell window: a stand-in, whose user an
        # elevated installer starts the installed program as.
        shell = self.start(Paths.driver, ["shell", 900000], timeout=960)
        self.wait_for("the stand-in shell", lambda: b"ready" in shell.stdout_path.read_bytes(), 60)

    def _end_processes(self):
        for p in self.procs:
            if p.running:
                p.kill()
        # Windows left over from a failed test would confuse the next one.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            left = [w for w in self.box.windows() if w["class"] == INSTALLER_CLASS]
            if not left:
                break
            for w in left:
                self.box.driver("close", w["hwnd"], check=False)
            time.sleep(0.5)

    def win(self, linux_path: Path) -> str:
        return self.box.windows_path(linux_path)

    def start(self, exe: Path, args: Iterable = (), timeout: float = 300):
        proc = self.box.start(exe, list(args), timeout=timeout)
        self.procs.append(proc)
        return proc

    def wait_exit(self, proc, timeout: float = 60) -> int:
        try:
            return proc.wait(timeout)
        except WineTimeout:
            self.fail("%s still running after %s s" % (proc.label, timeout))

    def release(self, name: str, out_name: str, version: str, files: dict, **options) -> Path:
        """An installer of the software `name` at `version` with its Apps &
        features entry, written to setup/<out_name>: `files` maps a path
        below the software's folder to its content."""
        tree = write_files(self.work / ("files-" + out_name), {name + "/" + k: v for k, v in files.items()})
        return pack_build(self.work / "setup" / out_name, name, files=tree, uninstall=True, version=version,
                          **options)

    def run_silent(self, exe: Path, arguments: str, seconds: int = 240) -> int:
        """Runs exe with arguments to its end, as a deployment tool does: its exit code."""
        r = self.box.driver("run-watch", seconds * 1000, '"%s" %s' % (self.win(exe), arguments),
                            timeout=seconds + 60)
        self.assertFalse(r["timed_out"], r)
        return r["exit_code"]

    def installer_window(self, exe: Path, timeout: float = 60) -> dict:
        """Waits until the installer started from exe shows its window."""
        want = self.win(exe).lower()
        deadline = time.monotonic() + timeout
        while True:
            try:
                w = self.box.wait_window(cls=INSTALLER_CLASS, visible=True,
                                         timeout=max(1.0, min(15.0, deadline - time.monotonic())))
            except DriverError:
                w = None
            if w is not None and w["exe"].lower() == want:
                return w
            if time.monotonic() > deadline:
                self.fail("the installer window of %s did not appear (windows: %s)" % (
                    exe, [(x["class"], x["title"], x["exe"]) for x in self.box.windows(visible=True)]))
            time.sleep(0.3)

    def refresh(self, window: dict) -> dict:
        return self.box.window(window["hwnd"])

    def controls(self, window: dict) -> dict:
        return window_controls(self.box, window)

    def wait_for(self, what: str, probe: Callable[[], object], timeout: float = 30, interval: float = 0.3):
        """Polls probe() until it gives a true value, which it returns."""
        try:
            return wait_for(what, probe, timeout, interval)
        except WineTimeout as e:
            raise self.failureException(str(e)) from None

    def accept_licence(self, window: dict) -> dict:
        """Clicks "接 受" and waits for the installation page; its controls."""
        try:
            return accept_licence(self.box, window)
        except WineTimeout as e:
            raise self.failureException(str(e)) from None

    def install(self, exe: Path, target: Optional[str], timeout: float = 180) -> tuple:
        """A whole installation through the window: start exe, accept the
        licence, put target into the path box (None: keep the proposal), click
        "安 装" and wait for the installer to end.  (exit code, installer window)."""
        proc = self.start(exe)
        window = self.installer_window(exe)
        controls = self.accept_licence(window)
        if target is not None:
            self.box.settext(controls[PATH]["hwnd"], target)
            self.assertEqual(self.controls(window)[PATH]["text"], target)
        self.box.click(controls[ACCEPT]["hwnd"])
        return self.wait_exit(proc, timeout), window
