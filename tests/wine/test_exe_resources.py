#!/usr/bin/env python3
"""The installer executable as Windows reads it, under Wine: the version
strings GetFileVersionInfoW / VerQueryValueW give back, the icon
ExtractIconExW gives for the file (the package's pixels), and an installer
signed after packing with a certificate made at test time, which osslsigncode
verifies, inspect reports signed, and which then installs.

    python3 tests/wine/test_exe_resources.py [--build-dir build/win64] [--pack ...] [unittest options]
"""

import os
import subprocess
import tempfile
from pathlib import Path

from common import PALETTE, Paths, WineTestCase, dib_4bpp, ico_file, main, pack_inspect, run_pack, write_files

NAME = "资源演示"
PUBLISHER = "演示公司 Ltd."
COPYRIGHT = "© 2026 演示公司"
VERSION = "3.14.15.9"
# Palette colours of the four quadrants, top-left, top-right, bottom-left,
# bottom-right.
QUADRANTS = [9, 10, 12, 14]


def quadrant_icon() -> bytes:
    def pixel(size):
        return lambda x, y: QUADRANTS[(2 * y) // size * 2 + (2 * x) // size]
    return ico_file([(s, dib_4bpp(s, pixel(s))) for s in (32, 16)])


def expected_pixel(x: int, y: int, size: int) -> tuple:
    return tuple(PALETTE[QUADRANTS[(2 * y) // size * 2 + (2 * x) // size]])


class ExeResources(WineTestCase):

    def pack(self, name: str) -> Path:
        files = write_files(self.work / "files", {"资源演示/程序.txt": "程序\r\n", "资源演示/说明.txt": "说明"})
        (self.work / "app.ico").write_bytes(quadrant_icon())
        out = self.work / name
        args = ["build", "--name", NAME, "--files", files, "--icon", self.work / "app.ico", "--version", VERSION,
                "--publisher", PUBLISHER, "--copyright", COPYRIGHT, "--stub", Paths.stub, "--salt-file", Paths.salt,
                "-o", out]
        run_pack(*args)
        return out

    def test_version_strings_and_the_icon_as_windows_reads_them(self):
        exe = self.pack("资源 安装.exe")
        info = self.box.driver("versioninfo", self.win(exe))
        self.assertEqual(info["translations"], ["080404b0"])
        self.assertEqual((info["file_version"], info["product_version"]), (VERSION, VERSION))
        self.assertEqual(info["strings"], {
            "CompanyName": PUBLISHER, "FileDescription": NAME + " 安装程序", "FileVersion": VERSION,
            "LegalCopyright": COPYRIGHT, "OriginalFilename": "资源 安装.exe", "ProductName": NAME,
            "ProductVersion": VERSION})

        icon = self.box.driver("exeicon", self.win(exe))
        self.assertEqual(icon["groups"], 1)
        for kind, size in (("large", 32), ("small", 16)):
            with self.subTest(kind):
                image = icon[kind]
                self.assertEqual((image["width"], image["height"]), (size, size))
                pixels = bytes.fromhex(image["pixels"])
                wrong = []
                for y in range(size):
                    for x in range(size):
                        b, g, r, a = pixels[(y * size + x) * 4:(y * size + x) * 4 + 4]
                        if (r, g, b, a) != expected_pixel(x, y, size) + (255,):
                            wrong.append((x, y, (r, g, b, a)))
                self.assertEqual(wrong[:5], [], "%d pixels differ from the package's icon" % len(wrong))

    def test_a_signed_installer_verifies_is_reported_signed_and_installs(self):
        exe = self.pack("unsigned.exe")
        with tempfile.TemporaryDirectory(prefix="zipsetup-signing-") as keys:
            key, cert = Path(keys, "key.pem"), Path(keys, "cert.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key),
                            "-out", str(cert), "-days", "2", "-subj", "/CN=zipsetup test publisher"],
                           check=True, capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
            signed = self.work / "signed setup.exe"
            subprocess.run(["osslsigncode", "sign", "-certs", str(cert), "-key", str(key), "-n", NAME, "-h", "sha256",
                            "-in", str(exe), "-out", str(signed)], check=True, capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=120)
            verify = subprocess.run(["osslsigncode", "verify", "-CAfile", str(cert), "-in", str(signed)],
                                    capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
            self.assertEqual(verify.returncode, 0, verify.stdout.decode(errors="replace")[-500:])
        info = pack_inspect(signed)
        self.assertTrue(info["valid"], info)
        self.assertTrue(info["signed"])
        self.assertEqual(info["certificateTable"]["offset"], exe.stat().st_size)
        self.assertEqual(info["certificateTable"]["offset"] + info["certificateTable"]["size"], signed.stat().st_size)

        target = self.work / "装在这里"
        target.mkdir()
        code, _ = self.install(signed, self.win(target))
        self.assertEqual(code, 0)
        self.assertEqual((target / "资源演示" / "程序.txt").read_bytes(), "程序\r\n".encode())
        self.assertEqual((target / "资源演示" / "说明.txt").read_bytes(), "说明".encode())


if __name__ == "__main__":
    os.environ.pop("SOURCE_DATE_EPOCH", None)
    main(__doc__)
