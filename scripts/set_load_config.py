#!/usr/bin/env python3
"""Points a linked program's load-configuration directory at its _load_config_used.

usage: set_load_config.py PROGRAM.exe PROGRAM.map
The linker here (GNU ld 2.40) leaves the directory empty although the
program defines the structure (common/load_config.cpp); its address comes
from the link map, since release programs are stripped. Checks that the
structure asks for System32-only loads of the import table's DLLs.
"""
import re
import struct
import sys

DIRECTORY = 10  # the load configuration
SEARCH_SYSTEM32 = 0x800


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    program, link_map = sys.argv[1:]
    found = re.findall(r"^\s+0x([0-9a-fA-F]+)\s+_?_load_config_used\s*$",
                       open(link_map, encoding="utf-8", errors="replace").read(), re.M)
    if len(found) != 1:
        print(f"{program}: _load_config_used not found once in {link_map}", file=sys.stderr)
        return 1
    data = bytearray(open(program, "rb").read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    pe32plus = struct.unpack_from("<H", data, optional)[0] == 0x20B
    image_base = struct.unpack_from("<Q" if pe32plus else "<I", data, optional + (24 if pe32plus else 28))[0]
    rva = int(found[0], 16) - image_base
    offset = None
    for i in range(sections):
        virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, optional + optional_size + 40 * i + 8)
        if address <= rva < address + min(virtual_size, raw_size):
            offset = raw + rva - address
    if offset is None:
        print(f"{program}: _load_config_used at {rva:#x} is in no section's file bytes", file=sys.stderr)
        return 1
    size = struct.unpack_from("<I", data, offset)[0]
    flags = struct.unpack_from("<H", data, offset + (0x4E if pe32plus else 0x36))[0]
    if size != (0x70 if pe32plus else 0x48) or flags != SEARCH_SYSTEM32:
        print(f"{program}: unexpected load configuration (size {size:#x}, flags {flags:#x})", file=sys.stderr)
        return 1
    # A 32-bit image names 64 bytes, the size Windows XP requires; the loader
    # reads the structure's own Size field for the rest.
    entry = optional + (112 if pe32plus else 96) + 8 * DIRECTORY
    struct.pack_into("<II", data, entry, rva, size if pe32plus else 0x40)
    open(program, "wb").write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
