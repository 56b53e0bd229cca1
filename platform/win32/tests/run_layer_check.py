#!/usr/bin/env python3
"""Runs the Windows platform layer's checks under Wine (win64 build).

    run_layer_check.py BUILD_DIR [--screenshots DIR]

1. zipsetup-win32-layer-check.exe: the layer against the real system calls;
   its own report is printed, its exit code decides.
2. zipsetup-stub.exe as built, without a package: the refusal box appears
   with its title, no installer window ever shows, and OK ends the process
   with exit code 0.
"""
import argparse
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "tests" / "wine" / "harness"))
from winebox import WineBox  # noqa: E402

BROKEN_TITLE = "安装程序已经损坏"


def find(build: Path, name: str) -> Path:
    for found in sorted(build.rglob(name)):
        if "wine" not in found.relative_to(build).parts[:1]:
            return found
    raise SystemExit("%s not found under %s" % (name, build))


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("--screenshots", type=Path)
    args = parser.parse_args()
    build = args.build_dir.resolve()
    failures = 0
    with WineBox(build) as box:
        # Wine's desktop registers no shell window: a stand-in, whose user
        # the elevated layer starts programs as.
        shell = box.start(find(build, "zipsetup-driver.exe"), ["shell", 300000], timeout=320)
        deadline = time.time() + 60
        while b"ready" not in shell.stdout_path.read_bytes() and time.time() < deadline:
            time.sleep(0.2)
        check = find(build, "zipsetup-win32-layer-check.exe")
        code, out, err = box.run(check, timeout=180)
        print(out, end="")
        if code != 0:
            print("layer check exit code %d" % code)
            print(err[-2000:])
            failures += 1

        stub = find(build, "zipsetup-stub.exe")
        proc = box.start(stub, timeout=120)
        box_window = box.wait_window(cls="#32770", timeout=30)
        # The box gets its title while it initialises: read it again until set.
        deadline = time.time() + 10
        while not box_window.get("title") and time.time() < deadline:
            time.sleep(0.2)
            box_window = box.window(box_window["hwnd"])
        title_ok = box_window.get("title") == BROKEN_TITLE
        print("%s - a stub without a package shows the refusal box (title %r)"
              % ("ok" if title_ok else "FAIL", box_window.get("title")))
        failures += 0 if title_ok else 1
        texts = [c.get("text", "") for c in WineBox.iter_children(box_window)]
        print("   box texts: %r" % texts)
        others = [w for w in box.windows(pid=box_window["pid"], visible=True)
                  if w["hwnd"] != box_window["hwnd"]]
        hidden_ok = not others
        print("%s - no other window of the stub is visible" % ("ok" if hidden_ok else "FAIL"))
        failures += 0 if hidden_ok else 1
        if args.screenshots:
            time.sleep(0.5)
            print("   screenshot:", box.screenshot(args.screenshots / "stub-refusal.png"))
        box.press(box_window["hwnd"], 1)  # IDOK
        exit_code = proc.wait(30)
        exit_ok = exit_code == 0
        print("%s - the stub ends with exit code 0 after OK (%d)" % ("ok" if exit_ok else "FAIL", exit_code))
        failures += 0 if exit_ok else 1
    print("PASS" if failures == 0 else "FAIL: %d" % failures)
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
