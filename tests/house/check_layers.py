#!/usr/bin/env python3
"""The house's layers, held against the code.

  check_layers.py SOURCE_DIR

Each folder of src/ may include only the headers of the folders it stands on,
the console program's (src/cli) and the window's (src/ui) never each other's;
the console program's CMake file links nothing of the window's; and no file
includes, through any chain of includes, a header of its own (a source and
its header counted as one file).
"""

import os
import re
import sys
import unittest

# Each folder, and the folders whose headers it may include besides its own.
LAYERS = {
    "runtime": set(),
    "text": set(),
    "store": {"text"},
    "win32": {"text", "store"},
    "common": {"text", "store", "win32"},
    "ui": {"text", "store", "win32", "common"},
    "cli": {"text", "store", "win32", "common"},
    "app": {"text", "store", "win32", "common", "ui"},
}
# Targets of src/ui's CMake file, which the console program must not link.
WINDOW_TARGETS = ("vekui", "vekworkflow", "vekresources")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE = None


def source_files():
    root = os.path.join(SOURCE, "src")
    for folder in sorted(os.listdir(root)):
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if name.endswith((".h", ".cpp")):
                yield folder, name, os.path.join(path, name)


def headers():
    """Each header's name, to the folder that holds it."""
    found = {}
    for folder, name, _ in source_files():
        if name.endswith(".h"):
            found.setdefault(name, set()).add(folder)
    return found


def includes(path):
    with open(path, encoding="utf-8") as f:
        return INCLUDE.findall(f.read())


class Layers(unittest.TestCase):
    def test_every_header_name_is_one_file(self):
        for name, folders in headers().items():
            self.assertEqual(len(folders), 1, f"{name} is in {sorted(folders)}")

    def test_each_folder_includes_only_what_it_stands_on(self):
        where = headers()
        for folder, name, path in source_files():
            self.assertIn(folder, LAYERS, f"src/{folder} is in no layer")
            for header in includes(path):
                for other in where.get(os.path.basename(header), ()):
                    if other != folder:
                        self.assertIn(other, LAYERS[folder], f"src/{folder}/{name} includes src/{other}/{header}")

    def test_the_console_program_links_nothing_of_the_window(self):
        with open(os.path.join(SOURCE, "src", "cli", "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
        for target in WINDOW_TARGETS:
            self.assertNotRegex(text, rf"\b{target}\b", f"src/cli/CMakeLists.txt names {target}")
        self.assertNotIn("src/ui", text)

    def test_no_loop_of_includes(self):
        where = headers()
        unit = lambda folder, name: f"{folder}/{os.path.splitext(name)[0]}"
        edges = {}
        for folder, name, path in source_files():
            targets = edges.setdefault(unit(folder, name), set())
            for header in includes(path):
                base = os.path.basename(header)
                for other in where.get(base, ()):
                    target = unit(other, base)
                    if target != unit(folder, name):
                        targets.add(target)
        state = {}

        def visit(node, trail):
            state[node] = "open"
            for target in sorted(edges.get(node, ())):
                if state.get(target) == "open":
                    self.fail("a loop of includes: " + " -> ".join(trail[trail.index(target):] + [target]))
                if target not in state:
                    visit(target, trail + [target])
            state[node] = "done"

        for node in sorted(edges):
            if node not in state:
                visit(node, [node])


if __name__ == "__main__":
    SOURCE = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
