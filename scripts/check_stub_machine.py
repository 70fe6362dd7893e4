#!/usr/bin/env python3
"""Checks that a built sfxbuild.exe carries a stub for the same processor.

usage: check_stub_machine.py SFXBUILD.exe i386|amd64
Reads resource "SFX_EXE" 134 from the builder's PE file and compares the
machine field of both images: a 32-bit builder must write 32-bit packages.
"""
import struct
import sys

MACHINES = {0x14C: "i386", 0x8664: "amd64"}


class PeImage:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            virtual_size, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((rva, max(virtual_size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} is in no section")

    def resource(self, type_name, resource_id):
        base = self.offset(self.resource_rva)

        def entries(directory):
            named, ids = struct.unpack_from("<HH", self.data, base + directory + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
                if name & 0x80000000:
                    length = struct.unpack_from("<H", self.data, base + (name & 0x7FFFFFFF))[0]
                    start = base + (name & 0x7FFFFFFF) + 2
                    name = self.data[start:start + 2 * length].decode("utf-16-le")
                yield name, target

        for name, target in entries(0):
            if name != type_name:
                continue
            for rid, target2 in entries(target & 0x7FFFFFFF):
                if rid != resource_id:
                    continue
                for _, leaf in entries(target2 & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(rva)
                    return self.data[start:start + size]
        raise ValueError(f"no resource {type_name} {resource_id}")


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
