#!/usr/bin/env python3
"""The layout rules the Windows loader applies to an image, checked with
pefile (Debian's python3-pefile), a reader nobody here wrote, on every
executable the tests and the demo make. Wine loads images that break some
of them; Windows refuses them as "not a valid Win32 application".

    pe_loader_rules.py FILE|FOLDER ...   (every *.exe under a folder)

Prints one line per image that breaks a rule and exits 1; prints the count
checked and exits 0 when none does. As a module: `violations(path)` gives
the broken rules of one image, `require(path)` raises AssertionError.
"""
import os
import sys
from pathlib import Path

# pefile is Debian's python3-pefile: run under the system's Python when the
# interpreter at hand lacks it.
try:
    import pefile
except ImportError:
    if __name__ == "__main__" and Path("/usr/bin/python3").exists() and \
            Path(sys.executable).resolve() != Path("/usr/bin/python3").resolve():
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.path.append("/usr/lib/python3/dist-packages")
    import pefile

PAGE = 0x1000
SCN_CNT_CODE = 0x00000020
SCN_MEM_EXECUTE = 0x20000000
FILE_DLL = 0x2000
CERTIFICATE_DIRECTORY = 4
BOUND_IMPORT_DIRECTORY = 11  # the loader reads it from the mapped headers, where linkers put it


def _align(value: int, alignment: int) -> int:
    return (value + alignment - 1) // alignment * alignment


def _power_of_two(value: int) -> bool:
    return value > 0 and value & (value - 1) == 0


def _extent(section) -> int:
    """What the loader maps of a section: VirtualSize, or SizeOfRawData."""
    return section.Misc_VirtualSize or section.SizeOfRawData


def violations(path) -> list:
    data = Path(path).read_bytes()
    try:
        pe = pefile.PE(data=data, fast_load=True)
    except pefile.PEFormatError as e:
        return ["not a PE image: %s" % e]
    opt, fh = pe.OPTIONAL_HEADER, pe.FILE_HEADER
    fa, sa = opt.FileAlignment, opt.SectionAlignment
    found = []

    if not _power_of_two(sa):
        found.append("SectionAlignment %#x is not a power of two" % sa)
        return found
    if sa < PAGE:
        if fa != sa:
            found.append("FileAlignment %#x differs from a SectionAlignment below a page (%#x)" % (fa, sa))
    elif not _power_of_two(fa) or not 0x200 <= fa <= 0x10000 or fa > sa:
        found.append("FileAlignment %#x is not a power of two from 0x200 to min(0x10000, SectionAlignment)" % fa)
        return found

    table_end = fh.get_file_offset() + fh.sizeof() + fh.SizeOfOptionalHeader + 40 * fh.NumberOfSections
    if opt.SizeOfHeaders % fa:
        found.append("SizeOfHeaders %#x is not a multiple of FileAlignment %#x" % (opt.SizeOfHeaders, fa))
    if opt.SizeOfHeaders < table_end:
        found.append("SizeOfHeaders %#x ends before the section table (%#x)" % (opt.SizeOfHeaders, table_end))
    if opt.SizeOfHeaders > len(data):
        found.append("SizeOfHeaders %#x runs past the file" % opt.SizeOfHeaders)
    if not pe.sections:
        found.append("no section")
        return found

    expected = _align(opt.SizeOfHeaders, sa)
    raw_end = opt.SizeOfHeaders
    for s in pe.sections:
        name = s.Name.rstrip(b"\0").decode("latin-1")
        if s.VirtualAddress != expected:
            found.append("section %s at %#x, not at %#x (sections must be ascending and adjacent)" %
                         (name, s.VirtualAddress, expected))
        if s.SizeOfRawData:
            if s.PointerToRawData % fa or s.SizeOfRawData % fa:
                found.append("section %s: raw data %#x+%#x not aligned to FileAlignment %#x" %
                             (name, s.PointerToRawData, s.SizeOfRawData, fa))
            if s.PointerToRawData < opt.SizeOfHeaders:
                found.append("section %s: raw data inside the headers" % name)
            if s.PointerToRawData + s.SizeOfRawData > len(data):
                found.append("section %s: raw data past the end of the file" % name)
            raw_end = max(raw_end, s.PointerToRawData + s.SizeOfRawData)
        expected = _align(s.VirtualAddress + _extent(s), sa)
    if opt.SizeOfImage != expected:
        found.append("SizeOfImage %#x is not where the last section ends (%#x)" % (opt.SizeOfImage, expected))

    def holder(address, size):
        for s in pe.sections:
            if s.VirtualAddress <= address and address + size <= s.VirtualAddress + _extent(s):
                return s
        return None

    for index, entry in enumerate(opt.DATA_DIRECTORY):
        if entry.Size == 0:
            continue
        if index == CERTIFICATE_DIRECTORY:
            if entry.VirtualAddress % 8:
                found.append("certificate table at %#x not 8-byte aligned" % entry.VirtualAddress)
            if entry.VirtualAddress < raw_end:
                found.append("certificate table at %#x before the end of the sections' data" % entry.VirtualAddress)
            if entry.VirtualAddress + entry.Size != len(data):
                found.append("certificate table does not end the file")
        elif index == BOUND_IMPORT_DIRECTORY and entry.VirtualAddress + entry.Size <= opt.SizeOfHeaders:
            continue
        elif holder(entry.VirtualAddress, entry.Size) is None:
            found.append("%s (%#x, %#x) outside every section" % (entry.name, entry.VirtualAddress, entry.Size))

    entry_point = opt.AddressOfEntryPoint
    if entry_point == 0:
        if not fh.Characteristics & FILE_DLL:
            found.append("no entry point")
    else:
        s = holder(entry_point, 1)
        if s is None:
            found.append("entry point %#x outside every section" % entry_point)
        elif not s.Characteristics & (SCN_CNT_CODE | SCN_MEM_EXECUTE):
            found.append("entry point %#x in a section without code" % entry_point)
    return found


def require(path) -> None:
    broken = violations(path)
    if broken:
        raise AssertionError("%s breaks the Windows loader's layout rules: %s" % (path, "; ".join(broken)))


def main(argv) -> int:
    if not argv:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    images = []
    for arg in map(Path, argv):
        images += sorted(arg.rglob("*.exe")) if arg.is_dir() else [arg]
    bad = 0
    for image in images:
        broken = violations(image)
        if broken:
            bad += 1
            print("FAIL - %s: %s" % (image, "; ".join(broken)))
    print("%d image(s) checked, %d break a loader rule" % (len(images), bad))
    return 1 if bad or not images else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
