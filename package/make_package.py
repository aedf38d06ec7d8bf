#!/usr/bin/env python3
"""Makes the release package of VekDns: one zip holding, at its root, the
stripped VekDns.exe and VekDnsCmd.exe, the VekDns.ini template and LEEME.txt.

The two text files are kept in the repository as UTF-8 with LF line ends and
leave here as Windows-1252 with CR LF: what Notepad on a Spanish Windows reads
as ANSI text, and what the program's settings reader expects. A character with
no Windows-1252 form stops the packaging instead of reaching the user garbled.

Run: make_package.py --program VekDns.exe --console VekDnsCmd.exe --strip i686-w64-mingw32-strip
         --version 1.0.0 --ini VekDns.ini --guide LEEME.txt --output VekDns-1.0.0-win32.zip
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
import zipfile


def windows_text(path, version):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@VERSION@", version)
    text = text.replace("\r\n", "\n").replace("\n", "\r\n")
    try:
        return text.encode("cp1252")
    except UnicodeEncodeError as e:
        sys.exit(f"make_package: {path}: {text[e.start:e.end]!r} has no Windows-1252 form")


def stripped_program(program, strip):
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, os.path.basename(program))
        subprocess.run([strip, "-o", out, program], check=True)
        with open(out, "rb") as f:
            return f.read()


def main():
    parser = argparse.ArgumentParser()
    for name in ("program", "console", "strip", "version", "ini", "guide", "output"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()

    entries = [
        ("VekDns.exe", stripped_program(args.program, args.strip)),
        ("VekDnsCmd.exe", stripped_program(args.console, args.strip)),
        ("VekDns.ini", windows_text(args.ini, args.version)),
        ("LEEME.txt", windows_text(args.guide, args.version)),
    ]
    # SOURCE_DATE_EPOCH, when set, makes the zip the same from one build to the next.
    stamp = time.localtime(int(os.environ.get("SOURCE_DATE_EPOCH", time.time())))[:6]

    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    partial = args.output + ".part"
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=max(stamp, (1980, 1, 1, 0, 0, 0)))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)
    os.replace(partial, args.output)


if __name__ == "__main__":
    main()
