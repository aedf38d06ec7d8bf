#!/usr/bin/env python3
"""What makes two builds of one commit differ, looked for in the programs.

  check_programs.py TIME SOURCE_DIR BUILD_DIR PROGRAM...

Every time stamp of each PROGRAM's PE image (the COFF header's, and those of
the resource, export and debug directories, where there are any) must be TIME,
the one the build fixes, and neither folder may appear in it as a string,
ANSI or UTF-16: a path of the tree is what a second build elsewhere would not
have.

  check_programs.py mapped SOURCE_DIR PROGRAM

checks the other side of it on a program whose code does record its source
files' names (GoogleTest's assertions do): the names are there, relative.
"""

import os
import struct
import sys
import unittest

TIME = SOURCE = BUILD = None
PROGRAMS = []

RESOURCE, EXPORT, DEBUG = 2, 0, 6  # data directory entries


class Image:
    """The parts of a PE image that hold time stamps."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        self.pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[self.pe:self.pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        _, self.section_count, self.coff_time, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, self.pe + 4)
        self.optional = self.pe + 24
        if struct.unpack_from("<H", data, self.optional)[0] != 0x10B:
            raise ValueError("not PE32")
        self.sections = []
        table = self.optional + optional_size
        for i in range(self.section_count):
            _, virtual_size, address, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((address, max(virtual_size, raw_size), raw))

    def directory(self, index):
        """(file offset, size) of a data directory entry, or None."""
        count = struct.unpack_from("<I", self.data, self.optional + 92)[0]
        if index >= count:
            return None
        address, size = struct.unpack_from("<II", self.data, self.optional + 96 + 8 * index)
        if not address:
            return None
        for start, length, raw in self.sections:
            if start <= address < start + length:
                return address - start + raw, size
        raise ValueError(f"data directory {index} lies in no section")

    def time_stamps(self):
        """(where, value) of every time stamp in the image."""
        stamps = [("COFF header", self.coff_time)]
        resources = self.directory(RESOURCE)
        if resources:
            stamps += self._resource_stamps(resources[0], 0, "resource directory")
        exports = self.directory(EXPORT)
        if exports:
            stamps.append(("export directory", struct.unpack_from("<I", self.data, exports[0] + 4)[0]))
        debug = self.directory(DEBUG)
        if debug:
            for i in range(debug[1] // 28):
                stamps.append((f"debug directory {i}", struct.unpack_from("<I", self.data, debug[0] + 28 * i + 4)[0]))
        return stamps

    def _resource_stamps(self, base, offset, where):
        _, stamp, _, _, named, ids = struct.unpack_from("<IIHHHH", self.data, base + offset)
        stamps = [(where, stamp)]
        for i in range(named + ids):
            _, target = struct.unpack_from("<II", self.data, base + offset + 16 + 8 * i)
            if target & 0x80000000:  # a subdirectory, not a leaf
                stamps += self._resource_stamps(base, target & 0x7FFFFFFF, f"{where}/{i}")
        return stamps


def path_forms(folder):
    """The ways a folder's path could be written into a program."""
    forms = set()
    for path in {os.path.abspath(folder), os.path.realpath(folder)}:
        for text in (path, path.replace("/", "\\")):
            forms.add(text.encode("utf-8"))
            forms.add(text.encode("utf-16-le"))
    return forms


class Programs(unittest.TestCase):
    def test_every_time_stamp_is_the_fixed_one(self):
        for program in PROGRAMS:
            with open(program, "rb") as f:
                image = Image(f.read())
            stamps = image.time_stamps()
            self.assertGreaterEqual(len(stamps), 2, f"{program}: no resource directory read")
            for where, value in stamps:
                self.assertEqual(value, TIME, f"{program}: {where}")

    def test_no_folder_of_the_build_in_any_program(self):
        for program in PROGRAMS:
            with open(program, "rb") as f:
                data = f.read()
            for folder in (SOURCE, BUILD):
                for form in path_forms(folder):
                    self.assertNotIn(form, data, f"{program} holds {form!r}")


def check_mapped(source, program):
    """A program built from sources that record their own names: the names are
    there relative to the tree, and the tree's own path is not."""
    with open(program, "rb") as f:
        data = f.read()
    failures = [f"holds {form!r}" for form in path_forms(source) if form in data]
    relative = b"./tests/"
    if relative not in data:
        failures.append(f"holds no source name written {relative!r}: nothing recorded a path to check")
    for failure in failures:
        print(f"{program}: {failure}")
    return not failures


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "mapped":
        sys.exit(0 if check_mapped(sys.argv[2], sys.argv[3]) else 1)
    if len(sys.argv) >= 5 and sys.argv[1].isdigit():
        TIME, SOURCE, BUILD, PROGRAMS = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
        unittest.main(argv=sys.argv[:1], verbosity=2)
    sys.exit(__doc__)
