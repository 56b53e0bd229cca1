#!/usr/bin/env python3
"""The uninstall entry and the uninstaller under Wine: an installer packed
with --uninstall is listed by Wine's own Apps & features (`uninstaller
--list`) under its name and version, `reg query` reads the entry's values in
the 64-bit view, and the QuietUninstallString run removes every installed
file and folder, the shortcut and the entry, and nothing else.  Without
--uninstall nothing is written to the registry.

    python3 tests/wine/test_uninstall.py [--build-dir build/win64] [--pack ...] [unittest options]
"""

import subprocess
import time
from pathlib import Path

from common import Paths, WineTestCase, main, pack_build, static_text, write_files
from winebox import WineBox
import pe_loader_rules
import pefile
from winebox import CONSOLE_ENCODING

MESSAGE_BOX_CLASS = "#32770"
IDOK, IDYES, IDNO = 1, 6, 7
NAME = "卸载演示"
ASKED = "问过再卸载"  # the interactive run's software
UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall" + "\\"
KEY = UNINSTALL_KEY + NAME
PLAIN = "无卸载演示"  # a name of its own: the session's registry outlives a test


class Uninstall(WineTestCase):

    def installer(self, out: Path, uninstall: bool, name: str = NAME) -> Path:
        files = write_files(self.work / "files", {
            name + "/demo-app.exe": Paths.demo_app.read_bytes(),
            name + "/说明.txt": "说明\r\n",
            name + "/数据/文本.txt": "".join("第 %d 行\r\n" % i for i in range(2000)),
        })
        (files / name / "数据" / "空文件夹").mkdir()
        return pack_build(out, name, files=files, shortcut=name + "\\demo-app.exe|" + name + "快捷方式",
                          version="3.1.4", publisher="示例公司", uninstall=uninstall)

    def install(self, exe: Path, target: Path) -> None:
        target.mkdir(parents=True, exist_ok=True)
        r = self.box.driver("run-watch", 240000, '"%s" /S /D=%s' % (self.win(exe), self.win(target)), timeout=300)
        self.assertFalse(r["timed_out"], r)
        self.assertEqual(r["exit_code"], 0, r)

    def listed(self) -> list:
        rc, out, _ = self.box.run("uninstaller", ["--list"], timeout=120, encoding=CONSOLE_ENCODING)
        self.assertEqual(rc, 0, out)
        return [line.split("|||", 1)[1] for line in out.splitlines() if "|||" in line]

    def test_entry_listed_read_back_and_removed_by_the_quiet_command(self):
        exe = self.installer(self.work / "setup" / "setup.exe", True)
        target = self.work / "程序"
        self.install(exe, target)
        folder = target / NAME
        uninstaller = folder / "卸载.exe"
        self.assertTrue(uninstaller.is_file(), "no uninstaller")
        # Read by pefile: a loadable image, and the details Explorer shows.
        pe_loader_rules.require(str(uninstaller))
        strings = {}
        for info in pefile.PE(str(uninstaller)).FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        self.assertEqual(strings.get("FileDescription"), NAME + " 卸载程序")
        self.assertEqual(strings.get("OriginalFilename"), "卸载.exe")
        self.assertEqual(strings.get("ProductVersion"), "3.1.4")
        shortcut = self.box.desktop_dir() / "卸载演示快捷方式.lnk"
        self.assertTrue(shortcut.is_file(), "no shortcut")

        self.assertIn(NAME, self.listed(), "Wine's Apps & features does not list it")
        quoted = '"%s"' % self.win(uninstaller)
        expected = {"DisplayName": NAME, "DisplayVersion": "3.1.4", "Publisher": "示例公司",
                    "UninstallString": quoted, "QuietUninstallString": quoted + " /S",
                    "InstallLocation": self.win(folder), "DisplayIcon": self.win(uninstaller),
                    "NoModify": "0x1", "NoRepair": "0x1"}
        for value, data in expected.items():
            self.assertEqual(self.box.reg_query(KEY, value), data, value)
        self.assertRegex(self.box.reg_query(KEY, "InstallDate") or "", r"^20\d{6}$")
        self.assertGreater(int(self.box.reg_query(KEY, "EstimatedSize") or "0", 16), 0)

        # The user's own file stays, and so does its folder.
        (folder / "数据" / "用户笔记.txt").write_text("mine")
        quiet = self.box.reg_query(KEY, "QuietUninstallString")
        r = self.box.driver("run-watch", 120000, quiet, timeout=180)
        self.assertFalse(r["timed_out"], r)
        self.assertEqual(r["exit_code"], 0, r)
        self.assertEqual([w["class"] for w in r["windows"] if w["ever_visible"]], [], "a window or box was shown")
        # The copy in the temporary folder deletes the uninstaller once it has ended.
        deadline = time.monotonic() + 180  # a loaded machine starts the copy late
        while uninstaller.exists() and time.monotonic() < deadline:
            time.sleep(0.5)
        left = sorted(str(p.relative_to(target)) for p in target.rglob("*"))
        self.assertEqual(left, [NAME, NAME + "/数据", NAME + "/数据/用户笔记.txt"])
        self.assertFalse(shortcut.exists(), "the shortcut is still there")
        self.assertIsNone(self.box.reg_query(KEY, "UninstallString"), "the entry is still there")
        self.assertNotIn(NAME, self.listed())

    def message_box(self, proc, title: str) -> dict:
        deadline = time.monotonic() + 60
        while True:
            boxes = [w for w in self.box.windows(visible=True) if w["class"] == MESSAGE_BOX_CLASS and w["title"] == title]
            if boxes:
                return boxes[0]
            self.assertTrue(proc.running, "the uninstaller ended without its box (exit %s)" % proc.poll())
            self.assertLess(time.monotonic(), deadline, "no box titled %s" % title)
            time.sleep(0.2)

    def test_by_hand_it_asks_then_says_what_was_done(self):
        exe = self.installer(self.work / "asked" / "setup.exe", True, ASKED)
        target = self.work / "asked-target"
        self.install(exe, target)
        uninstaller = target / ASKED / "卸载.exe"
        title = ASKED + " 卸载"
        # "No" changes nothing.
        proc = self.start(uninstaller)
        box = self.message_box(proc, title)
        self.assertIn(ASKED, static_text(box))
        self.assertEqual([b["id"] for b in WineBox.find_children(box, cls="Button")], [IDYES, IDNO])
        self.box.press(box["hwnd"], IDNO)
        self.assertEqual(self.wait_exit(proc), 0)
        self.assertTrue((target / ASKED / "demo-app.exe").is_file())
        self.assertIsNotNone(self.box.reg_query(UNINSTALL_KEY + ASKED, "UninstallString"))
        # "Yes" removes it, then a box says so.
        proc = self.start(uninstaller)
        self.box.press(self.message_box(proc, title)["hwnd"], IDYES)
        done = self.message_box(proc, title)
        self.assertEqual(static_text(done), "“%s”已从此电脑上删除。" % ASKED)
        self.box.press(done["hwnd"], IDOK)
        self.assertEqual(self.wait_exit(proc), 0)
        deadline = time.monotonic() + 180  # a loaded machine starts the copy late
        while (target / ASKED).exists() and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertEqual(list(target.iterdir()), [])
        self.assertIsNone(self.box.reg_query(UNINSTALL_KEY + ASKED, "UninstallString"))

    def test_without_the_setting_nothing_is_written_to_the_registry(self):
        exe = self.installer(self.work / "plain" / "setup.exe", False, PLAIN)
        target = self.work / "plain-target"
        self.install(exe, target)
        self.assertTrue((target / PLAIN / "demo-app.exe").is_file())
        self.assertIsNone(self.box.reg_query(UNINSTALL_KEY + PLAIN, "DisplayName"))
        self.assertNotIn(PLAIN, self.listed())
        self.assertFalse((target / PLAIN / "卸载.exe").exists())


    def test_a_signed_installer_writes_its_signed_uninstaller(self):
        """--sign-command signs the uninstaller when packing: the installation
        writes it unchanged, osslsigncode verifies it, and it uninstalls."""
        name = "签名卸载演示"
        key, cert = self.work / "key.pem", self.work / "cert.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=zipsetup test publisher"], check=True, capture_output=True,
                       timeout=120)
        files = write_files(self.work / "signed-files", {name + "/说明.txt": "说明\r\n"})
        sign = "osslsigncode sign -certs %s -key %s -h sha256 -in {in} -out {out}" % (cert, key)
        exe = pack_build(self.work / "setup" / "signed.exe", name, files=files, version="1.0.0", uninstall=True,
                         sign_command=sign)
        target = self.work / "签名"
        self.install(exe, target)
        uninstaller = target / name / "卸载.exe"
        for label, image in (("the installer", exe), ("the uninstaller written", uninstaller)):
            verify = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", image], capture_output=True,
                                    timeout=120)
            self.assertEqual(verify.returncode, 0, "%s: %s" % (label, verify.stdout.decode(errors="replace")[-300:]))
        quiet = self.box.reg_query(UNINSTALL_KEY + name, "QuietUninstallString")
        r = self.box.driver("run-watch", 120000, quiet, timeout=180)
        self.assertFalse(r["timed_out"], r)
        self.assertEqual(r["exit_code"], 0, r)
        deadline = time.monotonic() + 180  # a loaded machine starts the copy late
        while uninstaller.exists() and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertEqual(sorted(target.rglob("*")), [], "what the uninstall left")
        self.assertIsNone(self.box.reg_query(UNINSTALL_KEY + name, "UninstallString"), "the entry is still there")


if __name__ == "__main__":
    main(__doc__)
