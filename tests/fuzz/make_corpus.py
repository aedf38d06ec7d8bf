#!/usr/bin/env python3
"""Writes the seed corpus of the connection store fuzzer into tests/fuzz/corpus/.

Each seed is a plaintext connection file: 315-byte records, Number (int16 LE) at
0, Aux1 at 2, ConnType (5 bytes) at 4, Text1 and Text2 (50 each) at 9 and 59,
Address (50) at 109, Aux2..Aux4 (int16 LE) at 159, 161, 163, Text3..Text5 (50
each) at 165, 215, 265. The seeds give libFuzzer the shapes that matter: record
boundaries, the table's 26 slots, and connection types on either side of LAN.
Run it again after changing a seed; the files it writes are kept in the repository.
"""
import pathlib
import struct

RECORD = 315
HERE = pathlib.Path(__file__).resolve().parent


def text(value, width):
    data = value.encode("cp1252") if isinstance(value, str) else value
    return data[:width].ljust(width, b" ")


def record(number, conn_type, address, index=0):
    """One record; `index` makes the untouched fields of each record differ."""
    data = struct.pack("<hH", number, 0x0101 * (index % 200))
    data += text(conn_type, 5)
    data += text(f"Conexión {index}", 50)
    data += text(f"Sucursal {index}", 50)
    data += text(address, 50)
    data += struct.pack("<HHH", 1433 + index, 0x8000 | index, 0xFFFF - index)
    data += text(f"usuario{index}", 50)
    data += text(b"\0" * 10 + f"dato{index}".encode(), 50)  # NULs instead of spaces
    data += text("", 50)
    assert len(data) == RECORD
    return data


def records(types):
    return b"".join(record(7 - i, t, f"192.168.1.{10 + i}", i) for i, t in enumerate(types))


SEEDS = {
    "empty": b"",
    "remainder-only": b"resto de un registro",
    "lan-1": record(1, "LAN", "10.0.0.1"),
    "mixed-6": records(["LAN  ", " lan ", b"LAN\0\0", "WLAN ", "  Lan", "TCP  "]),
    # Space is the one character trimmed: tabs, NULs and no-break spaces are not.
    "near-lan-10": records(["LAN\t ", "\tLAN ", b"LAN\xa0 ", b"\xa0LAN ", "LANES",
                            "LAN1 ", "  lAn", "LA N ", b"\0LAN\0", "lan  "]),
    # The same near misses, all of them text, so that they reach the update.
    "near-lan-text-7": records([b"LAN\xa0 ", b"\xa0LAN ", "LANES", "LAN1 ", "  lAn", "LA N ", "lan  "]),
    # What a wrong key gives: bytes of the right length that are no text.
    "no-text-2": records(["LAN", "LAN"])[:109] + bytes(range(1, 51)) + records(["LAN", "LAN"])[159:],
    "mixed-remainder": records(["LAN1 ", "RAS  ", "lan  "]) + b"bytes tras el ultimo",
    "full-26": records(["LAN" if i % 3 == 0 else "X25" for i in range(26)]),
    "over-27": records(["LAN"] * 27),
}


def main():
    corpus = HERE / "corpus"
    corpus.mkdir(exist_ok=True)
    for name, data in SEEDS.items():
        assert len(data) <= 27 * RECORD
        (corpus / name).write_bytes(data)


if __name__ == "__main__":
    main()
