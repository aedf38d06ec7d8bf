#!/usr/bin/env python3
"""The shipped programs stay small.

  check_size.py PROGRAM=LIMIT_KIB...

Each PROGRAM, as the package holds it, must be stripped (no COFF symbol table:
an unstripped program's size says nothing about what ships) and at most
LIMIT_KIB KiB. The limits sit just above what the programs are today, so that
a change that makes one grow by more than a few KiB fails here and has to say
why; cmake/SmallBinaries.cmake says what keeps them small.
"""

import os
import struct
import sys


def symbol_table(data):
    """The COFF header's symbol table pointer and count."""
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    return struct.unpack_from("<II", data, pe + 4 + 8)


def main(arguments):
    if not arguments:
        print("usage: check_size.py PROGRAM=LIMIT_KIB...", file=sys.stderr)
        return 2
    failures = 0
    for argument in arguments:
        path, _, limit = argument.rpartition("=")
        limit_bytes = int(limit) * 1024
        with open(path, "rb") as f:
            data = f.read()
        _, count = symbol_table(data)
        name = os.path.basename(path)
        if count:
            print(f"{name}: not stripped ({count} COFF symbols)")
            failures += 1
        elif len(data) > limit_bytes:
            print(f"{name}: {len(data)} B, over its limit of {limit} KiB ({limit_bytes} B)")
            failures += 1
        else:
            print(f"{name}: {len(data)} B, limit {limit} KiB ({limit_bytes - len(data)} B to spare)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
