#!/usr/bin/env python3
"""Solid installers under Wine: the demo software and real PE files (some of
Wine's own x86-64 libraries, about 30 MB) packed with the default solid
archive install the same bytes as their deflate twins and as the source.

    python3 tests/wine/test_solid.py [--build-dir build/win64] [--pack ...] [unittest options]
"""

import shutil
from pathlib import Path

from common import Paths, WineTestCase, main, pack_build, pack_inspect, run_pack

SOFTWARE = "演示软件"
WINE_PE = Path("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows")
PE_BYTES = 30 * 1000 * 1000


def tree(folder: Path) -> dict:
    return {str(p.relative_to(folder)): (p.read_bytes() if p.is_file() else None)
            for p in sorted(folder.rglob("*")) if p.name != "demo-app-started.txt"}


class Solid(WineTestCase):

    def test_solid_and_deflate_twins_install_the_same_bytes(self):
        source = self.work / "source"
        app = source / SOFTWARE
        (app / "库").mkdir(parents=True)
        (app / "空文件夹").mkdir()
        shutil.copyfile(Paths.demo_app, app / "demo-app.exe")
        (app / "空.txt").write_bytes(b"")
        total = 0
        for dll in sorted(WINE_PE.glob("*.dll")):
            if total + dll.stat().st_size > PE_BYTES:
                continue
            shutil.copyfile(dll, app / "库" / dll.name)
            total += dll.stat().st_size
        self.assertGreater(total, PE_BYTES // 2)

        installed = {}
        for form in ("solid", "deflate"):
            exe = self.work / form / "setup.exe"
            if form == "solid":
                pack_build(exe, SOFTWARE, files=source, run=SOFTWARE + "\\demo-app.exe")
            else:
                exe.parent.mkdir(parents=True, exist_ok=True)
                run_pack("build", "--name", SOFTWARE, "--files", source, "--run", SOFTWARE + "\\demo-app.exe",
                         "--compression", "deflate", "--stub", Paths.stub, "--salt-file", Paths.salt, "-o", exe)
            self.assertEqual(pack_inspect(exe)["archive"]["form"], form)
            target = self.work / ("target-" + form)
            target.mkdir()
            code, _ = self.install(exe, self.win(target), timeout=300)
            self.assertEqual(code, 0)
            marker = target / SOFTWARE / "demo-app-started.txt"
            self.wait_for("the started program's marker", lambda: marker.exists(), timeout=30)
            installed[form] = tree(target)
        self.assertEqual(installed["solid"], tree(source))
        self.assertEqual(installed["solid"], installed["deflate"])


if __name__ == "__main__":
    main(__doc__)
