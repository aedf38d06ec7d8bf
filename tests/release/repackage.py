#!/usr/bin/env python3
"""The package made again, elsewhere and otherwise, is the same bytes.

  repackage.py ARGS ZIP MSI WORK

ARGS is the build's make_package.args, and ZIP and MSI the zip and the
installer package the build made with them. The programs are copied into two
other folders under WORK, and both are made from each copy, in time zones
fourteen hours either side of UTC, with another umask and a reversed
environment order: each must be ZIP and MSI, byte for byte. Whatever of the moment, the place or the folder leaks into the
zip shows here without building anything twice.
"""

import os
import shutil
import subprocess
import sys

MAKE_PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "package", "make_package.py")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    args_file, zip_path, msi_path, work = sys.argv[1:]
    with open(args_file, encoding="utf-8") as f:
        args = [line for line in f.read().split("\n") if line]
    expected = {}
    for path in (zip_path, msi_path):
        with open(path, "rb") as f:
            expected[path] = f.read()

    shutil.rmtree(work, ignore_errors=True)
    failures = []
    for run, (zone, umask) in enumerate([("VEK-14", 0o077), ("VEK+14", 0o002)]):
        folder = os.path.join(work, f"folder {run} con espacio")
        os.makedirs(folder)
        moved = list(args)
        for i, arg in enumerate(args):
            if i > 0 and args[i - 1] == "--program":
                moved[i] = shutil.copy(arg, folder)
        outputs = {path: os.path.join(folder, os.path.basename(path)) for path in expected}
        environment = dict(reversed(list(os.environ.items())), TZ=zone)
        previous = os.umask(umask)
        try:
            subprocess.run([sys.executable, MAKE_PACKAGE, *moved, "--output", outputs[zip_path],
                            "--msi", outputs[msi_path]], check=True, env=environment)
        finally:
            os.umask(previous)
        for path, output in outputs.items():
            with open(output, "rb") as f:
                again = f.read()
            print(f"{output}: {len(again)} bytes, {'the same' if again == expected[path] else 'DIFFERENT'}")
            if again != expected[path]:
                failures.append(output)
    if failures:
        sys.exit(f"not the package the build made: {failures}")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
