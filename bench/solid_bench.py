"""The solid archive against makensis /SOLID lzma and against the deflate
form (the packer's default before solid archives), on real corpora at three
sizes of software and one of text:

  program: one Windows program (the Wine x86-64 program nearest 200 KB);
  pe20:    about 20 MB: Wine's x86-64 PE files in name order up to 8 MB
           plus Wine's fonts, code page tables and wine.inf;
  pe:      about 180 MB: the same up to 170 MB of PE files;
  stdlib:  Python's standard library without its compiled parts, a large tree
           of small text files.

For each: installer size and packing time against makensis, and the i686
stub's share of the installer; for pe and stdlib also against deflate, then a
whole installation and the start-up check in the simulator, solid against
deflate. One run per side (makensis takes minutes), side by side.
"""
import os
import shutil
import sysconfig

from bench import Timing, drop, run, settle, tree_size

WINE_PE = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
WINE_SHARE = "/usr/share/wine"


def make_pe_tree(tree, pe_mb):
    os.makedirs(os.path.join(tree, "bin"))
    total = 0
    for name in sorted(os.listdir(WINE_PE)):
        path = os.path.join(WINE_PE, name)
        size = os.path.getsize(path)
        if os.path.isfile(path) and total + size <= pe_mb * 1000000:
            shutil.copyfile(path, os.path.join(tree, "bin", name))
            total += size
    shutil.copytree(WINE_SHARE, os.path.join(tree, "share"), symlinks=False)


def make_program_tree(tree):
    programs = [n for n in sorted(os.listdir(WINE_PE)) if n.endswith(".exe")]
    name = min(programs, key=lambda n: abs(os.path.getsize(os.path.join(WINE_PE, n)) - 200000))
    os.makedirs(tree)
    shutil.copyfile(os.path.join(WINE_PE, name), os.path.join(tree, name))


def make_stdlib_tree(tree):
    shutil.copytree(sysconfig.get_paths()["stdlib"], os.path.join(tree, "lib"), symlinks=False,
                    ignore_dangling_symlinks=True,
                    ignore=shutil.ignore_patterns("site-packages", "dist-packages", "__pycache__", "config-*",
                                                  "lib-dynload"))


# name, maker, what it needs, installer size / makensis target, packing time /
# makensis target, whether the deflate twin and the simulator runs are made.
CORPORA = (("program", make_program_tree, WINE_PE, 2.5, None, False),
           ("pe20", lambda tree: make_pe_tree(tree, 8), WINE_PE, 1.05, None, False),
           ("pe", lambda tree: make_pe_tree(tree, 170), WINE_PE, 0.98, 0.70, True),
           ("stdlib", make_stdlib_tree, None, None, None, True))


def real_corpus(work, name, make):
    tree = os.path.join(work, "solid-%s-tree" % name)
    if not os.path.isdir(tree):
        print("bench: making the %s corpus" % name, flush=True)
        make(tree + ".tmp")
        os.rename(tree + ".tmp", tree)
    return tree


def makensis(work, tree, out):
    script = os.path.join(work, "solid-bench.nsi")
    with open(script, "w") as f:
        f.write('Unicode true\nSetCompressor /SOLID lzma\nOutFile "%s"\nRequestExecutionLevel user\n'
                'InstallDir "$TEMP\\bench"\nSection\nSetOutPath "$INSTDIR"\nFile /r "%s/*"\nSectionEnd\n'
                % (out, tree))
    drop(out)
    settle()
    t = run(["makensis", "-V1", script])[0]
    return t, os.path.getsize(out)


def section_solid(bench):
    stub = os.path.join(bench.build, "win32", "platform", "win32", "zipsetup-stub.exe")
    if not os.path.exists(stub):
        bench.notes.append("solid: no i686 stub at %s (build build/win32)" % stub)
        return
    if not shutil.which("makensis"):
        bench.notes.append("solid: makensis is missing (scripts/bootstrap.sh installs nsis)")
        return
    stub_size = os.path.getsize(stub)
    for name, make, needs, size_target, time_target, twins in CORPORA:
        if needs and not os.path.isdir(needs):
            bench.notes.append("solid: %s is missing, no %s corpus" % (needs, name))
            continue
        tree = real_corpus(bench.work, name, make)
        files, payload = tree_size(tree)
        label = "%s, %d files, %.1f MB" % (name, files, payload / 1e6)
        out = {form: os.path.join(bench.work, "solid-%s-%s.exe" % (name, form)) for form in ("solid", "deflate")}

        def pack(form):
            drop(out[form])
            settle()
            t, peak, _ = run([bench.pack, "build", "--name", "Bench", "--files", tree, "--stub", stub,
                              "--compression", form, "-o", out[form]])
            return t, os.path.getsize(out[form]), peak

        solid_t, solid_size, solid_peak = pack("solid")
        nsis_out = os.path.join(bench.work, "solid-%s-nsis.exe" % name)
        nsis_t, nsis_size = makensis(bench.work, tree, nsis_out)
        drop(nsis_out)
        size_ratio, time_ratio = solid_size / nsis_size, solid_t / nsis_t
        bench.record("solid", "installer size, solid vs makensis /SOLID lzma (%s)" % label,
                     "%.3f MB" % (solid_size / 1e6), "%.3f MB" % (nsis_size / 1e6), "%.3f" % size_ratio,
                     "<= %.2f" % size_target if size_target else "report",
                     size_ratio <= size_target if size_target else None)
        bench.record("solid", "the i686 stub's share of the installer (%s)" % label,
                     "%.1f KB of %.1f KB" % (stub_size / 1024, solid_size / 1024), "",
                     "%.1f %%" % (100.0 * stub_size / solid_size), "report", None)
        bench.record("solid", "packing time, solid vs makensis /SOLID lzma (%s)" % label,
                     "%.1f s (cpu %.1f)" % (solid_t, solid_t.cpu), "%.1f s (cpu %.1f)" % (nsis_t, nsis_t.cpu),
                     "%.3f" % time_ratio, "<= %.2f" % time_target if time_target else "report",
                     time_ratio <= time_target if time_target else None)
        bench.record("solid", "packer's peak memory, solid (%s)" % label, "%.0f MB" % (solid_peak * 1024 / 1e6),
                     "", "", "report", None)
        if not twins:
            drop(out["solid"])
            continue
        deflate_t, deflate_size, _ = pack("deflate")
        bench.record("solid", "installer size, solid vs deflate level 10 (%s)" % label,
                     "%.2f MB" % (solid_size / 1e6), "%.2f MB" % (deflate_size / 1e6),
                     "%.3f" % (solid_size / deflate_size), "<= 0.55", solid_size / deflate_size <= 0.55)
        bench.record("solid", "packing time, solid vs deflate level 10 (%s)" % label,
                     "%.1f s" % solid_t, "%.1f s" % deflate_t, "%.3f" % (solid_t / deflate_t), "report", None)

        # A whole installation in the simulator, and its start-up check.
        install, startup, peaks = {}, {}, {}
        for form in ("solid", "deflate", "solid", "deflate"):
            root = os.path.join(bench.work, "solid-sim")
            log = os.path.join(bench.work, "solid-sim.jsonl")
            drop(root)
            os.makedirs(os.path.join(root, "target"))
            settle()
            t, peak, _ = run([bench.sim, "--root", root, out[form], "accept", "path=C:\\target", "accept"], out=log)
            got = tree_size(os.path.join(root, "target"))
            if got != (files, payload):
                raise SystemExit("solid bench: %s installed %s, expected %s" % (out[form], got, (files, payload)))
            drop(root)
            install.setdefault(form, []).append(t)
            peaks[form] = max(peaks.get(form, 0), peak)
            startup.setdefault(form, []).append(run([bench.sim, out[form], "close"])[0])
        bench.compare("solid", "whole installation in the simulator, solid vs deflate (%s)" % name,
                      install["solid"], install["deflate"], 1.2, ("solid", "deflate"))
        bench.compare("solid", "start-up check in the simulator, solid vs deflate (%s)" % name,
                      startup["solid"], startup["deflate"], 1.0, ("solid", "deflate"))
        bench.record("solid", "peak memory of the simulator's installation, solid vs deflate (%s)" % name,
                     "%.0f MB" % (peaks["solid"] * 1024 / 1e6), "%.0f MB" % (peaks["deflate"] * 1024 / 1e6),
                     "%+.0f MB" % ((peaks["solid"] - peaks["deflate"]) * 1024 / 1e6), "report", None)
        for form in out:
            drop(out[form])

    # What the decoder adds to the stub, from the link map (bench/run.sh).
    breakdown = os.path.join(bench.work, "stub-size.md")
    if os.path.exists(breakdown):
        for line in open(breakdown):
            if line.startswith("| liblzma"):
                size = int(line.split("|")[2])
                bench.record("solid", "liblzma's bytes in the i686 stub", "%.1f KB" % (size / 1024), "", "",
                             "<= 60 KB", size <= 60 * 1024)
