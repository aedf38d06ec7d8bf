#!/usr/bin/env python3
"""Writes the seed corpora of the fuzzers: the connection store fuzzer's into
tests/fuzz/corpus/, and each of the others' into a folder of its own beside it
(corpus-settings/, corpus-command-line/, corpus-utf8-decoding/), whose seeds are
described where they are made, below.

Each of the store's seeds is a plaintext connection file: 315-byte records,
Number (int16 LE) at 0, Aux1 at 2, ConnType (5 bytes) at 4, Text1 and Text2 (50
each) at 9 and 59, Address (50) at 109, Aux2..Aux4 (int16 LE) at 159, 161, 163,
Text3..Text5 (50 each) at 165, 215, 265. The seeds give libFuzzer the shapes that matter: record
boundaries, the table's 26 slots, and connection types on either side of LAN.
The first record's Number, which the store renumbers anyway, tells the fuzzer what
an earlier run left in the folder (see Scene in ConnectionStoreFuzzer.cpp); the
leftover seeds set it so that each way of settling leftovers is there from the start.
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


def with_first_number(data, number):
    """The same records, the first one's Number replaced."""
    return struct.pack("<H", number) + data[2:]


# The Number bits of a leftover scene: Vekconex.tmp beside the file, a work folder
# of a run that never finished, what each holds (0 the plaintext itself, 1 its last
# record, 2 one good connection, 3 its first 26 records), that folder's new
# encrypted file, its name the one the run makes first, its name in lower case.
OLD_TEMP, STALE_FOLDER, STALE_NEW, FIRST_NAME, LOWER_CASE = 1 << 1, 1 << 2, 1 << 7, 1 << 8, 1 << 9
# What the platform finds wrong with that folder (another owner, an open access
# list, its plaintext a link), and its plaintext cut short by (n + 1) bytes.
FOREIGN_OWNER, OPEN_ACCESS, LINKED_PLAINTEXT = 1 << 10, 2 << 10, 3 << 10


def cut_by(fewer):
    return 1 << 12 | (fewer - 1) << 13


def old_holds(choice):
    return choice << 3


def stale_holds(choice):
    return choice << 5


NO_TEXT_2 = records(["LAN", "LAN"])[:109] + bytes(range(1, 51)) + records(["LAN", "LAN"])[159:]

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
    "no-text-2": NO_TEXT_2,
    "mixed-remainder": records(["LAN1 ", "RAS  ", "lan  "]) + b"bytes tras el ultimo",
    "full-26": records(["LAN" if i % 3 == 0 else "X25" for i in range(26)]),
    "over-27": records(["LAN"] * 27),
    # A file that does not decrypt to connections: the leftovers that hold them stay, named.
    "leftovers-kept-27": with_first_number(
        records(["LAN"] * 27), OLD_TEMP | old_holds(2) | STALE_FOLDER | stale_holds(3) | STALE_NEW),
    "leftovers-kept-same-no-text-2": with_first_number(
        NO_TEXT_2, OLD_TEMP | old_holds(2) | STALE_FOLDER | stale_holds(2) | LOWER_CASE),
    "leftovers-kept-last-no-text-2": with_first_number(NO_TEXT_2, STALE_FOLDER | stale_holds(1) | STALE_NEW),
    # Beside it, planted where the program vouches for none of it, or cut short: never offered.
    "leftovers-foreign-no-text-2": with_first_number(NO_TEXT_2, STALE_FOLDER | stale_holds(2) | FOREIGN_OWNER),
    "leftovers-open-no-text-2": with_first_number(NO_TEXT_2, STALE_FOLDER | stale_holds(2) | OPEN_ACCESS | STALE_NEW),
    "leftovers-linked-no-text-2": with_first_number(NO_TEXT_2, OLD_TEMP | STALE_FOLDER | stale_holds(2) | LINKED_PLAINTEXT),
    "leftovers-cut-no-text-2": with_first_number(NO_TEXT_2, STALE_FOLDER | stale_holds(2) | cut_by(8)),
    # A file that does: every leftover goes.
    "leftovers-removed-6": with_first_number(
        records(["LAN  ", " lan ", "WLAN ", "TCP  ", "LAN", "RAS  "]),
        OLD_TEMP | old_holds(1) | STALE_FOLDER | stale_holds(2) | STALE_NEW | FIRST_NAME),
}


# --- The settings reader: each seed is a whole VekDns.ini ---

def settings_text(eol="\r\n", host="vek.empresa.es", key="AbCdEfGh"):
    """A settings file as a person writes one: a comment, another section with
    a value of the same name, then [VEK] in another case with spaces around."""
    lines = ["; Configuración de VekDns", "[Otra]", "DnsHostName=no.este", "", "[vek]",
             f" dnshostname = {host} ", f"FileCipherKey={key}"]
    return "".join(line + eol for line in lines)


def fnv1a(data):
    """The hash by which the settings fuzzer picks one input in 256 to read again at the limit."""
    value = 2166136261
    for b in data:
        value = ((value ^ b) * 16777619) & 0xFFFFFFFF
    return value


def at_limit(data, offset, encoding="ascii"):
    """The same file with a comment at its end, in its encoding, chosen so that the fuzzer
    also reads it padded to 64 KiB - 1 + offset bytes (one under, at or over the limit)."""
    for n in range(1 << 20):
        candidate = data + f";{n}\n".encode(encoding)
        value = fnv1a(candidate)
        if value % 256 == 0 and (value >> 8) % 3 == offset:
            return candidate
    raise AssertionError("no comment found")


GOOD = settings_text().encode("utf-8")

SETTINGS_SEEDS = {
    "empty": b"",
    "ansi-crlf": settings_text("\r\n").encode("cp1252"),
    "utf8-lf": settings_text("\n").encode("utf-8"),
    "utf8-bom-cr": b"\xEF\xBB\xBF" + settings_text("\r").encode("utf-8"),
    "utf16le-crlf": settings_text("\r\n").encode("utf-16"),  # with its byte order mark, little-endian
    "utf16be-lf": b"\xFE\xFF" + settings_text("\n").encode("utf-16-be"),
    "mixed-line-ends": b"[VEK]\rDnsHostName=a.b\r\n\nFileCipherKey=AbCdEfGh",
    "header-comments": b"[ VEK ]# otro\r\nDnsHostName=vek.es\r\nFileCipherKey=AbCdEfGh\r\n[VEK] ; comentario\n",
    # After a value, ";" is part of it.
    "value-semicolon": b"[VEK]\nDnsHostName=vek.es ; comentario\nFileCipherKey=AbCdEfGh\n",
    "header-not-alone": b"[VEK] x\nDnsHostName=vek.es\nFileCipherKey=AbCdEfGh\n",
    "header-unclosed": b"[VEK\nDnsHostName=vek.es\nFileCipherKey=AbCdEfGh\n",
    "no-section": b"DnsHostName=vek.es\nFileCipherKey=AbCdEfGh\n",
    "repeated-alike": b"[VEK]\nDnsHostName=vek.es\nFileCipherKey=AbCdEfGh\n[vek]\ndnshostname = vek.es \n",
    "repeated-differently": b"[VEK]\nFileCipherKey=SecretoX\nDnsHostName=vek.es\nfilecipherkey=SecretoY\n",
    "repeated-host-empty": b"[VEK]\nDnsHostName=\nDnsHostName=vek.es\nFileCipherKey=AbCdEfGh\n",
    "host-missing": b"[VEK]\n[Otra]\nDnsHostName=vek.es\n[VEK]\nFileCipherKey=AbCdEfGh\n",
    "host-address": b"[VEK]\nDnsHostName=192.168.010.200\nFileCipherKey=AbCdEfGh\n",
    "host-near-address": b"[VEK]\nDnsHostName=10.0.0.1a\nFileCipherKey=AbCdEfGh\n",
    "host-51": b"[VEK]\nDnsHostName=" + b"a" * 48 + b".es\nFileCipherKey=AbCdEfGh\n",
    "host-50": b"[VEK]\nDnsHostName=" + b"a" * 47 + b".es\nFileCipherKey=AbCdEfGh\n",
    "host-dots": b"[VEK]\nDnsHostName=.vek..es.\nFileCipherKey=AbCdEfGh\n",
    "host-hyphens": b"[VEK]\nDnsHostName=srv-01.-red.local\nFileCipherKey=AbCdEfGh\n",
    "host-ansi-letter": b"[VEK]\nDnsHostName=espa\xF1a.es\nFileCipherKey=AbCdEfGh\n",
    "host-utf8-letter": "[VEK]\nDnsHostName=españa.es\nFileCipherKey=AbCdEfGh\n".encode("utf-8"),
    # "Ł" is 41 01 in UTF-16 little-endian: read as bytes, it would pass for "A".
    "utf16-host-l-stroke": settings_text("\r\n", "vek\u0141.es").encode("utf-16"),
    "key-short": b"[VEK]\nDnsHostName=vek.es\nFileCipherKey=Secreto\n",
    "key-digit": b"[VEK]\nDnsHostName=vek.es\nFileCipherKey=Secreto9\n",
    "key-ansi-letter": b"[VEK]\nDnsHostName=vek.es\nFileCipherKey=Secreto\xD1\n",
    "key-missing": b"[VEK]\nDnsHostName=vek.es\nFileCipherKey=\n",
    "utf16le-no-mark": settings_text("\r\n").encode("utf-16-le"),
    "utf16be-no-mark": settings_text("\r\n").encode("utf-16-be"),
    "utf16-odd": b"\xFF\xFE[\0V\0E\0K\0]\0\n",
    "nul": b"[VEK]\nDnsHostName=vek.es\0\nFileCipherKey=AbCdEfGh\n",
    "utf16-nul": "[VEK]\nDnsHostName=vek.es\n\0FileCipherKey=AbCdEfGh\n".encode("utf-16"),
    # Good settings, read again one byte under, at and over the 64 KiB limit.
    "limit-under": at_limit(GOOD, 0),
    "limit-at": at_limit(GOOD, 1),
    "limit-over": at_limit(GOOD, 2),
    "limit-at-utf16": at_limit(settings_text("\r\n").encode("utf-16"), 1, "utf-16-le"),
}


# --- The command line: a byte that says how the rest becomes wide text (0 UTF-8,
# 1 a character per byte, 2 a wchar_t per four bytes), then the arguments, each
# ended by a NUL ---

def command_line(*arguments, how=0):
    if how == 0:
        data = b"".join(a.encode("utf-8") + b"\0" for a in arguments)
    elif how == 1:
        data = b"".join(a.encode("latin-1") + b"\0" for a in arguments)
    else:
        data = b"".join(a.encode("utf-32-le") + b"\0\0\0\0" for a in arguments)
    return bytes([how]) + data


COMMAND_LINE_SEEDS = {
    "none": command_line(),
    "comprobar": command_line("comprobar", "C:\\VEK"),
    "aplicar-everything": command_line("APLICAR", "--copia", "C:\\Program Files\\VEK\\", "--JSON", "--dns",
                                       "vek.empresa.es", "--ini", "D:\\conf\\VekDns.ini"),
    "restaurar": command_line("restaurar", "C:\\VEK", "Vekconex-20261218-174502.cfg", "--ini", "x.ini"),
    "recuperar-one": command_line("recuperar", "C:\\VEK", "--json"),
    "aplicar-sin-dns": command_line("aplicar", "C:\\VEK", "--Sin-Comprobar-DNS", "--dns", "vek.empresa.es"),
    "recuperar-two": command_line("Recuperar", "C:\\VEK", "C:\\VEK\\VekDns-1\\Vekconex.tmp"),
    "recuperar-confirmed": command_line("recuperar", "C:\\VEK", "C:\\VEK\\Vekconex.tmp", "--SI"),
    "ayuda": command_line("--ayuda"),
    "help-slash": command_line("/?"),
    "help-dash": command_line("-?", how=1),
    "help-extra": command_line("--AYUDA", "--json"),
    "unknown": command_line("borrar", "C:\\VEK"),
    "json-first": command_line("--json"),
    "empty-folder": command_line("comprobar", ""),
    "copy-missing": command_line("restaurar", "C:\\VEK", "--json"),
    "extra": command_line("comprobar", "C:\\VEK", "C:\\otra"),
    "copia-elsewhere": command_line("comprobar", "C:\\VEK", "--copia"),
    "dns-elsewhere": command_line("restaurar", "C:\\VEK", "a.cfg", "--dns", "h.es"),
    "value-option": command_line("aplicar", "C:\\VEK", "--dns", "--json"),
    "value-empty": command_line("aplicar", "C:\\VEK", "--ini", ""),
    "repeated": command_line("aplicar", "C:\\VEK", "--ini", "a", "--INI", "b"),
    "quote": command_line("comprobar", "C:\\VEK\" --json"),
    "dash-alone": command_line("aplicar", "-", "--dns", "-"),
    "non-ascii": command_line("comprobar", "C:\\Configuración\\VEK", "--ini", "C:\\Año\\VekDns.ini"),
    # Letters outside ASCII that other tables lower to ASCII ones: "İ" to "i", the Kelvin sign to "k".
    "dotted-i": command_line("APL\u0130CAR", "C:\\VEK", "--\u0130NI", "x.ini"),
    "wide": command_line("aplicar", "C:\\VEK", "--dns", "vek.es", "--copia", how=2),
}


# --- The UTF-8 decoder: each seed is the bytes to decode ---

UTF8_SEEDS = {
    "empty": b"",
    "ascii": b"No se ha escrito nada. VEK.dll (C:\\VEK)\r\n",
    "two-byte": "áéíóúñü «C:\\VEK» ¿¡".encode("utf-8"),
    "two-byte-ends": b"\xC2\x80\xDF\xBF",
    "three-byte": b"\xE2\x80\xA6 \xE2\x82\xAC",
    "around-surrogates": b"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
    "four-byte": b"a\xF0\x9F\x98\x80z\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
    "stray-continuation": b"ok\x80",
    "overlong-two": b"ok\xC0\xAF",
    "overlong-three": b"ok\xE0\x80\xAF",
    "overlong-four": b"ok\xF0\x80\x80\xAF",
    "surrogate": b"ok\xED\xA0\x80",
    "beyond": b"ok\xF4\x90\x80\x80",
    "no-lead": b"ok\xF5\x80\x80\x80",
    "cut-short": b"ok\xE2\x82",
    "cut-four": b"ok\xF0\x9F\x98",
    "missing-continuation": b"ok\xC3A",
    "ansi": "Configuración".encode("cp1252"),
}


def write(folder, seeds):
    folder = HERE / folder
    folder.mkdir(exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


def main():
    for data in SEEDS.values():
        assert len(data) <= 27 * RECORD
    write("corpus", SEEDS)
    write("corpus-settings", SETTINGS_SEEDS)
    write("corpus-command-line", COMMAND_LINE_SEEDS)
    write("corpus-utf8-decoding", UTF8_SEEDS)


if __name__ == "__main__":
    main()
