#!/usr/bin/python3
"""Reads the version resource of Windows programs with pefile, an independent
PE reader, and checks it against the version sfxpack reports.

usage: check_version_resources.py VERSION PROGRAM.exe...

Each program must carry the fixed file and product version VERSION.0 and the
strings FileVersion and ProductVersion VERSION, one ProductName for all,
OriginalFilename naming the program's own file, and a FileDescription. A
program whose file is not named sfxstub.exe, sfxbuild.exe, wizstart.exe or
sfxpack.exe is taken as a package: it must describe itself as the stub does,
naming no package.
"""
import os
import sys

import pefile

PROGRAMS = ("sfxstub.exe", "sfxbuild.exe", "wizstart.exe", "sfxpack.exe")
STUB_DESCRIPTION = "Self-extracting installation package"


def version_strings(pe):
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return strings


def problems(path, version):
    pe = pefile.PE(path)
    found = []
    numbers = [int(n) for n in version.split(".")] + [0]
    fixed = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
    if fixed is None:
        return ["no version resource"], {}
    for field in ("FileVersion", "ProductVersion"):
        high, low = getattr(fixed, field + "MS"), getattr(fixed, field + "LS")
        got = [high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF]
        if got != numbers:
            found.append(f"fixed {field} {got}, expected {numbers}")
    strings = version_strings(pe)
    for field in ("FileVersion", "ProductVersion"):
        if strings.get(field) != version:
            found.append(f"{field} {strings.get(field)!r}, expected {version!r}")
    name = os.path.basename(path)
    original = strings.get("OriginalFilename")
    if name in PROGRAMS:
        if original != name:
            found.append(f"OriginalFilename {original!r}")
        if not strings.get("FileDescription"):
            found.append("no FileDescription")
    if (name == "sfxstub.exe" or name not in PROGRAMS) and (
            original != "sfxstub.exe" or strings.get("FileDescription") != STUB_DESCRIPTION):
        found.append(f"not the stub's description: {strings.get('FileDescription')!r} ({original!r})")
    return found, strings


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    version, failed, products = sys.argv[1], 0, set()
    for path in sys.argv[2:]:
        found, strings = problems(path, version)
        products.add(strings.get("ProductName"))
        print(f"{path}: {strings.get('FileDescription')!r} {strings.get('FileVersion')!r}"
              + "".join(f"\n  FAIL: {p}" for p in found))
        failed += bool(found)
    if len(products) != 1 or None in products or "" in products:
        print(f"FAIL: product names {products}")
        failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
