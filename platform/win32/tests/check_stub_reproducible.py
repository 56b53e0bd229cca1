#!/usr/bin/env python3
"""Checks that the installer stub is the same, byte for byte, when built from
another checkout of the same sources in another folder.

    check_stub_reproducible.py --source DIR --stub BUILT_STUB.exe --toolchain FILE
        --build-type TYPE --deps-prefix DIR [--salt-file F]

Copies the source tree (the files git tracks plus new ones it does not
ignore, as they are in the working tree) into a temporary folder whose path
differs in name and length, configures a build there with the same
settings and the cached dependencies, builds only the stub, and compares
it with the stub of this build. Exit code 1 on a difference, naming the
first differing byte and the section it lies in.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path


def tree_files(source: Path) -> list:
    try:
        out = subprocess.run(["git", "-C", str(source), "ls-files", "-z", "--cached", "--others",
                              "--exclude-standard"], check=True, capture_output=True).stdout
        return [Path(p.decode()) for p in out.split(b"\0") if p]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for root, dirs, names in os.walk(source):
            dirs[:] = [d for d in dirs if d not in ("build", ".git", "__pycache__")]
            files += [Path(root, n).relative_to(source) for n in names]
        return files


def section_of(data: bytes, offset: int) -> str:
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, optsize = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optsize
    if offset < table + 40 * count:
        return "headers"
    for i in range(count):
        name, _, _, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if rawptr <= offset < rawptr + rawsize:
            return name.rstrip(b"\0").decode()
    return "outside the sections"


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True, type=Path)
    ap.add_argument("--stub", required=True, type=Path)
    ap.add_argument("--toolchain", required=True)
    ap.add_argument("--build-type", required=True)
    ap.add_argument("--deps-prefix", required=True)
    ap.add_argument("--salt-file")
    args = ap.parse_args()

    reference = args.stub.read_bytes()
    work = Path(tempfile.mkdtemp(prefix="zipsetup-another-checkout-"))
    try:
        copy = work / "checkout"
        for rel in tree_files(args.source):
            src = args.source / rel
            if src.is_file():
                (copy / rel).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(src, copy / rel)
        build = copy / "build" / "stub-only"
        configure = ["cmake", "-S", str(copy), "-B", str(build), "-DCMAKE_BUILD_TYPE=" + args.build_type,
                     "-DCMAKE_TOOLCHAIN_FILE=" + str(copy / Path(args.toolchain).relative_to(args.source)),
                     "-DZIPSETUP_DEPS_PREFIX=" + args.deps_prefix]
        if args.salt_file:
            configure.append("-DZIPSETUP_SALT_FILE=" + args.salt_file)
        for step in (configure, ["cmake", "--build", str(build), "-j2", "--target", "zipsetup-stub"]):
            p = subprocess.run(step, stdin=subprocess.DEVNULL, capture_output=True)
            if p.returncode != 0:
                print("FAIL - %s: exit %d\n%s%s" % (" ".join(step), p.returncode, p.stdout.decode(errors="replace"),
                                                    p.stderr.decode(errors="replace")))
                return 1
        other = (build / "platform" / "win32" / "zipsetup-stub.exe").read_bytes()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if other == reference:
        print("ok - the stub built in another folder is byte-identical (%d bytes)" % len(reference))
        return 0
    first = next((i for i, (a, b) in enumerate(zip(reference, other)) if a != b), min(len(reference), len(other)))
    print("FAIL - the stubs differ: %d and %d bytes, first difference at byte %d (%s)" % (
        len(reference), len(other), first, section_of(reference, first)))
    return 1


if __name__ == "__main__":
    sys.exit(main())
