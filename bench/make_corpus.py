#!/usr/bin/env python3
"""Makes a software tree for the benchmarks, the same bytes on every run.

    make_corpus.py OUT_DIR FILES TOTAL_MB [SEED]

A mix like an application folder: source and text files (compressible),
already-compressed assets (random bytes), and executable-like binaries
(tables, zero runs and code-like byte patterns that deflate by about half).
Sizes follow a long-tailed distribution, scaled so that the total comes to
TOTAL_MB megabytes (1 MB = 1,000,000 bytes) exactly. Names are ASCII, so
every name can be written in code page 936.
"""
import os
import random
import sys

WORDS = ("install setup window folder file value count index buffer stream "
         "member archive package digest read write create delete close open "
         "return static const struct class public private void int char long "
         "the of and to in is for with on that this from by as at be are was "
         "error result status config option version module system library "
         "update render layout button label text image cover icon progress").split()


def make_text_pool(rng, size):
    """Pseudo source text: lines of words, identifiers, numbers, indentation."""
    out = []
    total = 0
    while total < size:
        indent = "    " * rng.randrange(0, 4)
        n = rng.randrange(3, 14)
        words = [rng.choice(WORDS) for _ in range(n)]
        if rng.random() < 0.3:
            words.append(str(rng.randrange(0, 100000)))
        if rng.random() < 0.2:
            words.append("%s_%s(%d);" % (rng.choice(WORDS), rng.choice(WORDS), rng.randrange(256)))
        line = indent + " ".join(words) + "\n"
        out.append(line)
        total += len(line)
    return "".join(out).encode("ascii")


def make_binary_pool(rng, size):
    """Executable-like bytes: runs of zeros, small integer tables, code-ish noise."""
    parts = []
    total = 0
    while total < size:
        kind = rng.random()
        n = rng.randrange(64, 4096)
        if kind < 0.25:
            chunk = bytes(n)
        elif kind < 0.5:
            base = rng.randrange(0, 1 << 24)
            chunk = b"".join((base + 16 * i).to_bytes(4, "little") for i in range(n // 4))
        elif kind < 0.8:
            alphabet = bytes(rng.randrange(256) for _ in range(24))
            chunk = bytes(rng.choice(alphabet) for _ in range(n))
        else:
            chunk = rng.randbytes(n)
        parts.append(chunk)
        total += len(chunk)
    return b"".join(parts)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    out_dir, files, total_mb = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 20261213
    total = int(total_mb * 1000000)
    rng = random.Random(seed)

    text_pool = make_text_pool(rng, 8 << 20)
    bin_pool = make_binary_pool(rng, 8 << 20)

    # Folders: a tree about three levels deep.
    folders = [""]
    for i in range(max(1, files // 20)):
        parent = rng.choice(folders) if len(folders) < 8 or rng.random() < 0.7 else ""
        depth = parent.count("/")
        if depth >= 4:
            parent = ""
        folders.append((parent + "/" if parent else "") + "%s%d" % (rng.choice(WORDS), i))

    # Long-tailed sizes, scaled to the total.
    weights = [rng.lognormvariate(0, 1.6) for _ in range(files)]
    scale = total / sum(weights)
    sizes = [max(1, int(w * scale)) for w in weights]
    sizes[-1] += total - sum(sizes)
    if sizes[-1] < 1:
        sizes[-1] = 1

    exts_text = [".txt", ".cpp", ".h", ".xml", ".ini", ".js", ".html", ".css"]
    exts_asset = [".png", ".jpg", ".dat", ".pak", ".ogg"]
    exts_bin = [".dll", ".exe", ".bin", ".sys"]
    os.makedirs(out_dir, exist_ok=True)
    for folder in folders[1:]:
        os.makedirs(os.path.join(out_dir, folder), exist_ok=True)
    written = 0
    for i, size in enumerate(sizes):
        kind = rng.random()
        folder = rng.choice(folders)
        if kind < 0.5:
            pool, ext = text_pool, rng.choice(exts_text)
        elif kind < 0.8:
            pool, ext = None, rng.choice(exts_asset)
        else:
            pool, ext = bin_pool, rng.choice(exts_bin)
        name = "%s_%05d%s" % (rng.choice(WORDS), i, ext)
        path = os.path.join(out_dir, folder, name)
        with open(path, "wb") as f:
            left = size
            while left > 0:
                n = min(left, 1 << 20)
                if pool is None:
                    f.write(rng.randbytes(n))
                else:
                    start = rng.randrange(0, len(pool) - n) if len(pool) > n else 0
                    f.write(pool[start:start + n])
                left -= n
        written += size
    print("%d files, %d bytes, %d folders in %s" % (len(sizes), written, len(folders) - 1, out_dir))


if __name__ == "__main__":
    main()
