#!/usr/bin/env python3
"""Engine benchmarks beside reference tools on the same data, in the same run.

Usage: bench/run_bench.py [--mb 200] [--no-wine] [--rounds 3]
Needs build/native (and build/win64 for the Wine figures) built.
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import time

from pair_stats import median

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "bench")
NATIVE = os.path.join(ROOT, "build", "native", "bench", "engine_bench")
WIN = os.path.join(ROOT, "build", "win64", "bench", "engine_bench.exe")


def timed_shell(command):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, executable="/bin/bash")
    return time.perf_counter() - start


def engine(*args, wine=False):
    command = (["wine", WIN] if wine else [NATIVE]) + list(args)
    out = subprocess.run(command, check=True, capture_output=True, text=True,
                         stdin=subprocess.DEVNULL).stdout.split()
    return float(out[0]), int(out[1])


def winpath(path):
    return subprocess.run(["winepath", "-w", path], check=True, capture_output=True,
                          text=True).stdout.strip()


def row(what, ours, ref, ref_name, need, size_mb=None):
    ratio = ref / ours if ours > 0 else float("inf")
    rate = lambda s: f"{size_mb / s:8.1f} MB/s" if size_mb else f"{s:8.3f} s"
    verdict = "ok" if ratio >= need else "SLOWER THAN TARGET"
    print(f"{what:34} {rate(ours)}   {ref_name:>16} {rate(ref)}   {ratio:5.2f}x (target >= {need:.2f}x) {verdict}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mb", type=int, default=200)
    parser.add_argument("--no-wine", action="store_true")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    os.makedirs(WORK, exist_ok=True)
    data = os.path.join(WORK, f"data{args.mb}")
    if not os.path.isdir(data):
        subprocess.run([NATIVE, "make-data", data, str(args.mb)], check=True)
    files = sorted(os.path.join(d, f) for d, _, fs in os.walk(data) for f in fs)
    size = sum(os.path.getsize(f) for f in files)
    mb = size / 1e6
    listing = os.path.join(WORK, "files.txt")
    with open(listing, "w") as out:
        out.write("\0".join(files))
    package = os.path.join(WORK, "package.exe")
    timed_shell(f"xargs -0 cat < {listing} > /dev/null")  # warm the page cache
    print(f"data: {len(files)} files, {mb:.1f} MB")

    # The same bytes for both (the files, read from the warm cache), several
    # rounds taken in turn so that a busy moment of the shared machine falls
    # on every side alike, and medians. gzip reads its input from cat, which
    # costs it next to nothing of its own core.
    gzip_runs, one_runs, write_runs = [], [], []
    for _ in range(args.rounds):
        gzip_runs.append(timed_shell(f"xargs -0 cat < {listing} | gzip -6 > {WORK}/ref.gz"))
        one_runs.append(engine("write", data, package + ".one", "1"))
        write_runs.append(engine("write", data, package))
    gzip_s = median(gzip_runs)
    one_s, one_kib = median([s for s, _ in one_runs]), max(k for _, k in one_runs)
    write_s, write_kib = median([s for s, _ in write_runs]), max(k for _, k in write_runs)
    spread = lambda runs: f"{min(runs):.2f}-{max(runs):.2f} s"
    print(f"{'  write, medians of ' + str(args.rounds) + ' rounds':34} gzip -6 {spread(gzip_runs)}, "
          f"1 thread {spread([s for s, _ in one_runs])}, "
          f"{os.cpu_count()} threads {spread([s for s, _ in write_runs])}")
    row("write package, 1 thread", one_s, gzip_s, "gzip -6", 1 / 1.15, mb)
    row(f"write package, {os.cpu_count()} threads", write_s, gzip_s, "gzip -6", 1 / 0.6, mb)
    share = write_s / gzip_s
    print(f"{'  parallel build / gzip -6 time':34} {share:8.2f}x   (target <= 0.60x on this "
          f"machine's {os.cpu_count()} cores) {'ok' if share <= 0.6 else 'SLOWER THAN TARGET'}")
    # Compared in small blocks: this process's peak memory is inherited by
    # the engine runs it starts after (Linux keeps the high-water mark).
    same = filecmp.cmp(package, package + ".one", shallow=False)
    print(f"{'  same bytes as 1 thread':34} {'yes' if same else 'NO'}; peak memory "
          f"{one_kib / 1024:.1f} MiB with 1 thread, {write_kib / 1024:.1f} MiB with {os.cpu_count()}")
    os.remove(package + ".one")
    pkg_mb = os.path.getsize(package) / 1e6

    cat_s = min(timed_shell(f"cat {package} > /dev/null") for _ in range(3))
    verify_s, _ = min(engine("verify", package) for _ in range(3))
    row("verified load (checksum pass)", verify_s, cat_s, "cat", 0.8, pkg_mb)

    # Extraction on one thread (as before entries were decoded in parallel)
    # and on every processor, in turns with gzip -d, medians.
    out_dir = os.path.join(WORK, "extracted")
    gunzip_runs, one_x_runs, all_x_runs = [], [], []
    for _ in range(args.rounds):
        gunzip_runs.append(timed_shell(f"gzip -dc {WORK}/ref.gz > {WORK}/ref.out"))
        for jobs, runs in (("1", one_x_runs), ("0", all_x_runs)):
            shutil.rmtree(out_dir, ignore_errors=True)
            runs.append(engine("extract", package, out_dir, jobs))
    gunzip_s = median(gunzip_runs)
    extract_s, extract_kib = median([s for s, _ in all_x_runs]), max(k for _, k in all_x_runs)
    one_x_s, one_x_kib = median([s for s, _ in one_x_runs]), max(k for _, k in one_x_runs)
    row("extract package, 1 thread", one_x_s, gunzip_s, "gzip -d", 0.85, mb)
    row(f"extract package, {os.cpu_count()} threads", extract_s, gunzip_s, "gzip -d", 0.85, mb)
    print(f"{'  extract, ' + str(os.cpu_count()) + ' threads / 1 thread':34} {extract_s / one_x_s:8.2f}x time; "
          f"peak memory {one_x_kib / 1024:.1f} MiB with 1 thread, {extract_kib / 1024:.1f} MiB with "
          f"{os.cpu_count()}")
    os.remove(f"{WORK}/ref.out")
    shutil.rmtree(out_dir, ignore_errors=True)

    # The stub's check walks the table once per entry: 512 loads of a
    # 512-entry package.
    many = os.path.join(WORK, "many")
    if not os.path.isdir(many):
        os.makedirs(many)
        for i in range(512):
            with open(os.path.join(many, f"component-{i:04d}-resources.properties"), "w") as f:
                f.write("key=value\n" * (i % 7 + 1))
    many_pkg = os.path.join(WORK, "many.exe")
    engine("write", many, many_pkg)
    load_s, _ = engine("load", many_pkg, "512")
    print(f"{'512 table loads, 512 entries':34} {load_s:8.3f} s   (target < 0.5 s natively)")
    if not args.no_wine and os.path.exists(WIN):
        wine_s, _ = engine("load", winpath(many_pkg), "512", wine=True)
        print(f"{'  the same under Wine':34} {wine_s:8.3f} s   (target < 0.5 s)")
        wine_verify, _ = engine("verify", winpath(package), wine=True)
        print(f"{'verified load under Wine':34} {pkg_mb / wine_verify:8.1f} MB/s")

    # Memory stays flat: fixed buffers plus zlib's state, whatever the size.
    small = os.path.join(WORK, "small.exe")
    _, small_kib = engine("write", os.path.join(data, "small", "d1"), small)
    print(f"{'peak memory writing':34} {small_kib / 1024:6.1f} MiB for a small package, "
          f"{write_kib / 1024:6.1f} MiB for {pkg_mb:.0f} MB; extracting {extract_kib / 1024:6.1f} MiB")
    for f in (small, package, many_pkg, f"{WORK}/ref.gz"):
        os.remove(f)


if __name__ == "__main__":
    sys.exit(main())
