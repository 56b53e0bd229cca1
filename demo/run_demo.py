#!/usr/bin/env python3
"""The demo: packs the bundled demo software into an installer and runs a
whole installation of it under Wine, clicking through both pages.

    python3 demo/run_demo.py --build build        (what `make demo` runs)

Needs the programs `make demo` builds (`make build` makes them too):
build/win64 (stub, uninstaller program, demo software, zipsetup-driver),
zipsetup-pack (--pack; by default that of build/native-release, else of
build/native) and, optionally, build/win32 (the i686 stub and uninstaller
program, for the product installer, which is only written).

    python3 demo/run_demo.py --wine-template   makes only the cached Wine
                                               template prefix (make demo
                                               runs it while it compiles)

Everything goes to <build>/demo/:
  assets/                     the generated icon and cover picture
                              (the rest of the package: demo/setup.toml)
  app/demo-app.exe            the software's own folder (--folder), installed
                              as 演示软件\ in the installation directory
  zipsetup-demo-setup.exe     the installer with the x86_64 stub (run under Wine)
  zipsetup-demo-setup-i686.exe  the same package with the i686 product stub
  licence.png, installation.png, progress.png, started.png   screenshots
  installed/, Desktop/        copies of the installed folder and the shortcut,
                              taken from the Wine session before it ends

The installer runs on the user's display when DISPLAY is set (a 1024x768
Wine desktop window), otherwise in a private Xvfb.  The exit code is 0 only
when the installation completed: the installed program was started (its
marker file demo-app-started.txt is in the installed folder), the shortcut is
on the desktop and the installer ended with exit code 0.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
SOURCE_DIR = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(SOURCE_DIR / "tests" / "wine" / "harness"))
sys.path.insert(0, str(SOURCE_DIR / "tests" / "support"))

import pe_loader_rules  # noqa: E402
from winebox import DriverError, WineBox, WineError, WineTimeout  # noqa: E402
from installer import (ACCEPT, CONTENT, INSTALLER_CLASS, PATH, accept_licence, wait_for,  # noqa: E402
                       window_controls)

PROJECT_FILE = SOURCE_DIR / "demo" / "setup.toml"
# The names below are those of the project file.
SOFTWARE = "演示软件"
DEMO_APP_TITLE = "zipsetup 演示"
SHORTCUT_NAME = "zipsetup 演示软件"
IDOK = 1


class Failed(Exception):
    pass


def say(text: str) -> None:
    print("demo: " + text, flush=True)


class DemoBox(WineBox):
    """A Wine session whose programs may show on another X display."""

    user_display: str | None = None

    def _env(self, prefix, display):
        env = super()._env(prefix, display)
        if self.user_display:
            env["DISPLAY"] = self.user_display
        return env

    def shot(self, path: Path, rect: dict | None) -> Path:
        """A screenshot of rect (virtual-desktop coordinates) or of the whole desktop."""
        if not self.user_display:
            return self.screenshot(path, rect)
        # The Wine desktop is a window of its own on the user's display.
        path.parent.mkdir(parents=True, exist_ok=True)
        base = ["timeout", "-k", "5", "30", "import", "-display", self.user_display]
        crop = []
        if rect:
            crop = ["-crop", "%dx%d+%d+%d" % (rect["width"], rect["height"], rect["left"], rect["top"]), "+repage"]
        with open(self.log_dir / "import.log", "ab") as log:
            for cmd in (base + ["-window", "Default - Wine desktop"] + crop + [str(path)],
                        base + ["-window", "root", str(path)]):
                if subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=log, stderr=log).returncode == 0:
                    return path
        raise WineError("screenshot on %s failed" % self.user_display)


def run(cmd: list, what: str) -> subprocess.CompletedProcess:
    p = subprocess.run([str(c) for c in cmd], stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    if p.returncode != 0:
        raise Failed("%s failed (exit %d):\n%s%s" % (what, p.returncode, p.stdout.decode(errors="replace"),
                                                    p.stderr.decode(errors="replace")))
    return p


def default_pack(build: Path) -> Path:
    """The release build's packer, else the native (test) build's."""
    for folder in ("native-release", "native"):
        pack = build / folder / "tools" / "pack" / "zipsetup-pack"
        if pack.exists():
            return pack
    return build / "native-release" / "tools" / "pack" / "zipsetup-pack"


def make_installers(build: Path, out: Path, pack: Path) -> tuple[Path, Path | None]:
    win64, win32 = build / "win64", build / "win32"
    stub64 = win64 / "platform" / "win32" / "zipsetup-stub.exe"
    app64 = win64 / "demo" / "app" / "demo-app.exe"
    for p in (pack, stub64, app64):
        if not p.exists():
            raise Failed("%s is missing: run `make demo` (or `make build`) first" % p)

    assets = out / "assets"
    run([sys.executable, SOURCE_DIR / "demo" / "make_assets.py", assets], "making the icon and cover")

    def package(app: Path, stub: Path, name: str) -> Path:
        # The software's own folder: it installs as the folder 演示软件.
        folder = out / ("app" if stub == stub64 else "app-i686")
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        shutil.copy2(app, folder / "demo-app.exe")
        (folder / "说明.txt").write_text("zipsetup 演示软件\r\n", encoding="utf-8")
        target = out / name
        # Everything else comes from the project file; the paths of this
        # build folder and stub are given here and override its keys.
        # The software's architecture is its program's: the x86_64 build's is
        # x64, and installs into the native Program Files.
        arch = "x64" if app == app64 else "x86"
        packed = run([pack, "build", "--config", PROJECT_FILE, "--folder", folder,
                      "--icon", assets / "demo.ico", "--cover", assets / "cover.png",
                      "--arch", arch, "--stub", stub, "-o", target], "packing " + name)
        if packed.stderr:
            raise Failed("packing %s said on stderr:\n%s" % (name, packed.stderr.decode(errors="replace")))
        verdict = subprocess.run([str(pack), "inspect", "--json", str(target)], stdin=subprocess.DEVNULL,
                                 capture_output=True, timeout=120)
        info = json.loads(verdict.stdout.decode("utf-8") or "{}")
        if verdict.returncode != 0 or not info.get("valid"):
            raise Failed("the packed installer %s does not pass its own check: %s" % (target, info))
        broken = pe_loader_rules.violations(target)
        if broken:
            raise Failed("the packed installer %s breaks the Windows loader's layout rules (pefile): %s" % (
                target, "; ".join(broken)))
        say("packed %s (%d bytes, archive %d bytes, digest %s)" % (
            target, target.stat().st_size, info["packageBytes"]["size"], info["digest"]))
        return target

    installer64 = package(app64, stub64, "zipsetup-demo-setup.exe")
    installer32 = None
    stub32 = win32 / "platform" / "win32" / "zipsetup-stub.exe"
    if stub32.exists():
        app32 = win32 / "demo" / "app" / "demo-app.exe"
        if not app32.exists():
            say("no i686 demo software in %s; the i686 installer carries the x86_64 one" % win32)
            app32 = app64
        installer32 = package(app32, stub32, "zipsetup-demo-setup-i686.exe")
    else:
        say("no i686 stub (%s): only the x86_64 installer is made" % stub32)
    return installer64, installer32


def install(box: DemoBox, installer: Path, out: Path, pause: float) -> dict:
    """Runs the installer in the session and clicks through it; the facts to report."""
    work = box.prefix / "drive_c" / "zipsetup-demo"
    work.mkdir(parents=True, exist_ok=True)
    exe = work / installer.name
    shutil.copy2(installer, exe)
    result = {"installer_windows_path": box.windows_path(exe)}

    # Wine's desktop registers no shell window; the installer, elevated as
    # Wine runs everything, starts the installed program as the shell's user
    # only, so a stand-in shell comes first.
    shell = box.start(box.driver_path, ["shell", 600000], timeout=620)
    wait_for("the stand-in shell", lambda: b"ready" in shell.stdout_path.read_bytes(), 60)
    say("starting %s under Wine" % result["installer_windows_path"])
    proc = box.start(exe, timeout=600)
    window = box.wait_window(cls=INSTALLER_CLASS, visible=True, timeout=90)
    wait_for("the licence text", lambda: window_controls(box, window)[CONTENT]["text"], 60)
    time.sleep(pause)
    box.shot(out / "licence.png", window["rect"])
    say("licence page: title %r; screenshot licence.png" % window["title"])

    controls = accept_licence(box, window, 60)
    window = box.window(window["hwnd"])
    path_box = controls[PATH]
    result["target"] = path_box["text"]
    time.sleep(pause)
    box.shot(out / "installation.png", window["rect"])
    say("installation page: title %r, directory %r; screenshot installation.png" % (window["title"], path_box["text"]))

    box.click(controls[ACCEPT]["hwnd"])
    # The installer ends listed processes and pauses three seconds before it
    # writes anything: time for a picture of the log.
    wait_for("the first log entry", lambda: "正在准备安装" in window_controls(box, window)[CONTENT]["text"], 60)
    box.shot(out / "progress.png", window["rect"])
    say("installing; screenshot progress.png")

    # The installed program greets with a message box of its own.
    try:
        greeting = box.wait_window(title=DEMO_APP_TITLE, visible=True, timeout=120)
        time.sleep(pause)
        box.shot(out / "started.png", greeting["rect"])
        say("the installed program started; screenshot started.png")
        box.press(greeting["hwnd"], IDOK)
    except DriverError:
        say("no greeting of the installed program appeared")
    try:
        result["exit_code"] = proc.wait(120)
    except WineTimeout:
        raise Failed("the installer did not end")
    say("the installer ended with exit code %d" % result["exit_code"])

    installed = box.linux_path(result["target"].rstrip("\\") + "\\" + SOFTWARE)
    result["installed_windows_path"] = box.windows_path(installed)
    result["marker"] = installed / "demo-app-started.txt"
    result["marker_text"] = (wait_for("the marker of the installed program", lambda: result["marker"].exists(), 30)
                             and result["marker"].read_text(encoding="utf-8", errors="replace"))
    shutil.rmtree(out / "installed", ignore_errors=True)
    shutil.copytree(installed, out / "installed" / SOFTWARE)
    result["installed_copy"] = out / "installed" / SOFTWARE

    lnk = box.desktop_dir() / (SHORTCUT_NAME + ".lnk")
    if not lnk.exists():
        raise Failed("no shortcut %s on the desktop" % lnk)
    result["shortcut_windows_path"] = box.windows_path(lnk)
    result["shortcut"] = box.lnk(lnk)
    shutil.rmtree(out / "Desktop", ignore_errors=True)
    (out / "Desktop").mkdir()
    shutil.copy2(lnk, out / "Desktop" / lnk.name)
    result["shortcut_copy"] = out / "Desktop" / lnk.name
    return result


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder of `make build` (default: build)")
    parser.add_argument("--display", choices=("auto", "user", "xvfb"), default="auto",
                        help="where the installer shows: the user's DISPLAY (auto: when set) or a private Xvfb")
    parser.add_argument("--pause", type=float, default=None,
                        help="seconds to stay on each page (default: 1.5 on the user's display, 0 in Xvfb)")
    parser.add_argument("--pack-only", action="store_true", help="make the installers, do not run them")
    parser.add_argument("--keep", action="store_true", help="keep the Wine session (prefix and logs)")
    parser.add_argument("--pack", type=Path, default=None,
                        help="the packaging tool (default: BUILD/native-release's, else BUILD/native's)")
    parser.add_argument("--wine-template", action="store_true",
                        help="only make the cached Wine template prefix that every session copies, and exit")
    args = parser.parse_args()

    if args.wine_template:
        try:
            template = WineBox().ensure_template()
        except WineError as e:
            print("demo: FAILED: the Wine template prefix: %s" % e, file=sys.stderr)
            return 1
        say("Wine template prefix %s" % template)
        return 0

    build = Path(args.build).resolve()
    out = build / "demo"
    out.mkdir(parents=True, exist_ok=True)
    for old in ("licence.png", "installation.png", "progress.png", "started.png"):
        (out / old).unlink(missing_ok=True)
    try:
        pack = args.pack.resolve() if args.pack else default_pack(build)
        installer64, installer32 = make_installers(build, out, pack)
        if args.pack_only:
            return 0
        user_display = os.environ.get("DISPLAY") if args.display in ("auto", "user") else None
        if args.display == "user" and not user_display:
            raise Failed("--display user, but DISPLAY is not set")
        pause = args.pause if args.pause is not None else (1.5 if user_display else 0.0)
        box = DemoBox(build / "win64", driver=build / "win64" / "bin" / "zipsetup-driver.exe",
                      session_root=out / "wine", keep=args.keep)
        box.user_display = user_display
        say("Wine session on %s" % (("display " + user_display) if user_display else "a private Xvfb"))
        ok = False
        with box:
            result = install(box, installer64, out, pause)
            session = box.session_dir
            ok = result["exit_code"] == 0 and bool(result["marker_text"])
    except (Failed, WineError, AssertionError) as e:
        print("demo: FAILED: %s" % e, file=sys.stderr)
        return 1

    shortcut = result["shortcut"]
    print()
    print("Installer (x86_64 stub, run here under Wine): %s" % installer64)
    if installer32:
        print("Installer (i686 product stub):                %s" % installer32)
    print("Installed into (Windows path in the Wine session): %s" % result["installed_windows_path"])
    print("  copy of the installed files: %s" % result["installed_copy"])
    for f in sorted(result["installed_copy"].rglob("*")):
        print("    %s" % f.relative_to(result["installed_copy"].parent))
    print("Shortcut: %s" % result["shortcut_windows_path"])
    print("  target %s, description %s" % (shortcut.get("target"), shortcut.get("description")))
    print("  copy: %s" % result["shortcut_copy"])
    print("The installed program was started: %s" % " ".join(result["marker_text"].split()))
    print("Screenshots:")
    for name in ("licence.png", "installation.png", "progress.png", "started.png"):
        if (out / name).exists():
            print("  %s" % (out / name))
    if args.keep:
        print("Wine session kept in %s" % session)
    print("Installer exit code: %d" % result["exit_code"])
    if not ok:
        print("demo: FAILED: the installation did not complete", file=sys.stderr)
        return 1
    print("demo: the installation completed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
