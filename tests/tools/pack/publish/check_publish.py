#!/usr/bin/env python3
"""An installer taken to winget and the Store, read back by tools nobody
here wrote: the i686 product stub packed by the native packaging tool, then

- --sign-payload with an osslsigncode --sign-command: every unsigned PE file
  of the software is signed before packing, a vendor's signed library keeps
  its bytes; installed by the simulator, osslsigncode verifies each file;
  signed again with -time and SOURCE_DATE_EPOCH, the same bytes;
  the sign tool's output stays off stdout, which holds the summary alone;
- inspect lists the payload's unsigned PE files;
- check --store: every requirement met (but the signatures' trust, which
  it cannot tell) for that installer, its Start menu entry included; one
  unsigned DLL fails, named; an installer without an Apps & features entry
  fails, one without start-menu fails that requirement;
- winget: the three manifests validate with ajv (npm) against the official
  schemas 1.12.0 and 1.28.0 (../shared/winget-schema/ beside the checkout,
  or --schemas); a manifest missing a required field does not; the digests
  in them are those of the installer and the installed program; a project
  whose version is not the installer's is refused; a user's own installer
  added with --add-installer gets an entry of its own, also valid;
- zipsetup-pack --version prints the VERSION file's version.

    check_publish.py --pack zipsetup-pack --stub zipsetup-stub.exe [--salt-file F] [--schemas DIR]

One line per check; exit code 1 when any failed.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[4]
VALIDATOR = Path(__file__).resolve().parent / "validator"
NAME = "演示软件"
VERSION = "1.2.3"
PUBLISHER = "演示软件公司"
failures = 0


def check(ok, name, detail=""):
    global failures
    print("%s - %s%s" % ("ok" if ok else "FAIL", name, (": " + str(detail)) if detail and not ok else ""))
    if not ok:
        failures += 1
    return ok


def run(*args, check_rc=True, cwd=None):
    env = dict(os.environ, SOURCE_DATE_EPOCH="1600000000")
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.run([str(a) for a in args], stdin=subprocess.DEVNULL, stdout=out, stderr=err, cwd=cwd,
                           env=env, timeout=300)
        out.seek(0)
        err.seek(0)
        p.stdout, p.stderr = out.read().decode(errors="replace"), err.read().decode(errors="replace")
    if check_rc and p.returncode != 0:
        raise SystemExit("FAIL - %s: exit %d\n%s%s" % (" ".join(map(str, args)), p.returncode, p.stdout, p.stderr))
    return p


class Work:
    def __init__(self, args, root: Path):
        self.args, self.root = args, root
        self.key, self.cert = root / "publisher.key", root / "publisher.crt"
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key, "-out", self.cert,
            "-days", "2", "-subj", "/CN=zipsetup test publisher")
        # A vendor's library signed with another certificate: it keeps its signature.
        self.vendor_key, self.vendor_cert = root / "vendor.key", root / "vendor.crt"
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.vendor_key, "-out",
            self.vendor_cert, "-days", "2", "-subj", "/CN=zipsetup test vendor")
        self.sign = "osslsigncode sign -certs %s -key %s -h sha256 -time 1600000000 -in {in} -out {out}" % (
            self.cert, self.key)
        self.uninstaller_program = Path(args.stub).parent / "zipsetup-uninstaller.exe"

    def sign_file(self, source: Path, target: Path, vendor=False):
        key, cert = (self.vendor_key, self.vendor_cert) if vendor else (self.key, self.cert)
        run("osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256", "-in", source, "-out", target)

    def software(self, folder: str, presigned=()) -> Path:
        """A software folder of two PE files of its own, a vendor's signed
        library and a text; `presigned` ones signed beforehand."""
        tree = self.root / folder / NAME
        tree.mkdir(parents=True)
        for name in ("demo-app.exe", "helper.dll"):
            if name in presigned:
                self.sign_file(self.uninstaller_program, tree / name)
            else:
                shutil.copyfile(self.uninstaller_program, tree / name)
        self.sign_file(Path(self.args.stub), tree / "vendor.dll", vendor=True)
        (tree / "readme.txt").write_text("说明\r\n", encoding="utf-8")
        return tree

    def project(self, folder: str, extra: str = "") -> Path:
        path = self.root / folder / "setup.toml"
        lines = ['name = "%s"' % NAME, 'folder = "%s"' % NAME, "run = '%s\\demo-app.exe'" % NAME,
                 'version = "%s"' % VERSION, 'publisher = "%s"' % PUBLISHER, 'output = "setup.exe"',
                 'stub = "%s"' % self.args.stub, 'winget-id = "Example.DemoApp"',
                 'installer-url = "https://example.com/download/setup.exe"', 'error-url = "https://example.com/help"']
        if self.args.salt_file:
            lines.append('salt-file = "%s"' % self.args.salt_file)
        path.write_text("\n".join(lines) + "\n" + extra, encoding="utf-8")
        return path

    def pack(self, project: Path, *extra):
        return run(self.args.pack, "build", "--config", project, *extra, cwd=project.parent)

    def store_check(self, installer: Path):
        salt = ["--salt-file", self.args.salt_file] if self.args.salt_file else []
        p = run(self.args.pack, "check", "--store", "--json", *salt, installer, check_rc=False)
        report = json.loads(p.stdout) if p.stdout.strip() else {}
        return p.returncode, {r["key"]: r for r in report.get("requirements", [])}

    def install(self, installer: Path) -> Path:
        root = self.root / ("drive-" + installer.parent.name)
        (root / "Apps").mkdir(parents=True)
        sim = Path(self.args.pack).parent.parent / "sim" / "zipsetup-sim"
        run(sim, "--root", root, "--elevated", "yes", "--command-line", "/S /D=C:\\Apps", installer)
        return root / "Apps" / NAME


def check_signing(w: Work) -> Path:
    w.software("signed")
    vendor_before = (w.root / "signed" / NAME / "vendor.dll").read_bytes()
    built = w.pack(w.project("signed", 'uninstall = true\nstart-menu = true\nsign-payload = true\nsign-command = "%s"\n' % w.sign))
    lines = [line for line in built.stdout.splitlines() if not line.startswith("note: ")]
    check(len(lines) == 1 and lines[0].startswith("wrote ") and "Succeeded" in built.stderr,
          "the sign tool's output goes to stderr, stdout holds the summary line alone", built.stdout)
    check("signed 2 unsigned PE files" in built.stderr, "the packer says it signed the two unsigned PE files",
          built.stderr)
    installer = w.root / "signed" / "setup.exe"
    installed = w.install(installer)
    for name in ("demo-app.exe", "helper.dll", "卸载.exe"):
        verify = run("osslsigncode", "verify", "-CAfile", w.cert, "-in", installed / name, check_rc=False)
        check(verify.returncode == 0, "osslsigncode verifies the installed %s" % name, verify.stdout[-300:])
    check((installed / "vendor.dll").read_bytes() == vendor_before,
          "the vendor's signed library is installed as it was, its own signature kept")
    verify = run("osslsigncode", "verify", "-CAfile", w.cert, "-in", installer, check_rc=False)
    check(verify.returncode == 0, "osslsigncode verifies the installer", verify.stdout[-300:])
    # The same inputs signed again with -time: the same bytes.
    first = installer.read_bytes()
    time.sleep(1.1)  # the clock's second moves on, which -time must hide
    w.pack(w.root / "signed" / "setup.toml")
    check(installer.read_bytes() == first, "signed twice with -time, the installer is the same bytes")
    return installer


def check_store(w: Work, signed_installer: Path) -> None:
    code, report = w.store_check(signed_installer)
    failing = sorted(k for k, r in report.items() if r["status"] == "fail")
    untold = sorted(k for k, r in report.items() if r["status"] == "cannot tell")
    check(failing == [], "check --store on the signed installer with its Start menu entry: all met",
          {k: report[k]["reason"] for k in failing})
    check(untold == ["trusted-certificate"] and "osslsigncode verify" in report[untold[0]]["reason"],
          "only the signatures' validity and trust cannot be told, and the report says who tells", untold)
    check({"signed-installer", "signed-uninstaller", "signed-payload", "silent", "offline",
           "apps-and-features-entry", "start-menu", "return-codes"} <= {k for k, r in report.items() if r["status"] == "pass"},
          "every other requirement passes", report)
    check(code == 0, "check --store exits 0 when every requirement it can tell is met", code)

    w.software("one-unsigned", presigned=("demo-app.exe",))
    w.pack(w.project("one-unsigned", 'uninstall = true\nsign-command = "%s"\n' % w.sign))
    code, report = w.store_check(w.root / "one-unsigned" / "setup.exe")
    payload = report.get("signed-payload", {})
    check(payload.get("status") == "fail" and NAME + "\\helper.dll" in payload.get("reason", "") and
          "demo-app.exe" not in payload.get("reason", ""), "one unsigned DLL in the payload fails, named", payload)
    salt = ["--salt-file", w.args.salt_file] if w.args.salt_file else []
    listed = json.loads(run(w.args.pack, "inspect", "--json", *salt, w.root / "one-unsigned" / "setup.exe").stdout)
    check(listed.get("unsignedPeFiles") == [NAME + "\\helper.dll"],
          "inspect lists the payload's one unsigned PE file (the vendor's and the signed program left out)",
          listed.get("unsignedPeFiles"))

    w.software("no-entry")
    w.pack(w.project("no-entry"))
    code, report = w.store_check(w.root / "no-entry" / "setup.exe")
    entry = report.get("apps-and-features-entry", {})
    check(code == 1 and entry.get("status") == "fail" and report["signed-installer"]["status"] == "fail",
          "an unsigned installer without an Apps & features entry fails both", report)
    check(report.get("start-menu", {}).get("status") == "fail" and
          "--start-menu" in report.get("start-menu", {}).get("reason", ""),
          "one without start-menu fails that requirement, naming the option", report.get("start-menu"))


def validate(schemas: Path, files, *extra):
    node = shutil.which("node") or "node"
    return run(node, VALIDATOR / "validate.js", *extra, schemas, *files, check_rc=False)


def check_winget(w: Work, installer: Path, schemas: Path) -> None:
    project = installer.parent / "setup.toml"
    made = run(w.args.pack, "winget", "--config", project, "--manifest-dir", "winget", cwd=installer.parent)
    files = sorted((installer.parent / "winget").glob("*.yaml"))
    check([f.name for f in files] == ["Example.DemoApp.installer.yaml", "Example.DemoApp.locale.zh-CN.yaml",
                                      "Example.DemoApp.yaml"], "winget writes the three manifests", made.stdout)
    for version in ("v1.12.0", "v1.28.0"):
        folder = schemas / version
        if not check(folder.is_dir(), "the schema folder %s is there" % folder):
            continue
        result = validate(folder, files, "--json", w.root / "read.json")
        check(result.returncode == 0, "ajv finds all three valid against schema %s" % version[1:],
              result.stdout + result.stderr)
    read = json.loads((w.root / "read.json").read_text()) if (w.root / "read.json").exists() else {}
    by_type = {m["ManifestType"]: m for m in read.values()}
    inst = by_type.get("installer", {})
    check(inst.get("InstallerSwitches", {}).get("Silent") == "/S" and
          inst["InstallerSwitches"].get("SilentWithProgress") == "/P", "both silent switches", inst)
    check(inst.get("Installers", [{}])[0].get("InstallerSha256", "").lower() ==
          hashlib.sha256(installer.read_bytes()).hexdigest(), "InstallerSha256 is the installer's SHA-256")
    entry = inst.get("AppsAndFeaturesEntries", [{}])[0]
    check(inst.get("ProductCode") == NAME and entry.get("DisplayVersion") == VERSION and
          entry.get("Publisher") == PUBLISHER and inst.get("PackageVersion") == VERSION,
          "ProductCode is the entry's key name; the entry's version and publisher are the installer's", entry)
    launch = [f for f in inst.get("Installers", [{}])[0].get("InstallationMetadata", {}).get("Files", [])
              if f.get("FileType") == "launch"]
    installed_app = w.root / "drive-signed" / "Apps" / NAME / "demo-app.exe"
    check(len(launch) == 1 and launch[0]["RelativeFilePath"] == "demo-app.exe" and
          launch[0]["FileSha256"].lower() == hashlib.sha256(installed_app.read_bytes()).hexdigest(),
          "InstallationMetadata names the installed program with its SHA-256", launch)
    codes = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in inst.get("ExpectedReturnCodes", [])}
    check(codes.get(1618) == "installInProgress" and codes.get(32) == "fileInUse" and codes.get(112) == "diskFull"
          and codes.get(87) == "invalidParameter" and codes.get(1223) == "cancelledByUser" and
          codes.get(1633) == "systemNotSupported" and
          set(codes) == {5, 32, 87, 112, 1223, 1392, 1603, 1618, 1633, -1}, "every exit code has winget's response", codes)

    # A field the schema requires, dropped: ajv must notice.
    for manifest, field in (("Example.DemoApp.installer.yaml", "PackageVersion"),
                            ("Example.DemoApp.locale.zh-CN.yaml", "License")):
        broken = w.root / manifest
        text = (installer.parent / "winget" / manifest).read_text(encoding="utf-8")
        broken.write_text("".join(l for l in text.splitlines(True) if not l.startswith(field + ":")),
                          encoding="utf-8")
        result = validate(schemas / "v1.12.0", [broken])
        check(result.returncode == 1 and field in result.stdout,
              "ajv refuses the %s manifest without %s" % (manifest.split(".")[2], field), result.stdout)

    # A user's own installer beside the machine-wide one: one manifest, an
    # entry each.
    w.pack(project, "--scope", "user", "-o", "setup-user.exe")
    both = run(w.args.pack, "winget", "--config", project, "--manifest-dir", "both", "--add-installer",
               "setup-user.exe", "https://example.com/download/setup-user.exe", cwd=installer.parent, check_rc=False)
    check(both.returncode == 0, "winget takes a second installer with --add-installer", both.stderr)
    both_files = sorted((installer.parent / "both").glob("*.yaml"))
    for version in ("v1.12.0", "v1.28.0"):
        result = validate(schemas / version, both_files, "--json", w.root / "both.json")
        check(result.returncode == 0, "ajv finds the two-installer manifests valid against schema %s" % version[1:],
              result.stdout + result.stderr)
    read = json.loads((w.root / "both.json").read_text()) if (w.root / "both.json").exists() else {}
    entries = [m for m in read.values() if m.get("ManifestType") == "installer"][0].get("Installers", []) if read else []
    user_sha = hashlib.sha256((installer.parent / "setup-user.exe").read_bytes()).hexdigest()
    check(sorted((e.get("Scope"), e.get("InstallerSha256", "").lower()) for e in entries) ==
          sorted([("machine", hashlib.sha256(installer.read_bytes()).hexdigest()), ("user", user_sha)]),
          "one entry each, with its scope and its own SHA-256", entries)
    twice = run(w.args.pack, "winget", "--config", project, "--manifest-dir", "twice", "--add-installer", "setup.exe",
                "https://example.com/download/again.exe", cwd=installer.parent, check_rc=False)
    check(twice.returncode == 2 and "give each scope and architecture once" in twice.stderr and
          not (installer.parent / "twice").exists(), "the same scope and architecture twice is refused", twice.stderr)

    refused = run(w.args.pack, "winget", "--config", project, "--version", "9.9.9", "--manifest-dir", "other",
                  cwd=installer.parent, check_rc=False)
    check(refused.returncode == 2 and "PackageVersion 9.9.9 is not the installer's version 1.2.3" in refused.stderr
          and not (installer.parent / "other").exists(), "a PackageVersion that is not the installer's is refused",
          refused.stderr)
    no_entry = run(w.args.pack, "winget", "--config", w.root / "no-entry" / "setup.toml",
                   cwd=w.root / "no-entry", check_rc=False)
    check(no_entry.returncode == 2 and "--uninstall" in no_entry.stderr,
          "winget refuses an installer without an Apps & features entry", no_entry.stderr)


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--pack", required=True)
    ap.add_argument("--stub", required=True)
    ap.add_argument("--salt-file")
    ap.add_argument("--schemas", type=Path, default=SOURCE_DIR.parent / "shared" / "winget-schema")
    args = ap.parse_args()
    version = run(args.pack, "--version")
    expected = (SOURCE_DIR / "VERSION").read_text(encoding="utf-8").strip()
    check(version.stdout.strip() == "zipsetup-pack " + expected, "--version prints the VERSION file's", version.stdout)
    if not check(args.schemas.is_dir(), "the winget schemas are at %s" % args.schemas):
        return 1
    if not check((VALIDATOR / "node_modules" / "ajv").is_dir(),
                 "the validator's npm packages are installed (scripts/bootstrap.sh)"):
        return 1
    root = Path(tempfile.mkdtemp(prefix="zipsetup-publish-"))
    try:
        w = Work(args, root)
        installer = check_signing(w)
        check_store(w, installer)
        check_winget(w, installer, args.schemas)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("%d failed" % failures if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
