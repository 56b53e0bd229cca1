#!/usr/bin/env python3
"""Writes the release bundles from finished builds:

    make-dist.py --build BUILD --out DIR

  zipsetup-<version>-linux-x86_64.tar.gz   zipsetup-pack, zipsetup-sim (the
                                           native release build), both stubs
  zipsetup-<version>-windows.zip           zipsetup-pack.exe (i686), both stubs

Each holds one folder, zipsetup-<version>-<platform>/, with the packer and
beside it zipsetup-stub.exe (i686, the packer's default) and
zipsetup-stub-x86_64.exe, each with its uninstaller program, the
publishers' README with the tools' own, the third-party notices and
SHA256SUMS of every file beside it. Entries go in a fixed order, with
fixed owners, modes and the time of SOURCE_DATE_EPOCH, else of the
checkout's last commit (never a file's, which a checkout sets anew), so
the same commit gives the same archives from any checkout; SHA256SUMS
beside the archives lists them.
"""
import hashlib
import subprocess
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
    if epoch:
        return int(epoch)
    try:
        commit = subprocess.run(["git", "-C", str(SOURCE), "log", "-1", "--format=%ct"], capture_output=True,
                                text=True, timeout=60)
        if commit.returncode == 0 and commit.stdout.strip():
            return int(commit.stdout.strip())
    except OSError:
        pass
    return int((SOURCE / "VERSION").stat().st_mtime)


# The libraries inside the stub (and the uninstaller program), then those
# only the packer holds: the Debian package whose copyright file holds the
# licence, the source package build-deps.sh builds, and what each does.
NOTICE_LIBRARIES = [
    ("zlib and minizip", "zlib1g", "zlib", "inflating archive members; minizip (zlib's contrib) reads the archive",
     "stub, packer"),
    ("libpng", "libpng16-16", "libpng1.6", "decoding PNG cover pictures", "stub, packer"),
    ("libjpeg-turbo", "libjpeg62-turbo", "libjpeg-turbo", "decoding JPEG cover pictures", "stub, packer"),
    ("giflib", "libgif7", "giflib", "decoding GIF cover pictures", "stub, packer"),
    ("liblzma (xz-utils)", "liblzma5", "xz-utils", "decoding the solid archive; its framing when packing",
     "stub, uninstaller, packer"),
    ("libdeflate", "libdeflate0", "libdeflate", "deflating archive members when packing", "packer"),
    ("LZMA SDK (7-Zip)", "7zip", "7zip", "compressing the solid archive when packing", "packer"),
    ("CLI11", "libcli11-dev", None, "the packer's command line", "packer"),
    ("nlohmann-json", "nlohmann-json3-dev", None, "the packer's and simulator's JSON output", "packer, simulator"),
    ("toml++", "libtomlplusplus-dev", None, "reading project files", "packer"),
]


def source_versions() -> dict:
    """The Debian source versions the dependency cache was built from."""
    try:
        root = subprocess.run(["bash", str(SOURCE / "scripts" / "build-deps.sh"), "--check"], capture_output=True,
                              text=True, timeout=60).stdout.strip().splitlines()
        lines = (pathlib.Path(root[-1]) / "versions.txt").read_text(encoding="utf-8").splitlines() if root else []
    except OSError:
        lines = []
    return {parts[1]: parts[2] for parts in (line.split() for line in lines) if len(parts) == 3 and
            parts[0] == "source"}


def notices() -> bytes:
    versions = source_versions()
    out = ["Third-party notices for zipsetup %s" % version(), "",
           "zipsetup-stub.exe, zipsetup-stub-x86_64.exe (the installers made from them) and the uninstaller",
           "programs contain the libraries below marked \"stub\" or \"uninstaller\", statically linked; the",
           "packer contains or links the others. Their licences follow, as Debian ships them",
           "(/usr/share/doc/<package>/copyright). An installer you make carries the stub's libraries: these",
           "notices may go with your software's documentation.", ""]
    for name, package, source, does, where in NOTICE_LIBRARIES:
        built = " (Debian source %s %s)" % (source, versions[source]) if source and source in versions else ""
        out.append("* %s%s: %s; in: %s" % (name, built, does, where))
    for name, package, _, _, _ in NOTICE_LIBRARIES:
        text = pathlib.Path("/usr/share/doc/%s/copyright" % package).read_text(encoding="utf-8", errors="replace")
        out += ["", "=" * 78, "%s (from Debian's %s)" % (name, package), "=" * 78, "", text.rstrip()]
    return ("\n".join(out) + "\n").encode("utf-8")


def checksums(files) -> bytes:
    """sha256sum's format: `sha256sum -c SHA256SUMS` checks them."""
    return "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name) for name, data, _ in files).encode()


def contents(build: pathlib.Path, platform: str) -> list[tuple[str, pathlib.Path, bool]]:
    """(name in the bundle, file, executable) in the bundle's order."""
    win32 = build / "win32" / "platform" / "win32"
    win64 = build / "win64" / "platform" / "win32"
    docs = [("README.md", SOURCE / "docs" / "bundle" / "README.md", False),
            ("README-zipsetup-pack.md", SOURCE / "tools" / "pack" / "README.md", False)]
    # Each stub with the uninstaller program of its architecture beside it:
    # the packer makes each package's uninstaller from the one beside the
    # stub it uses.
    stubs = [("zipsetup-stub.exe", win32 / "zipsetup-stub.exe", False),
             ("zipsetup-uninstaller.exe", win32 / "zipsetup-uninstaller.exe", False),
             ("zipsetup-stub-x86_64.exe", win64 / "zipsetup-stub.exe", False),
             ("zipsetup-uninstaller-x86_64.exe", win64 / "zipsetup-uninstaller.exe", False)]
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
        for name, data, executable in files:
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
        for name, data, executable in files:
            info = zipfile.ZipInfo(top + "/" + name, stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            z.writestr(info, data)
    temporary.replace(path)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", type=pathlib.Path, required=True)
    ap.add_argument("--out", type=pathlib.Path, required=True)
    args = ap.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    when = bundle_time()
    third_party = notices()
    archives = []
    for platform, suffix, write in (("linux", "linux-x86_64.tar.gz", write_tar), ("windows", "windows.zip", write_zip)):
        sources = contents(args.build, platform)
        missing = [str(source) for _, source, _ in sources if not source.is_file()]
        if missing:
            print("make-dist: missing (build them first): " + ", ".join(missing), file=sys.stderr)
            return 1
        files = [(name, source.read_bytes(), executable) for name, source, executable in sources]
        files.append(("THIRD-PARTY-NOTICES.txt", third_party, False))
        files.append(("SHA256SUMS", checksums(files), False))
        top = "zipsetup-%s-%s" % (version(), "linux-x86_64" if platform == "linux" else "windows")
        path = args.out / ("zipsetup-%s-%s" % (version(), suffix))
        write(path, top, files, when)
        archives.append((path.name, path.read_bytes(), False))
        print("wrote %s (%d bytes)" % (path, path.stat().st_size))
    (args.out / "SHA256SUMS").write_bytes(checksums(archives))
    print("wrote %s" % (args.out / "SHA256SUMS"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
