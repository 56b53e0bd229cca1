#!/usr/bin/env python3
"""The installer executable as shipped, read back by readers nobody here wrote:
the i686 product stub packed by the native packaging tool, then

- wrestool (icoutils) lists the icon group "DEFAULT_ICON" first and the
  version resource, and the icon it extracts is the icon given;
- pefile reads every version string, the fixed part's versions and the
  translation, the time stamp and a valid checksum;
- the same tree copied with other modification times, packed under
  SOURCE_DATE_EPOCH, gives the same bytes;
- osslsigncode signs the installer with a certificate made here by openssl
  and verifies it; inspect still accepts it and reports the certificate
  table pefile sees;
- with --uninstall (build, and embed of a raw package), the uninstaller an
  installation writes is the one made when packing: pefile reads its
  FileDescription and OriginalFilename and the installer's other details;
  it is the same bytes every time; --sign-command signs it and the
  installer, and osslsigncode verifies both;
- --scope user: wrestool reads asInvoker in the manifest;
- the stub, every installer made here (build and embed, icons from none to
  one of 6 images, with --uninstall) and the signed one keep the Windows
  loader's layout rules, as pefile reads them (tests/support/pe_loader_rules.py).

    check_installer_exe.py --pack zipsetup-pack --stub zipsetup-stub.exe [--salt-file F]

One line per check; exit code 1 when any failed.
"""
import argparse
import json
import re
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

# pefile is Debian's python3-pefile: run under the system's Python when the
# interpreter at hand lacks it.
try:
    import pefile
except ImportError:
    if Path("/usr/bin/python3").exists() and Path(sys.executable).resolve() != Path("/usr/bin/python3").resolve():
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

SOURCE_DIR = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(SOURCE_DIR / "demo"))
from make_assets import dib_4bpp, ico_file  # noqa: E402
sys.path.insert(0, str(SOURCE_DIR / "tests" / "support"))
import pe_loader_rules  # noqa: E402

NAME = "演示软件"
DETAILS = {"--version": "1.2.3.4", "--publisher": "演示软件公司", "--copyright": "© 2026 演示软件公司"}
EPOCH = 1600000000
failures = 0


def check(ok, name, detail=""):
    global failures
    print("%s - %s%s" % ("ok" if ok else "FAIL", name, (": " + str(detail)) if detail and not ok else ""))
    if not ok:
        failures += 1
    return ok


def run(*args, env=None, check_rc=True):
    p = subprocess.run([str(a) for a in args], capture_output=True, stdin=subprocess.DEVNULL, env=env, timeout=300)
    if check_rc and p.returncode != 0:
        raise SystemExit("FAIL - %s: exit %d\n%s%s" % (" ".join(map(str, args)), p.returncode,
                                                       p.stdout.decode(errors="replace"),
                                                       p.stderr.decode(errors="replace")))
    return p


def pattern_icon() -> bytes:
    """Four palette colours in quadrants, so a mirrored or shifted image shows."""
    return ico_file([(s, dib_4bpp(s, lambda x, y, s=s: 1 + (2 * y) // s * 2 + (2 * x) // s)) for s in (32, 16)])


def make_tree(root: Path, mtime: int) -> Path:
    for rel, data in {"演示软件/程序.exe": b"MZ pretend", "演示软件/说明.txt": "说明\r\n".encode()}.items():
        (root / rel).parent.mkdir(parents=True, exist_ok=True)
        (root / rel).write_bytes(data)
    for p in sorted(root.rglob("*"), key=lambda q: -len(q.parts)):
        os.utime(p, (mtime, mtime))
    return root


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--pack", required=True)
    ap.add_argument("--stub", required=True)
    ap.add_argument("--salt-file")
    args = ap.parse_args()
    work = Path(tempfile.mkdtemp(prefix="zipsetup-exe-check-"))
    try:
        check_installer(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


def pack(args, work, tree, out, env=None, icon="app.ico", extra=()):
    cmd = [args.pack, "build", "--name", NAME, "--files", tree, "--stub", args.stub, *extra]
    cmd += ["--icon", work / icon] if icon else []
    for option, value in DETAILS.items():
        cmd += [option, value]
    if args.salt_file:
        cmd += ["--salt-file", args.salt_file]
    run(*cmd, "-o", out, env=env)
    return out


def check_installer(args, work: Path) -> None:
    icon = pattern_icon()
    (work / "app.ico").write_bytes(icon)
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH))
    first = pack(args, work, make_tree(work / "a", EPOCH + 86400), work / "setup.exe", env)
    second = pack(args, work, make_tree(work / "b", EPOCH + 7 * 86400), work / "b" / "setup.exe", env)
    check(first.read_bytes() == second.read_bytes(),
          "two trees with other modification times, packed under SOURCE_DATE_EPOCH, give the same bytes")
    stub_size = Path(args.stub).stat().st_size

    # wrestool
    listing = run("wrestool", "-l", first).stdout.decode()
    lines = [line for line in listing.splitlines() if line.strip()]
    groups = [line for line in lines if "--type=14 " in line]
    check(len(groups) == 1 and "--name='DEFAULT_ICON'" in groups[0], "wrestool lists one icon group, DEFAULT_ICON",
          listing)
    check(any("--type=16 " in line and "--language=2052" in line for line in lines),
          "wrestool lists a version resource in language 0804", listing)
    check(sum("--type=3 " in line for line in lines) == 2, "wrestool lists the icon's two images", listing)
    check(any("--type=24 " in line for line in lines), "the stub's manifest is kept", listing)
    check(not any("--type=10 " in line for line in lines), "without --uninstall, no data resource", listing)
    extracted = run("wrestool", "-x", "--type=14", "--name=DEFAULT_ICON", first).stdout
    # wrestool writes the group's size again as zero bytes after the file.
    check(extracted[:len(icon)] == icon and not extracted[len(icon):].strip(b"\0"),
          "wrestool extracts the icon given (%d bytes, then %d zero bytes of its own)" % (
              len(icon), len(extracted) - len(icon)))

    # pefile
    pe = pefile.PE(str(first))
    strings, translations = version_strings(getattr(pe, "FileInfo", [[]])[0])
    expected = {"ProductName": NAME, "FileDescription": NAME + " 安装程序", "ProductVersion": "1.2.3.4",
                "FileVersion": "1.2.3.4", "CompanyName": DETAILS["--publisher"],
                "LegalCopyright": DETAILS["--copyright"], "OriginalFilename": "setup.exe"}
    check(strings == {"080404b0": expected}, "pefile reads every version string in table 080404b0", strings)
    check(translations == [{b"Translation": "0x0804 0x04b0"}], "pefile reads the translation 0804, 1200",
          translations)
    fixed = pe.VS_FIXEDFILEINFO[0]
    check((fixed.FileVersionMS, fixed.FileVersionLS, fixed.ProductVersionMS, fixed.ProductVersionLS) ==
          (0x10002, 0x30004, 0x10002, 0x30004), "pefile reads version 1.2.3.4 in the fixed part")
    check(pe.FILE_HEADER.TimeDateStamp == EPOCH, "the time stamp is SOURCE_DATE_EPOCH", pe.FILE_HEADER.TimeDateStamp)
    check(pe.verify_checksum(), "pefile finds the checksum valid")
    rsrc = [s for s in pe.sections if s.Name.rstrip(b"\0") == b".rsrc"]
    check(len(rsrc) == 1, "one section .rsrc holds the resources")
    print("   the installer is %d bytes: the stub's %d, a resource section of %d bytes in the file, "
          "and the package section" % (first.stat().st_size, stub_size, rsrc[0].SizeOfRawData if rsrc else -1))
    pe.close()

    # Signing
    key, cert = work / "key.pem", work / "cert.pem"
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
        "-subj", "/CN=zipsetup test publisher")
    signed = work / "signed.exe"
    run("osslsigncode", "sign", "-certs", cert, "-key", key, "-n", NAME, "-h", "sha256", "-in", first, "-out", signed)
    verify = run("osslsigncode", "verify", "-CAfile", cert, "-in", signed, check_rc=False)
    check(verify.returncode == 0, "osslsigncode verifies the signed installer",
          verify.stdout.decode(errors="replace")[-400:])
    inspect_args = [args.pack, "inspect"] + (["--salt-file", args.salt_file] if args.salt_file else [])
    report = run(*inspect_args, "--json", signed, check_rc=False)
    info = json.loads(report.stdout.decode()) if report.returncode in (0, 1) else {}
    pe = pefile.PE(str(signed))
    security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    check(report.returncode == 0 and info.get("valid") is True, "inspect accepts the signed installer",
          report.stderr.decode())
    check(info.get("signed") is True and info.get("certificateTable") ==
          {"offset": security.VirtualAddress, "size": security.Size, "inFile": True},
          "inspect --json reports the certificate table pefile sees", (info.get("certificateTable"),
                                                                      security.VirtualAddress, security.Size))
    pe.close()
    text = run(*inspect_args, signed).stdout.decode()
    check("signature: signed, certificate table of %d bytes" % security.Size in text,
          "inspect reports it signed in plain text", text)
    unsigned = run(*inspect_args, first).stdout.decode()
    check("signature: none" in unsigned, "inspect reports the unsigned installer unsigned", unsigned)

    uninstall = check_uninstaller_version(args, work, dict(expected), key, cert)
    user = check_scope(args, work, first)
    check_loader_layout(args, work, [args.stub, first, signed, user] + uninstall)


def check_scope(args, work: Path, machine: Path) -> Path:
    """--scope user: the manifest read back by wrestool asks for no
    elevation; the default keeps the stub's highestAvailable; inspect names
    the scope."""
    tree = make_tree(work / "scope", EPOCH)
    user = pack(args, work, tree, work / "user.exe", extra=["--scope", "user", "--uninstall"])
    levels = {}
    for image in (machine, user):
        manifest = run("wrestool", "-x", "-R", "--type=24", image).stdout.decode(errors="replace")
        levels[image.name] = re.findall(r'requestedExecutionLevel level="(\w+)"', manifest)
    check(levels == {machine.name: ["highestAvailable"], user.name: ["asInvoker"]},
          "wrestool reads the execution level: highestAvailable by default, asInvoker with --scope user", levels)
    inspect_args = [args.pack, "inspect", "--json"] + (["--salt-file", args.salt_file] if args.salt_file else [])
    scopes = [json.loads(run(*inspect_args, image).stdout.decode()).get("scope") for image in (machine, user)]
    check(scopes == ["machine", "user"], "inspect names the scope", scopes)
    return user


def version_strings(file_info):
    """The string tables by language and the translations of one parsed version resource."""
    strings, translations = {}, []
    for info in file_info:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings[table.LangID.decode()] = {k.decode(): v.decode() for k, v in table.entries.items()}
        if info.Key == b"VarFileInfo":
            translations += [v.entry for v in info.Var]
    return strings, translations


def check_uninstaller_version(args, work: Path, installer_strings: dict, key: Path, cert: Path) -> list:
    """The uninstaller made when packing, as an installation writes it (from
    build and from embed): pefile reads the uninstaller's version strings;
    the same inputs give the same uninstaller; --sign-command signs it and
    the installer, osslsigncode verifies both and the uninstaller written."""
    tree = make_tree(work / "u", EPOCH)
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH))
    built = pack(args, work, tree, work / "with-uninstall.exe", env=env, extra=["--uninstall"])
    raw = pack(args, work, tree, work / "with-uninstall.pkg", env=env, extra=["--uninstall"])
    embedded = work / "embedded-uninstall.exe"
    run(args.pack, "embed", "--package", raw, "--stub", args.stub, *[x for kv in DETAILS.items() for x in kv],
        "-o", embedded)
    written = []
    for image in (built, embedded):
        uninstaller = uninstaller_of(args, work, image)
        written.append(uninstaller)
        pe = pefile.PE(str(uninstaller))
        strings, translations = version_strings(getattr(pe, "FileInfo", [[]])[0])
        expected = dict(installer_strings, FileDescription=NAME + " 卸载程序", OriginalFilename="卸载.exe")
        check(strings == {"080404b0": expected},
              "pefile reads the uninstaller's version strings (from %s)" % image.name, strings)
        check(translations == [{b"Translation": "0x0804 0x04b0"}], "its translation is 0804, 1200", translations)
        fixed = pe.VS_FIXEDFILEINFO[0]
        check((fixed.Signature, fixed.FileVersionMS, fixed.FileVersionLS) == (0xFEEF04BD, 0x10002, 0x30004),
              "its fixed part says version 1.2.3.4 (from %s)" % image.name)
        pe.close()
    check(written[0].read_bytes() == written[1].read_bytes(), "build and embed carry the same uninstaller")
    exported = [work / "u-export-1.exe", work / "u-export-2.exe"]
    for out in exported:
        cmd = [args.pack, "uninstaller", "--name", NAME, "--icon", work / "app.ico", "--stub", args.stub]
        for option, value in DETAILS.items():
            cmd += [option, value]
        run(*cmd, "-o", out, env=env)
    check(exported[0].read_bytes() == exported[1].read_bytes() == written[0].read_bytes(),
          "the uninstaller is the same bytes every time, and as an installation writes it")
    inspect = [args.pack, "inspect", "--json"] + (["--salt-file", args.salt_file] if args.salt_file else [])
    print("   the uninstaller is %d bytes" % written[0].stat().st_size)

    sign = "osslsigncode sign -certs %s -key %s -n %s -h sha256 -in {in} -out {out}" % (cert, key, NAME)
    signed = pack(args, work, tree, work / "signed-uninstall.exe", extra=["--uninstall", "--sign-command", sign])
    signed_uninstaller = uninstaller_of(args, work, signed)
    for label, image in (("the installer", signed), ("the uninstaller it writes", signed_uninstaller)):
        verify = run("osslsigncode", "verify", "-CAfile", cert, "-in", image, check_rc=False)
        check(verify.returncode == 0, "osslsigncode verifies %s signed by --sign-command" % label,
              verify.stdout.decode(errors="replace")[-300:])
    info = json.loads(run(*inspect, signed).stdout.decode())
    check(info.get("signed") is True and info.get("uninstaller", {}).get("signed") is True,
          "inspect reports the installer and its uninstaller signed", info.get("uninstaller"))
    return [built, embedded] + written + [signed_uninstaller]


def uninstaller_of(args, work: Path, installer: Path) -> Path:
    """The uninstaller an installation by the simulator writes."""
    root = work / ("drive-" + installer.stem)
    (root / "Apps").mkdir(parents=True)
    sim = Path(args.pack).parent.parent / "sim" / "zipsetup-sim"
    run(sim, "--root", root, "--elevated", "yes", "--command-line", "/S /D=C:\\Apps", installer)
    uninstallers = list((root / "Apps").rglob("卸载.exe"))
    check(len(uninstallers) == 1, "%s writes its uninstaller" % installer.name)
    return uninstallers[0] if uninstallers else installer


def check_loader_layout(args, work: Path, made: list) -> None:
    """Icons from none to a large one: a resource tree that shrinks in place,
    one that fits, one that needs a section of its own; build, and embed of a
    raw package."""
    icons = {
        "no icon": None,
        "one 16-pixel image": [16],
        "32 and 16 pixels": [32, 16],
        "128 to 16 pixels": [128, 96, 64, 48, 32, 16],
    }
    tree = make_tree(work / "layout", EPOCH)
    for label, sizes in icons.items():
        name = None
        if sizes:
            name = "icon-%d.ico" % len(sizes)
            (work / name).write_bytes(ico_file([(s, dib_4bpp(s, lambda x, y, s=s: (x * 7 + y * 3) // s % 16))
                                                for s in sizes]))
        built = pack(args, work, tree, work / ("built-%d.exe" % len(sizes or [])), icon=name)
        raw = pack(args, work, tree, work / ("package-%d.pkg" % len(sizes or [])), icon=name)
        embedded = work / ("embedded-%d.exe" % len(sizes or []))
        run(args.pack, "embed", "--package", raw, "--stub", args.stub, "-o", embedded)
        print("   %s: the installer is %d bytes" % (label, built.stat().st_size))
        made += [built, embedded]
        # The uninstaller an installation writes, made when packing with
        # each icon.
        with_entry = pack(args, work, tree, work / ("uninstall-%d.exe" % len(sizes or [])), icon=name,
                          extra=["--uninstall"])
        made.append(uninstaller_of(args, work, with_entry))
    for image in made:
        broken = pe_loader_rules.violations(image)
        check(not broken, "pefile: %s keeps the loader's layout rules" % Path(image).name, "; ".join(broken))


if __name__ == "__main__":
    sys.exit(main())
