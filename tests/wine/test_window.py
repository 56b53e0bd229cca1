#!/usr/bin/env python3
"""The installer window under Wine, through zipsetup-driver: the licence
page's layout, the switch to the installation page, a whole installation
with its progress, failing installations and their log, the ways out that
write nothing, the folder dialog, the cover pictures and the window icon.

    python3 tests/wine/test_window.py [--build-dir build/win64] [--pack ...] [unittest options]

Screenshots are kept in <build dir>/wine/screenshots/.
"""

import sys
import time
from pathlib import Path

from common import (ACCEPT, BROWSE, CANVAS, CONTENT, IDCANCEL, IDOK, LABEL_FOLDER, LABEL_PROGRESS,
                    MESSAGE_BOX_CLASS, PANEL, PATH, PROGRESS, REJECT, Image, Paths, WineBox, WineTestCase,
                    bmp_rgb, ico_solid, main, near, pack_build, png_rgba, snapshot, write_files)

NAME = "窗口测试"
LICENCE_TITLE = "许可协议 ABC"
LICENCE_TEXT = "第一行许可协议\r\n第二行 second line\r\n\r\n最后一行"
SETUP_TITLE = "安装窗口测试"
SETUP_TEXT = "欢迎安装\r\n请选择目录"
ERROR_URL = "https://zipsetup.example/安装帮助"
PROGRAM_FILES_X86 = r"C:\Program Files (x86)"

WS_MAXIMIZEBOX, WS_MINIMIZEBOX, WS_THICKFRAME, WS_SYSMENU, WS_CAPTION = 0x10000, 0x20000, 0x40000, 0x80000, 0xC00000
WS_CLIPCHILDREN, WS_TABSTOP, WS_VSCROLL, WS_HSCROLL = 0x2000000, 0x10000, 0x200000, 0x100000
WS_EX_TOPMOST, WS_EX_CLIENTEDGE, WS_EX_STATICEDGE = 0x8, 0x200, 0x20000
ES_MULTILINE, ES_AUTOVSCROLL, ES_AUTOHSCROLL, ES_READONLY, ES_WANTRETURN = 0x4, 0x40, 0x80, 0x800, 0x1000
ES_NOHIDESEL, ES_PASSWORD = 0x100, 0x20
BS_DEFPUSHBUTTON, PBS_SMOOTH = 0x1, 0x1

SUCCESS_LOG = ["正在准备安装。。。", "正在提取文件。。。", "正在解压文件。。。", "正在解压完毕！",
               "正在创建桌面快捷方式图标！", "安装成功！正在打开软件主程序！"]
RESTORED = "已撤销本次安装所做的全部更改，恢复为安装前的状态。"
FAILURE_TAIL = ["可能没有相应系统权限！", "请尝试 [以管理员身份运行] 安装：" + ERROR_URL, "点击 [取消] 退出本次安装。"]


def log_text(entries) -> str:
    return "".join(e + "\r\n\r\n" for e in entries)


# Controls on the licence page: (left, top, width, height) in the container's
# client area, shown (the control itself; the panel's children are shown but
# invisible inside the hidden panel), text.
LICENCE_PAGE = {
    CONTENT: ((107, 8, 400, 300), True, LICENCE_TEXT),
    ACCEPT: ((327, 319, 72, 24), True, "接 受"),
    REJECT: ((431, 319, 72, 24), True, "拒 绝"),
    PANEL: ((115, 80, 400, 84), False, ""),
    CANVAS: ((8, 8, 94, 300), True, ""),
    PROGRESS: ((5, 61, 384, 16), True, ""),
    LABEL_PROGRESS: ((5, 42, 80, 16), True, "安装进度"),
    BROWSE: ((320, 18, 72, 24), True, "浏 览"),
    PATH: ((5, 20, 312, 20), True, PROGRAM_FILES_X86),
    LABEL_FOLDER: ((5, 2, 80, 16), True, "目标文件夹"),
}
INSIDE_PANEL = (PROGRESS, LABEL_PROGRESS, BROWSE, PATH, LABEL_FOLDER)


class Window(WineTestCase):

    def make_installer(self, name: str = NAME, **options) -> Path:
        files = write_files(self.work / "files", {
            name + "/readme.txt": "说明文件",
            name + "/数据/data.bin": bytes(range(256)) * 64,
            name + "/demo-app.exe": Paths.demo_app.read_bytes(),
        })
        settings = dict(license_title=LICENCE_TITLE, notice_title=SETUP_TITLE, error_url=ERROR_URL,
                        run=name + "\\demo-app.exe --quiet")
        settings.update(options)
        for key, text in (("license", LICENCE_TEXT), ("notice", SETUP_TEXT)):
            if key not in settings:
                (self.work / (key + ".txt")).write_bytes(text.encode("utf-8"))
                settings[key] = self.work / (key + ".txt")
        return pack_build(self.work / "setup" / "setup.exe", name, files=files, **settings)

    def screenshot(self, label: str) -> Image:
        folder = Paths.build_dir / "wine" / "screenshots"
        path = self.box.screenshot(folder / ("%s-%s.png" % (self.id().rsplit(".", 1)[-1], label)))
        return Image(path)

    def check_control(self, controls: dict, name: str, rect: tuple, shown: bool, text: str, visible: bool):
        c = controls[name]
        r = c["rect"]
        if name == PATH:
            # Grown to at least one double-byte character's height, top unchanged.
            self.assertEqual((r["left"], r["top"], r["width"]), rect[:3], name)
            self.assertGreaterEqual(r["height"], rect[3], name)
        else:
            self.assertEqual((r["left"], r["top"], r["width"], r["height"]), rect, name)
        self.assertEqual(c["style_visible"], shown, name)
        self.assertEqual(c["visible"], visible, name)
        self.assertEqual(c["text"], text, name)
        self.assertTrue(c["enabled"], name)

    # ------------------------------------------------------------------ pages

    def test_licence_page_layout_and_one_click_to_the_installation_page(self):
        exe = self.make_installer()
        proc = self.start(exe)
        window = self.installer_window(exe)
        screen = self.box.screen()
        self.assertEqual((screen["width"], screen["height"]), (1024, 768))
        r = window["rect"]
        self.assertEqual((r["left"], r["top"], r["width"], r["height"]), (252, 194, 520, 380))
        self.assertEqual(window["title"], LICENCE_TITLE)
        style = window["style"]
        for bit in (WS_CAPTION, WS_SYSMENU, WS_MINIMIZEBOX, WS_CLIPCHILDREN):
            self.assertTrue(style & bit, hex(bit))
        for bit in (WS_THICKFRAME, WS_MAXIMIZEBOX):
            self.assertFalse(style & bit, hex(bit))
        self.assertFalse(window["exstyle"] & WS_EX_TOPMOST)
        self.assertEqual(window["owner"], 0)

        controls = self.controls(window)
        for name, (rect, shown, text) in LICENCE_PAGE.items():
            with self.subTest(control=name):
                visible = shown and name not in INSIDE_PANEL
                self.check_control(controls, name, rect, shown, text, visible)
        # Kinds and styles.
        content, path = controls[CONTENT], controls[PATH]
        for bit in (ES_MULTILINE, ES_AUTOVSCROLL, ES_WANTRETURN, ES_READONLY, WS_VSCROLL):
            self.assertTrue(content["style"] & bit, hex(bit))
        for bit in (ES_AUTOHSCROLL, WS_HSCROLL, ES_NOHIDESEL):
            self.assertFalse(content["style"] & bit, hex(bit))
        self.assertTrue(path["style"] & ES_AUTOHSCROLL)
        for bit in (ES_MULTILINE, ES_READONLY, ES_PASSWORD):
            self.assertFalse(path["style"] & bit, hex(bit))
        for edit in (content, path):
            self.assertTrue(edit["exstyle"] & WS_EX_CLIENTEDGE)
        for name in (ACCEPT, REJECT, BROWSE):
            self.assertEqual(controls[name]["class"].lower(), "button")
            self.assertTrue(controls[name]["style"] & WS_TABSTOP, name)
            self.assertFalse(controls[name]["style"] & BS_DEFPUSHBUTTON, name)
        self.assertFalse(controls[PROGRESS]["style"] & PBS_SMOOTH)
        self.assertTrue(controls[PROGRESS]["exstyle"] & WS_EX_STATICEDGE)
        bar = self.box.progress(controls[PROGRESS]["hwnd"])
        self.assertEqual((bar["pos"], bar["min"], bar["max"]), (0, 0, 100))

        # One click of "接 受": the installation page.
        self.box.click(controls[ACCEPT]["hwnd"])
        controls = self.wait_for("the installation page", lambda: (
            lambda c: c if c[ACCEPT]["text"] == "安 装" else None)(self.controls(window)))
        window = self.refresh(window)
        self.assertEqual(window["title"], SETUP_TITLE)
        r = window["rect"]
        self.assertEqual((r["left"], r["top"], r["width"], r["height"]), (252, 194, 520, 380))
        installation_page = dict(LICENCE_PAGE)
        installation_page.update({
            CONTENT: ((107, 8, 400, 216), True, SETUP_TEXT),
            ACCEPT: ((327, 319, 72, 24), True, "安 装"),
            REJECT: ((431, 319, 72, 24), True, "取 消"),
            PANEL: ((107, 224, 400, 84), True, ""),
        })
        for name, (rect, shown, text) in installation_page.items():
            with self.subTest(page="installation", control=name):
                self.check_control(controls, name, rect, shown, text, shown)
        self.screenshot("installation-page")
        self.box.click(controls[REJECT]["hwnd"])
        self.assertTrue(self.box.wait_gone(window["hwnd"], timeout=30))
        self.assertEqual(self.wait_exit(proc), 0)

    def test_ways_out_end_with_0_and_write_nothing(self):
        # (label, on the installation page, action)
        cases = [
            ("拒 绝 on the licence page", False, "reject"),
            ("Esc on the licence page", False, "escape"),
            ("取 消 on the installation page", True, "reject"),
            ("Esc in the path box on the installation page", True, "escape"),
            ("close box on the installation page", True, "close"),
        ]
        exe = self.make_installer()
        target = self.work / "target"
        target.mkdir()
        desktop = self.box.desktop_dir()
        installed_default = self.box.linux_path(PROGRAM_FILES_X86 + "\\" + NAME)
        for label, second_page, action in cases:
            with self.subTest(label):
                before = (snapshot(self.work), snapshot(desktop))
                proc = self.start(exe)
                window = self.installer_window(exe)
                controls = self.controls(window)
                focus = controls[CONTENT]
                if second_page:
                    controls = self.accept_licence(window)
                    self.box.settext(controls[PATH]["hwnd"], self.win(target))
                    focus = controls[PATH]
                if action == "reject":
                    self.box.click(controls[REJECT]["hwnd"])
                elif action == "escape":
                    self.box.key(focus["hwnd"], "ESCAPE")
                else:
                    self.box.close(window["hwnd"])
                self.assertTrue(self.box.wait_gone(window["hwnd"], timeout=30), "the window stayed")
                self.assertEqual(self.wait_exit(proc), 0)
                self.assertEqual((snapshot(self.work), snapshot(desktop)), before)
                self.assertEqual(list(target.iterdir()), [])
                self.assertFalse(installed_default.exists())

    def test_cancel_during_the_installation_pause_ends_at_once(self):
        exe = self.make_installer()
        target = self.work / "target"
        target.mkdir()
        desktop_before = snapshot(self.box.desktop_dir())
        proc = self.start(exe)
        window = self.installer_window(exe)
        controls = self.accept_licence(window)
        self.box.settext(controls[PATH]["hwnd"], self.win(target))
        # The installer ends the listed processes, then waits three seconds
        # while it keeps handling the window's messages. One driver clicks
        # "安 装" and, the moment the first log entry shows, "取 消": no
        # second Wine process has to start inside the pause.
        seen = self.box.driver("watch", window["hwnd"], controls[CONTENT]["hwnd"], controls[PROGRESS]["hwnd"],
                               controls[ACCEPT]["hwnd"], "--clicks", 1, "--answer-on", SUCCESS_LOG[0],
                               "--answer", controls[REJECT]["hwnd"], "--timeout", 60000, timeout=120)
        print("\n  states: %s" % [(s["text"], s["pos"], s["reads"]) for s in seen["states"]], file=sys.stderr)
        self.assertTrue(seen["answered"], "the first log entry never showed")
        self.assertEqual(seen["answered_text"], log_text(SUCCESS_LOG[:1]), "cancelled after the pause")
        # Until the window went, the log never passed its first entry but to
        # say the installation was cancelled.
        shown = {s["text"] for s in seen["states"]} - {SETUP_TEXT, log_text([])}
        self.assertIn(log_text(SUCCESS_LOG[:1]), shown)
        self.assertLessEqual(shown, {log_text(SUCCESS_LOG[:1]), log_text(SUCCESS_LOG[:1] + ["已取消安装。"])})
        self.assertEqual(self.wait_exit(proc), 0)
        self.assertEqual(list(target.iterdir()), [], "written although cancelled in the pause")
        self.assertEqual(snapshot(self.box.desktop_dir()), desktop_before)

    # ------------------------------------------------------------------ installing

    def test_install_runs_to_the_end_and_the_bar_follows(self):
        exe = self.make_installer()
        target = self.work / "安装到这里"
        target.mkdir()
        proc = self.start(exe)
        window = self.installer_window(exe)
        controls = self.controls(window)
        # The path box is filled while its panel is still hidden; then two
        # clicks in quick succession: the first switches the page, the second
        # starts the installation.
        self.box.settext(controls[PATH]["hwnd"], self.win(target))

        # One driver clicks twice and watches the window until it is gone,
        # reading in turn the log, the bar, the install button and the
        # window's visibility about every millisecond: the log grows entry by
        # entry, the install button stays disabled, the bar never goes back,
        # it moves only once the extraction has started (the log read after
        # it says so) and stands at 100 once the extraction is done (the log
        # read before it says so). The three seconds' pause and the second
        # after the program's start are long enough to be seen for certain.
        seen = self.box.driver("watch", window["hwnd"], controls[CONTENT]["hwnd"], controls[PROGRESS]["hwnd"],
                               controls[ACCEPT]["hwnd"], "--clicks", 2, "--timeout", 120000, timeout=180)
        states = [log_text(SUCCESS_LOG[:k]) for k in range(len(SUCCESS_LOG) + 1)]
        # (entries in the log, bar position, reads that saw the state)
        reads = []
        for state in seen["states"]:
            text = state["text"]
            if text in (LICENCE_TEXT, SETUP_TEXT):
                continue  # the clicks are not handled yet
            self.assertIn(text, states, "the log at some moment")
            self.assertFalse(state["enabled"], "the install button during the installation")
            if not state["visible"]:
                self.assertEqual(text, states[-1], "the window is hidden only at the end")
            reads.append((states.index(text), state["pos"], state["reads"]))
        print("\n  (log entries, bar, reads): %s" % reads, file=sys.stderr)
        self.assertEqual(self.wait_exit(proc, 120), 0)
        logs = [log for log, _, _ in reads]
        bars = [bar for _, bar, _ in reads]
        self.assertIn(1, logs, "the pause after the first entry was not seen")
        self.assertEqual(logs[-1], len(SUCCESS_LOG), "the last log was not seen")
        self.assertIn(100, bars, "the bar at its end was not seen")
        self.assertEqual(logs, sorted(logs), "the log lost entries")
        self.assertEqual(bars, sorted(bars), "the bar went back")
        for i, (log, bar, count) in enumerate(reads):
            # Each read of the bar comes between a read of the log and the next.
            log_after = log if count > 1 or i + 1 == len(reads) else reads[i + 1][0]
            if log >= 4:
                self.assertEqual(bar, 100, "the bar after the extraction")
            if bar > 0:
                self.assertGreaterEqual(log_after, 3, "the bar moved before the extraction started")
        # The installation itself is complete.
        self.assertEqual((target / NAME / "readme.txt").read_text(encoding="utf-8"), "说明文件")
        self.assertEqual((target / NAME / "数据" / "data.bin").read_bytes(), bytes(range(256)) * 64)
        self.assertTrue((self.box.desktop_dir() / (NAME + ".lnk")).is_file())
        self.assertTrue((target / NAME / "demo-app-started.txt").is_file(), "the program was not started")

    def test_failing_installations_leave_their_log_and_a_disabled_install_button(self):
        def folder_where_a_file_goes(target: Path):
            (target / NAME / "readme.txt").mkdir(parents=True)

        def file_where_a_folder_goes(target: Path):
            # A missing folder is made, but not below a file.
            target.parent.write_bytes(b"a file")

        # (label, target below the test folder, preparation, log, bar)
        cases = [
            ("the folder cannot be made", "文件/sub", file_where_a_folder_goes,
             log_text(["正在准备安装。。。", "正在提取文件失败！"] + FAILURE_TAIL), 0),
            # Not the software's (no record names it): never written through,
            # and what the run did is undone.
            ("a folder stands where a file goes", "target", folder_where_a_file_goes,
             log_text(["正在准备安装。。。", "正在提取文件。。。", "正在解压文件。。。",
                       "此位置已有不属于本软件的文件或文件夹，无法安装：" + self.win(self.work / "target" / NAME / "readme.txt"),
                       RESTORED] + FAILURE_TAIL), 100),
        ]
        exe = self.make_installer()
        for index, (label, folder, prepare, expected_log, expected_bar) in enumerate(cases):
            with self.subTest(label):
                target = self.work / folder
                if prepare is not None:
                    prepare(target)
                proc = self.start(exe)
                window = self.installer_window(exe)
                controls = self.accept_licence(window)
                self.box.settext(controls[PATH]["hwnd"], self.win(target))
                self.box.click(controls[ACCEPT]["hwnd"])
                controls = self.wait_for("the failure log", lambda: (
                    lambda c: c if c[CONTENT]["text"].endswith(FAILURE_TAIL[-1] + "\r\n\r\n") else None)(
                    self.controls(window)), timeout=60)
                self.assertEqual(controls[CONTENT]["text"], expected_log)
                self.assertEqual(controls[ACCEPT]["text"], "安 装")
                self.assertFalse(controls[ACCEPT]["enabled"], "the install button after a failure")
                self.assertTrue(controls[REJECT]["enabled"])
                self.assertEqual(controls[REJECT]["text"], "取 消")
                self.assertTrue(self.refresh(window)["visible"])
                self.assertEqual(self.box.progress(controls[PROGRESS]["hwnd"])["pos"], expected_bar)
                self.assertFalse((target / (NAME + "安装包文件.zip")).exists(), "temporary archive left")
                if prepare is None:
                    self.assertFalse(target.exists(), "the missing folder was created")
                self.screenshot("failed-%d" % index)
                self.assertTrue(proc.running)
                self.box.click(controls[REJECT]["hwnd"])
                self.assertTrue(self.box.wait_gone(window["hwnd"], timeout=30))
                self.assertEqual(self.wait_exit(proc), 0)

    def test_a_cover_click_opens_the_cover_url_and_nothing_without_one(self):
        # Wine's winebrowser runs the Unix programs listed here with the
        # URL: this one writes down what it was given.
        seen = self.work / "browser-seen.txt"
        browser = self.work / "browser.sh"
        browser.write_text('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % seen)
        browser.chmod(0o755)
        self.box.reg_add(r"HKCU\Software\Wine\WineBrowser", "Browsers", str(browser))
        url = "https://publisher.example/cover?from=zipsetup"
        # Without a URL first: anything it opened would be seen before the
        # page of the second installer, whose click is waited for.
        for label, cover_url in (("without a URL", None), ("with a URL", url)):
            with self.subTest(label):
                exe = self.make_installer(cover_url=cover_url)
                proc = self.start(exe)
                window = self.installer_window(exe)
                self.box.mouse_click(self.controls(window)[CANVAS]["hwnd"])
                if cover_url:
                    self.wait_for("the browser started with the cover URL",
                                  lambda: seen.is_file() and url in seen.read_text(), timeout=60)
                self.box.close(window["hwnd"])
                self.assertTrue(self.box.wait_gone(window["hwnd"], timeout=30))
                self.assertEqual(self.wait_exit(proc), 0)
        self.assertEqual(seen.read_text().splitlines(), [url], "one page, the configured one")

    # ------------------------------------------------------------------ folder dialog

    def test_folder_dialog_cancelled_keeps_the_path_and_confirmed_fills_it(self):
        exe = self.make_installer()
        proc = self.start(exe)
        window = self.installer_window(exe)
        controls = self.accept_licence(window)
        # A folder still to be made inside one that exists.
        existing = self.work / "已有 文件夹"
        existing.mkdir()
        typed = self.win(existing) + "\\自定义 路径"
        self.box.settext(controls[PATH]["hwnd"], typed)

        def open_dialog() -> dict:
            self.box.click(controls[BROWSE]["hwnd"])
            dialog = self.box.wait_window(cls=MESSAGE_BOX_CLASS, pid=window["pid"], visible=True, timeout=30)
            self.assertIsNotNone(WineBox.find_child(dialog, cls="Static", text="请选择要安装到目录文件夹"), dialog)
            self.assertFalse(self.refresh(window)["enabled"], "the window is disabled under the dialog")
            return dialog

        dialog = open_dialog()
        self.screenshot("folder-dialog")
        self.box.press(dialog["hwnd"], IDCANCEL)
        self.assertTrue(self.box.wait_gone(dialog["hwnd"], timeout=30))
        self.wait_for("the window enabled again", lambda: self.refresh(window)["enabled"])
        self.assertEqual(self.controls(window)[PATH]["text"], typed)

        # Confirmed with the selection it opened at, the nearest existing
        # folder of the path box: its path without a trailing backslash.
        dialog = open_dialog()
        self.box.press(dialog["hwnd"], IDOK)
        self.assertTrue(self.box.wait_gone(dialog["hwnd"], timeout=30))
        self.wait_for("the window enabled again", lambda: self.refresh(window)["enabled"])
        self.assertEqual(self.controls(window)[PATH]["text"].lower(), self.win(existing).lower())

        self.box.close(window["hwnd"])
        self.assertEqual(self.wait_exit(proc), 0)

    # ------------------------------------------------------------------ pictures and icon

    def test_cover_pictures_and_window_icon(self):
        red, blue, green = (200, 30, 40), (0, 0, 255), (0, 255, 0)

        def png_pixel(x, y):
            # Left third transparent, middle third half-transparent blue,
            # right third opaque red.
            if x < 30:
                return green + (0,)
            if x < 60:
                return blue + (128,)
            return red + (255,)

        quadrants = {(0, 0): (250, 0, 0), (1, 0): (0, 160, 0), (0, 1): (0, 0, 170), (1, 1): (240, 240, 0)}

        def bmp_pixel(x, y):
            return quadrants[(x >= 24, y >= 75)]

        def blend(colour, alpha, bg):
            return tuple(round(alpha / 255 * c + (1 - alpha / 255) * b) for c, b in zip(colour, bg))

        # (label, cover file name and bytes, icon bytes, pixel checks in canvas
        #  coordinates: (x, y, colour | "bg" | ("blend", colour, alpha)), icon colour)
        cases = [
            ("PNG with transparency, package icon", "cover.png", png_rgba(94, 300, png_pixel),
             ico_solid((0, 255, 0)),
             [(10, 10, "bg"), (15, 290, "bg"), (45, 150, ("blend", blue, 128)), (80, 20, red), (93, 299, red)],
             "package"),
            ("BMP 47x150 tiled 2x2, default icon", "cover.bmp", bmp_rgb(47, 150, bmp_pixel), None,
             [(5, 5, quadrants[(0, 0)]), (40, 5, quadrants[(1, 0)]), (5, 100, quadrants[(0, 1)]),
              (40, 100, quadrants[(1, 1)]), (52, 5, quadrants[(0, 0)]), (5, 155, quadrants[(0, 0)]),
              (52, 155, quadrants[(0, 0)]), (87, 295, quadrants[(1, 1)])],
             "default"),
        ]
        for index, (label, cover_name, cover, icon, checks, icon_kind) in enumerate(cases):
            with self.subTest(label):
                (self.work / cover_name).write_bytes(cover)
                options = {"cover": self.work / cover_name}
                if icon is not None:
                    (self.work / "icon.ico").write_bytes(icon)
                    options["icon"] = self.work / "icon.ico"
                exe = self.make_installer(**options)
                proc = self.start(exe)
                window = self.installer_window(exe)
                left, top = window["client"]["screen_left"], window["client"]["screen_top"]

                def mismatches(image: Image) -> list:
                    # The window's own background: left of the buttons, below the canvas.
                    bg = image.pixel(left + 4, top + 330)
                    wrong = []
                    for x, y, want in checks:
                        if want == "bg":
                            want = bg
                        elif isinstance(want[0], str):
                            want = blend(want[1], want[2], bg)
                        got = image.pixel(left + 8 + x, top + 8 + y)
                        if not near(got, want, 3):
                            wrong.append(((x, y), got, want))
                    return wrong

                # The canvas paints after the window shows: look until it did.
                image = self.screenshot("cover-%d" % index)
                deadline = time.monotonic() + 20
                while mismatches(image) and time.monotonic() < deadline:
                    time.sleep(0.5)
                    image = self.screenshot("cover-%d" % index)
                self.assertEqual(mismatches(image), [])
                # The read-only content box is white, not greyed.
                self.assertEqual(image.pixel(left + 107 + 300, top + 8 + 250), (255, 255, 255))

                # The title bar's small icon: the package's green square, or
                # the installer's own blue box.
                wr = window["rect"]
                bar = image.colours(wr["left"] + 1, wr["top"] + 1, 26, top - wr["top"] - 2)
                has_green = any(near(c, (0, 255, 0), 3) for c in bar)
                has_default_blue = any(near(c, (40, 120, 215), 3) for c in bar)
                if icon_kind == "package":
                    self.assertTrue(has_green and not has_default_blue, "the package's icon is not shown")
                else:
                    self.assertTrue(has_default_blue and not has_green, "the default icon is not shown")
                self.box.close(window["hwnd"])
                self.assertEqual(self.wait_exit(proc), 0)


if __name__ == "__main__":
    main(__doc__)
