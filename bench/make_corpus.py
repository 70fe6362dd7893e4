#!/usr/bin/env python3
"""Writes the installer benchmark's corpus: a product's typical mix of files.

Usage: bench/make_corpus.py FOLDER

  300 small text files (source, settings, read-me texts)  about   4 MB
  4 large log files (repetitive lines, compress well)      about 106 MB
  one 30 MB file of random bytes (media, already packed)   30 MB

Seeded, so every run writes the same bytes.
"""
import os
import random
import sys

WORDS = ("install package folder setup program runtime archive entry window progress "
         "cancel extract version update service license module plugin resource config "
         "network timeout request response cache session thread queue").split()
LEVELS = ("INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR")


def small_text(rng, index):
    lines = []
    for _ in range(rng.randint(20, 400)):
        words = rng.choices(WORDS, k=rng.randint(3, 12))
        lines.append(f"{words[0]}.{index}={' '.join(words[1:])}")
    return "\n".join(lines) + "\n"


def write_log(rng, path, size):
    with open(path, "w") as out:
        written = 0
        second = 0
        while written < size:
            block = []
            for _ in range(2000):
                second += rng.randint(0, 3)
                words = " ".join(rng.choices(WORDS, k=6))
                block.append(f"2024-03-{1 + second // 86400 % 28:02d} "
                             f"{second // 3600 % 24:02d}:{second // 60 % 60:02d}:{second % 60:02d}."
                             f"{rng.randint(0, 999):03d} [{rng.choice(LEVELS):5}] "
                             f"worker-{rng.randint(1, 16)} {words} id={rng.randint(0, 1 << 30)}\n")
            text = "".join(block)
            out.write(text)
            written += len(text)


def main():
    root = sys.argv[1]
    rng = random.Random(13)
    for i in range(300):
        folder = os.path.join(root, "docs", f"part{i % 10}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"file{i:03d}.txt"), "w") as out:
            out.write(small_text(rng, i))
    os.makedirs(os.path.join(root, "logs"), exist_ok=True)
    for i in range(4):
        write_log(rng, os.path.join(root, "logs", f"server{i}.log"), 26_500_000)
    os.makedirs(os.path.join(root, "media"), exist_ok=True)
    with open(os.path.join(root, "media", "random.bin"), "wb") as out:
        out.write(rng.randbytes(30_000_000))


if __name__ == "__main__":
    main()
