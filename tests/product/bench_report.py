#!/usr/bin/env python3
"""The table of the size benchmark (tests/product/bench.sh) from the runner's
lines: bench_report.py BENCH_JSON RESULTS_JSONL OUT_MD"""

import json
import sys
import time
from pathlib import Path

PREFIXES = {"prefix64": "WOW64 (64-bit prefix)", "prefix32": "WINEARCH=win32"}


def cell(rec, key, fmt):
    return fmt % rec[key] if rec.get(key) is not None else "-"


def main() -> int:
    bench = json.loads(Path(sys.argv[1]).read_text(encoding="utf-8"))
    results = Path(sys.argv[2])
    if not results.exists():
        print("no results in %s" % results, file=sys.stderr)
        return 1
    rows = [json.loads(l) for l in results.read_text(encoding="utf-8").splitlines() if l.strip()]
    out = ["# The largest installer: the i686 product in the emulated machine", "",
           "Measured %s by `make bench-product` (tests/product/bench.sh): qemu software emulation, 2 processors, "
           "4 GB of memory, Debian 12 with Wine; installers packed with `--level 0` (stored members, so the "
           "package is as large as the files), and \"solid\" twins packed at the default; run from and installed onto the machine's second disk. "
           "Times are wall-clock in the emulated machine, many times slower than real hardware: compare "
           "them with each other, not with a PC. \"start to end\" leaves out the benchmark's own clicks "
           "between the window showing and the install button being pressed; it includes the installer's "
           "fixed waits (about 4 s). Peak resident and virtual sizes are the installer process's VmHWM "
           "and VmPeak." % time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), "",
           "| software | installer | files | prefix | start to window | click to end | start to end "
           "| peak resident | peak virtual | outcome |",
           "|---|---|---|---|---|---|---|---|---|---|"]
    details = []
    for r in rows:
        size = r.get("installer_bytes")
        out.append("| %d MB%s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            r["size_mb"], ", solid" if r.get("form") == "solid" else "", "%.1f MB" % (size / 1e6) if size else "-",
            "%s of %s" % (r["files"], r["files_expected"]) if "files" in r else (r.get("files_expected") or "-"),
            PREFIXES.get(r["prefix"], r["prefix"]), cell(r, "start_to_window_s", "%.0f s"),
            cell(r, "click_to_end_s", "%.0f s"), cell(r, "start_to_end_s", "%.0f s"),
            cell(r, "peak_resident_mb", "%.0f MB"), cell(r, "peak_virtual_mb", "%.0f MB"), r["outcome"]))
        if r.get("detail") or r.get("exit_code") not in (None, 0):
            details.append("- %d MB %s, %s: exit %s; %s" % (r["size_mb"], r.get("form", "stored"), PREFIXES.get(r["prefix"], r["prefix"]),
                                                         r.get("exit_code"), (r.get("detail") or "").replace("\n", " / ")))
    if details:
        out += ["", "How the runs that did not install ended:", ""] + details
    out += ["", "Packing (native packer, `--level 0`, and the default for the solid twins):", ""]
    out += ["- %s MB%s: %s" % (run.split("-")[0], ", solid" if run.endswith("-solid") else "", line)
            for run, line in bench["pack_logs"].items()]
    Path(sys.argv[3]).write_text("\n".join(out) + "\n", encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
