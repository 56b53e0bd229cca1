#!/usr/bin/env python3
"""The installer window at display scales under Wine, whose LogPixels setting
gives the system DPI (Wine does not stretch a window's bitmap): at 96 DPI
every rectangle as ever; at 144 and 192 DPI the window and every control at
the rectangles scaled by DPI / 96, each caption fitting its control, with
screenshots of both pages at 144 DPI, the cover drawn scaled and smooth, the log
box following its newest line. And the question before a running
program is closed: a program with unsaved work is asked to close only
after "继续", one that will not close is ended after the wait, and "取消"
leaves it running with nothing installed.

    python3 tests/wine/test_display_scale.py [--build-dir build/win64] [--pack ...] [unittest options]

Screenshots are kept in <build dir>/wine/screenshots/.
"""

import shutil
import time
from pathlib import Path

from common import (ACCEPT, BROWSE, CANVAS, CONTENT, LABEL_FOLDER, LABEL_PROGRESS, MESSAGE_BOX_CLASS, PANEL,
                    PATH, PROGRESS, REJECT, Image, Paths, WineBox, WineTestCase, bmp_rgb, main, near, pack_build,
                    static_text, write_files)

NAME = "缩放测试"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
IDCANCEL, IDTRYAGAIN, IDCONTINUE = 2, 10, 11

# (left, top, width, height) at 96 DPI in the container's client area.
LICENCE_PAGE = {
    CONTENT: (107, 8, 400, 300), ACCEPT: (327, 319, 72, 24), REJECT: (431, 319, 72, 24),
    PANEL: (115, 80, 400, 84), CANVAS: (8, 8, 94, 300), PROGRESS: (5, 61, 384, 16),
    LABEL_PROGRESS: (5, 42, 80, 16), BROWSE: (320, 18, 72, 24), PATH: (5, 20, 312, 20),
    LABEL_FOLDER: (5, 2, 80, 16),
}
INSTALLATION_PAGE = dict(LICENCE_PAGE, **{CONTENT: (107, 8, 400, 216), PANEL: (107, 224, 400, 84)})
CAPTIONED = (ACCEPT, REJECT, BROWSE, LABEL_FOLDER, LABEL_PROGRESS)


def scaled(rect: tuple, dpi: int) -> tuple:
    """Each edge scaled on its own and rounded, as the window scales them."""
    left, top, width, height = rect
    edges = [round(v * dpi / 96 + 1e-9) for v in (left, top, left + width, top + height)]
    return edges[0], edges[1], edges[2] - edges[0], edges[3] - edges[1]


class DisplayScale(WineTestCase):

    # Room for the window at 192 DPI (1040 x 760 pixels), as a display at
    # 200 % has.
    SCREEN = (2048, 1536)

    @classmethod
    def setUpClass(cls):
        cls.box = WineBox(Paths.build_dir, driver=Paths.driver, screen_size=cls.SCREEN)
        cls.box.start_session()

    def set_dpi(self, dpi: int) -> None:
        # Read by each Wine process as it starts.
        self.box.reg_add(DESKTOP_KEY, "LogPixels", dpi, type="REG_DWORD")
        self.addCleanup(self.box.reg_add, DESKTOP_KEY, "LogPixels", 96, "REG_DWORD")

    def make_installer(self, **options) -> Path:
        files = write_files(self.work / "files", {NAME + "/readme.txt": "说明文件"})
        settings = dict(license_title="许可协议", notice_title="安装")
        settings.update(options)
        return pack_build(self.work / "setup" / "setup.exe", NAME, files=files, **settings)

    def screenshot(self, label: str) -> None:
        folder = Paths.build_dir / "wine" / "screenshots"
        self.box.screenshot(folder / ("%s-%s.png" % (self.id().rsplit(".", 1)[-1], label)))

    def check_page(self, controls: dict, page: dict, dpi: int) -> None:
        for name, rect in page.items():
            with self.subTest(dpi=dpi, control=name):
                r = controls[name]["rect"]
                got = (r["left"], r["top"], r["width"], r["height"])
                want = scaled(rect, dpi)
                if dpi == 96 and name != PATH:
                    self.assertEqual(got, want)
                    continue
                for g, w in zip(got[:3], want[:3]):
                    self.assertLessEqual(abs(g - w), 1, (got, want))
                if name == PATH:
                    # Grown to at least one double-byte character's height.
                    self.assertGreaterEqual(got[3], want[3] - 1, (got, want))
                else:
                    self.assertLessEqual(abs(got[3] - want[3]), 1, (got, want))

    def check_captions_fit(self, controls: dict, dpi: int) -> None:
        for name in CAPTIONED:
            with self.subTest(dpi=dpi, caption=name):
                # Every captioned control has the control font, -12 at 96 DPI.
                height = -round(12 * dpi / 96)
                extent = self.box.driver("text-extent", controls[name]["hwnd"], "--font-height", height)
                self.assertTrue(extent["text"], name)
                self.assertIn(extent["measured_with"], ("control", "given"), extent)
                self.assertLessEqual(extent["cx"], extent["client_width"], extent)
                self.assertLessEqual(extent["cy"], extent["client_height"], extent)
                if extent["font_height"] is not None and name in (ACCEPT, REJECT, BROWSE):
                    # The control font, -12 at 96 DPI, made for this DPI.
                    self.assertLessEqual(abs(abs(extent["font_height"]) - 12 * dpi / 96), 1, extent)

    def test_the_window_and_its_controls_at_96_144_and_192_dpi(self):
        exe = self.make_installer()
        for dpi in (96, 144, 192):
            with self.subTest(dpi=dpi):
                self.set_dpi(dpi)
                proc = self.start(exe)
                window = self.installer_window(exe)
                r = window["rect"]
                want = scaled((0, 0, 520, 380), dpi)
                if dpi == 96:
                    # Centred on the screen, exactly the outer size.
                    centred = ((self.SCREEN[0] - 520) // 2, (self.SCREEN[1] - 380) // 2, 520, 380)
                    self.assertEqual((r["left"], r["top"], r["width"], r["height"]), centred)
                self.assertLessEqual(abs(r["width"] - want[2]), 1, r)
                self.assertLessEqual(abs(r["height"] - want[3]), 1, r)
                controls = self.controls(window)
                self.check_page(controls, LICENCE_PAGE, dpi)
                self.check_captions_fit(controls, dpi)
                if dpi == 144:
                    self.screenshot("licence-page-144dpi")
                controls = self.accept_licence(window)
                self.check_page(controls, INSTALLATION_PAGE, dpi)
                self.check_captions_fit(controls, dpi)
                if dpi == 144:
                    self.screenshot("installation-page-144dpi")
                self.box.click(controls[REJECT]["hwnd"])
                self.assertTrue(self.box.wait_gone(window["hwnd"], timeout=30))
                self.assertEqual(self.wait_exit(proc), 0)

    def test_the_cover_is_drawn_scaled_and_smooth_at_144_dpi(self):
        # A 47 x 150 picture of four colours, which the 94 x 300 canvas
        # shows tiled 2 x 2 at 96 DPI; at 144 DPI the same, one and a half
        # times as large, the colours blending where they meet.
        quadrants = {(0, 0): (250, 0, 0), (1, 0): (0, 160, 0), (0, 1): (0, 0, 170), (1, 1): (240, 240, 0)}
        cover = self.work / "cover.bmp"
        cover.write_bytes(bmp_rgb(47, 150, lambda x, y: quadrants[(x >= 24, y >= 75)]))
        self.set_dpi(144)
        exe = self.make_installer(cover=cover)
        proc = self.start(exe)
        window = self.installer_window(exe)
        left, top = window["client"]["screen_left"], window["client"]["screen_top"]
        # (x, y) in the canvas at 96 DPI, well inside a quadrant of a tile.
        checks = [(5, 5, (0, 0)), (40, 5, (1, 0)), (5, 100, (0, 1)), (40, 100, (1, 1)), (52, 5, (0, 0)),
                  (5, 155, (0, 0)), (87, 295, (1, 1))]

        def mismatches(image: Image) -> list:
            wrong = []
            for x, y, quadrant in checks:
                got = image.pixel(left + 12 + round(x * 1.5), top + 12 + round(y * 1.5))
                if not near(got, quadrants[quadrant], 3):
                    wrong.append(((x, y), got, quadrants[quadrant]))
            return wrong

        image = self.box.screenshot(Paths.build_dir / "wine" / "screenshots" / "cover-144dpi.png")
        deadline = time.monotonic() + 20
        while mismatches(Image(image)) and time.monotonic() < deadline:
            time.sleep(0.5)
            image = self.box.screenshot(Paths.build_dir / "wine" / "screenshots" / "cover-144dpi.png")
        picture = Image(image)
        self.assertEqual(mismatches(picture), [])
        # Across the red-green edge (x 24 at 96 DPI, 36 at 144) some pixel
        # lies between the two: drawn with a filter, not blocky.
        row = [picture.pixel(left + 12 + x, top + 12 + 10) for x in range(30, 44)]
        pure = (quadrants[(0, 0)], quadrants[(1, 0)])
        self.assertTrue(any(not any(near(c, p, 3) for p in pure) for c in row), row)
        self.box.close(window["hwnd"])
        self.assertEqual(self.wait_exit(proc), 0)

    def test_the_log_box_follows_its_newest_line(self):
        # A failed installation keeps the window open with its log: a file
        # where the folder should be, at 144 DPI, where the lines are tall.
        # The advice line names a long help page, which wraps over more
        # lines than the box shows.
        self.set_dpi(144)
        exe = self.make_installer(error_url="https://zipsetup.example/" + "help-page/" * 60 + "end")
        blocked = self.work / "blocked"
        blocked.write_text("a file, not a folder")
        proc = self.start(exe)
        window = self.installer_window(exe)
        controls = self.accept_licence(window)
        self.box.settext(controls[PATH]["hwnd"], self.win(blocked) + "\\下一层\\再下一层")
        self.box.click(controls[ACCEPT]["hwnd"])
        self.wait_for("the failure's last line", lambda: "点击 [取消] 退出本次安装。" in self.box.window(
            controls[CONTENT]["hwnd"])["text"], timeout=60)
        scroll = self.box.driver("scroll", controls[CONTENT]["hwnd"])
        self.screenshot("failed-log-144dpi")
        # More lines than fit, and the last of them in view: the box
        # scrolled to its end.
        self.assertGreater(scroll["first_visible_line"], 0, scroll)
        self.assertGreaterEqual(scroll["last_char_y"], 0, scroll)
        self.assertLess(scroll["last_char_y"], scroll["client_height"], scroll)
        self.box.click(controls[REJECT]["hwnd"])
        self.assertEqual(self.wait_exit(proc), 0)

    # ------------------------------------------------------------------ programs with unsaved work

    def start_editor(self, stubborn: bool = False):
        """A copy of the driver named editor.exe holding typed, unsaved text."""
        editor = self.work / "editor.exe"
        shutil.copyfile(Paths.driver, editor)
        state = self.work / "editor-state.txt"
        args = ["editor", "笔记 - 未保存", self.win(state)] + (["--stubborn"] if stubborn else [])
        proc = self.start(editor, args)
        self.wait_for("the editor", lambda: state.exists() and state.read_text(encoding="utf-8") == "running", 60)
        return proc, state

    def ask_box(self, window: dict) -> dict:
        return self.box.wait_window(cls=MESSAGE_BOX_CLASS, pid=window["pid"], visible=True, timeout=60)

    def install_with_editor(self, stubborn: bool, answers: list) -> tuple:
        """Installs with editor.exe listed while it runs, answering the
        question with each of `answers` in turn; (installer process, editor
        process, state file, question text, target, log file)."""
        editor, state = self.start_editor(stubborn)
        exe = self.make_installer(end_processes="editor.exe")
        target = self.work / "target"
        target.mkdir()
        log = self.work / "setup.log"
        proc = self.start(exe, ["/LOG=" + self.win(log)])
        window = self.installer_window(exe)
        controls = self.accept_licence(window)
        self.box.settext(controls[PATH]["hwnd"], self.win(target))
        self.box.click(controls[ACCEPT]["hwnd"])
        question = ""
        for answer in answers:
            box = self.ask_box(window)
            question = static_text(box)
            # Asked, not yet closed: the unsaved text is still there.
            self.assertEqual(state.read_text(encoding="utf-8"), "running")
            self.assertTrue(editor.running)
            self.box.press(box["hwnd"], answer)
            self.assertTrue(self.box.wait_gone(box["hwnd"], timeout=30))
        return proc, editor, state, question, target, log

    def test_a_program_with_unsaved_work_is_closed_only_after_continue(self):
        proc, editor, state, question, target, log = self.install_with_editor(False, [IDTRYAGAIN, IDCONTINUE])
        self.assertIn("editor.exe (PID ", question)
        self.assertIn("“笔记 - 未保存”", question)
        self.assertEqual(self.wait_exit(proc, 120), 0)
        # Asked to close, it saved its text and ended by itself.
        self.assertEqual(state.read_text(encoding="utf-8"), "saved: 未保存的文字")
        self.assertEqual(editor.wait(30), 0)
        self.assertTrue((target / NAME / "readme.txt").exists())
        lines = log.read_bytes().decode("utf-8-sig")
        self.assertIn("已关闭程序：editor.exe (PID ", lines)
        self.assertNotIn("已结束进程", lines)

    def test_a_program_that_will_not_close_is_ended_after_the_wait(self):
        started = time.monotonic()
        proc, editor, state, _, target, log = self.install_with_editor(True, [IDCONTINUE])
        self.assertEqual(self.wait_exit(proc, 120), 0)
        self.assertGreaterEqual(time.monotonic() - started, 10)
        self.assertEqual(state.read_text(encoding="utf-8"), "refused")
        self.assertFalse(editor.running)
        self.assertTrue((target / NAME / "readme.txt").exists())
        self.assertIn("（请求关闭后仍在运行）", log.read_bytes().decode("utf-8-sig"))

    def test_cancel_leaves_the_program_running_and_installs_nothing(self):
        proc, editor, state, _, target, log = self.install_with_editor(False, [IDCANCEL])
        self.wait_exit(proc, 60)
        self.assertEqual(state.read_text(encoding="utf-8"), "running")
        self.assertTrue(editor.running)
        self.assertEqual(list(target.iterdir()), [])
        self.assertIn("已取消安装。", log.read_bytes().decode("utf-8-sig"))


if __name__ == "__main__":
    main(__doc__)
