#!/usr/bin/env python3
"""Checks the installer executable as built, without running it.

    check_stub_image.py STUB.exe (i686|x86_64)

- PE32 for i686 (large-address-aware), PE32+ for x86_64; Windows GUI subsystem;
- imports only from Windows' own DLLs (a fully static build);
- stripped: no COFF symbol table and nothing after the last section, so the
  packaging tool can append the package section;
- no package section of its own;
- resources: the application manifest (id 1) with its execution level, the
  supported Windows versions, the display-scale awareness (system-aware for
  Windows 7 and 8.1, per-monitor v2 where Windows has it) and the
  common-controls dependency, and the
  icon group "DEFAULT_ICON" with a 32 and a 16 pixel image;
- the Windows loader's layout rules, as pefile reads them
  (tests/support/pe_loader_rules.py).
Prints one line per check; exit code 1 when any failed.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "tests" / "support"))
import pe_loader_rules  # noqa: E402

SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
    "oleaut32.dll", "shell32.dll", "user32.dll",
}
SUPPORTED_OS = [
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
]
RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
DPI_AWARE = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware"
DPI_AWARENESS = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness"


def manifest_setting(manifest: str, tag: str) -> str:
    """The text of a windowsSettings element of the manifest, or ""."""
    try:
        root = ElementTree.fromstring(manifest.encode("utf-8"))
    except ElementTree.ParseError:
        return ""
    found = root.find(".//{urn:schemas-microsoft-com:asm.v3}windowsSettings/" + tag)
    return (found.text or "").strip() if found is not None else ""


failures = 0


def check(ok, name, detail=""):
    global failures
    print("%s - %s%s" % ("ok" if ok else "FAIL", name, (": " + str(detail)) if detail and not ok else ""))
    if not ok:
        failures += 1


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE image")
        (self.machine, self.nsections, _, self.symtab, self.nsymbols, self.optsize,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        self.opt = pe + 24
        self.magic = struct.unpack_from("<H", data, self.opt)[0]
        pe32plus = self.magic == 0x20B
        self.subsystem = struct.unpack_from("<H", data, self.opt + 68)[0]
        dirs = self.opt + (112 if pe32plus else 96)
        count = struct.unpack_from("<I", data, dirs - 4)[0]
        self.dirs = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(count)]
        self.sections = []
        table = self.opt + self.optsize
        for i in range(self.nsections):
            name, vsize, va, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), vsize, va, rawsize, rawptr))

    def offset(self, rva):
        for _, vsize, va, rawsize, rawptr in self.sections:
            if va <= rva < va + max(vsize, rawsize):
                return rawptr + rva - va
        raise ValueError("RVA %#x outside the sections" % rva)

    def cstring(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("latin-1")

    def imports(self):
        rva, size = self.dirs[1]
        names = []
        at = self.offset(rva)
        while True:
            entry = struct.unpack_from("<IIIII", self.data, at)
            if entry == (0, 0, 0, 0, 0):
                return names
            names.append(self.cstring(entry[3]))
            at += 20

    def resources(self):
        """{(type, name): [(language, data bytes)]}; names are ints or strings."""
        rva, _ = self.dirs[2]
        base = self.offset(rva)
        found = {}

        def entries(directory):
            named, ids = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + ids):
                key, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                if key & 0x80000000:
                    at = base + (key & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, at)[0]
                    key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                yield key, target

        for rtype, t in entries(0):
            for name, n in entries(t & 0x7FFFFFFF):
                for lang, leaf in entries(n & 0x7FFFFFFF):
                    data_rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(data_rva)
                    found.setdefault((rtype, name), []).append((lang, self.data[start:start + size]))
        return found


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("i686", "x86_64"):
        print(__doc__)
        return 2
    path, arch = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        data = f.read()
    image = Image(data)

    if arch == "i686":
        check(image.machine == 0x14C and image.magic == 0x10B, "PE32 for i386")
        check(image.characteristics & 0x20, "large-address-aware")
    else:
        check(image.machine == 0x8664 and image.magic == 0x20B, "PE32+ for x86-64")
    check(image.subsystem == 2, "Windows GUI subsystem", image.subsystem)

    dlls = [n.lower() for n in image.imports()]
    check(dlls and set(dlls) <= SYSTEM_DLLS, "imports only Windows' own DLLs", dlls)

    check(image.symtab == 0 and image.nsymbols == 0, "stripped: no COFF symbol table")
    end = max(rawptr + rawsize for _, _, _, rawsize, rawptr in image.sections)
    check(end == len(data), "nothing after the last section", "%d of %d" % (end, len(data)))
    check(all(s[0] != ".zspkg" for s in image.sections), "no package section in the stub")

    res = image.resources()
    manifests = res.get((RT_MANIFEST, 1), [])
    manifest = manifests[0][1].decode("utf-8", "replace") if manifests else ""
    check(bool(manifest), "application manifest with id 1")
    check('requestedExecutionLevel level="highestAvailable"' in manifest,
          "the manifest requests its execution level")
    check(all(guid in manifest for guid in SUPPORTED_OS), "supportedOS Windows 7 to 11")
    check("Microsoft.Windows.Common-Controls" in manifest and 'version="6.0.0.0"' in manifest,
          "common controls 6 dependency")
    check(manifest_setting(manifest, DPI_AWARE).lower() == "true", "system DPI aware (Windows 7, 8.1)",
          manifest_setting(manifest, DPI_AWARE))
    awareness = [v.strip().lower() for v in manifest_setting(manifest, DPI_AWARENESS).split(",")]
    check(awareness[:1] == ["permonitorv2"], "per-monitor v2 DPI aware first (Windows 10 1703 and later)",
          awareness)

    groups = res.get((RT_GROUP_ICON, "DEFAULT_ICON"), [])
    sizes = []
    if groups:
        group = groups[0][1]
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        for i in range(count):
            width, height, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            icons = res.get((RT_ICON, icon_id), [])
            if icons and len(icons[0][1]) == size:
                sizes.append((width, height, bits))
    check(bool(groups), 'icon group "DEFAULT_ICON"')
    check(sorted(sizes) == [(16, 16, 32), (32, 32, 32)], "its 32 and 16 pixel images are present", sizes)

    broken = pe_loader_rules.violations(sys.argv[1])
    check(not broken, "pefile: the stub keeps the loader's layout rules", "; ".join(broken))

    print("PASS" if failures == 0 else "FAIL: %d" % failures)
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
