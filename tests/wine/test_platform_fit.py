#!/usr/bin/env python3
"""Today's Windows under Wine: an x64 package proposes and installs into the
native C:\\Program Files; the Start menu entry a /S run makes points at the
program and carries its AppUserModelID (read back by lnkinfo, a reader of
the link format that is no part of Windows); a member whose installed path
runs past 260 characters installs.

    python3 tests/wine/test_platform_fit.py [--build-dir build/win64] [--pack ...] [unittest options]
"""

import shutil
import subprocess
from pathlib import Path

from common import PATH, REJECT, Paths, WineTestCase, main, pack_build, write_files

NAME = "ArchDemo"
APP_ID = "Contoso.ArchDemo"
# Deep enough that C:\\zt\\<test>\\ArchDemo\\<deep>\\module.js passes 260 characters.
DEEP = "d" * 100 + "/" + "e" * 100
PROPERTY_STORE_SIGNATURE = b"\x09\x00\x00\xa0"


def lnkinfo(link: Path) -> str:
    """lnkinfo's report of a link (a Linux program: its output is read directly)."""
    p = subprocess.run(["lnkinfo", str(link)], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    if p.returncode != 0:
        raise AssertionError("lnkinfo %s: exit %d: %s" % (link, p.returncode, p.stderr.decode(errors="replace")))
    return p.stdout.decode("utf-8", errors="replace")


class PlatformFit(WineTestCase):

    def installer(self, **options) -> Path:
        files = write_files(self.work / "files", {NAME + "/demo-app.exe": Paths.demo_app.read_bytes(),
                                                  NAME + "/" + DEEP + "/module.js": "deep\r\n"})
        return pack_build(self.work / "setup" / "setup.exe", NAME, files=files, run=NAME + "\\demo-app.exe",
                          shortcut=NAME + "\\demo-app.exe|" + NAME + "|", uninstall=True, version="1.0.0",
                          publisher="Contoso", start_menu=True, **options)

    def watched(self, command_line: str, seconds: int = 300) -> dict:
        r = self.box.driver("run-watch", seconds * 1000, command_line, timeout=seconds + 60)
        self.assertFalse(r["timed_out"], "the installer still ran after %d s: %s" % (seconds, r))
        return r

    def start_menu_entry(self) -> Path:
        return (self.box.prefix / "drive_c" / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs" /
                (NAME + ".lnk"))

    def uninstall_quietly(self, folder: Path) -> None:
        """The quiet uninstall, and the end of its copy that deletes the
        uninstaller once it has ended (a copy still running would outlive
        the test)."""
        uninstaller = folder / NAME / "卸载.exe"
        if not uninstaller.exists():
            return
        self.assertEqual(self.watched('"%s" /S' % self.win(uninstaller), 120)["exit_code"], 0)
        self.wait_for("the uninstaller's copy to delete it", lambda: not uninstaller.exists(), 180, 0.5)

    def test_an_x64_package_installs_into_the_native_program_files_with_its_start_menu_entry(self):
        exe = self.installer(arch="x64", app_id=APP_ID)
        native = self.box.prefix / "drive_c" / "Program Files"
        self.addCleanup(shutil.rmtree, native / NAME, True)
        self.addCleanup(self.uninstall_quietly, native)
        r = self.watched('"%s" /S /NOSHORTCUT' % self.win(exe))
        self.assertEqual(r["exit_code"], 0)
        self.assertTrue((native / NAME / "demo-app.exe").is_file(), "not in the native Program Files")
        self.assertFalse((self.box.prefix / "drive_c" / "Program Files (x86)" / NAME).exists())
        entry = self.start_menu_entry()
        self.assertTrue(entry.is_file(), "no Start menu entry")
        report = lnkinfo(entry)
        self.assertIn("C:\\Program Files\\%s\\demo-app.exe" % NAME, report, report)
        # The ID lies in the link's property store block (signature
        # 0xA0000009). Wine's shell link takes the property but saves no
        # such block: where there is one, it must hold the ID.
        raw = entry.read_bytes()
        if PROPERTY_STORE_SIGNATURE in raw:
            self.assertIn(APP_ID.encode("utf-16-le"), raw, report)
        else:
            print("note: this Wine saves no property store in shell links; the ID is not read back", flush=True)
        self.assertFalse((self.box.desktop_dir() / (NAME + ".lnk")).exists(), "/NOSHORTCUT made a desktop shortcut")
        # Opened as the shell opens it, the entry starts the program, which
        # leaves its marker and greets.
        self.start("start", [self.win(entry)], timeout=120)
        marker = native / NAME / "demo-app-started.txt"
        self.wait_for("the program started from the Start menu entry", marker.exists, 60)
        greeting = self.wait_for("the program's greeting", lambda: [
            w for w in self.box.windows(visible=True) if w["title"] == "zipsetup 演示"], 60)
        self.box.driver("close", greeting[0]["hwnd"], check=False)
        self.wait_for("the program to end", lambda: not [
            w for w in self.box.windows(visible=True) if w["title"] == "zipsetup 演示"], 60)
        marker.unlink()
        # The uninstaller takes the entry with it.
        self.uninstall_quietly(native)
        self.assertFalse(entry.exists(), "the uninstaller left the Start menu entry")

    def test_the_window_proposes_the_native_program_files_for_x64(self):
        for arch, proposal in (("x64", "C:\\Program Files"), ("x86", "C:\\Program Files (x86)")):
            with self.subTest(arch):
                exe = self.installer(arch=arch)
                proc = self.start(exe)
                window = self.installer_window(exe)
                controls = self.accept_licence(window)
                self.assertEqual(controls[PATH]["text"], proposal)
                self.box.click(controls[REJECT]["hwnd"])
                self.assertEqual(self.wait_exit(proc, 60), 0)

    def test_a_member_past_260_characters_installs(self):
        exe = self.installer()
        target = self.work / "target"
        target.mkdir()
        r = self.watched('"%s" /S /NOSTARTMENU /D=%s' % (self.win(exe), self.win(target)))
        self.assertEqual(r["exit_code"], 0)
        module = target / NAME / DEEP / "module.js"
        self.assertGreater(len(self.win(module)), 260)
        self.assertEqual(module.read_bytes(), b"deep\r\n")
        self.assertFalse(self.start_menu_entry().exists(), "/NOSTARTMENU made a Start menu entry")
        self.uninstall_quietly(target)
        self.assertFalse((target / NAME / DEEP.split("/")[0]).exists(), "the uninstaller left the deep folders")


if __name__ == "__main__":
    main(__doc__)
