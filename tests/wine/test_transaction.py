#!/usr/bin/env python3
"""An installation is all or nothing under Wine: a cancel clicked while the
archive is written (or a moment later, while the files come out) leaves the
installation folder as it was; an upgrade whose earlier uninstaller another
program holds open fails, leaves the earlier version whole, and that
version's own uninstaller still removes it.

    python3 tests/wine/test_transaction.py [--build-dir build/win64] [--pack ...] [unittest options]
"""

import os
import time

from common import Paths, WineTestCase, main, snapshot
from installer import ACCEPT, PATH, REJECT

NAME = "事务软件"
UNINSTALL_KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + NAME


class Transaction(WineTestCase):

    def installer(self, out_name: str, version: str, files: dict):
        return self.release(NAME, out_name, version, files)

    def test_a_cancel_while_the_archive_is_written_leaves_the_folder_as_it_was(self):
        # Incompressible, so that writing and extracting take a while.
        exe = self.installer("big.exe", "1.0.0", {"大文件.bin": os.urandom(96 << 20), "说明.txt": "big\r\n"})
        target = self.work / "cancelled"
        target.mkdir()
        (target / "别人的.txt").write_text("not ours")
        before = snapshot(target)
        proc = self.start(exe)
        window = self.installer_window(exe)
        controls = self.accept_licence(window)
        self.box.settext(controls[PATH]["hwnd"], self.win(target))
        self.box.click(controls[ACCEPT]["hwnd"])
        archive = target / (NAME + "安装包文件.zip")
        self.wait_for("the archive to be written", lambda: archive.exists() or (target / NAME).exists(), 60, 0.05)
        self.box.click(controls[REJECT]["hwnd"])
        self.wait_exit(proc, 180)
        self.assertEqual(snapshot(target), before)
        self.assertIsNone(self.box.reg_query(UNINSTALL_KEY, "UninstallString"), "an entry was left")

    def test_an_upgrade_over_a_held_uninstaller_fails_and_leaves_the_earlier_version_removable(self):
        old = {"程序.txt": "version 1\r\n", "数据/表.dat": "table 1\r\n"}
        new = {"程序.txt": "version 2\r\n", "数据/表.dat": "table 2\r\n", "新.txt": "only in 2\r\n"}
        target = self.work / "upgrade"
        target.mkdir()
        self.assertEqual(self.run_silent(self.installer("v1.exe", "1.0.0", old), "/S /D=%s" % self.win(target)), 0)
        folder = target / NAME
        before = {p: p.read_bytes() for p in folder.rglob("*") if p.is_file()}
        uninstaller = folder / "卸载.exe"
        holder = self.start(Paths.driver, ["hold", self.win(uninstaller), 120000])
        self.wait_for("the uninstaller to be held", lambda: b"held" in holder.stdout_path.read_bytes(), 60)
        log = self.work / "upgrade.log"
        code = self.run_silent(self.installer("v2.exe", "2.0.0", new),
                               "/S /LOG=%s /D=%s" % (self.win(log), self.win(target)))
        self.assertNotEqual(code, 0)
        text = log.read_bytes().decode("utf-8-sig")
        self.assertIn("已撤销本次安装所做的全部更改，恢复为安装前的状态。", text)
        self.assertEqual({p: p.read_bytes() for p in folder.rglob("*") if p.is_file()}, before)
        self.assertEqual(self.box.reg_query(UNINSTALL_KEY, "DisplayVersion"), "1.0.0")
        holder.kill()
        self.wait_exit(holder, 30)
        self.assertEqual(self.run_silent(uninstaller, "/S"), 0)
        deadline = time.monotonic() + 180  # the copy that removes the uninstaller starts late on a loaded machine
        while folder.exists() and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertFalse(folder.exists(), sorted(str(p) for p in folder.rglob("*")))
        self.assertIsNone(self.box.reg_query(UNINSTALL_KEY, "UninstallString"))


if __name__ == "__main__":
    main(__doc__)
