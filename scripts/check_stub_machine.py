#!/usr/bin/env python3
"""Checks that a built sfxbuild.exe carries a stub for the same processor.

usage: check_stub_machine.py SFXBUILD.exe i386|amd64
Reads resource "SFX_EXE" 134 from the builder's PE file and compares the
machine field of both images: a 32-bit builder must write 32-bit packages.
"""
import sys

from pe_image import PeImage

MACHINES = {0x14C: "i386", 0x8664: "amd64"}


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    builder = PeImage(open(sys.argv[1], "rb").read())
    stub = PeImage(builder.resource("SFX_EXE", 134))
    names = MACHINES.get(builder.machine), MACHINES.get(stub.machine)
    print(f"{sys.argv[1]}: builder {names[0]}, embedded stub {names[1]}")
    if names != (sys.argv[2], sys.argv[2]):
        print(f"expected both {sys.argv[2]}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
