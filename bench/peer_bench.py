"""The peer table: whole unattended installations under Wine, ours on the
x86_64 stub against makensis's installer (/SOLID lzma, Target
amd64-unicode), at four sizes of software, fresh and as an upgrade over
the same tree; then the simulator's phases against the floor of the same
work (xz -dc and tar x).

  program: one Windows program (Wine's x86-64 program nearest 0.2 MB);
  pe16:    Wine's x86-64 PE files in name order up to 16 MB;
  pe105:   the same up to 105 MB;
  small:   19,545 generated small files, 279 MB (bench/make_corpus.py).

Both installers run with /S and /D= in one Wine prefix, taken in turns,
BENCH_PEER_RUNS times each (default 3); the medians are compared, and
every run's installed tree must equal the corpus (names and sizes, and
the bytes on the first run). The targets are printed, never asserted
anywhere else: the whole /S run at most 0.8 times makensis's, and the
simulator's installation of the small files at most 1.1 times the floor.
Appends the table to BUILD/bench/peer.md, which results.md shows.
"""
import hashlib
import lzma
import os
import shutil
import statistics
import subprocess
import sys
import time

from bench import Timing, drop, run, settle, tree_size

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_PE = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
WHOLE_RUN_TARGET = 0.8
FLOOR_TARGET = 1.1


def make_pe_tree(tree, megabytes):
    os.makedirs(os.path.join(tree, "bin"))
    total = 0
    for name in sorted(os.listdir(WINE_PE)):
        path = os.path.join(WINE_PE, name)
        size = os.path.getsize(path)
        if os.path.isfile(path) and total + size <= megabytes * 1000000:
            shutil.copyfile(path, os.path.join(tree, "bin", name))
            total += size


def make_program_tree(tree):
    programs = [n for n in sorted(os.listdir(WINE_PE)) if n.endswith(".exe")]
    name = min(programs, key=lambda n: abs(os.path.getsize(os.path.join(WINE_PE, n)) - 200000))
    os.makedirs(tree)
    shutil.copyfile(os.path.join(WINE_PE, name), os.path.join(tree, name))


def make_small_tree(tree):
    subprocess.run([sys.executable, os.path.join(HERE, "make_corpus.py"), tree, "19545", "279"], check=True,
                   stdout=subprocess.DEVNULL)


ROWS = (("program", "one 0.2 MB program", make_program_tree),
        ("pe16", "16 MB of PE files", lambda tree: make_pe_tree(tree, 16)),
        ("pe105", "105 MB of PE files", lambda tree: make_pe_tree(tree, 105)),
        ("small", "19,545 small files, 279 MB", make_small_tree))


def corpus(work, name, make):
    tree = os.path.join(work, "peer-%s-tree" % name)
    if not os.path.isdir(tree):
        print("bench: making the %s corpus" % name, flush=True)
        drop(tree + ".tmp")
        make(tree + ".tmp")
        os.rename(tree + ".tmp", tree)
    return tree


def listing(tree):
    """Every file's relative path and size."""
    out = []
    for base, _, names in os.walk(tree):
        for n in names:
            path = os.path.join(base, n)
            out.append((os.path.relpath(path, tree), os.path.getsize(path)))
    return sorted(out)


def digest(tree):
    h = hashlib.sha1()
    for rel, _ in listing(tree):
        h.update(rel.encode())
        with open(os.path.join(tree, rel), "rb") as f:
            for chunk in iter(lambda: f.read(1 << 20), b""):
                h.update(chunk)
    return h.hexdigest()


def newer(out, *inputs):
    return not os.path.exists(out) or any(os.path.getmtime(i) > os.path.getmtime(out) for i in inputs)


def our_installer(bench, stub, name, tree):
    out = os.path.join(bench.work, "peer-%s-ours.exe" % name)
    if newer(out, bench.pack, stub, tree):
        run([bench.pack, "build", "--name", "Bench", "--files", tree, "--stub", stub, "-o", out])
    return out


def nsis_installer(bench, name, tree):
    out = os.path.join(bench.work, "peer-%s-nsis.exe" % name)
    script = os.path.join(bench.work, "peer-%s.nsi" % name)
    with open(script, "w") as f:
        f.write('Unicode true\nTarget amd64-unicode\nSetCompressor /SOLID lzma\nOutFile "%s"\n'
                'RequestExecutionLevel user\nInstallDir "$TEMP\\bench"\nSection\nSetOutPath "$INSTDIR"\n'
                'File /r "%s/*"\nSectionEnd\n' % (out, tree))
    if newer(out, tree, "/usr/bin/makensis"):
        run(["makensis", "-V1", script])
    return out


def timed_wine_run(box, exe, args, timeout=1800):
    """Wall and processor seconds of one Wine process, start to exit."""
    proc = box.start(exe, args, timeout=timeout)
    start = time.perf_counter()
    _, status, usage = os.wait4(proc.popen.pid, 0)
    wall = time.perf_counter() - start
    proc.popen.returncode = os.waitstatus_to_exitcode(status)
    return Timing(wall, usage.ru_utime + usage.ru_stime, usage.ru_utime), proc.popen.returncode


def section_peer(bench):
    stub = os.path.join(bench.build, "win64", "platform", "win32", "zipsetup-stub.exe")
    missing = [what for what, ok in (("the x86_64 stub (build build/win64)", os.path.exists(stub)),
                                     ("makensis (scripts/bootstrap.sh installs nsis)", shutil.which("makensis")),
                                     (WINE_PE + " (Debian's wine64)", os.path.isdir(WINE_PE)))
               if not ok]
    if missing:
        bench.notes.append("peer: missing " + ", ".join(missing))
        return
    sys.path.insert(0, os.path.join(bench.build, "..", "tests", "wine", "harness"))
    sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "wine", "harness"))
    from winebox import WineBox  # noqa: E402

    runs = int(os.environ.get("BENCH_PEER_RUNS", "3"))
    only = [r for r in os.environ.get("BENCH_PEER_ROWS", "").split(",") if r]
    rows = [r for r in ROWS if not only or r[0] in only]
    lines = []
    prepared = []
    for name, label, make in rows:
        tree = corpus(bench.work, name, make)
        prepared.append((name, label, tree, our_installer(bench, stub, name, tree), nsis_installer(bench, name, tree)))

    win64 = os.path.join(bench.build, "win64")
    box = WineBox(win64, session_root=os.path.join(bench.work, "wine-peer"))
    # BENCH_PEER_WINE=0: only the simulator against the floor.
    if os.environ.get("BENCH_PEER_WINE", "1") == "0":
        prepared_for_wine = []
    else:
        prepared_for_wine = prepared
    with box:
        drive = box.prefix / "drive_c"
        for name, label, tree, ours, nsis in prepared_for_wine:
            expected = listing(tree)
            expected_digest = digest(tree)
            sides = {"ours": ours, "nsis": nsis}
            for side, exe in sides.items():
                shutil.copy2(exe, drive / os.path.basename(exe))
            times = {(side, kind): [] for side in sides for kind in ("fresh", "upgrade")}
            for i in range(runs):
                for side, exe in sides.items():
                    target = drive / ("peer-" + side)
                    drop(str(target))
                    for kind in ("fresh", "upgrade"):
                        settle()
                        t, code = timed_wine_run(box, "C:\\" + os.path.basename(exe),
                                                 ["/S", "/D=C:\\peer-" + side])
                        if code != 0:
                            raise SystemExit("peer bench: %s %s run of %s exited %d" % (side, kind, name, code))
                        if listing(str(target)) != expected:
                            raise SystemExit("peer bench: %s %s run of %s installed another tree" % (side, kind, name))
                        if i == 0 and kind == "fresh" and digest(str(target)) != expected_digest:
                            raise SystemExit("peer bench: %s installed other bytes of %s" % (side, name))
                        times[(side, kind)].append(t)
                    drop(str(target))
            for kind in ("fresh", "upgrade"):
                a, b = times[("ours", kind)], times[("nsis", kind)]
                bench.compare("peer", "whole /S run under Wine, %s, ours vs makensis (%s)" % (kind, label), a, b,
                              WHOLE_RUN_TARGET, ("ours", "makensis"))
            med = {k: statistics.median(v) for k, v in times.items()}
            cpu = {k: statistics.median(x.cpu for x in v) for k, v in times.items()}
            lines.append("| %s | %.1f MB / %.1f MB | %.2f | %.2f | %.2fx | %.2f | %.2f | %.2fx | %.2f / %.2f |" % (
                label, os.path.getsize(ours) / 1e6, os.path.getsize(nsis) / 1e6,
                med[("nsis", "fresh")], med[("ours", "fresh")], med[("ours", "fresh")] / med[("nsis", "fresh")],
                med[("nsis", "upgrade")], med[("ours", "upgrade")],
                med[("ours", "upgrade")] / med[("nsis", "upgrade")], cpu[("ours", "fresh")], cpu[("nsis", "fresh")]))
            print(lines[-1], flush=True)

    floor = simulator_against_floor(bench, prepared)
    if not lines and not floor:
        return
    with open(os.path.join(bench.work, "peer.md"), "a") as f:
        f.write("\n%s, %d runs a side, medians; target: ours / makensis <= %.1f\n\n" % (
            time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), runs, WHOLE_RUN_TARGET))
        f.write("| software | installer, ours / makensis | makensis s | ours s | ours / makensis "
                "| upgrade: makensis s | ours s | ours / makensis | processor s, ours / makensis |\n"
                "|---|---|---|---|---|---|---|---|---|\n")
        f.write("\n".join(lines) + "\n")
        if floor:
            f.write("\nThe simulator's phases against the floor (target: whole <= %.1fx):\n\n" % FLOOR_TARGET)
            f.write("| software | archive write (decode) s | xz -dc > file s | extraction s | tar x s "
                    "| whole s | floor s | whole / floor |\n|---|---|---|---|---|---|---|---|\n")
            f.write("\n".join(floor) + "\n")


def simulator_against_floor(bench, prepared):
    """The installer's code on the simulated platform (bench/install_bench.cpp)
    against xz -dc of the package's own XZ stream to a file plus tar x of
    a tar of the same tree."""
    install_bench = bench.tool("install_bench")
    if not os.path.exists(install_bench):
        bench.notes.append("peer: no %s (bench/run.sh builds it)" % install_bench)
        return []
    lines = []
    for name, label, tree, _, _ in prepared:
        pkg = os.path.join(bench.work, "peer-%s.pkg" % name)
        if newer(pkg, bench.pack, tree):
            run([bench.pack, "build", "--name", "Bench", "--files", tree, "--compression", "solid", "-o", pkg])
        tar = os.path.join(bench.work, "peer-%s.tar" % name)
        if newer(tar, tree):
            run(["tar", "-cf", tar, "-C", tree, "."])
        # The decode's floor is xz -dc of the package's own stream: another
        # encoder's stream of the same tree decodes at another speed.
        if newer(tar + ".xz", pkg):
            with open(pkg, "rb") as f:
                data = f.read()
            start = data.find(b"\xfd7zXZ\x00")
            decoder = lzma.LZMADecompressor(lzma.FORMAT_XZ)
            decoder.decompress(data[start:], max_length=0)
            while not decoder.eof:
                decoder.decompress(b"", max_length=1 << 26)
            with open(tar + ".xz", "wb") as f:
                f.write(data[start:len(data) - len(decoder.unused_data)])
        root = os.path.join(bench.work, "peer-sim")
        out = os.path.join(bench.work, "peer-sim.out")
        unpacked = os.path.join(bench.work, "peer-tar")
        phases = {"write": [], "extract": [], "whole": [], "xz": [], "tar": [], "floor": []}
        for _ in range(bench.runs):
            drop(root)
            os.makedirs(os.path.join(root, "target"))
            settle()
            run([install_bench, root, pkg], out=out)
            f = open(out).read().split()
            phases["whole"].append(float(f[0]))
            phases["write"].append(float(f[6]))
            phases["extract"].append(float(f[7]))
            drop(root)
            settle()
            # The archive the stream holds, written as the installer writes
            # it; then the tree out of a tar, as the extraction makes it.
            xz_t = run(["sh", "-c", 'xz -dc "$0" > "$1"', tar + ".xz", tar + ".out"])[0]
            drop(tar + ".out")
            drop(unpacked)
            os.makedirs(unpacked)
            settle()
            tar_t = run(["tar", "-xf", tar, "-C", unpacked])[0]
            drop(unpacked)
            phases["xz"].append(float(xz_t))
            phases["tar"].append(float(tar_t))
            phases["floor"].append(float(xz_t) + float(tar_t))
        med = {k: statistics.median(v) for k, v in phases.items()}
        ratio = med["whole"] / med["floor"]
        bench.record("peer", "simulator's installation vs xz -dc + tar x (%s)" % label,
                     "%.3f s (write %.3f, extract %.3f)" % (med["whole"], med["write"], med["extract"]),
                     "%.3f s (xz %.3f, tar %.3f)" % (med["floor"], med["xz"], med["tar"]), "%.3f" % ratio,
                     "<= %.1f" % FLOOR_TARGET if name == "small" else "report",
                     ratio <= FLOOR_TARGET if name == "small" else None)
        lines.append("| %s | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %.2fx |" % (
            label, med["write"], med["xz"], med["extract"], med["tar"], med["whole"], med["floor"], ratio))
    return lines
