#!/usr/bin/env python3
"""Writes a zip of a folder that two runs write byte for byte the same.

usage: release_zip.py BASE FOLDER OUTPUT.zip
Packs BASE/FOLDER as FOLDER/...: members sorted by name, every time stamp
SOURCE_DATE_EPOCH (at least 1980, which zip cannot go below), mode 644, no
extra fields.
"""
import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    base, folder, output = sys.argv[1:]
    epoch = max(int(os.environ.get("SOURCE_DATE_EPOCH", "0")), 315532800)
    stamp = time.gmtime(epoch)[:6]
    paths = []
    for parent, _, files in os.walk(os.path.join(base, folder)):
        paths += [os.path.relpath(os.path.join(parent, f), base) for f in files]
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for path in sorted(p.replace(os.sep, "/") for p in paths):
            member = zipfile.ZipInfo(path, stamp)
            member.compress_type = zipfile.ZIP_DEFLATED
            member.external_attr = 0o100644 << 16
            member.create_system = 3  # Unix, so that the modes are read
            with open(os.path.join(base, path), "rb") as source:
                archive.writestr(member, source.read())
    return 0


if __name__ == "__main__":
    sys.exit(main())
