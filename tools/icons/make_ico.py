#!/usr/bin/env python3
"""Build VekDns's .ico files from the text pixel grids in src/ui/res.

The icons live in the repository as plain text so they can be reviewed and
edited in any editor: one character per pixel, one line per row, hex digits
0-F naming the standard Windows 16-colour palette and '.' meaning
transparent.  Lines starting with '#' are comments.

Usage:
  make_ico.py [--counts] OUTPUT.ico GRID.txt [GRID.txt ...]
      Write one .ico holding one 4-bpp image per grid, in the given order.
  make_ico.py --png OUTPUT.png [--scale N] GRID.txt
      Render one grid as an enlarged PNG, to look at a drawing while
      editing it (transparent pixels become a light checkerboard).
  make_ico.py --counts GRID.txt [GRID.txt ...]
      Only print the number of transparent pixels in each grid.
"""

import argparse
import struct
import sys
import zlib

# The standard Windows 16-colour palette, indexed by the grid's hex digit.
PALETTE = [
    (0x00, 0x00, 0x00),  # 0 black
    (0x80, 0x00, 0x00),  # 1 maroon
    (0x00, 0x80, 0x00),  # 2 green
    (0x80, 0x80, 0x00),  # 3 olive
    (0x00, 0x00, 0x80),  # 4 navy
    (0x80, 0x00, 0x80),  # 5 purple
    (0x00, 0x80, 0x80),  # 6 teal
    (0xC0, 0xC0, 0xC0),  # 7 silver
    (0x80, 0x80, 0x80),  # 8 grey
    (0xFF, 0x00, 0x00),  # 9 red
    (0x00, 0xFF, 0x00),  # A lime
    (0xFF, 0xFF, 0x00),  # B yellow
    (0x00, 0x00, 0xFF),  # C blue
    (0xFF, 0x00, 0xFF),  # D fuchsia
    (0x00, 0xFF, 0xFF),  # E cyan
    (0xFF, 0xFF, 0xFF),  # F white
]

TRANSPARENT = "."
SIZES = (16, 32)


class GridError(Exception):
    """A grid file that cannot be turned into an icon image."""


def parse_grid(text, name="<grid>"):
    """Return the grid as a list of rows, each a list of palette indices
    (0-15) or None for a transparent pixel."""
    rows = []
    for lineno, raw in enumerate(text.splitlines(), 1):
        line = raw.rstrip("\r\n").rstrip()
        if not line or line.startswith("#"):
            continue
        row = []
        for col, ch in enumerate(line, 1):
            if ch == TRANSPARENT:
                row.append(None)
            elif ch in "0123456789ABCDEFabcdef":
                row.append(int(ch, 16))
            else:
                raise GridError(
                    "%s:%d:%d: unknown pixel character %r (use 0-F or '.')"
                    % (name, lineno, col, ch))
        rows.append((lineno, row))

    if not rows:
        raise GridError("%s: no pixel rows found" % name)
    size = len(rows)
    if size not in SIZES:
        raise GridError("%s: %d pixel rows; an icon must be 16 or 32 rows"
                        % (name, size))
    for lineno, row in rows:
        if len(row) != size:
            raise GridError(
                "%s:%d: row is %d pixels wide; a %dx%d icon needs %d"
                % (name, lineno, len(row), size, size, size))
    return [row for _, row in rows]


def load_grid(path):
    try:
        with open(path, encoding="ascii") as f:
            text = f.read()
    except UnicodeDecodeError:
        raise GridError("%s: file is not plain ASCII" % path)
    return parse_grid(text, path)


def transparent_count(grid):
    return sum(1 for row in grid for px in row if px is None)


def _row_bytes(bits_per_row):
    # DIB rows are padded to a multiple of 4 bytes.
    return ((bits_per_row + 31) // 32) * 4


def dib_image(grid):
    """The icon directory's image data for one grid: a BITMAPINFOHEADER,
    the palette, the 4-bpp XOR bitmap and the 1-bpp AND mask, both stored
    bottom-up."""
    size = len(grid)
    xor_stride = _row_bytes(size * 4)
    and_stride = _row_bytes(size)

    xor = bytearray()
    mask = bytearray()
    for row in reversed(grid):
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, px in enumerate(row):
            if px is None:
                # Transparent: colour 0 under a set mask bit, so the screen
                # shows through unchanged.
                bits[x // 8] |= 0x80 >> (x % 8)
                px = 0
            if x % 2 == 0:
                line[x // 2] |= px << 4
            else:
                line[x // 2] |= px
        xor += line
        mask += bits

    header = struct.pack(
        "<IiiHHIIiiII",
        40,            # biSize
        size,          # biWidth
        size * 2,      # biHeight: XOR and AND bitmaps stacked
        1,             # biPlanes
        4,             # biBitCount
        0,             # biCompression = BI_RGB
        len(xor) + len(mask),
        0, 0,          # resolution, unused for icons
        16,            # biClrUsed
        0)             # biClrImportant
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0)
                       for r, g, b in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def build_ico(grids):
    images = [dib_image(g) for g in grids]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for grid, data in zip(grids, images):
        size = len(grid)
        out += struct.pack(
            "<BBBBHHII",
            size, size,  # width, height (both < 256, stored directly)
            16,          # colours in the palette
            0,           # reserved
            1,           # planes
            4,           # bits per pixel
            len(data),
            offset)
        offset += len(data)
    for data in images:
        out += data
    return bytes(out)


def build_png(grid, scale):
    """An enlarged RGB preview; transparency is drawn as a pale
    checkerboard so it can be told apart from white and silver."""
    size = len(grid)
    raw = bytearray()
    for y in range(size * scale):
        raw.append(0)  # filter type: none
        row = grid[y // scale]
        for x in range(size * scale):
            px = row[x // scale]
            if px is None:
                cell = ((x // max(1, scale // 2)) + (y // max(1, scale // 2))) % 2
                raw += bytes((0xE8, 0xD8, 0xF0) if cell else (0xF8, 0xF0, 0xFF))
            else:
                raw += bytes(PALETTE[px])

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data
                + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", size * scale, size * scale, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def main(argv=None):
    p = argparse.ArgumentParser(
        description="Turn VekDns text pixel grids into .ico files.")
    p.add_argument("--png", metavar="OUT.png",
                   help="render the single GRID to an enlarged PNG preview")
    p.add_argument("--scale", type=int, default=16,
                   help="pixels per grid cell in the PNG preview (default 16)")
    p.add_argument("--counts", action="store_true",
                   help="print the transparent-pixel count of each grid")
    p.add_argument("files", nargs="+", metavar="FILE",
                   help="OUTPUT.ico followed by grids, or just grids with "
                        "--png / --counts")
    args = p.parse_args(argv)

    try:
        if args.png:
            if len(args.files) != 1:
                p.error("--png takes exactly one grid")
            grid = load_grid(args.files[0])
            if args.scale < 1:
                p.error("--scale must be at least 1")
            with open(args.png, "wb") as f:
                f.write(build_png(grid, args.scale))
            if args.counts:
                print("%s: %d transparent" % (args.files[0],
                                              transparent_count(grid)))
            return 0

        if args.files[0].lower().endswith(".ico"):
            output, grid_paths = args.files[0], args.files[1:]
            if not grid_paths:
                p.error("no grid files given for %s" % output)
        elif args.counts:
            output, grid_paths = None, args.files
        else:
            p.error("the first argument must be the output .ico file")

        grids = [load_grid(path) for path in grid_paths]
        if args.counts:
            for path, grid in zip(grid_paths, grids):
                print("%s: %dx%d, %d transparent"
                      % (path, len(grid), len(grid), transparent_count(grid)))
        if output:
            data = build_ico(grids)
            with open(output, "wb") as f:
                f.write(data)
    except GridError as e:
        print("make_ico.py: error: %s" % e, file=sys.stderr)
        return 1
    except OSError as e:
        print("make_ico.py: error: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
