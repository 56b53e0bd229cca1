#!/usr/bin/env python3
"""An archive written by Info-ZIP zip on Linux (UTF-8 names without the
UTF-8 flag), with Chinese names in nested folders, packed with --zip and
installed under Wine: the files get the names `inspect --json` shows, which
are the original names, and the program --run names is started.

    python3 tests/wine/test_foreign_zip.py [--build-dir build/win64] [--pack ...] [unittest options]
"""

import os
import subprocess

from common import Paths, WineTestCase, main, pack_build, pack_inspect

SOFTWARE = "演示软件"


class ForeignZip(WineTestCase):

    def test_info_zip_archive_installs_under_its_original_names(self):
        source = self.work / "source"
        files = {
            SOFTWARE + "/程序.exe": Paths.demo_app.read_bytes(),
            SOFTWARE + "/数据/说明 文档.txt": "说明".encode("utf-8"),
            SOFTWARE + "/数据/图片/封面（大）.txt": b"cover",
        }
        for name, data in files.items():
            (source / name).parent.mkdir(parents=True, exist_ok=True)
            (source / name).write_bytes(data)
        archive = self.work / "info-zip.zip"
        env = dict(os.environ, LC_ALL="C.UTF-8")
        subprocess.run(["zip", "-q", "-r", str(archive), SOFTWARE], cwd=source, env=env, check=True,
                       stdin=subprocess.DEVNULL, timeout=60)

        exe = pack_build(self.work / "setup" / "setup.exe", SOFTWARE, zip=archive,
                         run=SOFTWARE + "\\程序.exe --quiet")
        shown = sorted(m["path"] for m in pack_inspect(exe)["members"])
        expected = sorted([SOFTWARE + "\\", SOFTWARE + "\\数据\\", SOFTWARE + "\\数据\\图片\\"] +
                          [name.replace("/", "\\") for name in files])
        self.assertEqual(shown, expected)

        target = self.work / "target"
        target.mkdir()
        code, _ = self.install(exe, self.win(target))
        self.assertEqual(code, 0)
        installed = sorted(str(p.relative_to(target)).replace("/", "\\") + ("\\" if p.is_dir() else "")
                           for p in target.rglob("*") if p.name != "demo-app-started.txt")
        self.assertEqual(installed, expected)
        for name, data in files.items():
            self.assertEqual((target / name).read_bytes(), data, name)
        marker = target / SOFTWARE / "demo-app-started.txt"
        self.wait_for("the started program's marker", lambda: marker.exists(), timeout=30)


if __name__ == "__main__":
    main(__doc__)
