#!/usr/bin/env python3
"""Self test of the Wine harness (tests/wine/harness/winebox.py) and of zipsetup-driver.

Builds nothing.  It needs the win64 build of zipsetup-driver.exe and a build
folder (the sessions' prefixes and logs go to <build dir>/wine/):

    python3 tests/wine/test_harness_selftest.py --driver build/win64/bin/zipsetup-driver.exe \
        --build-dir build/win64 [unittest options]

or with ZIPSETUP_DRIVER and ZIPSETUP_WINE_BUILD_DIR in the environment.  It starts
Wine's own notepad, finds its window through the driver, types into it, closes
it, answers the "save changes?" message box, and checks a few harness services
(paths, registry, shell links, exit codes, screenshots).
"""

import argparse
import os
import sys
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parent / "harness"))

from winebox import CONSOLE_ENCODING, DriverError, WineBox  # noqa: E402

DRIVER = None
BUILD_DIR = None

IDYES, IDNO, IDCANCEL = 6, 7, 2


class HarnessSelfTest(unittest.TestCase):
    box = None

    @classmethod
    def setUpClass(cls):
        cls.box = WineBox(BUILD_DIR, driver=DRIVER)
        cls.box.start_session()

    @classmethod
    def tearDownClass(cls):
        if cls.box is not None:
            cls.box.stop()

    def test_screen_is_the_virtual_desktop(self):
        screen = self.box.screen()
        self.assertEqual((screen["width"], screen["height"]), (1024, 768))

    def test_exit_code_of_a_program(self):
        rc, out, err = self.box.run("cmd", ["/c", "echo zipsetup-marker& exit 3"], timeout=60,
                                    encoding=CONSOLE_ENCODING)
        self.assertEqual(rc, 3, (out, err))
        self.assertIn("zipsetup-marker", out)

    def test_paths(self):
        box = self.box
        desktop = box.desktop_dir()
        self.assertTrue(desktop.is_dir())
        self.assertFalse(desktop.is_symlink(), "Desktop must be a real folder inside the prefix")
        self.assertTrue(str(desktop).startswith(str(box.prefix)))
        (desktop / "a.txt").write_text("x")
        win = box.windows_path(desktop / "a.txt")
        self.assertTrue(win.upper().startswith("C:\\USERS\\"), win)
        self.assertEqual(box.linux_path(win), desktop / "a.txt")
        self.assertEqual(box.linux_path(win.upper()), desktop / "a.txt")  # case-insensitive
        self.assertEqual(box.windows_path("/tmp/x y"), "Z:\\tmp\\x y")
        self.assertEqual(box.linux_path("Z:\\tmp\\x y"), Path("/tmp/x y"))
        self.assertEqual(box.linux_path("C:\\"), (box.prefix / "drive_c").resolve())

    def test_registry(self):
        box = self.box
        self.assertEqual(box.reg_query(r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug", "Debugger"), "")
        box.reg_add(r"HKCU\Software\ZipsetupSelfTest", "Name", "值 value")
        box.reg_add(r"HKCU\Software\ZipsetupSelfTest", "Count", 7, "REG_DWORD")
        self.assertEqual(box.reg_query(r"HKCU\Software\ZipsetupSelfTest", "Name"), "值 value")
        self.assertEqual(box.reg_query(r"HKCU\Software\ZipsetupSelfTest", "Count"), "0x7")
        self.assertIsNone(box.reg_query(r"HKCU\Software\ZipsetupSelfTest", "Missing"))

    def test_shell_link(self):
        box = self.box
        lnk = box.desktop_dir() / "记事本 selftest.lnk"
        made = box.driver("mklnk", box.windows_path(lnk), r"C:\windows\notepad.exe", "--desc", "说明 description",
                          "--workdir", r"C:\windows", "--show", "3")
        self.assertTrue(made["ok"])
        self.assertTrue(lnk.is_file())
        info = box.lnk(lnk)
        self.assertEqual(info["target"].lower(), r"c:\windows\notepad.exe")
        self.assertEqual(info["description"], "说明 description")
        self.assertEqual(info["working_dir"].lower(), r"c:\windows")
        self.assertEqual(info["show_command"], 3)  # from the file header

    def test_driver_reports_errors(self):
        with self.assertRaises(DriverError) as ctx:
            self.box.driver("click", 12345678)
        self.assertEqual(ctx.exception.code, 1)
        self.assertIn("no such window", ctx.exception.result["error"])
        with self.assertRaises(DriverError):
            self.box.wait_window(cls="NoSuchClass.zipsetup", timeout=0.5)

    def test_notepad_window_type_close_and_answer_message_box(self):
        box = self.box
        proc = box.start("notepad", timeout=300)
        try:
            win = box.wait_window(cls="Notepad", visible=True, timeout=30)
            self.assertEqual(win["exe"].lower(), r"c:\windows\system32\notepad.exe")
            self.assertTrue(win["visible"])
            edit = WineBox.find_child(win, cls="Edit")
            self.assertIsNotNone(edit, win)
            self.assertTrue(edit["visible"] and edit["style_visible"] and edit["enabled"])
            self.assertGreater(edit["rect"]["width"], 100)

            # WM_SETTEXT, read back through WM_GETTEXT (UTF-8 both ways).
            box.settext(edit["hwnd"], "你好, zipsetup")
            edit = WineBox.find_child(box.window(win["hwnd"]), cls="Edit")
            self.assertEqual(edit["text"], "你好, zipsetup")

            # Typed characters mark the document modified ...
            box.driver("char", edit["hwnd"], "!")
            box.key(edit["hwnd"], "END")

            # ... so closing asks whether to save: a message box (#32770) with a
            # Static text child and Yes/No/Cancel buttons.
            box.screenshot(box.session_dir / "notepad.png")
            self.assertGreater((box.session_dir / "notepad.png").stat().st_size, 1000)
            box.close(win["hwnd"])
            msg = box.wait_window(cls="#32770", pid=win["pid"], visible=True, timeout=30)
            self.assertTrue(WineBox.find_children(msg, cls="Static"), msg)
            self.assertIsNotNone(WineBox.find_child(msg, cls="Button", id=IDNO), msg)
            box.press(msg["hwnd"], IDNO)

            self.assertEqual(proc.wait(60), 0)
            self.assertTrue(box.wait_gone(win["hwnd"], timeout=10))
            self.assertEqual([w for w in box.windows() if w["class"] == "Notepad"], [])
        finally:
            proc.kill()


def main():
    global DRIVER, BUILD_DIR
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--driver", default=os.environ.get("ZIPSETUP_DRIVER"),
                        help="zipsetup-driver.exe of the win64 build (env ZIPSETUP_DRIVER)")
    parser.add_argument("--build-dir", default=os.environ.get("ZIPSETUP_WINE_BUILD_DIR"),
                        help="build folder; sessions go to <it>/wine/ (env ZIPSETUP_WINE_BUILD_DIR)")
    args, rest = parser.parse_known_args()
    if not args.build_dir and args.driver:
        args.build_dir = str(Path(args.driver).resolve().parent.parent)
    if not args.driver and args.build_dir:
        candidate = Path(args.build_dir) / "bin" / "zipsetup-driver.exe"
        if candidate.exists():
            args.driver = str(candidate)
    if not args.driver or not Path(args.driver).is_file():
        parser.error("zipsetup-driver.exe not found: pass --driver (build target zipsetup-driver in the win64 build)")
    DRIVER = str(Path(args.driver).resolve())
    BUILD_DIR = str(Path(args.build_dir).resolve())
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
