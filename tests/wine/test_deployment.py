#!/usr/bin/env python3
"""Deployment contexts under Wine: a user's own installation (--scope user)
lands in the user's AppData\\Local\\Programs with its entry under
HKEY_CURRENT_USER as `reg query` reads it; /D= makes a folder that is not
there; a second run while an interactive one is open ends with 1618; an
upgrade over a file another program holds open ends with 32 and changes no
file.

    python3 tests/wine/test_deployment.py [--build-dir build/win64] [--pack ...] [unittest options]
"""

from common import Paths, WineTestCase, main

NAME = "部署软件"
USER_NAME = "用户软件"  # the prefix is shared: a name no other test installs under HKLM
UNINSTALL = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"


class Deployment(WineTestCase):

    def installer(self, out_name: str, version: str, files: dict, name: str = NAME, **options):
        return self.release(name, out_name, version, files, **options)

    def test_a_users_own_installation_goes_to_the_users_places(self):
        exe = self.installer("user.exe", "1.0.0", {"说明.txt": "user scope\r\n"}, USER_NAME, scope="user")
        self.assertEqual(self.run_silent(exe, "/S"), 0)
        programs = self.box.user_dir() / "AppData" / "Local" / "Programs"
        self.assertEqual((programs / USER_NAME / "说明.txt").read_bytes(), b"user scope\r\n")
        location = self.box.reg_query("HKCU" + UNINSTALL + USER_NAME, "InstallLocation")
        self.assertEqual(location, self.win(programs / USER_NAME))
        self.assertIsNone(self.box.reg_query("HKLM" + UNINSTALL + USER_NAME, "InstallLocation"),
                          "an entry under HKLM as well")

    def test_a_missing_folder_is_made(self):
        exe = self.installer("made.exe", "1.0.0", {"说明.txt": "made\r\n"})
        target = self.work / "不存在" / "两层"
        self.assertEqual(self.run_silent(exe, "/S /D=%s" % self.win(target)), 0)
        self.assertEqual((target / NAME / "说明.txt").read_bytes(), b"made\r\n")

    def test_a_second_run_while_one_is_open_ends_with_1618(self):
        exe = self.installer("twice.exe", "1.0.0", {"说明.txt": "twice\r\n"})
        target = self.work / "twice"
        first = self.start(exe)
        self.installer_window(exe)
        self.assertEqual(self.run_silent(exe, "/S /D=%s" % self.win(target), 60), 1618)
        self.assertFalse(target.exists(), "the second run wrote something")
        self._end_processes()
        self.wait_exit(first, 60)

    def test_an_upgrade_over_a_file_in_use_ends_with_32_and_changes_nothing(self):
        old = {"程序.txt": "version 1\r\n", "数据/表.dat": "table 1\r\n"}
        new = {"程序.txt": "version 2\r\n", "数据/表.dat": "table 2\r\n", "新.txt": "only in 2\r\n"}
        target = self.work / "upgrade"
        target.mkdir()
        self.assertEqual(self.run_silent(self.installer("v1.exe", "1.0.0", old), "/S /D=%s" % self.win(target)), 0)
        held = target / NAME / "程序.txt"
        holder = self.start(Paths.driver, ["hold", self.win(held), 120000])
        self.wait_for("the file to be held", lambda: b"held" in holder.stdout_path.read_bytes(), 60)
        log = self.work / "upgrade.log"
        code = self.run_silent(self.installer("v2.exe", "2.0.0", new),
                               "/S /LOG=%s /D=%s" % (self.win(log), self.win(target)))
        self.assertEqual(code, 32)
        for rel, content in old.items():
            self.assertEqual((target / NAME / rel).read_bytes(), content.encode("utf-8"), rel)
        self.assertFalse((target / NAME / "新.txt").exists())
        self.assertFalse((target / (NAME + "安装包文件.zip")).exists(), "the archive stays")
        text = log.read_bytes().decode("utf-8-sig")
        self.assertIn(self.win(held), text)
        self.assertIn("退出代码：32", text)
        self._end_processes()


if __name__ == "__main__":
    main(__doc__)
