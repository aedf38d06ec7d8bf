#!/usr/bin/env python3
"""The release package as a person receives it.

  check_package.py unpack ZIP DIR      empties DIR and unpacks ZIP into it
  check_package.py check ZIP VERSION ARGS
                                       checks what the zip holds; ARGS is the
                                       build's make_package.args (for --date)

The zip must hold exactly VekDns.exe, VekDnsCmd.exe, VekDns.ini, LEEME.txt and
SHA256SUMS at its root: a 32-bit Windows GUI program and a 32-bit console program
(both stripped) and no library of any kind, above all not the stand-in VEK.dll;
the two texts in Windows-1252 with CR LF, the template with [VEK], a placeholder
host name and no key; the sums of the other entries as `sha256sum -c` reads them.
Every entry has the same fixed attributes and the commit's date in UTC. What the
programs import is checked by the import test, on the unpacked programs.
"""

import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

ZIP = VERSION = DATE = None
NAMES = ["VekDns.exe", "VekDnsCmd.exe", "VekDns.ini", "LEEME.txt", "SHA256SUMS"]
PROGRAMS = {"VekDns.exe": 2, "VekDnsCmd.exe": 3}  # and their subsystems: GUI, console

IMAGE_FILE_MACHINE_I386 = 0x14C
IMAGE_FILE_EXECUTABLE_IMAGE = 0x0002
IMAGE_FILE_DLL = 0x2000
PE32_MAGIC = 0x10B
# Names under which no host can ever be registered (RFC 2606, RFC 6761).
RESERVED_SUFFIXES = (".invalid", ".example", ".test", ".localhost",
                     ".example.com", ".example.net", ".example.org")


def pe_header(data):
    """(machine, characteristics, symbol count, optional header magic,
    subsystem) of a PE image, or None if it is not one."""
    if data[:2] != b"MZ" or len(data) < 0x40:
        return None
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    machine, _, _, _, symbols, _, characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    subsystem = struct.unpack_from("<H", data, optional + 68)[0]
    return machine, characteristics, symbols, magic, subsystem


def windows_text(test, data):
    """The text of a Windows-1252, CR LF file, after checking that it is one."""
    test.assertFalse(data.startswith(b"\xef\xbb\xbf"), "no UTF-8 byte order mark")
    test.assertNotIn(b"\0", data)
    test.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "every line ends in CR LF")
    test.assertEqual(data.count(b"\r"), data.count(b"\r\n"), "no CR alone")
    test.assertTrue(data.endswith(b"\r\n"))
    text = data.decode("cp1252")  # strict: undefined bytes fail
    # UTF-8 read as Windows-1252 turns "ó" into "Ã³", "«" into "Â«", "…" into "â€¦".
    test.assertIsNone(re.search("[\u00c2\u00c3]|\u00e2\u20ac", text), "UTF-8 packaged as Windows-1252")
    return text


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.zip = zipfile.ZipFile(ZIP)

    @classmethod
    def tearDownClass(cls):
        cls.zip.close()

    def test_exactly_these_files_at_the_root(self):
        self.assertEqual(os.path.basename(ZIP), f"VekDns-{VERSION}-win32.zip")
        self.assertIsNone(self.zip.testzip())
        self.assertEqual(sorted(self.zip.namelist()), sorted(NAMES))

    def test_no_library_of_any_kind(self):
        for info in self.zip.infolist():
            self.assertFalse(info.filename.lower().endswith(".dll"), info.filename)
            header = pe_header(self.zip.read(info))
            if header:
                self.assertIn(info.filename, PROGRAMS)
                self.assertFalse(header[1] & IMAGE_FILE_DLL, f"{info.filename} is a DLL")

    def test_programs_are_stripped_32_bit_executables(self):
        for name, expected_subsystem in PROGRAMS.items():
            with self.subTest(name):
                header = pe_header(self.zip.read(name))
                self.assertIsNotNone(header, f"{name} is no PE image")
                machine, characteristics, symbols, magic, subsystem = header
                self.assertEqual(machine, IMAGE_FILE_MACHINE_I386)
                self.assertEqual(magic, PE32_MAGIC)
                self.assertTrue(characteristics & IMAGE_FILE_EXECUTABLE_IMAGE)
                self.assertEqual(subsystem, expected_subsystem)
                self.assertEqual(symbols, 0, "symbol table left in")

    def test_settings_template(self):
        text = windows_text(self, self.zip.read("VekDns.ini"))
        self.assertIn("configuración", text)
        values = []
        for line in text.split("\r\n"):
            stripped = line.strip()
            if not stripped:
                continue
            if stripped.startswith(";"):
                self.assertEqual(line, stripped, "a comment starts its line")
                continue
            values.append(line)
        self.assertEqual(len(values), 3, values)
        self.assertEqual(values[0], "[VEK]")
        host_line, key_line = values[1], values[2]
        self.assertEqual(key_line, "FileCipherKey=", "the key is left for whoever deploys to fill in")
        name, _, host = host_line.partition("=")
        self.assertEqual(name, "DnsHostName")
        self.assertRegex(host, r"^(?=.{1,50}$)([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?\.)+[A-Za-z]+$")
        self.assertTrue(("." + host.lower()).endswith(RESERVED_SUFFIXES), f"{host} is no placeholder")

    def test_guide(self):
        text = windows_text(self, self.zip.read("LEEME.txt"))
        self.assertTrue(text.startswith(f"VekDns {VERSION} - Actualiza dirección"), text[:60])
        # No placeholder left; the scripts in the guide have their own @ (@echo off, @{...}).
        self.assertNotRegex(text, r"@[A-Z_]+@")
        for word in ("VEK.dll", "PATH", "VekDns.ini", "DnsHostName", "FileCipherKey", "Vekconex.cfg",
                     "Vekconex.tmp", "Vekconf.cfg", "VekDnsCmd.exe", "comprobar", "aplicar", "restaurar",
                     "--copia", "--json", "Intune", "Configuration Manager", "PowerShell"):
            self.assertIn(word, text)
        for number, line in enumerate(text.split("\r\n"), 1):
            self.assertLessEqual(len(line), 100, f"line {number}")
            self.assertEqual(line, line.rstrip(), f"line {number}")


    def test_sums_of_every_other_entry_as_sha256sum_reads_them(self):
        lines = self.zip.read("SHA256SUMS").decode("ascii").split("\n")
        self.assertEqual(lines.pop(), "", "the last line ends in LF")
        listed = []
        for line in lines:
            self.assertRegex(line, r"^[0-9a-f]{64}  [^ /\\]+$")
            digest, name = line.split("  ")
            self.assertEqual(digest, hashlib.sha256(self.zip.read(name)).hexdigest(), name)
            listed.append(name)
        self.assertEqual(listed, [n for n in self.zip.namelist() if n != "SHA256SUMS"])
        # And sha256sum itself agrees, on the files as unpacked.
        with tempfile.TemporaryDirectory() as folder:
            self.zip.extractall(folder)
            result = subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=folder,
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(result.stdout.count(": OK\n"), len(listed), result.stdout)

    def test_fixed_order_attributes_and_the_commit_date_in_utc(self):
        names = self.zip.namelist()
        self.assertEqual(names[-3:], ["VekDns.ini", "LEEME.txt", "SHA256SUMS"], "programs first, sums last")
        # DOS times count seconds in twos.
        year, month, day, hour, minute, second = time.gmtime(DATE)[:6]
        expected = max((year, month, day, hour, minute, second - second % 2), (1980, 1, 1, 0, 0, 0))
        for info in self.zip.infolist():
            self.assertEqual(info.date_time, expected, info.filename)
            self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED, info.filename)
            self.assertEqual(info.create_system, 3, info.filename)
            self.assertEqual(info.external_attr, 0o644 << 16, info.filename)
            self.assertEqual(info.extra, b"", info.filename)
            self.assertEqual(info.comment, b"", info.filename)
        self.assertEqual(self.zip.comment, b"")


def package_date(args_file):
    """The --date of make_package.py's arguments file."""
    with open(args_file, encoding="utf-8") as f:
        args = f.read().split("\n")
    return int(args[args.index("--date") + 1])


def unpack(zip_path, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with zipfile.ZipFile(zip_path) as z:
        for name in z.namelist():
            if os.path.isabs(name) or ".." in name.replace("\\", "/").split("/"):
                sys.exit(f"check_package: {name} would land outside {folder}")
        z.extractall(folder)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "unpack":
        unpack(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "check":
        ZIP, VERSION, DATE = sys.argv[2], sys.argv[3], package_date(sys.argv[4])
        unittest.main(argv=sys.argv[:1], verbosity=2)
    else:
        sys.exit(__doc__)
