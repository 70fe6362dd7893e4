"""Reads the resource and import directories of a PE file (32- or 64-bit image)."""
import struct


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
        self.import_rva = struct.unpack_from("<I", data, directories + 1 * 8)[0]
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

    def imports(self):
        """Names of the DLLs the image imports from, in lower case."""
        names = []
        descriptor = self.offset(self.import_rva) if self.import_rva else None
        while descriptor is not None:
            name_rva = struct.unpack_from("<I", self.data, descriptor + 12)[0]
            if name_rva == 0:
                break
            start = self.offset(name_rva)
            names.append(self.data[start:self.data.index(b"\0", start)].decode("ascii").lower())
            descriptor += 20
        return names

    def _entries(self, base, directory):
        """(name or id, target) of each entry of the directory at `directory`."""
        named, ids = struct.unpack_from("<HH", self.data, base + directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
            if name & 0x80000000:
                length = struct.unpack_from("<H", self.data, base + (name & 0x7FFFFFFF))[0]
                start = base + (name & 0x7FFFFFFF) + 2
                name = self.data[start:start + 2 * length].decode("utf-16-le")
            yield name, target

    def resources(self, type_name):
        """{(name, language): bytes} of every resource of `type_name` (a string or an id)."""
        found = {}
        base = self.offset(self.resource_rva)
        for name, target in self._entries(base, 0):
            if name != type_name:
                continue
            for rid, target2 in self._entries(base, target & 0x7FFFFFFF):
                for language, leaf in self._entries(base, target2 & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.offset(rva)
                    found[(rid, language)] = self.data[start:start + size]
        return found

    def resource(self, type_name, resource_id):
        """The bytes of resource `resource_id` of `type_name` in its first language."""
        for (rid, _), data in self.resources(type_name).items():
            if rid == resource_id:
                return data
        raise ValueError(f"no resource {type_name} {resource_id}")
