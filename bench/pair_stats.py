#!/usr/bin/env python3
"""Medians and target checks of benchmark rounds run in pairs.

Usage: bench/pair_stats.py ROUNDS

ROUNDS holds one timed run a line, "round name start end" (start and end in
seconds, as `date +%s.%N` prints them), in the order the runs were made.
stub_vs_peer.sh writes these names in each round: ours, peer, setup (the
package holding only the setup program), bare (that program alone) and, when
a baseline stub was given, base and base_setup. Each round gives its own
ratio and difference, which hold when the machine's speed drifts between
rounds; the report shows their medians beside the single runs'.
"""
import sys
from collections import defaultdict


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def read_rounds(path):
    """{round: {name: seconds}}, rounds in the order they ran."""
    rounds = defaultdict(dict)
    with open(path) as lines:
        for line in lines:
            if line.strip():
                number, name, start, end = line.split()
                rounds[number][name] = float(end) - float(start)
    return list(rounds.values())


def show(label, values, unit):
    print(f"{label:44} {median(values):7.2f} {unit}  (min {min(values):.2f}, max {max(values):.2f})")


def verdict(met):
    return "ok" if met else "MISSES TARGET"


def report(rounds):
    column = lambda name: [r[name] for r in rounds]
    baseline = all("base" in r for r in rounds)
    ratios = [r["peer"] / r["ours"] for r in rounds]
    extras = [r["setup"] - r["bare"] for r in rounds]

    print(f"== whole run under Wine: {len(rounds)} alternating pairs, medians (min, max)")
    show("our package (unpack, setup program, clean-up)", column("ours"), "s")
    show("NSIS silent install (/S /D=...)", column("peer"), "s")
    show("ratio NSIS / ours, pair by pair", ratios, " ")
    ratio = median(ratios)
    print(f"{'ratio NSIS / ours (median of pairs)':44} {ratio:7.2f}   (target >= 1.50) {verdict(ratio >= 1.5)}")
    if baseline:
        show("baseline stub: our package", column("base"), "s")
        show("baseline stub: ratio NSIS / ours", [r["peer"] / r["base"] for r in rounds], " ")

    print(f"== package holding only a setup program: {len(rounds)} pairs, medians (min, max)")
    show("package with the setup program", column("setup"), "s")
    show("the setup program alone", column("bare"), "s")
    show("difference, pair by pair", extras, "s")
    if baseline:
        show("baseline stub: difference", [r["base_setup"] - r["bare"] for r in rounds], "s")
    extra = median(extras)
    print(f"{'difference (median of pairs)':44} {extra:7.2f} s (target <= 0.30 s) {verdict(extra <= 0.3)}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    report(read_rounds(sys.argv[1]))
