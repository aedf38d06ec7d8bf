#!/usr/bin/env python3
"""Makes the release package of VekDns: one zip holding, at its root, the
stripped programs, the VekDns.ini template, LEEME.txt and SHA256SUMS.

The two text files are kept in the repository as UTF-8 with LF line ends and
leave here as Windows-1252 with CR LF: what Notepad on a Spanish Windows reads
as ANSI text, and what the program's settings reader expects. A character with
no Windows-1252 form stops the packaging instead of reaching the user garbled.

The same inputs make the same zip, byte for byte: the entries come in a fixed
order with fixed attributes, dated --date (the commit's time, as
SOURCE_DATE_EPOCH: git log -1 --format=%ct) in UTC. SHA256SUMS holds the sum
of every other entry, in the form `sha256sum -c` reads.

With --sign-pkcs12 every program is signed with Authenticode (osslsigncode)
once stripped, before its sum is taken. The signing time is --date too, so that
the same certificate signs the same bytes; the key's password is read from the
file --sign-password-file names, never given on a command line.

With --msi it makes, from the same bytes, the Windows Installer package too
(make_msi.py): the programs, LEEME.txt and the template as VekDns.ini.ejemplo,
signed as the programs are when they are.

Run: make_package.py --program VekDns.exe [--program ...] --strip i686-w64-mingw32-strip
         --version 1.0.0 --date 1797616735 --ini VekDns.ini --guide LEEME.txt
         --output VekDns-1.0.0-win32.zip [--msi VekDns-1.0.0.msi]
     or with the arguments one per line in a file: make_package.py @ARGS --output ...
"""

import argparse
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

import make_msi


def windows_text(path, version):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@VERSION@", version)
    text = text.replace("@PRODUCTCODE@", "{" + make_msi.product_code(version) + "}")
    text = text.replace("@UPGRADECODE@", "{" + str(make_msi.UPGRADE_CODE).upper() + "}")
    text = text.replace("\r\n", "\n").replace("\n", "\r\n")
    try:
        return text.encode("cp1252")
    except UnicodeEncodeError as e:
        sys.exit(f"make_package: {path}: {text[e.start:e.end]!r} has no Windows-1252 form")


def sign(path, args):
    """Signs the program at path in place. A time stamp from a server is asked
    for only when there is one to ask: it makes every signing different."""
    command = ["osslsigncode", "sign", "-pkcs12", args.sign_pkcs12, "-h", "sha256", "-n", "VekDns",
               "-time", str(args.date)]
    if args.sign_password_file:
        command += ["-readpass", args.sign_password_file]
    if args.sign_timestamp_url:
        command += ["-ts", args.sign_timestamp_url]
    signed = path + ".signed"
    result = subprocess.run(command + ["-in", path, "-out", signed], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit(f"make_package: osslsigncode could not sign {os.path.basename(path)}:\n{result.stdout}")
    os.replace(signed, path)


def coff_time_stamp(program):
    with open(program, "rb") as f:
        head = f.read(4096)
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    return struct.unpack_from("<I", head, pe + 8)[0]


def stripped_program(program, args):
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, os.path.basename(program))
        # strip writes the time it runs into the PE header unless SOURCE_DATE_EPOCH
        # gives one: the program keeps the time stamp it was linked with.
        environment = dict(os.environ, SOURCE_DATE_EPOCH=str(coff_time_stamp(program)))
        subprocess.run([args.strip, "-o", out, program], check=True, env=environment)
        if args.sign_pkcs12:
            sign(out, args)
        with open(out, "rb") as f:
            return f.read()


def checksums(entries):
    return "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n" for name, data in entries).encode("ascii")


def main():
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.add_argument("--program", action="append", required=True)
    for name in ("strip", "version", "ini", "guide", "output"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--date", type=int, required=True)
    for name in ("sign-pkcs12", "sign-password-file", "sign-timestamp-url", "msi"):
        parser.add_argument("--" + name)
    args = parser.parse_args()

    entries = [(os.path.basename(program), stripped_program(program, args)) for program in args.program]
    entries += [
        ("VekDns.ini", windows_text(args.ini, args.version)),
        ("LEEME.txt", windows_text(args.guide, args.version)),
    ]
    if args.msi:
        # The same bytes as the zip's, the template under a name the programs never read.
        installed = [("VekDns.ini.ejemplo" if name == "VekDns.ini" else name, data) for name, data in entries]
        make_msi.make_msi(installed, args.version, args.date, args.msi,
                          sign=(lambda path: sign(path, args)) if args.sign_pkcs12 else None)
    entries.append(("SHA256SUMS", checksums(entries)))
    # Zip times have no time zone: the commit's time in UTC, the same wherever it is packaged.
    stamp = time.gmtime(args.date)[:6]

    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    partial = args.output + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=max(stamp, (1980, 1, 1, 0, 0, 0)))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, whose permissions external_attr holds
            info.external_attr = 0o644 << 16
            z.writestr(info, data, compresslevel=9)
    os.replace(partial, args.output)


if __name__ == "__main__":
    main()
