#!/usr/bin/env python3
"""Writes the release bundles from finished builds:

    make-dist.py --build BUILD --out DIR

  zipsetup-<version>-linux-x86_64.tar.gz   zipsetup-pack, zipsetup-sim (the
                                           native release build), both stubs
  zipsetup-<version>-windows.zip           zipsetup-pack.exe (i686), both stubs

Each holds one folder, zipsetup-<version>-<platform>/, with the packer and
beside it zipsetup-stub.exe (i686, the packer's default) and
zipsetup-stub-x86_64.exe, and the READMEs. Entries are sorted, with fixed
owners, modes and the time of SOURCE_DATE_EPOCH (else the version file's),
so the same builds give the same archives.
"""
import argparse
import gzip
import io
import os
import pathlib
import sys
import tarfile
import zipfile

SOURCE = pathlib.Path(__file__).resolve().parent.parent


def version() -> str:
    return (SOURCE / "VERSION").read_text(encoding="utf-8").strip()


def bundle_time() -> int:
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    return int(epoch) if epoch else int((SOURCE / "VERSION").stat().st_mtime)


def contents(build: pathlib.Path, platform: str) -> list[tuple[str, pathlib.Path, bool]]:
    """(name in the bundle, file, executable) in the bundle's order."""
    stub32 = build / "win32" / "platform" / "win32" / "zipsetup-stub.exe"
    stub64 = build / "win64" / "platform" / "win32" / "zipsetup-stub.exe"
    docs = [("README.md", SOURCE / "README.md", False),
            ("README-zipsetup-pack.md", SOURCE / "tools" / "pack" / "README.md", False)]
    # The uninstaller program (i686, for installers of either stub) beside
    # them: the packer makes each package's uninstaller from it.
    uninstaller = build / "win32" / "platform" / "win32" / "zipsetup-uninstaller.exe"
    stubs = [("zipsetup-stub.exe", stub32, False), ("zipsetup-stub-x86_64.exe", stub64, False),
             ("zipsetup-uninstaller.exe", uninstaller, False)]
    if platform == "windows":
        return [("zipsetup-pack.exe", build / "win32" / "tools" / "pack" / "zipsetup-pack.exe", True)] + stubs + docs
    release = build / "native-release" / "tools"
    return ([("zipsetup-pack", release / "pack" / "zipsetup-pack", True),
             ("zipsetup-sim", release / "sim" / "zipsetup-sim", True)] + stubs + docs +
            [("README-zipsetup-sim.md", SOURCE / "tools" / "sim" / "README.md", False)])


def write_tar(path: pathlib.Path, top: str, files, when: int) -> None:
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as tar:
        folder = tarfile.TarInfo(top)
        folder.type, folder.mode, folder.mtime = tarfile.DIRTYPE, 0o755, when
        tar.addfile(folder)
        for name, source, executable in files:
            data = source.read_bytes()
            info = tarfile.TarInfo(top + "/" + name)
            info.size, info.mtime, info.mode = len(data), when, 0o755 if executable else 0o644
            tar.addfile(info, io.BytesIO(data))
    temporary = path.with_name(path.name + ".part")
    with open(temporary, "wb") as out, gzip.GzipFile(fileobj=out, mode="wb", mtime=when, filename="") as gz:
        gz.write(raw.getvalue())
    temporary.replace(path)


def write_zip(path: pathlib.Path, top: str, files, when: int) -> None:
    import time
    stamp = time.gmtime(max(when, 315532800))[:6]
    temporary = path.with_name(path.name + ".part")
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED) as z:
        folder = zipfile.ZipInfo(top + "/", stamp)
        folder.external_attr = (0o40755 << 16) | 0x10
        z.writestr(folder, b"")
        for name, source, executable in files:
            info = zipfile.ZipInfo(top + "/" + name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            z.writestr(info, source.read_bytes())
    temporary.replace(path)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", type=pathlib.Path, required=True)
    ap.add_argument("--out", type=pathlib.Path, required=True)
    args = ap.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    when = bundle_time()
    for platform, suffix, write in (("linux", "linux-x86_64.tar.gz", write_tar), ("windows", "windows.zip", write_zip)):
        files = contents(args.build, platform)
        missing = [str(source) for _, source, _ in files if not source.is_file()]
        if missing:
            print("make-dist: missing (build them first): " + ", ".join(missing), file=sys.stderr)
            return 1
        top = "zipsetup-%s-%s" % (version(), "linux-x86_64" if platform == "linux" else "windows")
        path = args.out / ("zipsetup-%s-%s" % (version(), suffix))
        write(path, top, files, when)
        print("wrote %s (%d bytes)" % (path, path.stat().st_size))
    return 0


if __name__ == "__main__":
    sys.exit(main())
