#!/usr/bin/env python3
"""Benchmarks of the installer against the standard tools, on generated corpora.

    bench.py --build BUILD [--runs N] [--only a,b,...] [--scale]

Each comparison runs both sides on the same input in the same run,
alternating, several times; it reports the medians and their ratio and
writes everything to BUILD/bench/results.md (and results.json). Timings
are wall-clock seconds of whole processes unless a row says otherwise.
Sections: pack, digest, startup, extract, install, size, solid (bench/solid_bench.py),
peer (bench/peer_bench.py), scale (the scale run only with --scale).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


class Timing(float):
    """Wall-clock seconds of a process, with its processor time (user +
    system) and the user-mode part of it."""

    def __new__(cls, wall, cpu, user=None):
        value = super().__new__(cls, wall)
        value.cpu = cpu
        value.user = cpu if user is None else user
        return value


# The packer's default deflate level (tools/pack/zip/zip_compress.h).
PACK_DEFAULT_LEVEL = 10


def run(cmd, cwd=None, out=None):
    """Runs a command; returns (Timing, peak resident KiB, exit status)."""
    sink = open(out, "wb") if out else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, cwd=cwd, stdout=sink, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        err = proc.stderr.read().decode(errors="replace")
        proc.stderr.close()
        proc.returncode = os.waitstatus_to_exitcode(status)
    finally:
        if out:
            sink.close()
    if proc.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), proc.returncode, err.strip()))
    return Timing(seconds, usage.ru_utime + usage.ru_stime, usage.ru_utime), usage.ru_maxrss, proc.returncode


def drop(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.remove(path)


def settle():
    """Written data out of the page cache's dirty list, so one side's
    writes are not paid for by the next run."""
    subprocess.run(["sync"], check=False)


def tree_size(path):
    files = total = 0
    for base, _, names in os.walk(path):
        for n in names:
            files += 1
            total += os.path.getsize(os.path.join(base, n))
    return files, total


def median(values):
    return statistics.median(values)


def cpu_median(values):
    return statistics.median(v.cpu for v in values)


def both(values, unit="s"):
    """'wall (cpu)' medians of a list of timings."""
    return "%.3f %s (cpu %.3f)" % (median(values), unit, cpu_median(values))


class Bench:
    def __init__(self, build, runs):
        self.build = build
        self.runs = runs
        self.work = os.path.join(build, "bench")
        self.release = os.path.join(build, "native-release")
        self.tools = os.path.join(self.work, "tools")
        self.sim = os.path.join(self.release, "tools", "sim", "zipsetup-sim")
        self.pack = os.path.join(self.release, "tools", "pack", "zipsetup-pack")
        self.rows = []      # (section, what, ours, reference, ratio, target, verdict)
        self.notes = []
        self.raw = {}
        self.corpora = [c for c in os.environ.get("BENCH_CORPORA", "small,medium,large").split(",") if c]

    def tool(self, name):
        return os.path.join(self.tools, name)

    def record(self, section, what, ours, ref, ratio, target, ok, raw=None):
        self.rows.append((section, what, ours, ref, ratio, target,
                          "" if ok is None else ("met" if ok else "NOT MET")))
        if raw is not None:
            self.raw["%s: %s" % (section, what)] = raw
        print("%-8s %-55s %s | %s | %s | %s %s" % (section, what, ours, ref, ratio, target,
              "" if ok is None else ("met" if ok else "NOT MET")), flush=True)

    def compare(self, section, what, ours, ref, limit=None, raw_names=("ours", "reference")):
        """Medians of both sides and their ratio, wall-clock and processor
        time; the target (ours / reference <= limit) is judged on wall time."""
        a, b = median(ours), median(ref)
        ca, cb = cpu_median(ours), cpu_median(ref)
        ratio = a / b
        self.record(section, what, both(ours), both(ref),
                    "%.3f (cpu %.3f)" % (ratio, ca / cb if cb else float("nan")),
                    "<= %.2f" % limit if limit else "report",
                    None if limit is None else ratio <= limit,
                    {raw_names[0]: [(t, t.cpu) for t in ours], raw_names[1]: [(t, t.cpu) for t in ref]})

    # ------------------------------------------------------------ corpora

    def corpus(self, name):
        tree = os.path.join(self.work, name + "-tree")
        if not os.path.isdir(tree):
            raise SystemExit("missing corpus %s (bench/run.sh makes it)" % tree)
        return tree

    def package(self, name, timed=False):
        """The raw package of a corpus, its install data and its archive."""
        tree = self.corpus(name)
        pkg = os.path.join(self.work, name + ".pkg")
        data = os.path.join(self.work, name + ".installdata")
        archive = os.path.join(self.work, name + ".zip")
        stamp = pkg + ".from"
        packer = os.path.getmtime(self.pack)
        fresh = (os.path.exists(pkg) and os.path.exists(stamp)
                 and open(stamp).read() == "%s %f" % (tree, packer))
        if not fresh:
            run([self.pack, "build", "--name", "Bench", "--files", tree, "-o", pkg])
            run([self.tool("digest_bench"), pkg, "--install-data", data])
            run([self.tool("digest_bench"), pkg, "--archive", archive])
            with open(stamp, "w") as f:
                f.write("%s %f" % (tree, packer))
        return pkg, data, archive

    # ------------------------------------------------------------ sections

    def section_pack(self):
        """Packing time against zip -r -6 and package size against zip -r -9,
        at the default level and at the best one, on each corpus."""
        for name in self.corpora:
            tree = self.corpus(name)
            out_pkg = os.path.join(self.work, "pack-timing.pkg")
            out_zip = os.path.join(self.work, "pack-timing.zip")

            def pack(level):
                drop(out_pkg)
                settle()
                t = run([self.pack, "build", "--name", "Bench", "--files", tree,
                         "--level", str(level), "-o", out_pkg])[0]
                return t, os.path.getsize(out_pkg)

            def zip_r(level):
                drop(out_zip)
                settle()
                t = run(["zip", "-q", "-r", "-%d" % level, out_zip, "."], cwd=tree)[0]
                return t, os.path.getsize(out_zip)

            ours, ref = [], []
            for _ in range(max(2, self.runs // 2)):
                t, default_size = pack(PACK_DEFAULT_LEVEL)
                ours.append(t)
                t, zip6_size = zip_r(6)
                ref.append(t)
            self.compare("pack", "zipsetup-pack build (level %d) vs zip -r -6 (%s)" % (PACK_DEFAULT_LEVEL, name),
                         ours, ref, limit=0.40, raw_names=("ours", "zip"))
            zip9_time, zip9_size = zip_r(9)
            best_time, best_size = pack(12)
            for level, size, limit in ((PACK_DEFAULT_LEVEL, default_size, 0.985), (12, best_size, 0.97)):
                self.record("pack", "package size at level %d vs zip -r -9 (%s)" % (level, name),
                            "%.1f MB" % (size / 1e6), "%.1f MB" % (zip9_size / 1e6),
                            "%.3f" % (size / zip9_size), "<= %.3f" % limit, size / zip9_size <= limit)
            self.record("pack", "package size at level %d vs zip -r -6 (%s)" % (PACK_DEFAULT_LEVEL, name),
                        "%.1f MB" % (default_size / 1e6), "%.1f MB" % (zip6_size / 1e6),
                        "%.3f" % (default_size / zip6_size), "report", None)
            self.record("pack", "level 12 time vs zip -r -9 (%s)" % name,
                        "%.2f s" % best_time, "%.2f s" % zip9_time,
                        "%.3f" % (best_time / zip9_time), "report", None)
            drop(out_pkg)
            drop(out_zip)
        corpus = "medium" if "medium" in self.corpora else self.corpora[-1]
        self.level_sweep(self.corpus(corpus), corpus, "level sweep")
        own = os.environ.get("BENCH_PACK_TREE")
        if own:
            own = os.path.abspath(own)
            self.level_sweep(own, "`%s`" % own, "level sweep (own tree)")

    def level_sweep(self, tree, label, key):
        """Every level once on one tree (a corpus or a folder given in
        BENCH_PACK_TREE), beside zip -r -6 and -9 of it: the size a level buys
        for its time, which is where the default comes from. The table goes
        to raw[key]."""
        out_pkg = os.path.join(self.work, "pack-sweep.pkg")
        out_zip = os.path.join(self.work, "pack-sweep.zip")
        zips = {}
        for level in (6, 9):
            drop(out_zip)
            settle()
            t = run(["zip", "-q", "-r", "-%d" % level, out_zip, "."], cwd=tree)[0]
            zips[level] = (t, os.path.getsize(out_zip))
        files, payload = tree_size(tree)
        lines = ["On %s (%d files, %.1f MB): `zip -r -6` %.1f MB in %.2f s (cpu %.2f), `zip -r -9` %.1f MB in %.2f s."
                 % (label, files, payload / 1e6, zips[6][1] / 1e6, zips[6][0],
                    zips[6][0].cpu, zips[9][1] / 1e6, zips[9][0]),
                 "", "| level | package | vs zip -r -9 size | wall | cpu | vs zip -r -6 wall |",
                 "|---|---|---|---|---|---|"]
        for level in range(0, 13):
            drop(out_pkg)
            settle()
            t = run([self.pack, "build", "--name", "Bench", "--files", tree, "--level", str(level), "-o", out_pkg])[0]
            size = os.path.getsize(out_pkg)
            lines.append("| %d%s | %.1f MB | %.3f | %.2f s | %.2f s | %.3f |"
                         % (level, " (default)" if level == PACK_DEFAULT_LEVEL else "", size / 1e6,
                            size / zips[9][1], t, t.cpu, t / zips[6][0]))
            print("pack     level %2d on %s: %.1f MB, %.2f s" % (level, label, size / 1e6, t), flush=True)
        drop(out_pkg)
        drop(out_zip)
        self.raw[key] = "\n".join(lines)

    def section_digest(self):
        for name in self.corpora:
            pkg, data, _ = self.package(name)
            size = os.path.getsize(data)
            ours, ref, inner, whole = [], [], [], []
            for _ in range(self.runs):
                out = os.path.join(self.work, "digest.out")
                ours.append(run([self.tool("digest_bench"), "--data", data], out=out)[0])
                inner.append(float(open(out).read().split()[2]))
                ref.append(run(["md5sum", data])[0])
                whole.append(run([self.tool("digest_bench"), pkg])[0])
            a, b, c = median(ours), median(ref), median(inner)
            ratio = (size / a) / (size / b)
            cpu_ratio = cpu_median(ref) / cpu_median(ours)
            self.record("digest", "ComputeIntegrityDigest vs md5sum, throughput (%s, %.0f MB)" % (name, size / 1e6),
                        "%.0f MB/s (cpu %.0f)" % (size / a / 1e6, size / cpu_median(ours) / 1e6),
                        "%.0f MB/s (cpu %.0f)" % (size / b / 1e6, size / cpu_median(ref) / 1e6),
                        "%.3f (cpu %.3f)" % (ratio, cpu_ratio), ">= 0.95", ratio >= 0.95,
                        {"ours": [(t, t.cpu) for t in ours], "md5sum": [(t, t.cpu) for t in ref],
                         "compute_only": inner})
            self.record("digest", "ComputeIntegrityDigest alone, timed inside the process (%s)" % name,
                        "%.0f MB/s" % (size / c / 1e6), "%.0f MB/s" % (size / b / 1e6),
                        "%.3f" % ((size / c) / (size / b)), "report", None)
            w = median(whole)
            self.record("digest", "package split (marker searches) + digest, whole process (%s)" % name,
                        "%.0f MB/s (cpu %.0f)" % (size / w / 1e6, size / cpu_median(whole) / 1e6),
                        "%.0f MB/s (cpu %.0f)" % (size / b / 1e6, size / cpu_median(ref) / 1e6),
                        "%.3f (cpu %.3f)" % (b / w, cpu_median(ref) / cpu_median(whole)), "report", None)

    def section_startup(self):
        """What a user and a publisher wait on before any file is written,
        as whole processes against md5sum of the same package: inspect, and
        the simulator's start-up check (read the file, find the package,
        check the digest, split the fields) ended by closing its window."""
        for name in self.corpora:
            pkg, _, _ = self.package(name)
            inspect, close, ref = [], [], []
            for _ in range(self.runs):
                inspect.append(run([self.pack, "inspect", pkg])[0])
                close.append(run([self.sim, pkg, "close"])[0])
                ref.append(run(["md5sum", pkg])[0])
            self.compare("startup", "zipsetup-pack inspect vs md5sum, whole process (%s)" % name,
                         inspect, ref, 1.10, ("ours", "md5sum"))
            self.compare("startup", "zipsetup-sim PKG close (start-up check) vs md5sum, whole process (%s)" % name,
                         close, ref, 1.15, ("ours", "md5sum"))

    def extract_runs(self, name):
        _, _, archive = self.package(name)
        root = os.path.join(self.work, "root-" + name)
        os.makedirs(root, exist_ok=True)
        inroot = os.path.join(root, "bench.zip")
        drop(inroot)
        os.link(archive, inroot)
        ours_dir = os.path.join(root, "out")
        unzip_dir = os.path.join(self.work, "unzip-" + name)
        ours, unz, infl, loop = [], [], [], []
        for _ in range(self.runs):
            drop(ours_dir)
            settle()
            ours.append(run([self.tool("extract_bench"), root, "C:\\bench.zip", "C:\\out"])[0])
            drop(unzip_dir)
            settle()
            os.makedirs(unzip_dir)
            unz.append(run(["unzip", "-q", archive, "-d", unzip_dir])[0])
            infl.append(run([self.tool("inflate_reference"), archive])[0])
            loop.append(run([self.tool("inflate_reference"), "--minizip", archive])[0])
        # The same files with the same bytes on both sides.
        if tree_size(ours_dir) != tree_size(unzip_dir):
            raise SystemExit("extraction differs from unzip: %s vs %s"
                             % (tree_size(ours_dir), tree_size(unzip_dir)))
        drop(ours_dir)
        drop(unzip_dir)
        drop(inroot)
        return ours, unz, infl, loop

    def section_extract(self):
        for name in self.corpora:
            ours, unz, infl, loop = self.extract_runs(name)
            self.compare("extract", "ExtractZip (sim, real files) vs unzip -q (%s)" % name,
                         ours, unz, 0.60, ("ours", "unzip"))
            self.compare("extract", "ExtractZip vs zlib inflating every member into memory (%s)" % name,
                         ours, infl, 1.15, ("ours", "inflate"))
            # The same pair in user-mode time alone: what is left when the
            # kernel's work of creating and writing files is set aside.
            ua = statistics.median(t.user for t in ours)
            ub = statistics.median(t.user for t in infl)
            self.record("extract", "ExtractZip vs zlib inflating into memory, user-mode time only (%s)" % name,
                        "%.3f s" % ua, "%.3f s" % ub, "%.3f" % (ua / ub if ub else float("nan")), "report", None)
            self.compare("extract", "ExtractZip vs the ZIP reader's own 16 KB read loop, into memory (%s)" % name,
                         ours, loop, None, ("ours", "minizip loop"))

    def section_install(self):
        for name in self.corpora:
            pkg, _, archive = self.package(name)
            root = os.path.join(self.work, "sim-" + name)
            unzip_dir = os.path.join(self.work, "unzip-" + name)
            run_t, main_t, sim_t, unz, rss, sim_rss = [], [], [], [], [], []
            out = os.path.join(self.work, "install-%s.out" % name)
            log = os.path.join(self.work, "install-%s.jsonl" % name)
            for _ in range(self.runs):
                # The installer's own code in one process: the package read
                # once into memory, as the executable's image holds it.
                drop(root)
                os.makedirs(os.path.join(root, "target"))
                settle()
                run([self.tool("install_bench"), root, pkg], out=out)
                f = open(out).read().split()
                run_t.append(Timing(float(f[0]), float(f[1])))
                main_t.append(Timing(float(f[2]), float(f[3])))
                rss.append(int(f[4]))
                # The same through the simulator as a user starts it.
                drop(root)
                os.makedirs(os.path.join(root, "target"))
                settle()
                seconds, peak, _ = run([self.sim, "--root", root, pkg, "accept",
                                        "path=C:\\target", "accept"], out=log)
                sim_t.append(seconds)
                sim_rss.append(peak)
                lines = [json.loads(l) for l in open(log, encoding="utf-8")]
                if not any(l.get("event") == "log" and "\u89e3\u538b\u5b8c\u6bd5" in l.get("text", "")
                           for l in lines):
                    raise SystemExit("installation of %s did not succeed, see %s" % (name, log))
                drop(unzip_dir)
                settle()
                os.makedirs(unzip_dir)
                unz.append(run(["unzip", "-q", archive, "-d", unzip_dir])[0])
            drop(root)
            drop(unzip_dir)
            self.compare("install", "RunInstallation (write, extract, delete) vs unzip -q (%s)" % name,
                         run_t, unz, 0.75, ("ours", "unzip"))
            self.compare("install", "InstallerMain, start-up check included, vs unzip -q (%s)" % name,
                         main_t, unz, None, ("ours", "unzip"))
            self.compare("install", "zipsetup-sim process, package loading included, vs unzip -q (%s)" % name,
                         sim_t, unz, 0.80, ("ours", "unzip"))
            psize = os.path.getsize(pkg)
            limit = psize + 32 * 1024 * 1024
            for what, values, judged in (("installer's own run", rss, True),
                                         ("zipsetup-sim process", sim_rss, False)):
                peak = max(values) * 1024
                self.record("memory", "peak resident, whole installation, %s (%s)" % (what, name),
                            "%.1f MB" % (peak / 1e6), "package %.1f MB" % (psize / 1e6),
                            "%+.1f MB over" % ((peak - psize) / 1e6),
                            "<= package + 32 MiB" if judged else "report",
                            (peak <= limit) if judged else None, {"peak_kib": values})

    def section_size(self):
        stub = os.path.join(self.build, "win32", "platform", "win32", "zipsetup-stub.exe")
        if not os.path.exists(stub):
            self.notes.append("size: no i686 stub at %s (configure and build build/win32)" % stub)
            return
        size = os.path.getsize(stub)
        self.record("size", "i686 stripped stub (MinSizeRel)", "%.1f KB" % (size / 1024), "",
                    "", "<= 300 KB", size <= 300 * 1024)
        breakdown = os.path.join(self.work, "stub-size.md")
        if os.path.exists(breakdown):
            self.raw["stub by library"] = open(breakdown).read().strip()

    def section_solid(self):
        from solid_bench import section_solid
        section_solid(self)

    def section_peer(self):
        from peer_bench import section_peer
        section_peer(self)

    def section_scale(self):
        """Time and peak memory of whole installations against payload and members."""
        points = []
        for name in ("small", "large", "scale"):
            if not os.path.isdir(os.path.join(self.work, name + "-tree")):
                continue
            pkg, _, _ = self.package(name)
            files, payload = tree_size(self.corpus(name))
            root = os.path.join(self.work, "sim-" + name)
            log = os.path.join(self.work, "scale-%s.jsonl" % name)
            drop(root)
            os.makedirs(os.path.join(root, "target"))
            settle()
            seconds, peak, _ = run([self.sim, "--root", root, pkg, "accept", "path=C:\\target",
                                    "accept"], out=log)
            got = tree_size(os.path.join(root, "target"))
            drop(root)
            if got != (files, payload):
                raise SystemExit("scale %s: installed %s, expected %s" % (name, got, (files, payload)))
            os.makedirs(os.path.join(root, "target"))
            settle()
            out = os.path.join(self.work, "scale-%s.out" % name)
            run([self.tool("install_bench"), root, pkg], out=out)
            f = open(out).read().split()
            own_run, own_main, own_peak = float(f[0]), float(f[2]), int(f[4]) * 1024
            own_cpu = float(f[3])
            drop(root)
            psize = os.path.getsize(pkg)
            points.append((name, files, payload, psize, seconds, seconds.cpu, peak * 1024,
                           own_run, own_main, own_peak))
            self.record("scale", "%d files, %.0f MB: zipsetup-sim, whole process (%s)" % (files, payload / 1e6, name),
                        "%.2f s (cpu %.2f), %.1f MB peak" % (seconds, seconds.cpu, peak * 1024 / 1e6),
                        "package %.1f MB" % (psize / 1e6),
                        "%.2f s per GB" % (seconds / (payload / 1e9)), "report", None)
            self.record("scale", "%d files, %.0f MB: installer's own run (%s)" % (files, payload / 1e6, name),
                        "InstallerMain %.2f s (cpu %.2f), RunInstallation %.2f s, %.1f MB peak"
                        % (own_main, own_cpu, own_run, own_peak / 1e6),
                        "package %.1f MB" % (psize / 1e6),
                        "%.2f s per GB" % (own_main / (payload / 1e9)),
                        "peak <= package + 32 MiB", own_peak <= psize + 32 * 1024 * 1024)
        self.raw["scale points"] = points
        self.section_scalefit()

    def section_scalefit(self):
        """Processor time and peak memory of the installer's own runs against
        payload and member count: a least-squares fit of cpu = a * GB + b *
        members, and peak memory minus package size, per corpus."""
        pts = []
        for name in ("small", "large", "scale"):
            out = os.path.join(self.work, "scale-%s.out" % name)
            tree = os.path.join(self.work, name + "-tree")
            pkg = os.path.join(self.work, name + ".pkg")
            if not (os.path.exists(out) and os.path.isdir(tree) and os.path.exists(pkg)):
                continue
            f = open(out).read().split()
            files, payload = tree_size(tree)
            pts.append((name, files, payload / 1e9, float(f[3]), int(f[4]) * 1024, os.path.getsize(pkg)))
        if len(pts) < 2:
            return
        # Normal equations for two unknowns.
        sxx = sum(g * g for _, _, g, _, _, _ in pts)
        syy = sum(m * m for _, m, _, _, _, _ in pts)
        sxy = sum(g * m for _, m, g, _, _, _ in pts)
        sxt = sum(g * t for _, _, g, t, _, _ in pts)
        syt = sum(m * t for _, m, _, t, _, _ in pts)
        det = sxx * syy - sxy * sxy
        a = (sxt * syy - syt * sxy) / det
        b = (syt * sxx - sxt * sxy) / det
        lines = ["Fit of the installer's own processor time: cpu = %.2f s per GB of payload + %.3f ms per member." % (a, b * 1e3),
                 "", "| corpus | members | payload | cpu measured | cpu fitted | peak - package |", "|---|---|---|---|---|---|"]
        for name, files, gb, t, peak, psize in pts:
            lines.append("| %s | %d | %.2f GB | %.2f s | %.2f s | %+.1f MB |" % (
                name, files, gb, t, a * gb + b * files, (peak - psize) / 1e6))
        self.raw["scale fit"] = "\n".join(lines)

    # ------------------------------------------------------------ output

    def write(self, sections):
        """results.md and results.json; rows of sections not run this time
        are kept from the previous results, so one section can be rerun."""
        path = os.path.join(self.work, "results.md")
        previous = os.path.join(self.work, "results.json")
        if os.path.exists(previous):
            try:
                old = json.load(open(previous))
            except ValueError:
                old = {"rows": [], "raw": {}}
            kept = [tuple(r) for r in old.get("rows", []) if r[0] not in sections]
            order = ["size", "digest", "startup", "extract", "install", "memory", "pack", "solid", "peer", "scale"]
            self.rows = sorted(self.rows + kept, key=lambda r: order.index(r[0]) if r[0] in order else 99)
            for key, value in old.get("raw", {}).items():
                self.raw.setdefault(key, value)
        table = "\n".join("| %s |" % " | ".join(r) for r in self.rows)
        notes = ""
        if self.notes:
            notes = "\nNotes:\n\n" + "\n".join("- " + n.replace("\n", "\n  ") for n in self.notes) + "\n"
        template = open(os.path.join(HERE, "results-template.md")).read()
        stub = self.raw.get("stub by library", "(no i686 stub built)")
        fit = self.raw.get("scale fit", "(run with BENCH_SCALE=1)")
        sweep = self.raw.get("level sweep", "(run the pack section)")
        if "level sweep (own tree)" in self.raw:
            sweep += "\n\n" + self.raw["level sweep (own tree)"]
        wine_log = os.path.join(self.work, "wine.md")
        wine = "(run with BENCH_WINE=1)"
        if os.path.exists(wine_log):
            wine = ("| when | corpus | installer | window shown | install click to end | less the fixed waits (4.06 s) "
                    "| peak resident (Wine process) | result |\n"
                    "|---|---|---|---|---|---|---|---|\n" + open(wine_log).read().strip())
        peer_log = os.path.join(self.work, "peer.md")
        peer = open(peer_log).read().strip() if os.path.exists(peer_log) else "(run the peer section)"
        product_log = os.path.join(self.work, "product.md")
        product = "(run with BENCH_PRODUCT=1)"
        if os.path.exists(product_log):
            # The table and what follows it, without the file's own title.
            lines = open(product_log).read().strip().splitlines()
            product = "\n".join(lines[1:]).strip()
        text = template.format(date=time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), runs=self.runs,
                               cores=os.cpu_count(), load="%.1f" % os.getloadavg()[0], table=table,
                               notes=notes, stub=stub, fit=fit, sweep=sweep, wine=wine, peer=peer, product=product)
        with open(path, "w") as f:
            f.write(text)
        with open(os.path.join(self.work, "results.json"), "w") as f:
            json.dump({"rows": self.rows, "raw": self.raw}, f, indent=1)
        print("\nwrote " + path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", "5")))
    ap.add_argument("--only", default=os.environ.get("BENCH_ONLY", ""))
    ap.add_argument("--scale", action="store_true", default=os.environ.get("BENCH_SCALE") == "1")
    args = ap.parse_args()
    bench = Bench(os.path.abspath(args.build), args.runs)
    sections = ["size", "digest", "startup", "extract", "install", "pack", "solid", "peer"]
    if args.scale:
        sections.append("scale")
    if args.only:
        sections = [s for s in args.only.split(",") if s]
    for s in sections:
        getattr(bench, "section_" + s)()
    # The install section also writes the memory rows.
    bench.write(set(sections) | ({"memory"} if "install" in sections else set()))


if __name__ == "__main__":
    main()
