#!/usr/bin/env python3
"""Builds VekDns's icons from the real grids with make_ico.py and reads the
.ico files back with an independent decoder, so a mistake in the writer
(nibble order, bottom-up rows, palette byte order, mask bits, directory
offsets) or in the drawings themselves shows up here rather than as a
garbled icon on Windows.

Run: python3 tools/icons/test_make_ico.py
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
RES = os.path.join(ROOT, "src", "ui", "res")
SCRIPT = os.path.join(HERE, "make_ico.py")

WINDOW_GRIDS = ["window-16.txt"]
BROWSE_GRIDS = ["browse-16.txt", "browse-32.txt"]
WINDOW_TRANSPARENT = 125


def read_grid(name):
    """(rows, legend) of a grid file: rows as strings, legend mapping each
    palette character to the RGB the file's own comment promises."""
    rows, legend = [], {}
    with open(os.path.join(RES, name), encoding="ascii") as f:
        for line in f:
            line = line.rstrip()
            if line.startswith("#"):
                for ch, rgb in re.findall(r"\b([0-9A-F]) [a-z]+ ([0-9A-F]{6})\b",
                                          line):
                    legend[ch] = tuple(bytes.fromhex(rgb))
            elif line:
                rows.append(line)
    return rows, legend


def run_tool(*args):
    return subprocess.run([sys.executable, SCRIPT] + list(args),
                          capture_output=True, text=True)


def decode_ico(data):
    """A list of images, each a dict with the directory entry's fields and
    the decoded pixels: rows top-down of (rgb, transparent)."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert reserved == 0 and kind == 1, "not an icon file"
    images = []
    for i in range(count):
        w, h, colours, res0, planes, bpp, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        assert offset + size <= len(data), "image %d runs past the file" % i
        blob = data[offset:offset + size]
        (hsize, bw, bh, bplanes, bbits, comp, _img, _xr, _yr, used,
         _imp) = struct.unpack_from("<IiiHHIIiiII", blob, 0)
        ncol = used or (1 << bbits)
        pal_bytes = blob[hsize:hsize + 4 * ncol]
        palette = [(pal_bytes[4 * k + 2], pal_bytes[4 * k + 1],
                    pal_bytes[4 * k]) for k in range(ncol)]
        xor_stride = ((bw * bbits + 31) // 32) * 4
        and_stride = ((bw + 31) // 32) * 4
        rows = bh // 2
        xor_at = hsize + 4 * ncol
        and_at = xor_at + xor_stride * rows
        pixels, indices = [], []
        for y in range(rows):
            src = rows - 1 - y  # stored bottom-up
            xrow = blob[xor_at + src * xor_stride:][:xor_stride]
            arow = blob[and_at + src * and_stride:][:and_stride]
            prow, irow = [], []
            for x in range(bw):
                byte = xrow[x // 2]
                idx = (byte >> 4) if x % 2 == 0 else (byte & 0x0F)
                masked = bool(arow[x // 8] & (0x80 >> (x % 8)))
                prow.append((palette[idx], masked))
                irow.append(idx)
            pixels.append(prow)
            indices.append(irow)
        images.append(dict(
            entry=(w, h, colours, res0, planes, bpp, size, offset),
            header=(hsize, bw, bh, bplanes, bbits, comp),
            blob_len=len(blob), expected_len=and_at + and_stride * rows,
            pixels=pixels, indices=indices))
    return images


class IconBuildTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.icons = {}
        for out, grids in (("window.ico", WINDOW_GRIDS),
                           ("browse.ico", BROWSE_GRIDS)):
            path = os.path.join(cls.tmp.name, out)
            r = run_tool(path, *[os.path.join(RES, g) for g in grids])
            if r.returncode != 0:
                raise AssertionError("make_ico.py failed for %s: %s"
                                     % (out, r.stderr))
            with open(path, "rb") as f:
                cls.icons[out] = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def check_icon(self, name, grids):
        data = self.icons[name]
        images = decode_ico(data)
        self.assertEqual(len(images), len(grids))
        end = 6 + 16 * len(images)
        for img, grid_name in zip(images, grids):
            rows, legend = read_grid(grid_name)
            size = len(rows)
            with self.subTest(grid=grid_name):
                self.assertIn(size, (16, 32))
                w, h, colours, res0, planes, bpp, length, offset = img["entry"]
                self.assertEqual((w, h, colours, res0, planes, bpp),
                                 (size, size, 16, 0, 1, 4))
                # Images follow the directory back to back, nothing lost.
                self.assertEqual(offset, end)
                end = offset + length
                self.assertEqual(img["header"],
                                 (40, size, 2 * size, 1, 4, 0))
                self.assertEqual(img["blob_len"], img["expected_len"])
                self.assertEqual(len(legend), 16,
                                 "legend in %s is incomplete" % grid_name)
                for y, row in enumerate(rows):
                    self.assertEqual(len(row), size)
                    for x, ch in enumerate(row):
                        rgb, masked = img["pixels"][y][x]
                        where = "%s pixel (%d,%d)" % (grid_name, x, y)
                        if ch == ".":
                            self.assertTrue(masked, where + " not masked")
                            self.assertEqual(img["indices"][y][x], 0,
                                             where + " colour under mask")
                        else:
                            self.assertFalse(masked, where + " masked")
                            self.assertEqual(rgb, legend[ch.upper()], where)
        self.assertEqual(end, len(data))
        return images

    def test_window_icon(self):
        (img,) = self.check_icon("window.ico", WINDOW_GRIDS)
        transparent = sum(m for row in img["pixels"] for _, m in row)
        self.assertEqual(transparent, WINDOW_TRANSPARENT)

    def test_browse_icon_has_16_then_32(self):
        images = self.check_icon("browse.ico", BROWSE_GRIDS)
        self.assertEqual([i["entry"][0] for i in images], [16, 32])

    def test_counts_option_reports_window_transparency(self):
        r = run_tool("--counts", os.path.join(RES, "window-16.txt"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stdout, r"\b%d transparent" % WINDOW_TRANSPARENT)

    def test_png_preview_dimensions(self):
        out = os.path.join(self.tmp.name, "b32.png")
        r = run_tool("--png", out, "--scale", "3",
                     os.path.join(RES, "browse-32.txt"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as f:
            head = f.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", head[16:24]), (96, 96))


class BadGridTest(unittest.TestCase):
    """A broken drawing must stop the build, say where, and leave no icon
    behind for the resource compiler to pick up."""

    def attempt(self, text):
        with tempfile.TemporaryDirectory() as tmp:
            grid = os.path.join(tmp, "bad.txt")
            out = os.path.join(tmp, "bad.ico")
            with open(grid, "w") as f:
                f.write(text)
            r = run_tool(out, grid)
            self.assertNotEqual(r.returncode, 0)
            self.assertFalse(os.path.exists(out), "partial .ico left behind")
            return r.stderr

    def test_unknown_character(self):
        rows = ["." * 16] * 16
        rows[5] = "." * 7 + "G" + "." * 8
        err = self.attempt("# legend\n" + "\n".join(rows) + "\n")
        self.assertIn("bad.txt:7:8", err)  # line 7 counts the comment
        self.assertIn("'G'", err)

    def test_short_row(self):
        rows = ["." * 16] * 16
        rows[3] = "." * 15
        err = self.attempt("\n".join(rows) + "\n")
        self.assertIn("bad.txt:4", err)
        self.assertIn("15 pixels wide", err)

    def test_not_square(self):
        err = self.attempt("\n".join(["." * 20] * 20) + "\n")
        self.assertIn("20 pixel rows", err)

    def test_wrong_height(self):
        err = self.attempt("\n".join(["." * 16] * 15) + "\n")
        self.assertIn("15 pixel rows", err)


if __name__ == "__main__":
    unittest.main()
