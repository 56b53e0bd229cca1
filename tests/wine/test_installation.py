#!/usr/bin/env python3
"""Installations under Wine against the real system: the directory proposed
from a real uninstall registry entry, the ending of listed processes, files
with GBK names and their times, the desktop shortcut and the start of the
installed program.

    python3 tests/wine/test_installation.py [--build-dir build/win64] [--pack ...] [unittest options]
"""

import calendar
import io
import shutil
import struct
import zipfile
from pathlib import Path

from common import (ACCEPT, MESSAGE_BOX_CLASS, PATH, Paths, WineTestCase, main, pack_build, static_text,
                    write_files)

IDCONTINUE = 11

UNINSTALL = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"
UNINSTALL_32 = r"HKLM\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall"
PROGRAM_FILES_X86 = r"C:\Program Files (x86)"  # 64-bit Windows: both Program Files folders exist
DEMO_TITLE = "zipsetup 演示"


def ut_extra(mtime: int) -> bytes:
    """An extended-timestamp extra block holding the modification time."""
    return struct.pack("<HHBI", 0x5455, 5, 1, mtime)


def make_zip(path: Path, members: list) -> Path:
    """members: (name, bytes or None for a folder, DOS date_time, Unix mtime or None)."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, date_time, mtime in members:
            info = zipfile.ZipInfo(name, date_time=date_time)
            if data is None:
                info.external_attr = 0x10
            if mtime is not None:
                info.extra = ut_extra(mtime)
            z.writestr(info, data or b"")
    path.write_bytes(buf.getvalue())
    return path


class Installation(WineTestCase):

    def proposal(self, exe: Path) -> str:
        """The path box's text of the installer exe, which is then closed."""
        proc = self.start(exe)
        window = self.installer_window(exe)
        text = self.controls(window)[PATH]["text"]
        self.box.close(window["hwnd"])
        self.assertEqual(self.wait_exit(proc), 0)
        return text

    def test_uninstall_entry_proposes_its_parent_directory(self):
        # (label, software name, key root, UninstallString or None, folders made, proposal)
        cases = [
            ("entry and folder", "ApFoo", UNINSTALL, r"C:\Apps\ApFoo\uninst.exe", [r"C:\Apps\ApFoo"], "C:\\Apps\\"),
            ("Chinese names", "测试软件", UNINSTALL, r"C:\应用 目录\测试软件\卸载.exe", [r"C:\应用 目录\测试软件"],
             "C:\\应用 目录\\"),
            ("name inside a longer folder name", "ApBar", UNINSTALL, r"C:\Apps2\ApBarX\uninst.exe",
             [r"C:\Apps2\ApBarX", r"C:\Apps2\ApBar"], "C:\\Apps2\\"),
            ("folder gone", "ApGone", UNINSTALL, r"C:\Apps\ApGone\uninst.exe", [], PROGRAM_FILES_X86),
            ("other letter case", "ApCase", UNINSTALL, r"C:\Apps3\apcase\uninst.exe", [r"C:\Apps3\apcase"],
             PROGRAM_FILES_X86),
            ("entry only in the 32-bit view", "ApWow", UNINSTALL_32, r"C:\Apps4\ApWow\uninst.exe",
             [r"C:\Apps4\ApWow"], PROGRAM_FILES_X86),
            ("no entry", "ApNone", None, None, [], PROGRAM_FILES_X86),
        ]
        files = write_files(self.work / "files", {"x/readme.txt": "x"})
        for label, name, root, value, folders, expected in cases:
            with self.subTest(label):
                for folder in folders:
                    self.box.linux_path(folder).mkdir(parents=True, exist_ok=True)
                if root is not None:
                    self.box.reg_add(root + "\\" + name, "UninstallString", value)
                    self.assertEqual(self.box.reg_query(root + "\\" + name, "UninstallString"), value)
                exe = pack_build(self.work / (name + ".exe"), name, files=files)
                self.assertEqual(self.proposal(exe), expected)


    def demo_app(self, path: Path) -> Path:
        path.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(Paths.demo_app, path)
        return path

    def test_listed_processes_are_ended_and_others_kept(self):
        # Two copies of the demo software under the listed name, one under
        # another name; each shows its greeting box and keeps running.
        listed = [self.demo_app(self.work / "a" / "waiter.exe"), self.demo_app(self.work / "b" / "waiter.exe")]
        other = self.demo_app(self.work / "c" / "other.exe")
        running = {exe: self.start(exe) for exe in listed + [other]}
        wanted = {self.win(exe).lower() for exe in running}
        self.wait_for("the three greeting boxes", lambda: wanted <= {
            w["exe"].lower() for w in self.box.windows(visible=True) if w["title"] == DEMO_TITLE})

        # The installer has the listed name itself: it must not end itself.
        # The name is listed in capitals: Windows compares program names
        # case-blind, so the waiters end all the same. Pieces that match
        # nothing: an empty one, a part of a name (blanks around a name are
        # trimmed, so they would).
        # Packed from a folder at the default level: deflated, stored and
        # empty members come out as they went in.
        contents = {"EndTest/readme.txt": "installed",
                    "EndTest/数据/文本.txt": "".join("line %d of the text\r\n" % (i % 700) for i in range(20000)),
                    "EndTest/程序.bin": Paths.demo_app.read_bytes(),
                    "EndTest/空.txt": b""}
        files = write_files(self.work / "files", contents)
        exe = pack_build(self.work / "setup" / "waiter.exe", "EndTest", files=files,
                         end_processes="WAITER.EXE,, other.ex")
        target = self.work / "target"
        target.mkdir()
        for exe_path, proc in running.items():
            self.assertTrue(proc.running, "%s ended before the installation" % exe_path)
        # Interactive: asked first, the box names both listed programs;
        # "继续" closes them.
        proc = self.start(exe)
        window = self.installer_window(exe)
        controls = self.accept_licence(window)
        self.box.settext(controls[PATH]["hwnd"], self.win(target))
        self.box.click(controls[ACCEPT]["hwnd"])
        question = self.box.wait_window(cls=MESSAGE_BOX_CLASS, pid=window["pid"], visible=True, timeout=60)
        self.assertEqual(static_text(question).count("waiter.exe (PID "), 2, static_text(question))
        for exe_path, running_proc in running.items():
            self.assertTrue(running_proc.running, "%s ended before the answer" % exe_path)
        self.box.press(question["hwnd"], IDCONTINUE)
        self.assertEqual(self.wait_exit(proc, 180), 0)
        self.assertEqual((target / "EndTest" / "readme.txt").read_text(), "installed",
                         "the installation did not complete")
        for name, content in contents.items():
            expected = content.encode("utf-8") if isinstance(content, str) else content
            self.assertEqual((target / name).read_bytes(), expected, name)

        for exe_path in listed:
            self.assertEqual(self.wait_exit(running[exe_path], 30), 0)
        self.assertTrue(running[other].running, "a process with a name not listed was ended")
        boxes = {w["exe"].lower() for w in self.box.windows(visible=True) if w["title"] == DEMO_TITLE}
        self.assertEqual(boxes, {self.win(other).lower()})

    def test_installations_write_files_with_times_make_the_shortcut_and_start_the_program(self):
        demo = Paths.demo_app.read_bytes()
        t_ut, t_dir = 1500000000, (2020, 1, 2, 3, 4, 6)
        t_dos = (2019, 5, 6, 7, 8, 10)
        cases = [
            # (label, name, target folder (no trailing backslash given when it
            #  ends in a letter), shortcut setting, members, program, arguments,
            #  expected shortcut name, target below the folder, description)
            ("named shortcut, program with arguments", "中文软件", "安装 目录",
             "中文软件\\程序.exe|中文 快捷方式|快捷方式的说明",
             [("中文软件/", None, t_dir, None),
              ("中文软件/子目录/", None, t_dir, None),
              ("中文软件/有时间.txt", "带时间的文件".encode("gbk"), t_dir, t_ut),
              ("中文软件/子目录/无时间.txt", b"DOS time only", t_dos, None),
              ("中文软件/程序.exe", demo, t_dir, t_ut)],
             "中文软件\\程序.exe", "--quiet 参数一",
             "中文 快捷方式", "中文软件\\程序.exe", "快捷方式的说明"),
            ("empty shortcut setting: defaults", "默认软件", "默认\\", None,
             [("默认软件/", None, t_dir, None),
              ("默认软件/默认软件.exe", demo, t_dir, t_ut)],
             "默认软件\\默认软件.exe", "--quiet",
             "默认软件", "默认软件\\默认软件.exe", "默认软件 - 桌面快捷图标"),
        ]
        for (label, name, folder, shortcut_setting, members, program, arguments, lnk_name, lnk_target,
             description) in cases:
            with self.subTest(label):
                setup_dir = self.work / ("setup-" + name)
                setup_dir.mkdir()
                archive = make_zip(self.work / (name + ".zip"), members)
                exe = pack_build(setup_dir / "setup.exe", name, zip=archive, shortcut=shortcut_setting,
                                 run=program + " " + arguments)
                target = self.work / folder.rstrip("\\")
                target.mkdir()
                target_text = self.win(target) + ("\\" if folder.endswith("\\") else "")
                install_dir = self.win(target) + "\\"

                code, _ = self.install(exe, target_text)
                self.assertEqual(code, 0)

                # Files, with their GBK names as UTF-8 names here, and times.
                for member, data, date_time, mtime in members:
                    path = target / member.rstrip("/")
                    if data is None:
                        self.assertTrue(path.is_dir(), member)
                        continue
                    self.assertEqual(path.read_bytes(), data, member)
                    expected = mtime if mtime is not None else calendar.timegm(date_time + (0, 0, 0))
                    self.assertAlmostEqual(path.stat().st_mtime, expected, delta=2, msg=member)
                self.assertFalse((target / (name + "安装包文件.zip")).exists(), "temporary archive left")

                # The shortcut on the current user's desktop.
                lnk = self.box.desktop_dir() / (lnk_name + ".lnk")
                self.assertTrue(lnk.is_file(), "no %s on the desktop" % lnk.name)
                info = self.box.lnk(lnk)
                self.assertEqual(info["target"].lower(), (install_dir + lnk_target).lower())
                self.assertEqual(info["description"], description)
                self.assertEqual(info["show_command"], 5)  # SW_SHOW
                self.assertEqual(info["working_dir"], "")
                self.assertEqual(info["arguments"], "")

                # The installed program was started with its arguments, in its
                # own folder.
                marker = (target / program.replace("\\", "/")).parent / "demo-app-started.txt"
                report = self.wait_for("the started program's marker", lambda: marker.exists() and
                                       marker.read_text(encoding="utf-8"), timeout=30)
                lines = dict(line.split("=", 1) for line in report.splitlines() if "=" in line)
                command = lines["commandLine"]
                self.assertIn((install_dir + program).lower(), command.lower())
                self.assertTrue(command.endswith(" " + arguments), command)
                self.assertEqual(lines["cwd"].rstrip("\\").lower(), self.win(marker.parent).lower())


if __name__ == "__main__":
    main(__doc__)
