#!/usr/bin/env python3
"""Makes the inputs of the product tests on the host, into <share>/in:

  zipsetup-driver.exe, demo-app.exe   the i686 builds, used inside the machine
  *.exe                               installers made with zipsetup-pack
  fixtures.json                       what the runner expects of each of them

The software archive of the whole installation is written here byte by byte
(not by a ZIP library), so its member names are raw GBK bytes without the
UTF-8 flag, its first member is a directory entry, and its times are known:
one file carries only its MS-DOS time, another an Info-ZIP extended
timestamp ("UT") whose Unix time differs from its MS-DOS time.

Usage: fixtures.py --pack PACK --stub STUB --driver DRIVER --demo DEMO --share DIR
"""

from __future__ import annotations

import argparse
import base64
import calendar
import hashlib
import json
import random
import shutil
import struct
import subprocess
import sys
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
import pe_loader_rules  # noqa: E402

SOFTWARE = "演示软件"
INSTALLER = "zs-setup.exe"
VICTIM = "zs-victim.exe"
DEFLATED_INSTALLER = "zs-deflated.exe"
SOLID_INSTALLER = "zs-solid.exe"
# Real PE files for the solid installer, kept modest: the guest disk is small.
WINE_PE = Path("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows")
SOLID_PE_BYTES = 12 * 1000 * 1000
ERROR_URL = "http://127.0.0.1:9/zipsetup/error-page"
RUN_ARGS = "--quiet 参数"
SHORTCUT_NAME = "演示快捷方式"
SHORTCUT_DESC = "演示说明"
LICENSE_TEXT = "ZipSetup product test licence, version AAAA.\r\n第二行。"
DAMAGE_FROM = b"AAAA"
DAMAGE_TO = b"AAAB"


def dos_datetime(year, month, day, hour, minute, second):
    date = ((year - 1980) << 9) | (month << 5) | day
    time = (hour << 11) | (minute << 5) | (second // 2)
    return date, time


def utc_seconds(year, month, day, hour, minute, second):
    return calendar.timegm((year, month, day, hour, minute, second, 0, 0, 0))


class ZipMember:
    def __init__(self, name: str, data: bytes = b"", directory: bool = False, dos=(2021, 3, 4, 5, 6, 8),
                 unix_mtime: int | None = None, deflate: bool = False):
        self.name = name
        self.raw_name = name.encode("gbk")
        self.data = data
        self.directory = directory
        self.dos = dos
        self.unix_mtime = unix_mtime
        self.deflate = deflate

    def expected_mtime(self) -> int:
        """Unix time the extracted file must carry: the UT time when present,
        else the MS-DOS wall-clock time taken as UTC."""
        if self.unix_mtime is not None:
            return self.unix_mtime
        return utc_seconds(*self.dos)


def zip_bytes(members: list[ZipMember]) -> bytes:
    """A plain ZIP archive (no data descriptors, no UTF-8 flag, made by MS-DOS)."""
    out = bytearray()
    central = bytearray()
    for m in members:
        date, time = dos_datetime(*m.dos)
        if m.deflate and m.data:
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            stored = c.compress(m.data) + c.flush()
            method = 8
        else:
            stored = m.data
            method = 0
        crc = zlib.crc32(m.data) & 0xFFFFFFFF
        extra = b""
        if m.unix_mtime is not None:
            extra = struct.pack("<HHBI", 0x5455, 5, 1, m.unix_mtime)
        external = 0x10 if m.directory else 0x20
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, time, date, crc, len(stored), len(m.data),
                           len(m.raw_name), len(extra))
        out += m.raw_name + extra + stored
        central_extra = struct.pack("<HHBI", 0x5455, 5, 1, m.unix_mtime) if m.unix_mtime is not None else b""
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, time, date, crc, len(stored),
                               len(m.data), len(m.raw_name), len(central_extra), 0, 0, 0, external, offset)
        central += m.raw_name + central_extra
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central), start, 0)
    return bytes(out)


def run(cmd: list[str], refused_ok: bool = False) -> str:
    """Runs the packaging tool; `inspect` of a refused package exits 1 and still reports."""
    p = subprocess.run([str(c) for c in cmd], capture_output=True)
    if p.returncode != 0 and not (refused_ok and p.returncode == 1 and p.stdout.strip()):
        sys.stderr.write("failed: %s\n%s%s" % (" ".join(map(str, cmd)), p.stdout.decode(errors="replace"),
                                                 p.stderr.decode(errors="replace")))
        raise SystemExit(1)
    return p.stdout.decode("utf-8", errors="replace")


def demo_icon() -> bytes:
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "demo"))
    from make_assets import ico
    return ico([32, 16])


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--pack", required=True)
    ap.add_argument("--stub", required=True)
    ap.add_argument("--driver", required=True)
    ap.add_argument("--demo", required=True)
    ap.add_argument("--share", required=True)
    a = ap.parse_args()

    share = Path(a.share)
    inp = share / "in"
    work = share / "work"
    shutil.rmtree(inp, ignore_errors=True)
    shutil.rmtree(work, ignore_errors=True)
    inp.mkdir(parents=True)
    work.mkdir(parents=True)
    shutil.copy2(a.driver, inp / "zipsetup-driver.exe")
    shutil.copy2(a.demo, inp / "demo-app.exe")
    demo = Path(a.demo).read_bytes()
    fixtures: dict = {"software": SOFTWARE, "installer": INSTALLER, "victim": VICTIM}

    def pack(out_name: str, name: str, files: Path | None = None, zip_path: Path | None = None, extra=()):
        cmd = [a.pack, "build", "--name", name, "--stub", a.stub, "-o", inp / out_name]
        cmd += ["--files", files] if files else ["--zip", zip_path]
        run(cmd + list(extra))
        if out_name.lower().endswith(".exe"):  # held to the rules Windows loads images by
            pe_loader_rules.require(inp / out_name)

    texts = work / "texts"
    texts.mkdir()
    (texts / "license.txt").write_text(LICENSE_TEXT, encoding="utf-8")
    (texts / "notice.txt").write_text("安装页面的说明文字。", encoding="utf-8")
    # The demo's icon, which becomes the installer's own, beside its version
    # resource.
    (texts / "app.ico").write_bytes(demo_icon())

    # The whole installation: GBK names, times, a deflated and stored members.
    members = [
        ZipMember(SOFTWARE + "/", directory=True),
        ZipMember(SOFTWARE + "/demo-app.exe", demo, dos=(2022, 7, 8, 9, 10, 12), deflate=True),
        ZipMember(SOFTWARE + "/资料/", directory=True, dos=(2020, 1, 2, 3, 4, 6)),
        ZipMember(SOFTWARE + "/资料/说明文件.txt", "这是说明文件。\r\n第二行。\r\n".encode("gbk"),
                  dos=(2019, 11, 30, 23, 58, 46)),
        ZipMember(SOFTWARE + "/数据.dat", bytes(range(256)) * 8, dos=(2018, 5, 6, 7, 8, 10),
                  unix_mtime=utc_seconds(2015, 6, 7, 8, 9, 11), deflate=True),
    ]
    archive = work / "software.zip"
    archive.write_bytes(zip_bytes(members))
    common = ["--license", texts / "license.txt", "--license-title", "许可协议（测试）",
              "--notice", texts / "notice.txt", "--notice-title", "安装（测试）",
              "--run", SOFTWARE + "\\demo-app.exe " + RUN_ARGS,
              "--end-processes", VICTIM + "," + INSTALLER,
              "--shortcut", SOFTWARE + "\\demo-app.exe|" + SHORTCUT_NAME + "|" + SHORTCUT_DESC,
              "--error-url", ERROR_URL,
              "--icon", texts / "app.ico", "--version", "1.2.3.4", "--publisher", "演示软件公司",
              "--copyright", "© 2026 演示软件公司"]
    pack(INSTALLER, SOFTWARE, zip_path=archive, extra=common)
    fixtures["whole"] = {
        "exe": INSTALLER,
        "license_title": "许可协议（测试）",
        "setup_title": "安装（测试）",
        "run_args": RUN_ARGS,
        "shortcut_name": SHORTCUT_NAME,
        "shortcut_target": SOFTWARE + "\\demo-app.exe",
        "shortcut_description": SHORTCUT_DESC,
        "error_url": ERROR_URL,
        "files": [{"path": m.name.rstrip("/"), "directory": m.directory,
                   "data": "" if m.data == demo else base64.b64encode(m.data).decode(),
                   "same_as": "demo-app.exe" if m.data == demo else None, "mtime": m.expected_mtime(),
                   "dos_mtime": utc_seconds(*m.dos)}
                  for m in members],
        "archive_name": SOFTWARE + "安装包文件.zip",
    }

    # Uninstall entries: one software per registry view, one for the 32-bit
    # machine, each with a single small file.
    small = work / "small"
    small.mkdir()
    (small / "readme.txt").write_text("small\n", encoding="utf-8")
    fixtures["uninstall"] = {}
    for name in ("ZS64Only", "ZS32Only", "ZSPlain32"):
        exe = "zs-%s.exe" % name.lower()
        pack(exe, name, files=small, extra=["--error-url", ERROR_URL])
        fixtures["uninstall"][name] = {"exe": exe}

    # An installer that registers itself: entry and uninstaller.
    registered = work / "registered"
    (registered / "ZSRegistered" / "data").mkdir(parents=True)
    (registered / "ZSRegistered" / "readme.txt").write_text("registered\n", encoding="utf-8")
    (registered / "ZSRegistered" / "data" / "table.txt").write_text("1 2 3\n" * 100, encoding="utf-8")
    pack("zs-registered.exe", "ZSRegistered", files=registered,
         extra=["--uninstall", "--version", "1.4.2", "--publisher", "zipsetup tests"])
    # Its next version: one file replaced, one dropped, one new.
    upgrade = work / "registered-2"
    (upgrade / "ZSRegistered").mkdir(parents=True)
    (upgrade / "ZSRegistered" / "readme.txt").write_text("registered 2\n", encoding="utf-8")
    (upgrade / "ZSRegistered" / "new.txt").write_text("new in 2\n", encoding="utf-8")
    pack("zs-registered-2.exe", "ZSRegistered", files=upgrade,
         extra=["--uninstall", "--version", "2.0.0", "--publisher", "zipsetup tests"])
    fixtures["registered"] = {"exe": "zs-registered.exe", "name": "ZSRegistered",
                              "files": ["readme.txt", "data/table.txt"], "upgrade": "zs-registered-2.exe"}
    # A user's own installation: no elevation, the user's Programs folder,
    # the entry under HKEY_CURRENT_USER.
    users_own = work / "users-own"
    (users_own / "ZSUsersOwn").mkdir(parents=True)
    (users_own / "ZSUsersOwn" / "readme.txt").write_text("a user's own\n", encoding="utf-8")
    pack("zs-users-own.exe", "ZSUsersOwn", files=users_own,
         extra=["--scope", "user", "--uninstall", "--version", "2.0.0", "--publisher", "zipsetup tests"])
    fixtures["users_own"] = {"exe": "zs-users-own.exe", "name": "ZSUsersOwn"}

    # A folder packed at the packer's default level: text, table-like and
    # long-run data that deflate, random bytes that are stored, an empty file
    # and a file holding the package's own archive markers (encoded so that
    # they do not appear in the package).
    deflated = work / "deflated"
    rng = random.Random(20261214)
    words = "安装 程序 文件 目录 setup install window value count index buffer".split()
    text = "".join(" ".join(rng.choice(words) for _ in range(rng.randrange(3, 12))) + "\r\n"
                   for _ in range(12000)).encode("gbk")
    deflated_files = {
        "资料/说明.txt": text,
        "bin/table.bin": b"".join((i * 16).to_bytes(4, "little") for i in range(60000)),
        "bin/runs.bin": bytes(1 << 20) + bytes(range(256)) * 4096 + bytes(300000),
        "random.dat": rng.randbytes(200000),
        "empty.txt": b"",
        "markers.txt": "<安装程序文件>中间</安装程序文件>".encode("gbk") * 50,
    }
    for rel, data in deflated_files.items():
        (deflated / rel).parent.mkdir(parents=True, exist_ok=True)
        (deflated / rel).write_bytes(data)
    pack(DEFLATED_INSTALLER, "ZSDeflated", files=deflated, extra=["--error-url", ERROR_URL, "--compression", "deflate"])
    listing = json.loads(run([a.pack, "inspect", "--json", inp / DEFLATED_INSTALLER]))
    packed = {m["path"].replace("\\", "/"): m for m in listing["members"] if not m["folder"]}
    if sorted(packed) != sorted(deflated_files):
        raise SystemExit("the default-level package holds %s" % sorted(packed))
    for rel in ("资料/说明.txt", "bin/table.bin", "bin/runs.bin", "markers.txt"):
        if packed[rel]["compressedSize"] >= packed[rel]["size"]:
            raise SystemExit("%s was not deflated at the default level" % rel)
    fixtures["deflated"] = {"exe": DEFLATED_INSTALLER,
                            "files": {rel: hashlib.sha256(data).hexdigest() for rel, data in deflated_files.items()}}

    # The same files and some real PE files in an installer's default, solid
    # archive (x86 code behind the branch filter).
    solid_files = dict(deflated_files)
    total = 0
    for dll in sorted(WINE_PE.glob("*.dll")):
        if total + dll.stat().st_size <= SOLID_PE_BYTES:
            solid_files["库/" + dll.name] = dll.read_bytes()
            total += dll.stat().st_size
    if total < SOLID_PE_BYTES // 2:
        raise SystemExit("too few PE files under %s for the solid installer" % WINE_PE)
    solid = work / "solid"
    for rel, data in solid_files.items():
        (solid / rel).parent.mkdir(parents=True, exist_ok=True)
        (solid / rel).write_bytes(data)
    pack(SOLID_INSTALLER, "ZSSolid", files=solid, extra=["--error-url", ERROR_URL])
    if json.loads(run([a.pack, "inspect", "--json", inp / SOLID_INSTALLER]))["archive"]["form"] != "solid":
        raise SystemExit("the installer's archive is not solid by default")
    fixtures["solid"] = {"exe": SOLID_INSTALLER,
                         "files": {rel: hashlib.sha256(data).hexdigest() for rel, data in solid_files.items()}}

    # One changed byte in the install data (the licence text): the stub
    # embeds the package as it is.
    raw = work / "damaged.pkg"
    pack("tmp-package.bin", SOFTWARE, zip_path=archive, extra=common)
    (inp / "tmp-package.bin").replace(raw)
    data = raw.read_bytes()
    if data.count(DAMAGE_FROM) != 1:
        raise SystemExit("the licence text marker occurs %d times in the package" % data.count(DAMAGE_FROM))
    damaged = work / "damaged-changed.pkg"
    damaged.write_bytes(data.replace(DAMAGE_FROM, DAMAGE_TO))
    run([a.pack, "embed", "--package", damaged, "--stub", a.stub, "-o", inp / "zs-damaged.exe"])
    original = json.loads(run([a.pack, "inspect", "--json", raw]))
    changed = json.loads(run([a.pack, "inspect", "--json", inp / "zs-damaged.exe"], refused_ok=True))
    fixtures["damaged"] = {"exe": "zs-damaged.exe", "digest": changed["digest"],
                           "stored_digest": changed.get("storedDigest"),
                           "original_digest": original["digest"]}
    if changed["valid"] or changed["digest"] == original["digest"] or changed.get("storedDigest") != original["digest"]:
        raise SystemExit("the damaged package does not differ in its digest as intended")

    (inp / "fixtures.json").write_text(json.dumps(fixtures, ensure_ascii=False, indent=1), encoding="utf-8")
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
