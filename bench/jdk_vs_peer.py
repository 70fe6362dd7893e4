#!/usr/bin/env python3
"""A package carrying a Java runtime, ours beside NSIS's, measured in one run.

The payload is Debian's JDK (openjdk-17-jdk-headless, links resolved), the
kind of runtime a package bundles. Printed: package size and build time for
ours (zlib, and LZMA when sfxpack has --method lzma) beside NSIS zlib,
NSIS solid LZMA and 7-Zip's best (7z a -mx9 with as many threads as ours);
then, under Wine, the whole run of each of our packages (unpack, setup
program, clean-up) beside NSIS's silent install of the same method, in
alternating pairs with medians.

Usage: bench/jdk_vs_peer.sh [--pairs 5] [--jobs N] [--no-wine]
(the wrapper starts the Wine session; run with nice on a shared machine).
Installs nsis, p7zip-full and openjdk-17-jdk-headless with apt-get when
missing.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "bench", "jdk")
SFXPACK = os.path.join(ROOT, "build", "native", "tools", "sfxpack", "sfxpack")
STUB = os.path.join(ROOT, "build", "win64", "stub", "sfxstub.exe")
SETUP = os.path.join(ROOT, "build", "win64", "tools", "recorder", "recorder.exe")
JDK = "/usr/lib/jvm/java-17-openjdk-amd64"


def apt_install(*packages):
    command = ["apt-get", "install", "-y", "--no-install-recommends", *packages]
    if subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        subprocess.run(["apt-get", "update"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def spread(values):
    return f"median {median(values):7.2f}  (min {min(values):.2f}, max {max(values):.2f})"


def timed(command, **kwargs):
    start = time.perf_counter()
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, **kwargs)
    return time.perf_counter() - start, result


def winpath(path):
    return subprocess.run(["winepath", "-w", path], check=True, capture_output=True, text=True).stdout.strip()


def make_payload():
    """The JDK copied with its links resolved (some point into /etc)."""
    payload = os.path.join(WORK, "payload")
    done = os.path.join(WORK, "payload.complete")
    if not os.path.exists(done):
        shutil.rmtree(payload, ignore_errors=True)
        shutil.copytree(JDK, os.path.join(payload, "jdk"), symlinks=False, ignore_dangling_symlinks=True)
        open(done, "w").close()
    files = [os.path.join(d, f) for d, _, fs in os.walk(payload) for f in fs]
    return payload, len(files), sum(os.path.getsize(f) for f in files)


def build_ours(payload, method, jobs):
    """(seconds, package) or (None, why) when sfxpack does not know the method."""
    setup = os.path.join(WORK, "setup.exe")
    shutil.copy(SETUP, setup)
    listing = os.path.join(WORK, "ours.txt")
    with open(listing, "w", newline="") as out:
        out.write(f"filepath={setup}\r\nfilepathroot={WORK}\r\n"
                  f"folderpath={payload}/jdk\r\nfolderpathroot={payload}\r\n")
    package = os.path.join(WORK, f"ours-{method}.exe")
    command = [SFXPACK, "build", listing, "--stub", STUB, "--out", package, "--jobs", str(jobs)]
    if method != "zlib":
        command += ["--method", method]
    seconds, result = timed(command)
    if result.returncode != 0:
        if method != "zlib" and "--method" in result.stderr:
            return None, f"sfxpack does not know --method {method}"
        sys.exit(f"sfxpack build failed: {result.stderr}")
    return seconds, package


def build_peer(payload, solid_lzma):
    name = "peer-lzma" if solid_lzma else "peer-zlib"
    package = os.path.join(WORK, name + ".exe")
    script = os.path.join(WORK, name + ".nsi")
    with open(script, "w") as out:
        out.write("Unicode true\nTarget amd64-unicode\n"
                  f"SetCompressor {'/SOLID lzma' if solid_lzma else 'zlib'}\n"
                  "RequestExecutionLevel user\nName \"Bench\"\n"
                  f"OutFile \"{package}\"\nInstallDir \"$TEMP\\peer_install\"\n"
                  f"Section\n  SetOutPath $INSTDIR\n  File /r \"{payload}/jdk\"\nSectionEnd\n")
    seconds, result = timed(["makensis", "-V1", script])
    if result.returncode != 0:
        sys.exit(f"makensis failed: {result.stdout}{result.stderr}")
    return seconds, package


def build_7z(payload, jobs):
    """7-Zip's best archive of the same files, on the same number of threads."""
    archive = os.path.join(WORK, "peer-7z.7z")
    if os.path.exists(archive):
        os.remove(archive)
    seconds, result = timed(["7z", "a", "-bd", "-mx9", f"-mmt={jobs}", archive, "jdk"], cwd=payload)
    if result.returncode != 0:
        sys.exit(f"7z failed: {result.stdout}{result.stderr}")
    return seconds, archive


class WineRuns:
    """Whole runs of both kinds of package under Wine, checked as they go."""

    def __init__(self, files):
        self.files = files
        self.record = os.path.join(WORK, "setup-record.txt")
        os.environ["SFX_RECORD_FILE"] = winpath(self.record)
        prefix = os.environ["WINEPREFIX"]
        user = os.environ.get("USER", "root")
        temp = os.path.join(prefix, "drive_c", "users", user, "Temp")
        self.temp = temp if os.path.isdir(temp) else os.path.join(prefix, "drive_c", "users", "root", "Temp")
        self.install = os.path.join(self.temp, "peer_install")
        self.before = set(os.listdir(self.temp))

    def ours(self, package):
        if os.path.exists(self.record):
            os.remove(self.record)
        seconds, _ = timed(["wine", package])
        if not os.path.exists(self.record):
            print(f"warning: the setup program of {os.path.basename(package)} did not run", file=sys.stderr)
        return seconds

    def peer(self, package):
        seconds, _ = timed(["wine", package, "/S", "/D=" + winpath(self.install)])
        got = sum(len(fs) for _, _, fs in os.walk(self.install))
        if got != self.files:
            print(f"warning: NSIS installed {got} of {self.files} files", file=sys.stderr)
        shutil.rmtree(self.install, ignore_errors=True)
        return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--no-wine", action="store_true")
    args = parser.parse_args()
    for needed in (SFXPACK, STUB, SETUP):
        if not os.path.exists(needed):
            sys.exit(f"missing {needed}: run scripts/build.sh")
    if not shutil.which("makensis") or not shutil.which("7z") or not os.path.isdir(JDK):
        print("== installing nsis, p7zip-full and openjdk-17-jdk-headless")
        apt_install("nsis", "p7zip-full", "openjdk-17-jdk-headless")
    os.makedirs(WORK, exist_ok=True)
    payload, files, size = make_payload()
    print(f"payload: {JDK}, {files} files, {size / 1e6:.1f} MB")

    # Each package is built once; the page cache is warm from the copy.
    builds = {}
    builds["ours zlib"] = build_ours(payload, "zlib", args.jobs)
    builds["ours lzma"] = build_ours(payload, "lzma", args.jobs)
    builds["NSIS zlib"] = build_peer(payload, False)
    builds["NSIS solid lzma"] = build_peer(payload, True)
    builds["7-Zip -mx9"] = build_7z(payload, args.jobs)
    print(f"== packages ({args.jobs} threads for ours)")
    print(f"{'':24} {'size MB':>9} {'build s':>9}")
    for name, (seconds, package) in builds.items():
        if seconds is None:
            print(f"{name:24} skipped: {package}")
        else:
            print(f"{name:24} {os.path.getsize(package) / 1e6:9.1f} {seconds:9.1f}")
    if builds["ours lzma"][0] is not None:
        ours_s, ours = builds["ours lzma"]
        peer_s, peer = builds["NSIS solid lzma"]
        ratio = os.path.getsize(ours) / os.path.getsize(peer)
        print(f"{'lzma size ours / NSIS':24} {ratio:9.3f}   (target <= 1.000) {'ok' if ratio <= 1 else 'MISSES TARGET'}")
        share = ours_s / peer_s
        print(f"{'lzma build ours / NSIS':24} {share:9.3f}   (target <= 0.500) {'ok' if share <= 0.5 else 'MISSES TARGET'}")
        seven_s, seven = builds["7-Zip -mx9"]
        ratio = os.path.getsize(ours) / os.path.getsize(seven)
        print(f"{'lzma size ours / 7-Zip':24} {ratio:9.3f}   (target <= 1.000) {'ok' if ratio <= 1 else 'MISSES TARGET'}")
        share = ours_s / seven_s
        print(f"{'lzma build ours / 7-Zip':24} {share:9.3f}   (target <= 1.000) {'ok' if share <= 1 else 'MISSES TARGET'}")
    print(f"load average during the run: {os.getloadavg()[0]:.1f} (1 min), {os.cpu_count()} processors")
    if args.no_wine:
        return 0

    # Pairs of the same method, the order swapped every round so that
    # neither side always runs on the other's leftovers; one warm-up each.
    # Wine's notepad keeps the desktop process up for every run alike.
    runs = WineRuns(files)
    desktop = subprocess.Popen(["wine", "notepad"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(2)
        targets = {"zlib": 1.5, "lzma": 1.5}
        for method, target in targets.items():
            ours_s, ours = builds[f"ours {method}"]
            peer = builds["NSIS zlib" if method == "zlib" else "NSIS solid lzma"][1]
            peer_name = "NSIS zlib" if method == "zlib" else "NSIS solid lzma"
            if ours_s is None:
                print(f"== whole run, {method}: skipped ({ours})")
                continue
            runs.ours(ours)
            runs.peer(peer)
            ours_runs, peer_runs, ratios = [], [], []
            for pair in range(args.pairs):
                if pair % 2 == 0:
                    o = runs.ours(ours)
                    p = runs.peer(peer)
                else:
                    p = runs.peer(peer)
                    o = runs.ours(ours)
                ours_runs.append(o)
                peer_runs.append(p)
                ratios.append(p / o)
            print(f"== whole run under Wine, {method}: {args.pairs} alternating pairs, seconds")
            print(f"{'ours (unpack, setup, clean-up)':36} {spread(ours_runs)}")
            print(f"{peer_name + ' silent install':36} {spread(peer_runs)}")
            print(f"{'ratio NSIS / ours, pair by pair':36} {spread(ratios)}")
            verdict = "ok" if median(ratios) >= target else "MISSES TARGET"
            print(f"{'ratio (median of pairs)':36} {median(ratios):7.2f}  (target >= {target:.2f}) {verdict}")
        leftover = set(os.listdir(runs.temp)) - runs.before
        if leftover:
            print(f"warning: left in the temporary folder: {leftover}", file=sys.stderr)
    finally:
        desktop.terminate()  # the session's end stops what it started
    return 0


if __name__ == "__main__":
    sys.exit(main())
