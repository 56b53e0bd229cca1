#!/usr/bin/env python3
"""The release bundles as a publisher gets them:

    check_dist.py DIST_FOLDER

Unpacks zipsetup-<version>-linux-x86_64.tar.gz into a new folder and, from
inside the bundle's folder, runs the README's first commands with the
bundle's own tools and no --stub: init for a small software folder, build
from the project file, inspect (the installer is accepted and carries the
i686 stub's code) and zipsetup-sim's installation, which must start the
program. Then checks that zipsetup-<version>-windows.zip holds the i686
packer and the same two stubs, beside each other. Exit 0 when all hold.
"""
import json
import pathlib
import subprocess
import sys
import tarfile
import tempfile
import zipfile

SOURCE = pathlib.Path(__file__).resolve().parent.parent.parent
STUBS = ("zipsetup-stub.exe", "zipsetup-stub-x86_64.exe", "zipsetup-uninstaller.exe")


def run(args, cwd, what):
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run([str(a) for a in args], cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                              timeout=300).returncode
        out.seek(0)
        err.seek(0)
        stdout, stderr = out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace")
    if code != 0:
        raise AssertionError("%s: exit %d\n%s%s" % (what, code, stdout, stderr))
    return stdout


def check_linux(archive: pathlib.Path, work: pathlib.Path) -> dict:
    with tarfile.open(archive) as tar:
        tar.extractall(work, filter="data")
    (bundle,) = [p for p in work.iterdir() if p.is_dir()]
    for name in ("zipsetup-pack", "zipsetup-sim", "README.md") + STUBS:
        assert (bundle / name).is_file(), "%s: no %s" % (archive.name, name)
    # The software's own folder beside the bundle's tools, as a publisher
    # would unpack both into one place.
    app = bundle / "演示软件"
    app.mkdir()
    (app / "demo-app.exe").write_bytes((bundle / "zipsetup-stub.exe").read_bytes())
    run(["./zipsetup-pack", "init", "演示软件"], bundle, "init")
    run(["./zipsetup-pack", "build", "--config", "setup.toml"], bundle, "build without --stub")
    info = json.loads(run(["./zipsetup-pack", "inspect", "--json", "setup.exe"], bundle, "inspect"))
    assert info["valid"] and info["softwareName"] == "演示软件", info
    stub = (bundle / "zipsetup-stub.exe").read_bytes()
    assert (bundle / "setup.exe").read_bytes()[:0x40] == stub[:0x40], "the installer is not made from the i686 stub"
    root = work / "c"
    events = [json.loads(line) for line in
              run(["./zipsetup-sim", "--root", root, "setup.exe", "accept", "install"], bundle, "zipsetup-sim")
              .splitlines()]
    started = [e for e in events if e.get("event") == "run" and e.get("started") == 1]
    assert started, "the simulated installation started no program: %s" % events[-5:]
    return {name: (bundle / name).read_bytes() for name in STUBS}


def check_windows(archive: pathlib.Path, stubs: dict) -> None:
    with zipfile.ZipFile(archive) as z:
        names = {n.split("/", 1)[1]: n for n in z.namelist() if n.count("/") == 1 and not n.endswith("/")}
        for name in ("zipsetup-pack.exe", "README.md") + STUBS:
            assert name in names, "%s: no %s" % (archive.name, name)
        for name in STUBS:
            assert z.read(names[name]) == stubs[name], "%s: %s differs from the Linux bundle's" % (archive.name, name)
        pack = z.read(names["zipsetup-pack.exe"])
        at = int.from_bytes(pack[0x3C:0x40], "little")
        assert pack[:2] == b"MZ" and pack[at:at + 6] == b"PE\0\0\x4c\x01", "zipsetup-pack.exe is not an i686 program"


def main() -> int:
    dist = pathlib.Path(sys.argv[1])
    version = (SOURCE / "VERSION").read_text(encoding="utf-8").strip()
    with tempfile.TemporaryDirectory(prefix="zipsetup-dist-") as work:
        stubs = check_linux(dist / ("zipsetup-%s-linux-x86_64.tar.gz" % version), pathlib.Path(work))
        check_windows(dist / ("zipsetup-%s-windows.zip" % version), stubs)
    print("check_dist: both bundles hold the packer beside its stubs; the Linux one builds, inspects and "
          "installs from its own folder without --stub")
    return 0


if __name__ == "__main__":
    sys.exit(main())
