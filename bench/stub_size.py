#!/usr/bin/env python3
"""What each library adds to the stub, from a GNU ld link map.

    stub_size.py LINK.map [STUB.exe]

Sums the sizes of the input sections that went into the image (code,
read-only data, data, exception tables, resources; not zero-filled or
debug sections, which take no room in the file),
grouped by the archive they came from, and prints a markdown table.
"""
import os
import re
import sys
from collections import defaultdict

SECTION = re.compile(r"^ (\.[\w.$]+|COMMON)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S.*)$")
SECTION_NAME_ONLY = re.compile(r"^ (\.[\w.$]+|COMMON)\s*$")
CONTINUATION = re.compile(r"^\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S.*)$")
KEEP = (".text", ".rdata", ".data", ".eh_frame", ".rsrc", ".pdata", ".xdata", ".CRT", ".tls",
        ".idata", ".gcc_except_table", ".ctors", ".dtors")


def group(origin):
    name = origin.split("(")[0]
    base = os.path.basename(name)
    table = [("libzipsetup_installer", "zipsetup: installer core and window"),
             ("libzipsetup_package", "zipsetup: package and digest"),
             ("libzipsetup_engine", "zipsetup: installation engine"),
             ("libzipsetup_picture", "zipsetup: picture decoders"),
             ("libzipsetup_platform", "zipsetup: Windows layer"),
             ("objects.a", "zipsetup: entry point, runtime stand-ins and resources"),
             ("libminizip", "minizip"), ("libz.a", "zlib"), ("libpng", "libpng"),
             ("libjpeg", "libjpeg"), ("libgif", "giflib"), ("liblzma", "liblzma (XZ decoder)"),
             ("libstdc++", "C++ runtime (libstdc++)"), ("libsupc++", "C++ runtime (libstdc++)"),
             ("libgcc", "libgcc"), ("libwinpthread", "winpthread"), ("libpthread", "winpthread"),
             ("libmingw", "MinGW C runtime"), ("libmsvcrt", "MinGW C runtime"), ("crt", "MinGW C runtime"),
             ("lib", "Windows import libraries")]
    for key, label in table:
        if key in base:
            return label
    return "other (%s)" % base


def main():
    sizes = defaultdict(int)
    pending = None
    in_memory_map = False
    for line in open(sys.argv[1], errors="replace"):
        # Sections listed before the memory map were discarded (section GC,
        # duplicate COMDATs) and take no room in the image.
        if not in_memory_map:
            in_memory_map = line.startswith("Linker script and memory map")
            continue
        m = SECTION.match(line)
        if m:
            name, _, size, origin = m.groups()
        else:
            m2 = SECTION_NAME_ONLY.match(line)
            if m2:
                pending = m2.group(1)
                continue
            m3 = CONTINUATION.match(line) if pending else None
            pending_name, pending = pending, None
            if not m3:
                continue
            name, (_, size, origin) = pending_name, m3.groups()
        if not name.startswith(KEEP) or "*" in origin or origin.startswith("load"):
            continue
        sizes[group(origin)] += int(size, 16)
    total = sum(sizes.values())
    print("| part of the stub | bytes in sections | share |")
    print("|---|---|---|")
    for label, size in sorted(sizes.items(), key=lambda kv: -kv[1]):
        print("| %s | %d | %.1f%% |" % (label, size, 100.0 * size / total))
    print("| all (before alignment, headers, imports) | %d | |" % total)
    if len(sys.argv) > 2:
        print("| stripped stub file | %d | |" % os.path.getsize(sys.argv[2]))


if __name__ == "__main__":
    main()
