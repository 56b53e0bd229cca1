#!/usr/bin/env python3
"""A machine others share, under Wine: a junction (Wine follows a symbolic
link as one) planted in an upgrade's folder changes nothing outside the
installation and the upgrade ends 1603 naming it. Folders code page 936
cannot hold: a user profile named in Hangul, and a Hangul /D= that is
there, install (by their short names) and uninstall; a Hangul /D= not
there yet is refused by name and nothing is made.

    python3 tests/wine/test_shared_machine.py [--build-dir build/win64] [--pack ...] [unittest options]
"""

import os

from common import WineTestCase, main, pack_build, snapshot, write_files

NAME = "共享软件"
UNINSTALL_KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + NAME


class SharedMachine(WineTestCase):

    def installer(self, out_name: str, version: str, files: dict):
        return self.release(NAME, out_name, version, files)

    def test_a_link_planted_in_an_upgrades_folder_changes_nothing_outside(self):
        files = {"程序.txt": "version 1\r\n", "plugins/version.dll": "plugin 1\r\n"}
        target = self.work / "apps"
        target.mkdir()
        self.assertEqual(self.run_silent(self.installer("v1.exe", "1.0.0", files), "/S /D=%s" % self.win(target)), 0)
        other = self.work / "other-program"
        other.mkdir()
        (other / "version.dll").write_text("the other program's own")
        plugins = target / NAME / "plugins"
        for f in plugins.iterdir():
            f.unlink()
        plugins.rmdir()
        os.symlink(other, plugins)
        before = snapshot(other)
        log = self.work / "upgrade.log"
        v2 = {"程序.txt": "version 2\r\n", "plugins/version.dll": "plugin 2, planted elsewhere\r\n"}
        code = self.run_silent(self.installer("v2.exe", "2.0.0", v2),
                               "/S /LOG=%s /D=%s" % (self.win(log), self.win(target)))
        self.assertEqual(code, 1603)
        self.assertEqual(snapshot(other), before)
        self.assertEqual((target / NAME / "程序.txt").read_bytes(), "version 1\r\n".encode())
        text = log.read_bytes().decode("utf-8-sig")
        self.assertIn("安装路径上的文件夹是一个链接（联接点或符号链接），为安全起见未做任何更改：" + self.win(plugins), text)
        self.assertEqual(self.box.reg_query(UNINSTALL_KEY, "DisplayVersion"), "1.0.0")
        # The uninstall keeps the link and what it leads to.
        self.assertEqual(self.run_silent(target / NAME / "卸载.exe", "/S"), 1603)
        self.assertEqual(snapshot(other), before)
        self.assertFalse((target / NAME / "程序.txt").exists())
        self.assertTrue(plugins.is_symlink())

    def test_a_hangul_directory_installs_when_it_exists_and_is_refused_by_name_when_not(self):
        exe = self.installer("setup.exe", "1.0.0", {"程序.txt": "program\r\n"})
        # There already: Windows names it in ASCII by its short alias, the same folder.
        there = self.work / "앱"
        there.mkdir()
        self.assertEqual(self.run_silent(exe, "/S /D=%s" % self.win(there)), 0)
        self.assertEqual((there / NAME / "程序.txt").read_bytes(), b"program\r\n")
        self.assertEqual(self.run_silent(there / NAME / "卸载.exe", "/S"), 0)
        self.assertFalse((there / NAME / "程序.txt").exists())
        self.assertIsNone(self.box.reg_query(UNINSTALL_KEY, "UninstallString"))
        # Not there yet: no name for it in GBK; refused by name, nothing made.
        log = self.work / "hangul.log"
        before = snapshot(self.work)
        code = self.run_silent(exe, "/S /LOG=%s /D=%s" % (self.win(log), self.win(self.work / "새 폴더")))
        self.assertEqual(code, 1603)
        text = log.read_bytes().decode("utf-8-sig")
        self.assertIn("路径中含有无法在中文（GBK）编码中表示的字符，无法安装到此位置：", text)
        self.assertIn("\\□ □□\\", text)
        self.assertNotIn("以管理员身份运行", text)
        self.assertEqual({k: v for k, v in snapshot(self.work).items() if k != log.name}, before)

    def test_a_user_profile_in_hangul_installs_per_user_with_its_shortcut_and_uninstalls(self):
        """The prefix's user shell folders pointed into a profile named in
        Hangul: a --scope user installation goes there (by the folders'
        short names), makes the shortcut on that desktop, and uninstalls."""
        profile = self.work / "김민준"
        (profile / "AppData" / "Local").mkdir(parents=True)
        (profile / "Desktop").mkdir()
        folders = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"
        saved = {v: self.box.reg_query(folders, v) for v in ("Local AppData", "Desktop")}
        for value, folder in (("Local AppData", profile / "AppData" / "Local"), ("Desktop", profile / "Desktop")):
            self.box.reg_add(folders, value, self.win(folder), "REG_EXPAND_SZ")
        try:
            exe = pack_build(self.work / "setup" / "user.exe", NAME, uninstall=True, version="1.0.0", scope="user",
                             files=write_files(self.work / "files", {NAME + "/程序.txt": "program\r\n"}),
                             shortcut=NAME + "\\程序.txt")
            log = self.work / "user.log"
            self.assertEqual(self.run_silent(exe, "/S /LOG=%s" % self.win(log)), 0,
                             log.read_bytes().decode("utf-8-sig", "replace") if log.exists() else "")
            installed = profile / "AppData" / "Local" / "Programs" / NAME
            self.assertEqual((installed / "程序.txt").read_bytes(), b"program\r\n")
            self.assertEqual([p.suffix for p in (profile / "Desktop").iterdir()], [".lnk"])
            self.assertIsNotNone(self.box.reg_query("HKCU" + UNINSTALL_KEY[4:], "UninstallString"))
            self.assertEqual(self.run_silent(installed / "卸载.exe", "/S"), 0)
            self.assertFalse((installed / "程序.txt").exists())
            self.assertEqual(list((profile / "Desktop").iterdir()), [])
            self.assertIsNone(self.box.reg_query("HKCU" + UNINSTALL_KEY[4:], "UninstallString"))
        finally:
            for value, data in saved.items():
                if data is not None:
                    self.box.reg_add(folders, value, data, "REG_EXPAND_SZ")

if __name__ == "__main__":
    main(__doc__)
