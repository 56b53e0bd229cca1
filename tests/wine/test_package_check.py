#!/usr/bin/env python3
"""The installer's package check under Wine: a sound installer made by the
packaging tool starts, passes its check and shows its window; a damaged
package is refused with its message box before the window ever appears.

    python3 tests/wine/test_package_check.py [--build-dir build/win64] [--pack ...] [unittest options]
"""

import shutil
import time
from pathlib import Path

from common import (ACCEPT, CONTENT, IDOK, INSTALLER_CLASS, MESSAGE_BOX_CLASS, OUTER_DIGEST, REJECT, FIELD_TAGS,
                    Paths, WineBox, WineTestCase, between, install_data_of, integrity_digest, main, marker,
                    pack_build, pack_embed, pack_inspect, raw_package, run_pack, static_text, write_files)

BOX_TITLE = "安装程序已经损坏"
MISMATCH_TAIL = "\r\n安装程序不完整！无法安装，请重新下载！"
NO_ARCHIVE_TAIL = "\r\n\r\n安装程序已经损坏！无法安装，请重新下载！"
MB_ICON_STATIC_ID = 1088  # the icon of a Wine message box (stc1 + 0x3f)


def flip_archive_byte(package: bytes) -> bytes:
    """One byte inside the archive bytes changed (the middle one, low bit)."""
    s, e = between(package, marker(FIELD_TAGS["packageBytes"]), marker(FIELD_TAGS["packageBytes"], True))
    data = bytearray(package)
    data[(s + e) // 2] ^= 0x01
    return bytes(data)


class PackageCheck(WineTestCase):

    def change_text_byte(self, package: bytes) -> bytes:
        """One byte of the licence title changed: "ABC" becomes "ABD"."""
        s, e = between(package, marker(FIELD_TAGS["licenseTitle"]), marker(FIELD_TAGS["licenseTitle"], True))
        self.assertEqual(package[s:e], b"ABC", "the licence title of the sound package")
        return package[:s + 2] + b"D" + package[s + 3:]

    def uppercase_digest(self, package: bytes) -> bytes:
        s, e = between(package, marker(OUTER_DIGEST), marker(OUTER_DIGEST, True))
        digest = package[s:e]
        self.assertNotEqual(digest.upper(), digest, "the digest has no letter to change")
        return package[:s] + digest.upper() + package[e:]

    def make_files(self) -> Path:
        return write_files(self.work / "files", {"软件/程序.txt": "程序\r\n", "软件/说明.txt": "说明"})

    def raw(self) -> bytes:
        """A sound raw package made by the tool, with the licence title ABC."""
        out = pack_build(self.work / "sound.bin", "软件", files=self.make_files(), license_title="ABC")
        return out.read_bytes()

    def test_sound_installer_passes_the_check_shows_its_window_and_closes_with_0(self):
        files = self.make_files()
        exe = pack_build(self.work / "good setup.exe", "软件", files=files, license_title="许可 ABC",
                         notice_title="安装 ABC")
        self.assertTrue(pack_inspect(exe)["valid"])
        proc = self.start(exe)
        window = self.installer_window(exe)
        self.assertTrue(window["visible"])
        self.assertEqual(window["title"], "许可 ABC")
        controls = self.controls(window)
        self.assertEqual(controls[CONTENT]["text"], "软件使用许可协议：无")
        self.assertEqual((controls[ACCEPT]["text"], controls[REJECT]["text"]), ("接 受", "拒 绝"))
        # No message box of the installer's process.
        self.assertEqual([w for w in self.box.windows(pid=window["pid"]) if w["class"] == MESSAGE_BOX_CLASS], [])
        self.box.close(window["hwnd"])
        self.assertTrue(self.box.wait_gone(window["hwnd"], timeout=30), "the window did not close")
        self.assertEqual(self.wait_exit(proc), 0)

    def test_refused_packages_show_their_box_and_never_the_window(self):
        salt = Paths.salt.read_bytes()
        fields = {"softwareName": "软件", "licenseTitle": "许可", "setupText": "说明"}
        cases = [
            # (label, exe name, package bytes from the sound package, expected tail)
            ("archive byte changed", "损坏的安装程序.exe", flip_archive_byte, MISMATCH_TAIL),
            ("licence title byte changed", "setup title.exe", self.change_text_byte, MISMATCH_TAIL),
            ("stored digest in uppercase", "upper.exe", self.uppercase_digest, MISMATCH_TAIL),
            ("archive field empty, digest sound", "空的安装包.exe",
             lambda p: raw_package(dict(fields, packageBytes=b""), salt=salt), NO_ARCHIVE_TAIL),
            ("archive field missing, digest sound", "no archive.exe",
             lambda p: raw_package(fields, salt=salt), NO_ARCHIVE_TAIL),
            # Both faults: the digest is tested first.
            ("archive field empty, digest wrong", "both.exe",
             lambda p: raw_package(dict(fields, packageBytes=b""), digest="0" * 54), MISMATCH_TAIL),
            # The stub alone has no package section: an empty package.
            ("no package at all", "bare stub.exe", None, MISMATCH_TAIL),
        ]
        sound = self.raw()
        for label, name, make, tail in cases:
            with self.subTest(label):
                if make is None:
                    package = b""
                    exe = self.work / name
                    shutil.copy2(Paths.stub, exe)
                else:
                    package = make(sound)
                    self.assertNotEqual(package, sound)
                    (self.work / "package.bin").write_bytes(package)
                    exe = pack_embed(self.work / "package.bin", self.work / name)
                computed = integrity_digest(install_data_of(package) if package else b"", salt)
                self.assertRegex(computed, r"^[0-9a-f]{54}$")
                expected = name + "\r\n" + computed + tail if tail == MISMATCH_TAIL else name + tail
                if make is None:
                    # inspect says plainly that a bare stub holds no package.
                    p = run_pack("inspect", "--json", "--salt-file", Paths.salt, exe, check=False)
                    self.assertEqual(p.returncode, 2, p.stdout)
                    self.assertIn("not an installer: no package section", p.stderr.decode())
                else:
                    info = pack_inspect(exe)
                    self.assertFalse(info["valid"], info)
                    self.assertEqual(info["digest"], computed)
                    self.assertEqual(info.get("refusal"), expected)
                self.check_refusal(exe, expected)

    def check_refusal(self, exe: Path, expected_text: str) -> None:
        """Starts exe, watches the window list until the box shows (the
        installer's window must never be visible), checks the box, presses OK
        and expects the process to end with 0."""
        proc = self.start(exe)
        want = self.win(exe).lower()
        deadline = time.monotonic() + 60
        box = None
        while box is None:
            windows = self.box.windows()
            mine = [w for w in windows if w["exe"].lower() == want]
            shown = [w for w in mine if w["class"] == INSTALLER_CLASS and w["visible"]]
            self.assertEqual(shown, [], "the installer window was shown for a refused package")
            boxes = [w for w in mine if w["class"] == MESSAGE_BOX_CLASS and w["visible"]]
            if boxes:
                box = boxes[0]
                break
            self.assertTrue(proc.running, "the installer ended without its box (exit %s)" % proc.poll())
            self.assertLess(time.monotonic(), deadline, "no message box appeared")
            time.sleep(0.2)
        self.assertEqual(box["title"], BOX_TITLE)
        self.assertEqual(box["owner"], 0, "the box has no owner window")
        self.assertEqual(static_text(box), expected_text)
        buttons = WineBox.find_children(box, cls="Button")
        self.assertEqual([b["id"] for b in buttons], [IDOK], "one OK button")
        self.assertIsNotNone(WineBox.find_child(box, cls="Static", id=MB_ICON_STATIC_ID), "the error icon")
        # While the box is up, the installer's window (if created) stays hidden.
        for w in self.box.windows(pid=box["pid"]):
            if w["class"] == INSTALLER_CLASS:
                self.assertFalse(w["visible"])
        self.box.press(box["hwnd"], IDOK)
        self.assertTrue(self.box.wait_gone(box["hwnd"], timeout=30), "the box stayed after OK")
        self.assertEqual(self.wait_exit(proc), 0)
        self.assertEqual(self.box.windows(pid=box["pid"]), [], "windows left after the process ended")


if __name__ == "__main__":
    main(__doc__)
