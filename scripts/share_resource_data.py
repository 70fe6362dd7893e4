#!/usr/bin/env python3
"""Stores identical resources of a linked program once.

usage: share_resource_data.py PROGRAM.exe
The string tables copied for more regions (string_table_copies.py) are
byte for byte the tables they copy, and the resource compiler stores each
copy again. Here the data entries of identical resources point at one copy,
the others are dropped, and the sections behind the resource section
(only discardable ones, such as ".reloc") move up. The directory tree, and so
every lookup, stays as it was.
"""
import struct
import sys

RESOURCE, BASE_RELOCATIONS = 2, 5
DISCARDABLE = 0x02000000
DATA_ALIGNMENT = 8  # as the resource compiler aligns each resource's bytes


def align(value, to):
    return (value + to - 1) // to * to


def pe_checksum(data, field):
    total = 0
    padded = bytes(data) + b"\0" * (len(data) & 1)
    for i, (word,) in enumerate(struct.iter_unpack("<H", padded)):
        if field // 2 <= i < field // 2 + 2:
            continue  # the CheckSum field itself counts as zero
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total & 0xFFFF) + len(data)


class Tree:
    """The data entries of a resource section, and where its tables and names end."""

    def __init__(self, section):
        self.section = section
        self.entries = []  # offsets of the data entries
        self.end = 0  # the end of the directories, data entries and names
        self.walk(0, 0)

    def walk(self, at, depth):
        named, ids = struct.unpack_from("<HH", self.section, at + 12)
        self.end = max(self.end, at + 16 + 8 * (named + ids))
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.section, at + 16 + 8 * i)
            if name & 0x80000000:
                text = name & 0x7FFFFFFF
                units = struct.unpack_from("<H", self.section, text)[0]
                self.end = max(self.end, text + 2 + 2 * units)
            if target & 0x80000000:
                if depth >= 2:
                    raise ValueError("resource tree deeper than type, name, language")
                self.walk(target & 0x7FFFFFFF, depth + 1)
            else:
                self.entries.append(target)
                self.end = max(self.end, target + 16)


def share(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    directories = optional + (112 if struct.unpack_from("<H", data, optional)[0] == 0x20B else 96)
    section_alignment, file_alignment = struct.unpack_from("<II", data, optional + 32)
    headers = [optional + optional_size + 40 * i for i in range(count)]
    # (virtual size, address, raw size, raw pointer, characteristics) of each section
    sections = [struct.unpack_from("<IIII", data, h + 8) + struct.unpack_from("<I", data, h + 36) for h in headers]
    resource_rva = struct.unpack_from("<I", data, directories + 8 * RESOURCE)[0]
    home = next((i for i, s in enumerate(sections) if s[1] == resource_rva), None)
    if home is None:
        raise ValueError("no section starts at the resource directory")
    virtual_size, address, raw_size, raw = sections[home][:4]
    if any(s[4] & DISCARDABLE == 0 for s in sections[home + 1:]):
        raise ValueError("a section that cannot move lies behind the resources")
    if any(s[2] and s[3] < raw for s in sections[home + 1:]):
        raise ValueError("a section behind the resources is stored before them")
    section = bytes(data[raw:raw + min(virtual_size, raw_size)])
    tree = Tree(section)

    # The resources' bytes, after the tree, in the order they are stored.
    blobs = sorted((struct.unpack_from("<I", section, e)[0] - address, e) for e in tree.entries)
    if not blobs:
        return data
    start = blobs[0][0]
    if start < tree.end:
        raise ValueError("resource bytes stored among the directory tables")
    out = bytearray(section[:start])
    placed = {}
    for offset, entry in blobs:
        size = struct.unpack_from("<I", section, entry + 4)[0]
        blob = section[offset:offset + size]
        if blob not in placed:
            out += b"\0" * (align(len(out), DATA_ALIGNMENT) - len(out))
            placed[blob] = len(out)
            out += blob
        struct.pack_into("<I", out, entry, address + placed[blob])
    if len(out) >= len(section):
        return data

    # The section shrinks; what lies behind it moves up in the file and in memory.
    new_raw_size = align(len(out), file_alignment)
    old_raw_end = align(raw + raw_size, file_alignment)
    raw_shift = raw + new_raw_size - old_raw_end
    followers = sections[home + 1:]
    address_shift = align(address + len(out), section_alignment) - followers[0][1] if followers else 0
    result = bytearray(data[:raw]) + out + b"\0" * (new_raw_size - len(out)) + data[old_raw_end:]
    struct.pack_into("<II", result, headers[home] + 8, len(out), address)
    struct.pack_into("<I", result, headers[home] + 16, new_raw_size)
    for h, (vsize, vaddr, rsize, rptr, _) in zip(headers[home + 1:], followers):
        struct.pack_into("<I", result, h + 12, vaddr + address_shift)
        if rsize:
            struct.pack_into("<I", result, h + 20, rptr + raw_shift)
    struct.pack_into("<I", result, directories + 8 * RESOURCE + 4, len(out))
    relocations = struct.unpack_from("<I", result, directories + 8 * BASE_RELOCATIONS)[0]
    if followers and relocations >= followers[0][1]:
        struct.pack_into("<I", result, directories + 8 * BASE_RELOCATIONS, relocations + address_shift)
    end = max(s[1] + max(s[0], s[2]) for s in followers) + address_shift if followers else address + len(out)
    struct.pack_into("<I", result, optional + 56, align(end, section_alignment))
    initialized = struct.unpack_from("<I", result, optional + 8)[0]
    struct.pack_into("<I", result, optional + 8, max(0, initialized + raw_shift))
    symbols = struct.unpack_from("<I", result, pe + 12)[0]
    if symbols >= old_raw_end:
        struct.pack_into("<I", result, pe + 12, symbols + raw_shift)
    elif symbols:
        raise ValueError("a symbol table stored before the resources' end")
    if struct.unpack_from("<I", result, optional + 64)[0]:
        struct.pack_into("<I", result, optional + 64, pe_checksum(result, optional + 64))
    return result


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    data = bytearray(open(program, "rb").read())
    try:
        shared = share(data)
    except (ValueError, struct.error) as error:
        print(f"{program}: {error}", file=sys.stderr)
        return 1
    if shared is not data:
        open(program, "wb").write(shared)
    return 0


if __name__ == "__main__":
    sys.exit(main())
