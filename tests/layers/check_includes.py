#!/usr/bin/env python3
"""Checks that calls go one way: each folder's sources include only their
own folder and the folders below it (the table LAYERS), and inside the
packer, tools/pack/, each concern's folder only itself and the concerns
below it (PACK_LAYERS).

    check_includes.py SOURCE_DIR      exit 1, naming each file, line and include
                                      that runs the wrong way
    check_includes.py --self-test     the check itself must catch a planted
                                      include from ui/ up into app/
"""

from __future__ import annotations

import re
import sys
import tempfile
from pathlib import Path

# Folder: the folders its files may include besides their own. tools/ is
# the top (the packer and the simulator run the app); common/ is the ground.
LAYERS = {
    "common": set(),
    "package": {"common"},
    "platform": {"common", "package"},
    "engine": {"common", "package", "platform"},
    "ui": {"common", "package", "platform", "engine"},
    "app": {"common", "package", "platform", "engine", "ui"},
    "tools": {"common", "package", "platform", "engine", "ui", "app"},
}
# The packer's concerns: support at the ground, the command line on top.
PACK = "tools/pack"
PACK_LAYERS = {
    "support": set(),
    "inputs": {"support"},
    "zip": {"support", "inputs"},
    "solid": {"support", "inputs", "zip"},
    "exe": {"support", "inputs", "zip", "solid"},
    "publish": {"support", "inputs", "zip", "solid", "exe"},
    "cli": {"support", "inputs", "zip", "solid", "exe", "publish"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')
PACK_INCLUDE = re.compile(r'^\s*#\s*include\s*"tools/pack/([^"/]+)/')
SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")


def wrong_way_includes(root: Path) -> list[str]:
    found = []
    for folder, allowed in LAYERS.items():
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                if target != folder and target in LAYERS and target not in allowed:
                    found.append(f"{path.relative_to(root)}:{number}: {folder}/ includes {target}/: "
                                 f"{line.strip()}")
    return found + wrong_way_pack_includes(root)


def wrong_way_pack_includes(root: Path) -> list[str]:
    found = []
    pack = root / PACK
    if not pack.is_dir():
        return found
    for path in sorted(pack.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        parts = path.relative_to(pack).parts
        folder = parts[0] if len(parts) > 1 else None
        if folder not in PACK_LAYERS:
            found.append(f"{path.relative_to(root)}: not in one of the packer's folders {sorted(PACK_LAYERS)}")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = PACK_INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target != folder and target not in PACK_LAYERS[folder]:
                found.append(f"{path.relative_to(root)}:{number}: {PACK}/{folder}/ includes {target}/: "
                             f"{line.strip()}")
    return found


def self_test() -> int:
    with tempfile.TemporaryDirectory() as work:
        root = Path(work)
        (root / "ui").mkdir()
        (root / "app").mkdir()
        (root / "ui" / "window.cpp").write_text('#include "ui/window.h"\n#include "app/run.h"\n')
        (root / "app" / "run.cpp").write_text('#include "ui/window.h"\n')
        (root / PACK / "zip").mkdir(parents=True)
        (root / PACK / "zip" / "writer.cpp").write_text('#include "tools/pack/support/io.h"\n'
                                                          '#include "tools/pack/cli/options.h"\n')
        found = wrong_way_includes(root)
    if found != ['ui/window.cpp:2: ui/ includes app/: #include "app/run.h"',
                 'tools/pack/zip/writer.cpp:2: tools/pack/zip/ includes cli/: #include "tools/pack/cli/options.h"']:
        print("the check missed or misreported a planted include:", found)
        return 1
    return 0


def main(argv: list[str]) -> int:
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    found = wrong_way_includes(Path(argv[1]))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
