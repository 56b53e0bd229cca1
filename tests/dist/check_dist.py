#!/usr/bin/env python3
"""The release bundles as a publisher gets them:

    check_dist.py DIST_FOLDER

Unpacks zipsetup-<version>-linux-x86_64.tar.gz into a new folder and, from
inside the bundle's folder, runs the README's first commands with the
bundle's own tools and no --stub: init for a small software folder, build
from the project file, inspect (the installer is accepted and carries the
i686 stub's code) and zipsetup-sim's installation, which must start the
program; an installer of the x86_64 stub installs the x86_64 uninstaller
beside it; signed with --sign-payload, check --store fails only the Start
menu entry, and winget writes three manifests ajv finds valid against the
official 1.12.0 schema. The bundle's README links only to files it holds, SHA256SUMS
(inside and beside the archives) holds, and --version is VERSION's. Then
checks that zipsetup-<version>-windows.zip holds the i686 packer and the
same stubs, beside each other, and that make-dist.py run again writes the
same bytes, its members dated by the last commit; and that another
checkout of the same files in another folder builds the bundles' programs
anew, from which its make-dist.py writes the same archives. Exit 0 when
all hold.
"""
import hashlib
import json
import os
import re
import pathlib
import subprocess
import sys
import tarfile
import tempfile
import zipfile

SOURCE = pathlib.Path(__file__).resolve().parent.parent.parent
VERSION = (SOURCE / "VERSION").read_text(encoding="utf-8").strip()
STUBS = ("zipsetup-stub.exe", "zipsetup-stub-x86_64.exe", "zipsetup-uninstaller.exe",
         "zipsetup-uninstaller-x86_64.exe")
DOCS = ("README.md", "README-zipsetup-pack.md", "THIRD-PARTY-NOTICES.txt", "SHA256SUMS")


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
    for name in ("zipsetup-pack", "zipsetup-sim") + DOCS + STUBS:
        assert (bundle / name).is_file(), "%s: no %s" % (archive.name, name)
    check_bundle_docs(bundle, archive.name)
    version = run(["./zipsetup-pack", "--version"], bundle, "--version").strip()
    assert version == "zipsetup-pack " + VERSION, version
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
    # The x86_64 stub takes the x86_64 uninstaller beside it.
    run(["./zipsetup-pack", "build", "--config", "setup.toml", "--stub", "zipsetup-stub-x86_64.exe", "--uninstall",
         "--version", "1.0.0", "-o", "setup64.exe"], bundle, "build with the x86_64 stub")
    root64 = work / "c64"
    run(["./zipsetup-sim", "--root", root64, "--command-line", "/S /D=C:\\Apps", "setup64.exe"], bundle,
        "zipsetup-sim /S")
    (uninstaller,) = list(root64.rglob("卸载.exe"))
    image = uninstaller.read_bytes()
    at = int.from_bytes(image[0x3C:0x40], "little")
    assert image[at + 4:at + 6] == b"\x64\x86", "the x86_64 stub's installer wrote an uninstaller that is not x86_64"
    check_listing(bundle, work)
    return {name: (bundle / name).read_bytes() for name in STUBS}


def check_listing(bundle: pathlib.Path, work: pathlib.Path) -> None:
    """The README's Sign and List steps from the bundle's folder: signed
    with the software's own programs, the Store check fails nothing but the
    Start menu entry the installer does not make yet, and the three winget
    manifests validate against the official 1.12.0 schema (ajv, as the
    repository's own test reads them)."""
    key, cert = work / "publisher.key", work / "publisher.crt"
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
         "-subj", "/CN=zipsetup bundle test"], work, "openssl")
    with open(bundle / "setup.toml", "a", encoding="utf-8") as project:
        project.write('publisher = "演示软件公司"\nwinget-id = "Example.DemoApp"\n'
                      'installer-url = "https://example.com/download/setup.exe"\n')
    sign = ("osslsigncode sign -certs %s -key %s -h sha256 -time %d -in {in} -out {out}" % (cert, key, commit_time()))
    run(["./zipsetup-pack", "build", "--config", "setup.toml", "--sign-payload", "--sign-command", sign], bundle,
        "build, signed")
    report = json.loads(stdout_of(["./zipsetup-pack", "check", "--store", "--json", "setup.exe"], bundle))
    failing = [r["key"] for r in report["requirements"] if r["status"] == "fail"]
    assert failing == ["start-menu"], "check --store from the bundle: %s" % report["requirements"]
    run(["./zipsetup-pack", "winget", "--config", "setup.toml", "--manifest-dir", "winget"], bundle, "winget")
    manifests = sorted((bundle / "winget").glob("*.yaml"))
    assert len(manifests) == 3, manifests
    schemas = SOURCE.parent / "shared" / "winget-schema" / "v1.12.0"
    assert schemas.is_dir(), "no winget schema folder at %s" % schemas
    run(["node", SOURCE / "tests" / "tools" / "pack" / "publish" / "validator" / "validate.js", schemas] + manifests,
        bundle, "ajv on the bundle's manifests")


def stdout_of(args, cwd) -> str:
    """stdout whatever the exit code (check --store exits 1 while one fails)."""
    return subprocess.run([str(a) for a in args], cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=300).stdout.decode("utf-8", "replace")


def check_bundle_docs(bundle: pathlib.Path, shown: str) -> None:
    """Every relative link of the README names a file of the bundle, and
    SHA256SUMS names every other file with its digest."""
    readme = (bundle / "README.md").read_text(encoding="utf-8")
    for target in re.findall(r"\]\(([^)#]+)\)", readme):
        if "://" not in target:
            assert (bundle / target).is_file(), "%s: README.md links to %s, which the bundle lacks" % (shown, target)
    assert "make test" not in readme and "make demo" not in readme, "%s: README.md is the developers'" % shown
    check_sums(bundle / "SHA256SUMS", {p.name for p in bundle.iterdir() if p.is_file()} - {"SHA256SUMS"}, shown)


def check_sums(sums: pathlib.Path, expected_names: set, shown: str) -> None:
    listed = {}
    for line in sums.read_text(encoding="utf-8").splitlines():
        digest, name = line.split("  ", 1)
        listed[name] = digest
    assert set(listed) >= expected_names, "%s: SHA256SUMS lacks %s" % (shown, expected_names - set(listed))
    for name, digest in listed.items():
        assert hashlib.sha256((sums.parent / name).read_bytes()).hexdigest() == digest, "%s: %s" % (shown, name)


def check_windows(archive: pathlib.Path, stubs: dict) -> None:
    with zipfile.ZipFile(archive) as z:
        names = {n.split("/", 1)[1]: n for n in z.namelist() if n.count("/") == 1 and not n.endswith("/")}
        for name in ("zipsetup-pack.exe",) + DOCS + STUBS:
            assert name in names, "%s: no %s" % (archive.name, name)
        for name in STUBS:
            assert z.read(names[name]) == stubs[name], "%s: %s differs from the Linux bundle's" % (archive.name, name)
        pack = z.read(names["zipsetup-pack.exe"])
        at = int.from_bytes(pack[0x3C:0x40], "little")
        assert pack[:2] == b"MZ" and pack[at:at + 6] == b"PE\0\0\x4c\x01", "zipsetup-pack.exe is not an i686 program"


def commit_time() -> int:
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        return int(epoch)
    return int(subprocess.run(["git", "-C", str(SOURCE), "log", "-1", "--format=%ct"], capture_output=True,
                              text=True, check=True).stdout.strip())


def check_reproducible(dist: pathlib.Path, archives, work: pathlib.Path) -> None:
    """make-dist.py again, from the same builds: the same bytes, every
    member dated by the commit."""
    again = work / "again"
    run([sys.executable, SOURCE / "scripts" / "make-dist.py", "--build", dist.parent, "--out", again], SOURCE,
        "make-dist.py again")
    for name in archives + ["SHA256SUMS"]:
        assert (again / name).read_bytes() == (dist / name).read_bytes(), "make-dist.py wrote %s anew, other bytes" % name
    with tarfile.open(dist / archives[0]) as tar:
        times = {m.mtime for m in tar.getmembers()}
    assert times == {commit_time()}, "member times %s, not the commit's %d" % (sorted(times)[:3], commit_time())


def tree_files() -> list:
    """The files of the checkout as they are: tracked ones and new ones git
    does not ignore."""
    out = subprocess.run(["git", "-C", str(SOURCE), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                         check=True, capture_output=True).stdout
    return [pathlib.Path(p.decode()) for p in out.split(b"\0") if p and (SOURCE / p.decode()).is_file()]


# The builds whose programs the bundles hold, configured as the Makefile
# configures them: (folder, cmake settings, targets).
BUNDLE_BUILDS = [
    ("native-release", ["-DCMAKE_BUILD_TYPE=Release", "-DZIPSETUP_TESTS=OFF"], ["zipsetup-pack", "zipsetup-sim"]),
    ("win32", ["-DCMAKE_BUILD_TYPE=MinSizeRel", "-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake"],
     ["zipsetup-pack", "zipsetup-stub", "zipsetup-uninstaller"]),
    ("win64", ["-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake"],
     ["zipsetup-stub", "zipsetup-uninstaller"]),
]


def check_other_checkout(dist: pathlib.Path, archives, work: pathlib.Path) -> None:
    """Another checkout of the same sources, in a folder of another name
    and length, with every file's time new: it builds the bundles'
    programs (the release packer and simulator, the i686 packer, both
    stubs and uninstaller programs) anew, and its make-dist.py writes the
    same archives, byte for byte."""
    other = work / "another-checkout-of-zipsetup"
    for relative in tree_files():
        target = other / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes((SOURCE / relative).read_bytes())
        if os.access(SOURCE / relative, os.X_OK):
            target.chmod(0o755)
    build = other / "build"
    jobs = "-j" + os.environ.get("JOBS", "2")
    for folder, settings, targets in BUNDLE_BUILDS:
        run(["cmake", "-S", other, "-B", build / folder] + settings, other, "configure the other checkout's " + folder)
        run(["cmake", "--build", build / folder, jobs, "--target"] + targets, other,
            "build the other checkout's " + folder)
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(commit_time()))
    subprocess.run([sys.executable, other / "scripts" / "make-dist.py", "--build", build, "--out", work / "other-dist"],
                   cwd=other, env=env, check=True, stdout=subprocess.DEVNULL, timeout=300)
    for name in archives + ["SHA256SUMS"]:
        if (work / "other-dist" / name).read_bytes() != (dist / name).read_bytes():
            ours, theirs = bundle_members(dist / name), bundle_members(work / "other-dist" / name)
            differing = sorted(n for n in set(ours) | set(theirs) if ours.get(n) != theirs.get(n))
            raise AssertionError("another checkout's make-dist.py wrote %s, other bytes; differing members: %s"
                                 % (name, differing or "none (the archive's own fields)"))


def bundle_members(archive: pathlib.Path) -> dict:
    """name -> bytes of each file of a bundle archive (empty for SHA256SUMS)."""
    if archive.name.endswith(".tar.gz"):
        with tarfile.open(archive) as tar:
            return {m.name: tar.extractfile(m).read() for m in tar.getmembers() if m.isfile()}
    if archive.suffix == ".zip":
        with zipfile.ZipFile(archive) as z:
            return {n: z.read(n) for n in z.namelist()}
    return {}


def main() -> int:
    dist = pathlib.Path(sys.argv[1])
    archives = ["zipsetup-%s-linux-x86_64.tar.gz" % VERSION, "zipsetup-%s-windows.zip" % VERSION]
    with tempfile.TemporaryDirectory(prefix="zipsetup-dist-") as work:
        stubs = check_linux(dist / archives[0], pathlib.Path(work))
        check_windows(dist / archives[1], stubs)
        check_sums(dist / "SHA256SUMS", set(archives), "dist")
        check_reproducible(dist, archives, pathlib.Path(work))
        check_other_checkout(dist, archives, pathlib.Path(work))
    print("check_dist: both bundles hold the packer beside its stubs and uninstallers, the publishers' README "
          "(its links resolve), the notices and SHA256SUMS; the Linux one builds, inspects and installs from its own "
          "folder without --stub, and signed passes the Store check but for the Start menu entry and writes winget "
          "manifests ajv finds valid; make-dist.py writes the same bytes again, "
          "and so does another checkout in another folder")
    return 0


if __name__ == "__main__":
    sys.exit(main())
