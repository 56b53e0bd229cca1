#!/usr/bin/env python3
"""The size benchmark of the i686 installer, run inside the test machine by
its init in place of the product tests (tests/product/bench.sh puts it at
SHARE/runner/runner.py, with the product tests' runner beside it as
product_runner.py for its Wine and window helpers).

    python3 runner.py SHARE

The installers are on the machine's second disk (/dev/vdb, ext4 made on the
host), mounted at /mnt/bench and seen by Wine as drive D:, so they run from
the machine's own disk and install there.  SHARE/in/bench.json names the
runs (a size in MB, "-solid" for the solid twin of that size) and the budget
of machine time.  For each run in order
and each prefix (WOW64, then WINEARCH=win32) it starts the installer, waits
for its window (or a message box, or its end), accepts, installs into
D:\\target-PREFIX and waits for the end, sampling the peak resident and
virtual size of the installer's process.  A prefix where a size failed runs
no larger ones.  One JSON line per run goes to SHARE/out/bench.jsonl.
"""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import product_runner as pr  # noqa: E402
from process_memory import descendants, status_peaks  # noqa: E402

BENCH = json.loads((pr.IN / "bench.json").read_text(encoding="utf-8"))
MOUNT = Path("/mnt/bench")
RESULTS = pr.OUT / "bench.jsonl"
say = pr.say


class BenchPrefix(pr.Prefix):
    """A prefix whose Wine calls keep Wine's error messages (the loader's
    reasons for refusing an image)."""

    @property
    def env(self) -> dict:
        env = super().env
        env["WINEDEBUG"] = "fixme-all"
        return env


def started_from(name: str) -> list[int]:
    """Processes whose command line names the installer: Wine may run it in
    a process started through its server, outside the guard's tree."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    if name.encode() in f.read():
                        found.append(int(entry))
            except OSError:
                pass
    return found


class PeakSampler(threading.Thread):
    """The largest VmHWM (peak resident) and VmPeak (peak virtual size) among
    the processes below the installer's `timeout` guard and those started
    from the installer's file, read every 0.5 s."""

    def __init__(self, pid: int, name: str):
        super().__init__(daemon=True)
        self.pid, self.name, self.hwm_kib, self.vm_kib, self.done = pid, name, 0, 0, threading.Event()

    def run(self) -> None:
        while not self.done.wait(0.5):
            hwm, vm = status_peaks(set(descendants(self.pid) + started_from(self.name)))
            self.hwm_kib, self.vm_kib = max(self.hwm_kib, hwm), max(self.vm_kib, vm)


def visible_windows(prefix: BenchPrefix) -> list[dict]:
    # Only the benchmark's installer runs in the prefix; its windows are not
    # picked by image path, which Wine may give through another drive.
    return prefix.driver("windows", "--visible", check=False).get("windows", [])


def box_text(prefix: BenchPrefix, box: dict) -> str:
    w = pr.refresh(prefix, box["hwnd"])
    return "%s: %s" % (w.get("title", ""), " / ".join(c.get("text", "") for c in pr.find(w, "Static")))


def stderr_tail(prefix: BenchPrefix) -> str:
    errs = sorted(pr.LOGS.glob("%s-*.err" % prefix.name))
    for e in reversed(errs):
        if "bench-" in e.name:
            text = e.read_bytes().decode("utf-8", errors="replace").strip()
            return text[-600:]
    return ""


def count_files(folder: Path) -> tuple[int, int]:
    files = size = 0
    for root, _, names in os.walk(folder):
        for n in names:
            files += 1
            try:
                size += os.stat(os.path.join(root, n)).st_size
            except OSError:
                pass
    return files, size


def run_fields(run: str) -> dict:
    size, _, form = run.partition("-")
    return {"size_mb": int(size), "form": form or "stored"}


def run_one(prefix: BenchPrefix, run: str, deadline: float) -> dict:
    name = "bench-%s.exe" % run
    exe = "D:\\" + name
    target = MOUNT / ("target-" + prefix.name)
    shutil.rmtree(target, ignore_errors=True)
    target.mkdir()
    rec = {**run_fields(run), "installer_bytes": (MOUNT / name).stat().st_size, "prefix": prefix.name,
           "files_expected": BENCH["files"].get(run)}
    began = time.monotonic()
    proc = prefix.start(exe, timeout=max(60, deadline - began))
    sampler = PeakSampler(proc.popen.pid, name)
    sampler.start()
    window = box = None
    try:
        # Started: its window or a message box, or its end.
        while proc.running and time.monotonic() < deadline:
            shown = visible_windows(prefix)
            window = next((w for w in shown if w["class"] == pr.WINDOW_CLASS), None)
            box = next((w for w in shown if w["class"] == "#32770"), None)
            if window or box:
                break
            time.sleep(2)
        rec["start_to_window_s"] = round(time.monotonic() - began, 1)
        if box is not None:
            rec["outcome"] = "message box at start"
            rec["detail"] = box_text(prefix, box)
            return rec
        if window is None:
            rc = proc.wait(5)
            rec["outcome"] = "ended at start" if rc is not None else "no window (budget spent)"
            rec["exit_code"] = rc
            rec["detail"] = stderr_tail(prefix)
            return rec
        t = pr.Test(name)
        # The window answers once its thread reaches the message loop.
        window = pr.wait_for(prefix, window["hwnd"], lambda w: pr.content_box(w)["text"] != "", 120,
                             "the installer window answering messages")
        w = pr.to_install_page(t, prefix, window)
        path = pr.path_box(w)
        prefix.driver("settext", path["hwnd"], "D:\\target-" + prefix.name)
        clicked = time.monotonic()
        prefix.driver("click", pr.button(w, pr.INSTALL)["hwnd"])
        tail = pr.LOG_FAILED_WRITE[-1] + pr.END
        polled = time.monotonic()
        while proc.running and time.monotonic() < deadline:
            proc.wait(5)
            if proc.running and time.monotonic() - polled > 30:
                polled = time.monotonic()
                try:
                    shown = visible_windows(prefix)
                    box = next((x for x in shown if x["class"] == "#32770"), None)
                    if box is not None:
                        rec["outcome"] = "message box while installing"
                        rec["detail"] = box_text(prefix, box)
                        break
                    text = pr.content_box(pr.refresh(prefix, w["hwnd"]))["text"]
                except pr.Failed:
                    # The installer may end between the wait and the look at
                    # its window: then its end is judged below.
                    if proc.wait(5) is None:
                        raise
                    break
                if text.endswith(tail):
                    rec["outcome"] = "installation failed"
                    rec["detail"] = text.replace("\r\n\r\n", " | ")[-400:]
                    break
        ended = time.monotonic()
        rec["click_to_end_s"] = round(ended - clicked, 1)
        rec["start_to_end_s"] = round(ended - began - (clicked - began - rec["start_to_window_s"]), 1)
        rec["exit_code"] = proc.popen.poll()
        if "outcome" not in rec:
            if proc.running:
                rec["outcome"] = "still installing (budget spent)"
            else:
                files, size = count_files(target)
                rec["files"], rec["bytes_installed"] = files, size
                complete = rec["exit_code"] == 0 and files == rec["files_expected"]
                rec["outcome"] = "installed" if complete else "incomplete"
                if not complete:
                    rec["detail"] = stderr_tail(prefix)
        return rec
    except pr.Failed as e:
        rec["outcome"] = "driver: " + str(e)[:300]
        rec["exit_code"] = proc.popen.poll()
        rec["detail"] = stderr_tail(prefix)
        return rec
    finally:
        sampler.done.set()
        sampler.join()
        rec["peak_resident_mb"] = round(sampler.hwm_kib / 1024, 1)
        rec["peak_virtual_mb"] = round(sampler.vm_kib / 1024, 1)
        proc.kill()
        shutil.rmtree(target, ignore_errors=True)


def main() -> int:
    pr.LOGS.mkdir(parents=True, exist_ok=True)
    RESULTS.unlink(missing_ok=True)
    deadline = pr.START + BENCH["budget_s"]
    MOUNT.mkdir(parents=True, exist_ok=True)
    r = subprocess.run(["mount", "-t", "ext4", "/dev/vdb", str(MOUNT)], capture_output=True)
    if r.returncode != 0:
        say("the benchmark disk cannot be mounted: %s" % r.stderr.decode(errors="replace"))
        return 1
    df = subprocess.run(["df", "-m", str(MOUNT)], capture_output=True).stdout.decode()
    say("benchmark disk: %s" % df.splitlines()[-1])
    prefixes = [BenchPrefix("prefix64", "/opt/zipsetup/prefix64", "win64", "/usr/lib/wine/wine64",
                            ["/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver"]),
                BenchPrefix("prefix32", "/opt/zipsetup/prefix32", "win32", "/usr/lib/wine/wine",
                            ["/usr/lib/wine/wineserver32", "/usr/lib/wine/wineserver"])]
    prefixes = [p for p in prefixes if p.name in BENCH.get("prefixes", [p.name])]
    for p in prefixes:
        link = p.path / "dosdevices" / "d:"
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(MOUNT)
        tools = p.drive_c("zs", "tools")
        tools.mkdir(parents=True, exist_ok=True)
        shutil.copy2(pr.IN / "zipsetup-driver.exe", tools / "zipsetup-driver.exe")
    # Per prefix, the smallest size that did not install: no larger one runs
    # (the other form of the same size still does).
    stopped: dict[str, tuple[int, str]] = {}
    for run in BENCH["sizes"]:
        for p in prefixes:
            if p.name in stopped and run_fields(run)["size_mb"] > stopped[p.name][0]:
                rec = {**run_fields(run), "prefix": p.name, "outcome": "not run: " + stopped[p.name][1]}
            elif time.monotonic() > deadline - 120:
                rec = {**run_fields(run), "prefix": p.name, "outcome": "not run: the machine time budget was spent"}
            else:
                say("%s: %s" % (p.name, run))
                p.start_server()
                try:
                    rec = run_one(p, run, deadline)
                finally:
                    p.stop()
                    p.procs.clear()
                if rec["outcome"] != "installed" and p.name not in stopped:
                    stopped[p.name] = (rec["size_mb"], "%s did not install" % run)
            say(json.dumps(rec, ensure_ascii=False))
            with open(RESULTS, "a", encoding="utf-8") as f:
                f.write(json.dumps(rec, ensure_ascii=False) + "\n")
    subprocess.run(["umount", str(MOUNT)])
    return 0


if __name__ == "__main__":
    sys.exit(main())
