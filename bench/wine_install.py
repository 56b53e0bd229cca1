#!/usr/bin/env python3
"""For the record: a whole installation of a corpus with the win64 installer
under Wine, timed from the outside.

    wine_install.py --build BUILD [--corpus small|large|scale|solid-pe|solid-stdlib]
                    [--compression solid|deflate]

Puts BUILD/bench/CORPUS.pkg (made by bench/run.sh) into the x86_64 stub
(BUILD/win64), or packs BUILD/bench/CORPUS-tree when there is no package yet
or a --compression is given (the solid and deflate twins of one payload; the
solid-pe and solid-stdlib corpora of bench/solid_bench.py are made when
missing), starts it in
a private Wine session (tests/wine/harness/winebox.py), clicks accept and
install, and waits for the installer to end. Prints and appends to
BUILD/bench/wine.md: the time until the window is shown (start-up check
included), and from the install click to the end of the process, which
holds the installer's fixed waits: 3000 ms after ending processes, 10 ms
after each of the six log entries and 1000 ms before it ends.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parent.parent
sys.dont_write_bytecode = True
sys.path.insert(0, str(SOURCE_DIR / "tests" / "wine" / "harness"))

from winebox import WineBox  # noqa: E402
from installer import ACCEPT, INSTALLER_CLASS, PATH, accept_licence  # noqa: E402
from process_memory import descendants, status_peaks  # noqa: E402

FIXED_WAITS = 3.0 + 6 * 0.010 + 1.0


def peak_resident_kib(pid):
    """The largest VmHWM (peak resident size) among pid's processes: the Wine
    process that runs the installer is below the `timeout` guard."""
    return status_peaks(descendants(pid))[0]


class PeakSampler(threading.Thread):
    """Reads the peak resident size every 50 ms until the process ends; the
    last reading before the end is the process's own peak."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.peak_kib, self.done = pid, 0, threading.Event()

    def run(self):
        while not self.done.wait(0.05):
            self.peak_kib = max(self.peak_kib, peak_resident_kib(self.pid))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--corpus", default="small")
    ap.add_argument("--compression", choices=("solid", "deflate"))
    args = ap.parse_args()
    build = Path(args.build).resolve()
    work = build / "bench" / "wine"
    work.mkdir(parents=True, exist_ok=True)
    pack = build / "native-release" / "tools" / "pack" / "zipsetup-pack"
    stub = build / "win64" / "platform" / "win32" / "zipsetup-stub.exe"
    tree = build / "bench" / ("%s-tree" % args.corpus)
    package = build / "bench" / ("%s.pkg" % args.corpus)
    installer = work / ("bench-%s%s-setup.exe" % (args.corpus, "-" + args.compression if args.compression else ""))
    if args.corpus.startswith("solid-") and not tree.is_dir():
        sys.path.insert(0, str(SOURCE_DIR / "bench"))
        import solid_bench  # noqa: E402
        make = {c[0]: c[1] for c in solid_bench.CORPORA}[args.corpus[len("solid-"):]]
        solid_bench.real_corpus(str(build / "bench"), args.corpus[len("solid-"):], make)
    if package.is_file() and not args.compression:
        command = [str(pack), "embed", "--package", str(package)]
    else:
        command = [str(pack), "build", "--name", "Bench", "--files", str(tree)]
        if args.compression:
            command += ["--compression", args.compression]
    # Packed again only when the packer or the stub is newer than the installer
    # (the twins of the PE corpus take minutes to pack).
    if not installer.is_file() or any(p.stat().st_mtime > installer.stat().st_mtime for p in (pack, stub)):
        subprocess.run(command + ["--stub", str(stub), "-o", str(installer)], check=True,
                       stdout=subprocess.DEVNULL)
    box = WineBox(build / "win64", driver=build / "win64" / "bin" / "zipsetup-driver.exe",
                  session_root=work / "sessions")
    with box:
        folder = box.prefix / "drive_c" / "bench"
        folder.mkdir(parents=True, exist_ok=True)
        target = box.prefix / "drive_c" / "target"
        target.mkdir(parents=True, exist_ok=True)
        exe = folder / installer.name
        shutil.copy2(installer, exe)
        t0 = time.monotonic()
        proc = box.start(exe, timeout=3600)
        sampler = PeakSampler(proc.pid)
        sampler.start()
        window = box.wait_window(cls=INSTALLER_CLASS, visible=True, timeout=120)
        shown = time.monotonic() - t0
        controls = accept_licence(box, window, 120)
        box.settext(controls[PATH]["hwnd"], "C:\\target")
        t1 = time.monotonic()
        box.click(controls[ACCEPT]["hwnd"])
        code = proc.wait(3600)
        installed = time.monotonic() - t1
        sampler.done.set()
        sampler.join()
        files = sum(1 for p in target.rglob("*") if p.is_file())
    expected = sum(1 for p in tree.rglob("*") if p.is_file())
    result = {"window_shown_s": round(shown, 3), "install_click_to_end_s": round(installed, 3),
              "fixed_waits_s": FIXED_WAITS, "work_s": round(installed - FIXED_WAITS, 3),
              "exit_code": code, "files_installed": files, "files_expected": expected,
              "installer_bytes": installer.stat().st_size, "peak_resident_mb": round(sampler.peak_kib / 1024, 1)}
    print(json.dumps(result))
    with open(build / "bench" / "wine.md", "a") as f:
        f.write("| %s | %s | %.1f MB | %.2f s | %.2f s | %.2f s | %.1f MB | %d of %d files, exit %d |\n" % (
            time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()),
            args.corpus + (", " + args.compression if args.compression else ""),
            installer.stat().st_size / 1e6, shown, installed, installed - FIXED_WAITS,
            sampler.peak_kib / 1024, files, expected, code))
    return 0 if code == 0 and files == expected else 1


if __name__ == "__main__":
    sys.exit(main())
