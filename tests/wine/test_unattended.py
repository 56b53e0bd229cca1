#!/usr/bin/env python3
"""Unattended installations under Wine: /S installs the demo software with no
window ever appearing and the exit codes say how a run ended; /P shows the
installation page and finishes with no click.  zipsetup-driver starts each
/S run itself and looks at every window of the process until it ends.

    python3 tests/wine/test_unattended.py [--build-dir build/win64] [--pack ...] [unittest options]
"""

import json
import re
from pathlib import Path

from common import (ACCEPT, INSTALLER_CLASS, PANEL, Paths, WineTestCase, main, pack_build, pack_embed,
                    write_files)
from installer import installer_controls
from test_package_check import flip_archive_byte

MESSAGE_BOX_CLASS = "#32770"
NAME = "演示软件"
STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*)$")


class Unattended(WineTestCase):

    def demo_files(self) -> dict:
        return {NAME + "/demo-app.exe": Paths.demo_app.read_bytes(),
                NAME + "/说明.txt": "演示软件的说明\r\n",
                NAME + "/数据/文本.txt": "".join("第 %d 行\r\n" % i for i in range(3000)),
                NAME + "/空.txt": b""}

    def demo_installer(self, out: Path) -> Path:
        files = write_files(self.work / "files", self.demo_files())
        return pack_build(out, NAME, files=files, run=NAME + "\\demo-app.exe --quiet",
                          end_processes="demo-app.exe", shortcut=NAME + "\\demo-app.exe|zipsetup 演示软件|演示",
                          error_url="https://zipsetup.example/help")

    def watched(self, command_line: str, seconds: int = 300) -> dict:
        """The installer run to its end by the driver: exit code and windows."""
        r = self.box.driver("run-watch", seconds * 1000, command_line, timeout=seconds + 60)
        self.assertFalse(r["timed_out"], "the installer still ran after %d s: %s" % (seconds, r))
        return r

    def assertNoWindowShown(self, r: dict) -> None:
        self.assertEqual([(w["class"], w["title"]) for w in r["windows"] if w["ever_visible"]], [],
                         "windows the installer showed")
        self.assertEqual([w for w in r["windows"] if w["class"] in (INSTALLER_CLASS, MESSAGE_BOX_CLASS)], [],
                         "the installer window or a box was created")

    def log_lines(self, path: Path) -> list:
        data = path.read_bytes()
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"), "no UTF-8 byte-order mark: %r" % data[:8])
        text = data[3:].decode("utf-8")
        self.assertTrue(text.endswith("\r\n"), text[-40:])
        lines = []
        for line in text[:-2].split("\r\n"):
            m = STAMP.match(line)
            self.assertIsNotNone(m, "a log line without its time stamp: %r" % line)
            lines.append(m.group(1))
        return lines

    def assertDemoInstalled(self, target: Path) -> None:
        for rel, content in self.demo_files().items():
            expected = content.encode("utf-8") if isinstance(content, str) else content
            self.assertEqual((target / rel).read_bytes(), expected, rel)
        self.assertFalse((target / (NAME + "安装包文件.zip")).exists(), "temporary archive left")
        self.assertFalse((target / NAME / "demo-app-started.txt").exists(), "the program was started")

    def test_silent_installs_the_demo_without_any_window(self):
        exe = self.demo_installer(self.work / "setup" / "demo setup.exe")
        target = self.work / "安装 目录"  # a blank in it: /D= as the last switch, unquoted
        target.mkdir()
        log = self.work / "安装日志.txt"
        r = self.watched('"%s" /S /LOG="%s" /D=%s' % (self.win(exe), self.win(log), self.win(target)))
        self.assertNoWindowShown(r)
        self.assertEqual(r["exit_code"], 0)
        self.assertDemoInstalled(target)
        self.assertTrue((self.box.desktop_dir() / "zipsetup 演示软件.lnk").is_file(), "no desktop shortcut")
        self.assertEqual(self.log_lines(log), [
            "正在准备安装。。。", "正在提取文件。。。", "正在解压文件。。。", "正在解压完毕！",
            "正在创建桌面快捷方式图标！", "安装成功！", "未启动软件主程序：无人值守安装（/S、/P）不启动程序。",
            "安装成功，退出代码：0"])

    def test_silent_failures_return_their_codes_without_any_window(self):
        exe = self.demo_installer(self.work / "setup" / "setup.exe")
        package = pack_build(self.work / "sound.bin", NAME, files=self.work / "files")
        (self.work / "damaged.bin").write_bytes(flip_archive_byte(package.read_bytes()))
        (self.work / "damaged").mkdir()
        damaged = pack_embed(self.work / "damaged.bin", self.work / "damaged" / "setup.exe")
        cases = [
            # (label, installer, arguments, exit code, the log's last line begins with)
            ("damaged package", damaged, "/S", 1392, "安装程序已经损坏：setup.exe "),
            # A folder that is not there is made; one on a drive that is not there cannot be.
            ("no such drive", exe, r"/S /D=Q:\没有这个目录", 5,
             "安装失败：无法写入安装包文件（没有权限或目录不存在），退出代码：5"),
            ("relative directory", exe, r"/S /D=相对\目录", 87, "参数无效：/D=相对\\目录，退出代码：87"),
        ]
        for label, installer, arguments, code, last in cases:
            with self.subTest(label):
                log = self.work / ("%d.log" % code)
                r = self.watched('"%s" /LOG=%s %s' % (self.win(installer), self.win(log), arguments), 120)
                self.assertNoWindowShown(r)
                self.assertEqual(r["exit_code"], code)
                lines = self.log_lines(log)
                self.assertTrue(lines[-1].startswith(last), lines[-1])
                self.assertNotIn("点击 [取消] 退出本次安装。", lines, "no one is there to click")

    def test_passive_shows_the_installation_page_and_finishes_with_no_click(self):
        exe = self.demo_installer(self.work / "setup" / "setup.exe")
        target = self.work / "passive"
        target.mkdir()
        # The driver runs it and watches it meanwhile: the watch sees the
        # window this time, and gives the whole exit code.
        # With no process to wait for, the run may be over before anything
        # else looks: the window is taken as the watch saw it first shown.
        watcher = self.start(Paths.driver, ["run-watch", 180000, '"%s" /P /D=%s' % (self.win(exe), self.win(target))])
        self.assertEqual(self.wait_exit(watcher, 240), 0)
        r = json.loads(watcher.stdout_path.read_bytes().decode("utf-8").strip().splitlines()[-1])
        self.assertFalse(r["timed_out"])
        self.assertEqual(r["exit_code"], 0)
        shown = [w for w in r["windows"] if w["ever_visible"]]
        self.assertEqual([w["class"] for w in shown], [INSTALLER_CLASS])
        controls = installer_controls(shown[0]["first_visible"])
        self.assertEqual(controls[ACCEPT]["text"], "安 装")
        self.assertTrue(controls[PANEL]["visible"], "the installation page's directory panel")
        self.assertDemoInstalled(target)


if __name__ == "__main__":
    main(__doc__)
