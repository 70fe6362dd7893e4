#!/usr/bin/env python3
"""Checks that programs do not import a DLL by name at load time.

usage: check_no_import.py DLL PROGRAM.exe...
A program that carries the stub (resource "SFX_EXE" 134) is checked with
that stub. The DLLs a program loads itself from the system folder must not
be in its import table: the system would load them at start-up, before the
program restricts its DLL search, from the program's own folder if a copy
lies there.
"""
import sys

from pe_image import PeImage


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    dll = sys.argv[1].lower()
    status = 0
    for path in sys.argv[2:]:
        image = PeImage(open(path, "rb").read())
        images = [(path, image)]
        try:
            images.append((path + " (its stub)", PeImage(image.resource("SFX_EXE", 134))))
        except ValueError:
            pass
        for name, checked in images:
            if dll in checked.imports():
                print(f"{name}: imports {dll}")
                status = 1
            else:
                print(f"{name}: does not import {dll}")
    return status


if __name__ == "__main__":
    sys.exit(main())
