#!/usr/bin/python3
"""Checks a package's program image with pefile, an independent PE reader.

usage: check_pe_resources.py STUB PACKAGE SPLASH_GIF

The package must parse without warnings, hold every resource of STUB with the
same bytes, code page and language, plus the splash: type "GIF", name
"ARCHIVE", language 0x0400, with the bytes of SPLASH_GIF; its header
CheckSum must be 0 and its SizeOfImage the aligned end of its last section.
"""
import sys

import pefile


def resources(pe):
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in rtype.directory.entries:
            for lang in name.directory.entries:
                data = lang.data.struct
                key = (str(rtype.name) if rtype.name else rtype.id,
                       str(name.name) if name.name else name.id, lang.id)
                found[key] = (pe.get_data(data.OffsetToData, data.Size), data.CodePage)
    return found


def main():
    stub_path, package_path, splash_path = sys.argv[1:4]
    problems = []
    stub = pefile.PE(stub_path)
    package = pefile.PE(package_path)
    warnings = package.get_warnings()
    if warnings:
        problems.append("pefile warns: " + "; ".join(warnings))
    expected = resources(stub)
    with open(splash_path, "rb") as f:
        expected[("GIF", "ARCHIVE", 0x0400)] = (f.read(), 0)
    actual = resources(package)
    for key in sorted(set(expected) | set(actual), key=str):
        if key not in actual:
            problems.append("missing resource %r" % (key,))
        elif key not in expected:
            problems.append("unexpected resource %r" % (key,))
        elif actual[key] != expected[key]:
            problems.append("resource %r differs" % (key,))
    if package.OPTIONAL_HEADER.CheckSum != 0:
        problems.append("CheckSum is %#x, not 0" % package.OPTIONAL_HEADER.CheckSum)
    align = package.OPTIONAL_HEADER.SectionAlignment
    last = package.sections[-1]
    end = last.VirtualAddress + (last.Misc_VirtualSize or last.SizeOfRawData)
    if package.OPTIONAL_HEADER.SizeOfImage != (end + align - 1) // align * align:
        problems.append("SizeOfImage %#x does not end the last section" % package.OPTIONAL_HEADER.SizeOfImage)
    for problem in problems:
        print("FAIL: " + problem)
    print("%s: %d resources checked" % (package_path, len(expected)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
