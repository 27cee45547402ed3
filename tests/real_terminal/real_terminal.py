#!/usr/bin/env python3
"""rupa in real terminals, looked at.

Starts rupa inside a real terminal (xterm, mlterm, kitty, tmux inside xterm or mlterm) on an
Xvfb display of its own with openbox as the window manager, drives it with keys and clicks
(xdotool), takes screenshots of the terminal window (ImageMagick's import) and holds each
against `rupa-headless --png` of the same screen: every part of the picture (title, file list
or board, clue panel, clock) must be there, at its place, in its colour. CASES is the table.

How a screenshot is compared (compare()): the picture's rectangle in the window follows from
the terminal's border, its cell size and the size rule rupa draws by (placements()). The
640 x 400 picture is cut into 8 x 8 blocks; a block of the shot is the screen pixels that
picture block lands on. A block is lit when enough of its pixels are not black, and solid when
most are. Per region of the layout (REGIONS), the blocks lit in the reference must be lit in
the shot (recall), the shot's lit blocks must be lit in the reference (precision), the
reference's solid blocks (the file list's bar, filled cells, the clock's face) must be solid,
and the region's main colour must be its main colour in the shot. Blocks, not pixels, so that
the terminal's own font and the character picture's dots and block characters still match the
PC-98 glyphs and grid lines (a block may be matched within its text cell and a column either
side); regions, so that a part missing, moved or blank is named. Last, the whole picture must
match best where it is, not moved by a column or a row (compare_alignment()).

usage:
  real_terminal.py cases                          the table: each case's name and ctest labels
  real_terminal.py run CASE --build DIR --source DIR [--out DIR]
  real_terminal.py compare SHOT.png REFERENCE.png X,Y,W,H [--rows FIRST,SHOWN]

`run` exits 0 when every screen matches, 1 when one does not, 77 (ctest's skip) when the case
cannot run here (a program missing, a terminal that does not start under Xvfb), saying why.
Screenshots, references and side-by-side pictures of each screen are left in --out.
"""
from __future__ import annotations

import argparse
import dataclasses
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from array import array

PICTURE_WIDTH = 640
TEXT_ROWS, TEXT_CELL_HEIGHT = 25, 16
BLOCK = 8  # picture pixels a side
BLOCKS_ACROSS = PICTURE_WIDTH // BLOCK
SKIP = 77

# ---------------------------------------------------------------------------------------------
# Images


@dataclasses.dataclass
class Image:
    width: int
    height: int
    pixels: array  # 0x00BBGGRR per pixel, row by row

    @staticmethod
    def load(path: str) -> "Image":
        """A PNG (or any picture ImageMagick reads), by way of a PAM stream."""
        data = subprocess.run(["convert", path + "[0]", "-alpha", "opaque", "-depth", "8",
                               "pam:-"], check=True, capture_output=True).stdout
        header, _, body = data.partition(b"ENDHDR\n")
        fields = dict(line.split(b" ", 1) for line in header.splitlines()[1:] if b" " in line)
        width, height = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"])
        if int(fields[b"DEPTH"]) != 4 or len(body) < 4 * width * height:
            raise ValueError("%s: not an 8-bit RGBA picture" % path)
        pixels = array("I")
        pixels.frombytes(body[:4 * width * height])
        if sys.byteorder != "little":
            pixels.byteswap()
        return Image(width, height, pixels)

    @staticmethod
    def blank(width: int, height: int, rgb=(0, 0, 0)) -> "Image":
        return Image(width, height, array("I", [pack(rgb)]) * (width * height))

    def save(self, path: str) -> None:
        pixels = array("I", self.pixels)
        if sys.byteorder != "little":
            pixels.byteswap()
        subprocess.run(["convert", "-size", "%dx%d" % (self.width, self.height), "-depth", "8",
                        "rgba:-", "-alpha", "off", path], input=pixels.tobytes(), check=True)

    def fill(self, x: int, y: int, width: int, height: int, rgb) -> None:
        value = pack(rgb)
        for row in range(max(0, y), min(self.height, y + height)):
            start = row * self.width
            left, right = max(0, x), min(self.width, x + width)
            if left < right:
                self.pixels[start + left:start + right] = array("I", [value]) * (right - left)

    def scaled(self, width: int, height: int) -> "Image":
        """Resized by area averaging, as rupa scales its picture (a 1-pixel line made smaller
        is a fainter line): a terminal's picture, for tests."""
        def weights(source: int, target: int):
            # For each target pixel: (source pixel, share of it) over the span it covers.
            out = []
            for i in range(target):
                left, right = i * source / target, (i + 1) * source / target
                out.append([(j, min(right, j + 1) - max(left, j))
                            for j in range(int(left), min(source, int(-(-right // 1))))
                            if min(right, j + 1) > max(left, j)])
            return out

        columns, rows = weights(self.width, width), weights(self.height, height)
        out = array("I")
        for row_weights in rows:
            for column_weights in columns:
                r = g = b = total = 0.0
                for y, wy in row_weights:
                    base = y * self.width
                    for x, wx in column_weights:
                        value, w = self.pixels[base + x], wx * wy
                        r += (value & 0xFF) * w
                        g += (value >> 8 & 0xFF) * w
                        b += (value >> 16 & 0xFF) * w
                        total += w
                out.append(pack((round(r / total), round(g / total), round(b / total))))
        return Image(width, height, out)

    def paste(self, other: "Image", x: int, y: int) -> None:
        for row in range(other.height):
            if 0 <= y + row < self.height:
                left, right = max(0, x), min(self.width, x + other.width)
                if left < right:
                    target = (y + row) * self.width
                    source = row * other.width
                    self.pixels[target + left:target + right] = \
                        other.pixels[source + left - x:source + right - x]


def pack(rgb) -> int:
    return rgb[0] | rgb[1] << 8 | rgb[2] << 16 | 0xFF000000


def unpack(value: int):
    return value & 0xFF, value >> 8 & 0xFF, value >> 16 & 0xFF


# ---------------------------------------------------------------------------------------------
# Colours: each pixel is background (dark) or one of a few classes, so that a terminal's palette
# (xterm's yellow is 205,205,0) still names the colour the picture has.

# Grey and white are one class: a white stroke scaled down to 3/4 is grey.
CLASSES = ("black", "grey or white", "red", "yellow", "green", "cyan", "blue", "magenta")
DARK = 64  # a pixel whose brightest channel is below this is background


def colour_class(value: int) -> int:
    r, g, b = unpack(value)
    high, low = max(r, g, b), min(r, g, b)
    if high < DARK:
        return 0
    if (high - low) * 10 < high * 3:
        return 1
    if high == r:
        hue = 60 * (g - b) / (high - low)
    elif high == g:
        hue = 120 + 60 * (b - r) / (high - low)
    else:
        hue = 240 + 60 * (r - g) / (high - low)
    hue %= 360
    for limit, index in ((30, 2), (90, 3), (150, 4), (210, 5), (270, 6), (330, 7)):
        if hue < limit:
            return index
    return 2


# ---------------------------------------------------------------------------------------------
# Where the picture lies in the screenshot


@dataclasses.dataclass
class Placement:
    """The picture's text rows first_row .. first_row + shown_rows, in shot pixels."""
    x: float
    y: float
    width: float
    height: float
    first_row: int = 0
    shown_rows: int = TEXT_ROWS
    name: str = ""


def fit_picture(area_width: int, area_height: int, source_height: int):
    """The picture's size in an area: the largest whole scale, or a fraction that fills one
    side where no whole scale fits or the area is over 9/8 of the largest that does."""
    whole = min(area_width // PICTURE_WIDTH, area_height // source_height)
    width_bound = area_width * source_height <= area_height * PICTURE_WIDTH
    numerator, denominator = (area_width, PICTURE_WIDTH) if width_bound else (area_height,
                                                                              source_height)
    if whole >= 1 and numerator * 8 <= denominator * whole * 9:
        return PICTURE_WIDTH * whole, source_height * whole
    if width_bound:
        return area_width, max(1, area_width * source_height // PICTURE_WIDTH)
    return max(1, area_height * PICTURE_WIDTH // source_height), area_height


def pixel_placement(left: int, top: int, columns: int, rows: int, cell_width: int,
                    cell_height: int, limit=None, name="", whole_scale=False) -> Placement:
    """An image picture (sixel, kitty): sized to the cells' pixels (or within a limit on the
    image's size, at the rule's size there or at the largest whole scale), centred in whole
    cells."""
    shown = min(rows, TEXT_ROWS)
    area_width, area_height = columns * cell_width, rows * cell_height
    fit_width, fit_height = area_width, area_height
    if limit:
        fit_width, fit_height = min(fit_width, limit[0]), min(fit_height, limit[1])
    width, height = fit_picture(fit_width, fit_height, shown * TEXT_CELL_HEIGHT)
    scale = min(fit_width // PICTURE_WIDTH, fit_height // (shown * TEXT_CELL_HEIGHT))
    if whole_scale and scale >= 1:
        width, height = PICTURE_WIDTH * scale, shown * TEXT_CELL_HEIGHT * scale
    x = (area_width - width) // 2 // cell_width * cell_width
    y = (area_height - height) // 2 // cell_height * cell_height
    return Placement(left + x, top + y, width, height, 0, shown, name)


def cell_placement(left: int, top: int, columns: int, rows: int, cell_width: int,
                   cell_height: int, name="") -> Placement:
    """The character picture: a text cell to a terminal cell, or to k x k of them where the
    terminal holds the screen k times each way, centred in whole cells."""
    grow = max(1, min(columns // 80, rows // TEXT_ROWS))
    shown = min(rows // grow, TEXT_ROWS)
    x = (columns - 80 * grow) // 2
    y = max(0, (rows - TEXT_ROWS * grow) // 2)
    return Placement(left + x * cell_width, top + y * cell_height, 80 * grow * cell_width,
                     shown * grow * cell_height, 0, shown, name)


# ---------------------------------------------------------------------------------------------
# Blocks and regions


@dataclasses.dataclass
class Blocks:
    """Per 8 x 8 picture block: pixels seen, pixels not dark, and those per colour class."""
    rows: int  # block rows held (two per text row shown)
    first: int  # the picture's block row of the first
    seen: list
    lit: list
    classes: list  # len(CLASSES) counts per block

    def coverage(self, index: int) -> float:
        return self.lit[index] / self.seen[index] if self.seen[index] else 0.0


def measure(image: Image, placement: Placement) -> Blocks:
    rows = 2 * placement.shown_rows
    first = 2 * placement.first_row
    count = rows * BLOCKS_ACROSS
    seen, lit = [0] * count, [0] * count
    classes = [0] * (count * len(CLASSES))
    x_scale = placement.width / PICTURE_WIDTH
    y_scale = placement.height / (placement.shown_rows * TEXT_CELL_HEIGHT)
    # A shot pixel belongs to the block its centre falls in.
    column_block = []
    for x in range(image.width):
        picture_x = (x + 0.5 - placement.x) / x_scale
        column_block.append(int(picture_x // BLOCK) if 0 <= picture_x < PICTURE_WIDTH else -1)
    cache = {}
    for y in range(image.height):
        picture_y = (y + 0.5 - placement.y) / y_scale
        block_row = int(picture_y // BLOCK)
        if picture_y < 0 or block_row >= rows:
            continue
        row = image.pixels[y * image.width:(y + 1) * image.width]
        base = block_row * BLOCKS_ACROSS
        for x, value in enumerate(row):
            column = column_block[x]
            if column < 0:
                continue
            index = base + column
            seen[index] += 1
            kind = cache.get(value)
            if kind is None:
                kind = cache[value] = colour_class(value)
            if kind:
                lit[index] += 1
                classes[index * len(CLASSES) + kind] += 1
    return Blocks(rows, first, seen, lit, classes)


@dataclasses.dataclass
class Region:
    name: str
    left: int
    top: int
    right: int
    bottom: int  # picture pixels, multiples of 8
    colour: bool = True  # whether its main colour is checked


# The program's layout: where each part of its screens lies in the picture.
REGIONS = (
    Region("title", 104, 0, 312, 40),
    Region("name", 104, 40, 360, 80),  # the puzzle's title in play
    Region("list or board", 104, 80, 360, 344, colour=False),
    Region("clock", 0, 80, 104, 184),
    Region("coordinates", 0, 184, 104, 224),
    Region("clue panel", 360, 0, 640, 304, colour=False),
    Region("column clue heading", 360, 0, 640, 40),
    Region("row clue heading", 360, 184, 640, 216),
    Region("bottom", 0, 344, 640, 400),
)

# A block is drawn when this much of it is not dark; a block counts as matching one that is
# drawn when it holds anything at all (a terminal's 1-pixel dash covers less of a block than
# the picture's rule does).
LIT, TOUCHED = 0.06, 0.015
SOLID_REFERENCE, SOLID_SHOT = 0.7, 0.4
RECALL, PRECISION, SOLID_KEPT = 0.7, 0.6, 0.75
COLOUR_KEPT = 0.4  # of the reference's share of its main colour
STRAY_BLOCKS = 3  # lit blocks allowed where the reference has none


@dataclasses.dataclass
class RegionResult:
    region: str
    failures: list
    figures: str


def region_blocks(blocks: Blocks, region: Region):
    for block_row in range(region.top // BLOCK, region.bottom // BLOCK):
        held = block_row - blocks.first
        if not 0 <= held < blocks.rows:
            continue
        for column in range(region.left // BLOCK, region.right // BLOCK):
            yield held * BLOCKS_ACROSS + column


def nearby(blocks: Blocks, index: int) -> float:
    """The largest coverage in the block's text cell (both halves) and the cells beside it:
    where in its cell a character sits (a dash, a dot) is the font's business, and the
    character picture draws in whole cells what the PC-98 picture draws a few pixels off."""
    row, column = divmod(index, BLOCKS_ACROSS)
    top = row - row % 2
    best = 0.0
    for r in (top, top + 1):
        if 0 <= r < blocks.rows:
            for c in range(max(0, column - 1), min(BLOCKS_ACROSS, column + 2)):
                best = max(best, blocks.coverage(r * BLOCKS_ACROSS + c))
    return best


def compare_region(reference: Blocks, shot: Blocks, region: Region) -> RegionResult:
    indices = list(region_blocks(reference, region))
    failures = []
    if not indices:
        return RegionResult(region.name, failures, "not shown")
    unseen = [i for i in indices if shot.seen[i] == 0]
    if unseen:
        failures.append("%d of its blocks lie outside the terminal window" % len(unseen))
    lit_reference = [i for i in indices if reference.coverage(i) > LIT]
    lit_shot = [i for i in indices if shot.coverage(i) > LIT]
    figures = ["lit %d/%d" % (len(lit_shot), len(lit_reference))]
    if lit_reference:
        found = sum(1 for i in lit_reference if nearby(shot, i) > TOUCHED)
        recall = found / len(lit_reference)
        figures.append("recall %.2f" % recall)
        if recall < RECALL:
            failures.append("only %d of the %d blocks drawn there are drawn (%.0f%%)" %
                            (found, len(lit_reference), 100 * recall))
    if lit_shot and lit_reference:
        placed = sum(1 for i in lit_shot if nearby(reference, i) > TOUCHED)
        precision = placed / len(lit_shot)
        figures.append("precision %.2f" % precision)
        if precision < PRECISION:
            failures.append("%d of its %d drawn blocks belong elsewhere (%.0f%%)" %
                            (len(lit_shot) - placed, len(lit_shot), 100 * (1 - precision)))
    elif len(lit_shot) > STRAY_BLOCKS:
        failures.append("%d blocks drawn where the picture has nothing" % len(lit_shot))
    solid = [i for i in indices if reference.coverage(i) >= SOLID_REFERENCE]
    if solid:
        kept = sum(1 for i in solid if shot.coverage(i) >= SOLID_SHOT) / len(solid)
        figures.append("solid %.2f of %d" % (kept, len(solid)))
        if kept < SOLID_KEPT:
            failures.append("only %.0f%% of its %d solid blocks are solid (bar, fills, face)" %
                            (100 * kept, len(solid)))
    if region.colour and lit_reference:
        main, share = main_colour(reference, indices)
        shot_share = colour_share(shot, indices, main)
        figures.append("%s %.2f/%.2f" % (CLASSES[main], shot_share, share))
        if shot_share < COLOUR_KEPT * share:
            failures.append("its colour is %s in %.0f%% of what is drawn, against %.0f%%" %
                            (CLASSES[main], 100 * shot_share, 100 * share))
    return RegionResult(region.name, failures, ", ".join(figures))


def colour_totals(blocks: Blocks, indices):
    totals = [0] * len(CLASSES)
    for i in indices:
        for kind in range(1, len(CLASSES)):
            totals[kind] += blocks.classes[i * len(CLASSES) + kind]
    return totals


def main_colour(blocks: Blocks, indices):
    totals = colour_totals(blocks, indices)
    drawn = sum(totals) or 1
    main = max(range(1, len(CLASSES)), key=lambda kind: totals[kind])
    return main, totals[main] / drawn


def colour_share(blocks: Blocks, indices, kind: int) -> float:
    totals = colour_totals(blocks, indices)
    return totals[kind] / (sum(totals) or 1)


SHIFTS = [(dx, dy) for dy in (-2, 0, 2) for dx in range(-2, 3)]
ALIGNED = 0.98  # of the best shift's score, for the picture to be where it belongs


def shift_score(reference: Blocks, shot: Blocks, dx: int, dy: int) -> int:
    """Blocks lit in the reference that the shot, moved by dx, dy blocks, touches."""
    score = 0
    for index, seen in enumerate(reference.seen):
        if not seen or reference.coverage(index) <= LIT:
            continue
        row, column = divmod(index, BLOCKS_ACROSS)
        row, column = row + dy, column + dx
        if 0 <= row < shot.rows and 0 <= column < BLOCKS_ACROSS and \
                shot.coverage(row * BLOCKS_ACROSS + column) > TOUCHED:
            score += 1
    return score


def compare_alignment(reference: Blocks, shot: Blocks) -> RegionResult:
    """The whole picture against itself moved a block or two and a text row: the place that
    matches best must be where it belongs, so a picture off by a column does not pass on the
    regions' tolerance."""
    scores = {shift: shift_score(reference, shot, *shift) for shift in SHIFTS}
    best = max(scores, key=scores.get)
    figures = "at its place %d, best %d moved %d,%d blocks" % (scores[(0, 0)], scores[best],
                                                              *best)
    failures = []
    if scores[(0, 0)] < ALIGNED * scores[best]:
        failures.append("it matches best moved by %d, %d blocks (%d against %d in place)" %
                        (best[0], best[1], scores[best], scores[(0, 0)]))
    return RegionResult("alignment", failures, figures)


@dataclasses.dataclass
class Verdict:
    placement: Placement
    regions: list

    @property
    def failures(self):
        return ["%s: %s" % (r.region, f) for r in self.regions for f in r.failures]

    @property
    def ok(self) -> bool:
        return not self.failures

    def report(self) -> str:
        lines = ["placement %s: x %.0f y %.0f, %.0f x %.0f, text rows %d..%d" %
                 (self.placement.name or "-", self.placement.x, self.placement.y,
                  self.placement.width, self.placement.height, self.placement.first_row,
                  self.placement.first_row + self.placement.shown_rows - 1)]
        for r in self.regions:
            lines.append("  %-20s %-4s %s" % (r.region, "ok" if not r.failures else "FAIL",
                                              r.figures))
            lines.extend("      " + f for f in r.failures)
        return "\n".join(lines)


def compare(shot: Image, reference: Image, placements) -> Verdict:
    """The verdict of the first placement that matches, else of the one that fails least."""
    best = None
    for placement in placements:
        reference_blocks = measure(reference, Placement(0, placement.first_row * TEXT_CELL_HEIGHT,
                                                        PICTURE_WIDTH,
                                                        placement.shown_rows * TEXT_CELL_HEIGHT,
                                                        placement.first_row,
                                                        placement.shown_rows))
        shot_blocks = measure(shot, placement)
        verdict = Verdict(placement, [compare_region(reference_blocks, shot_blocks, region)
                                      for region in REGIONS] +
                          [compare_alignment(reference_blocks, shot_blocks)])
        if verdict.ok:
            return verdict
        if best is None or len(verdict.failures) < len(best.failures):
            best = verdict
    return best


# ---------------------------------------------------------------------------------------------
# Terminals and cases


@dataclasses.dataclass
class Terminal:
    program: str
    border: tuple  # left, top pixels between the window's edge and the first cell
    margin: tuple  # right, bottom pixels besides the cells

    def command(self, case: "Case", argv) -> list:
        columns, rows = case.size
        if self.program == "xterm":
            return ["xterm", "-geometry", "%dx%d+0+0" % (columns, rows), *case.options, "-e", *argv]
        if self.program == "mlterm":
            return ["mlterm", "--sb=false", "--restart=false", "--logmsg=false", "--geometry",
                    "%dx%d+0+0" % (columns, rows), *case.options, "-e", *argv]
        return ["kitty", "-o", "initial_window_width=%dc" % columns, "-o",
                "initial_window_height=%dc" % rows, "-o", "window_padding_width=0", "-o",
                "remember_window_size=no", "-o", "confirm_os_window_close=0", *case.options,
                *argv]


TERMINALS = {
    "xterm": Terminal("xterm", (2, 2), (2, 2)),
    "mlterm": Terminal("mlterm", (2, 2), (2, 2)),
    "kitty": Terminal("kitty", (0, 0), (1, 1)),
}

# What the player does once the file list is up: the second puzzle by a click on its name, a
# few fills, a cross and a fill by a click on the board, the cursor moved away.
LIST_SCREEN = []
PLAY_SCREEN = [("click", 230, 103), "space", "Right", "space", "Right", "space", "Right", "x",
               "Down", "Down", "space", ("click", 196, 147), "Down", "Down", "Down"]
HEADLESS_KEYS = {"space": "SPACE", "Right": "RIGHT", "Left": "LEFT", "Up": "UP", "Down": "DOWN",
                 "Return": "RETURN", "Escape": "ESC"}


@dataclasses.dataclass
class Case:
    name: str
    terminal: str
    size: tuple  # columns, rows of the terminal
    picture: str  # "pixels" (sixel, kitty) or "cells" (the character picture)
    options: tuple = ()
    environment: dict = dataclasses.field(default_factory=dict)
    tmux: bool = False  # rupa in a tmux pane, status line on
    image_limit: tuple = None  # the largest image the terminal takes, where it has one
    starts: int = 1  # how many times the terminal is started (a fault that comes and goes)
    known_fault: str = ""  # why it fails today, until that is mended


CASES = (
    Case("xterm-sixel-default-font", "xterm", (80, 25), "pixels", ("-ti", "vt340"),
         image_limit=(1000, 1000), starts=5),
    Case("xterm-sixel-14pt", "xterm", (80, 25), "pixels",
         ("-ti", "vt340", "-fa", "Monospace", "-fs", "14"), image_limit=(1000, 1000)),
    Case("xterm-sixel-16pt", "xterm", (80, 25), "pixels",
         ("-ti", "vt340", "-fa", "Monospace", "-fs", "16"), image_limit=(1000, 1000)),
    # tmux learns from xterm's answer to its version query that xterm shows 256 colours.
    Case("xterm-tmux", "xterm", (80, 26), "cells", ("-tn", "xterm", "-fa", "Monospace", "-fs",
                                                    "11"), tmux=True),
    # mlterm answers nothing of the kind: with TERM=xterm tmux takes it for 8 colours.
    Case("mlterm-tmux-8-colours", "mlterm", (80, 26), "cells", ("-A", "-y", "xterm"), tmux=True),
    Case("tmux-80x24-status-line", "xterm", (80, 24), "cells",
         ("-fa", "Monospace", "-fs", "11"), tmux=True),
    Case("mlterm-sixel", "mlterm", (80, 25), "pixels"),
    Case("kitty", "kitty", (80, 25), "pixels"),
    # A light background of its own: the picture's black, where no tile is sent, is the
    # cleared screen's, never the terminal's own background.
    Case("kitty-light-background", "kitty", (80, 25), "pixels",
         ("-o", "background=#d8d8d8", "-o", "foreground=#202020")),
    Case("xterm-cells-80x24", "xterm", (80, 24), "cells", ("-fa", "Monospace", "-fs", "11"),
         environment={"RUPA_GRAPHICS": "cells"}),
    Case("xterm-cells-160x50", "xterm", (160, 50), "cells", ("-fa", "Monospace", "-fs", "8"),
         environment={"RUPA_GRAPHICS": "cells"}),
)


def placements(case: Case, window_width: int, window_height: int, columns: int, rows: int):
    terminal = TERMINALS[case.terminal]
    left, top = terminal.border
    cell_width = (window_width - left - terminal.margin[0]) // columns
    cell_height = (window_height - top - terminal.margin[1]) // rows
    if case.tmux:
        rows -= 1  # tmux's status line
    if case.picture == "cells":
        return [cell_placement(left, top, columns, rows, cell_width, cell_height, "cells")]
    found = [pixel_placement(left, top, columns, rows, cell_width, cell_height, None, "whole")]
    if case.image_limit:
        # Where the cells' pixels exceed what the terminal takes, rupa may fit the picture
        # within that, by the rule or at a whole scale; tiles would keep the whole size.
        for whole_scale in (False, True):
            found.append(pixel_placement(left, top, columns, rows, cell_width, cell_height,
                                         case.image_limit, "within %dx%d%s" % (
                                             *case.image_limit,
                                             " at a whole scale" if whole_scale else ""),
                                         whole_scale))
    return found


class Skip(Exception):
    pass


class Session:
    """An X display of its own with a window manager, and what was started on it."""

    def __init__(self, work: str):
        self.work = work
        self.processes = []
        self.display = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.end_tmux()
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()

    @property
    def tmux_socket(self) -> str:
        return os.path.join(self.work, "tmux-socket")

    def end_tmux(self) -> None:
        """tmux's server leaves the terminal's process group: it is ended by its socket."""
        if os.path.exists(self.tmux_socket):
            subprocess.run(["tmux", "-S", self.tmux_socket, "kill-server"], capture_output=True)

    def start(self, argv, log: str, environment=None) -> subprocess.Popen:
        with open(os.path.join(self.work, log), "wb") as out:
            process = subprocess.Popen(argv, cwd=self.work, env=environment or self.environment,
                                       stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        self.processes.append(process)
        return process

    def start_display(self) -> None:
        """Xvfb on the first free display from RUPA_TEST_DISPLAY_BASE (200 unless told), so
        that tests run side by side and beside displays people pick by hand."""
        base = int(os.environ.get("RUPA_TEST_DISPLAY_BASE", "200"))
        for number in range(base, base + 200):
            if os.path.exists("/tmp/.X%d-lock" % number) or \
                    os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            read, write = os.pipe()
            process = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-displayfd", str(write), "-screen", "0",
                 "1920x1080x24", "-nolisten", "tcp"], pass_fds=(write,),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            os.close(write)
            answer = b""
            with os.fdopen(read, "rb") as pipe:
                # The display number once it listens; nothing when the number was taken.
                if select.select([pipe], [], [], 20)[0]:
                    answer = pipe.readline()
            if answer.strip():
                self.processes.append(process)
                self.display = ":" + answer.decode().strip()
                self.environment = self.clean_environment()
                return
            if process.poll() is None:
                process.kill()
            process.wait()
        raise Skip("no free X display from :%d" % base)

    def clean_environment(self) -> dict:
        """Ours, on this display, with a home of its own (rupa's glyph cache, the terminals'
        settings) and nothing that tells rupa where it runs."""
        environment = dict(os.environ, DISPLAY=self.display, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                           HOME=self.work, XDG_CACHE_HOME=os.path.join(self.work, "cache"),
                           XDG_CONFIG_HOME=os.path.join(self.work, "config"))
        for name in ("TMUX", "TMUX_PANE", "COLORTERM", "TERM_PROGRAM", "RUPA_GRAPHICS",
                     "RUPA_GRAPHICS_WAIT_MS", "RUPA_FIRST_FRAME_WAIT_MS", "RUPA_TERMINAL_COLOURS",
                     "RUPA_MOUSE",
                     "WAYLAND_DISPLAY"):
            environment.pop(name, None)
        # mlterm draws Braille dots (the character picture's) only from a font it is told has
        # them.
        os.makedirs(os.path.join(self.work, ".mlterm"), exist_ok=True)
        with open(os.path.join(self.work, ".mlterm", "aafont"), "w") as config:
            config.write("U+2800-28FF=DejaVu Sans\n")
        return environment

    def start_window_manager(self) -> None:
        ready = os.path.join(self.work, "openbox-ready")
        self.start(["openbox", "--sm-disable", "--startup", "touch " + ready], "openbox.log")
        wait_for(lambda: os.path.exists(ready), 10, "openbox did not start")

    def x(self, *argv, check=True) -> str:
        result = subprocess.run(argv, env=self.environment, capture_output=True, text=True,
                                timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError("%s: %s" % (" ".join(argv), result.stderr.strip()))
        return result.stdout


def wait_for(condition, seconds: float, failure: str, interval=0.1):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    raise RuntimeError(failure)


def headless_reference(build: str, work: str, actions, path: str) -> None:
    keys = ["TICK"]
    for action in actions:
        if isinstance(action, tuple):
            keys.append("CLICK:%d,%d" % action[1:])
        else:
            keys.append(HEADLESS_KEYS.get(action, action))
    keys.append("TICK")
    result = subprocess.run([os.path.join(build, "rupa-headless"), "--keys", " ".join(keys),
                             "--png", path, "--", "75640006304"], cwd=work,
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 124 or not os.path.exists(path):
        raise RuntimeError("rupa-headless: status %d: %s" % (result.returncode, result.stderr))


def needed_programs(case: Case):
    programs = ["Xvfb", "openbox", "xdotool", "import", "convert", "identify", case.terminal]
    if case.tmux:
        programs.append("tmux")
    return [p for p in programs if not shutil.which(p)]


def run_case(case: Case, build: str, source: str, out: str) -> int:
    missing = needed_programs(case)
    if missing:
        print("SKIP: not installed: %s (scripts/ensure-packages.sh installs them)" %
              " ".join(missing))
        return SKIP
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="rupa-%s-" % case.name)
    try:
        return play_case(case, build, source, out, work)
    except Skip as reason:
        print("SKIP: %s" % reason)
        return SKIP
    except (RuntimeError, subprocess.SubprocessError, OSError) as error:
        print("FAIL: %s" % error)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


def play_case(case: Case, build: str, source: str, out: str, work: str) -> int:
    puzzles = os.path.join(source, "puzzles")
    for name in sorted(os.listdir(puzzles)):
        if name.upper().endswith(".RUR"):
            shutil.copy(os.path.join(puzzles, name), work)
    references = {}
    for screen, actions in (("list", LIST_SCREEN), ("play", PLAY_SCREEN)):
        references[screen] = os.path.join(out, "%s-%s-reference.png" % (case.name, screen))
        headless_reference(build, work, actions, references[screen])
    failed = 0
    with Session(work) as session:
        session.start_display()
        session.start_window_manager()
        for start in range(1, case.starts + 1):
            terminal, window, where = open_terminal(session, case, build)
            if terminal is None:
                return 1
            screens = [("list", LIST_SCREEN)]
            if start == case.starts:
                screens.append(("play", PLAY_SCREEN))
            for screen, actions in screens:
                if actions:
                    session.x("xdotool", "windowactivate", "--sync", window, check=False)
                    session.x("xdotool", "windowfocus", "--sync", window, check=False)
                    time.sleep(0.2)
                    for action in actions:
                        act(session, window, where[0], action)
                verdict, shot = settle(session, window, references[screen], where)
                name = case.name + ("-start%d" % start if case.starts > 1 else "")
                path = os.path.join(out, "%s-%s.png" % (name, screen))
                shot.save(path)
                side_by_side(path, references[screen], verdict.placement,
                             os.path.join(out, "%s-%s-side-by-side.png" % (name, screen)))
                print("%s screen%s: %s (%s)\n%s" % (
                    screen, " of start %d" % start if case.starts > 1 else "",
                    "ok" if verdict.ok else "WRONG", path, verdict.report()))
                failed += not verdict.ok
            close_terminal(session, terminal)
    if case.known_fault and failed:
        print("known fault: %s" % case.known_fault)
    return 1 if failed else 0


def open_terminal(session: Session, case: Case, build: str):
    """The terminal with rupa in it, its window, and where the picture should lie there."""
    work = session.work
    # rupa is started by the terminal itself, as a player starts it: a shell in between (to
    # read the size) changes when rupa's first bytes come, and with that what xterm draws.
    environment = dict(session.environment, RUPA_REAL_TERMINAL_RUN=work, **case.environment)
    rupa = os.path.join(build, "rupa")
    argv = [rupa, "75640006304"]
    if case.tmux:
        argv = ["tmux", "-S", session.tmux_socket, "-f", "/dev/null", "new-session",
                " ".join(argv)]
    log = "terminal.log"
    terminal = session.start(TERMINALS[case.terminal].command(case, argv), log, environment)

    def window_of_terminal():
        if terminal.poll() is not None:
            return "gone"
        found = session.x("xdotool", "search", "--onlyvisible", "--pid", str(terminal.pid),
                          check=False).split()
        return found[-1] if found else None

    try:
        window = wait_for(window_of_terminal, 20, "no window appeared")
    except RuntimeError:
        window = "gone"
    if window == "gone":
        text = open(os.path.join(work, log), errors="replace").read().strip()
        if case.terminal == "kitty":
            raise Skip("kitty does not start under Xvfb here: %s" %
                       (text.splitlines()[-1] if text else "no window, no message"))
        print("FAIL: %s did not open a window: %s" % (case.terminal, text))
        return None, None, None
    try:
        pid = wait_for(lambda: rupa_started(rupa, work), 20, "rupa did not start")
        size = wait_for(lambda: subprocess.run(
            ["stty", "-F", "/proc/%d/fd/0" % pid, "size"], capture_output=True,
            text=True).stdout.split(), 5, "the size of rupa's terminal cannot be read")
    except RuntimeError as error:
        print("FAIL: %s" % error)
        return None, None, None
    rows, columns = (int(n) for n in size)
    if case.tmux:
        rows += 1  # the status line
    geometry = session.x("xdotool", "getwindowgeometry", window).split("Geometry:")[1]
    width, height = (int(n) for n in geometry.split()[0].split("x"))
    print("%s: window %s, %d x %d pixels, %d x %d cells%s" %
          (case.name, window, width, height, columns, rows,
           " with tmux's status line" if case.tmux else ""))
    if (columns, rows) != tuple(case.size):
        print("note: the terminal is %d x %d, not %d x %d" % (columns, rows, *case.size))
    return terminal, window, placements(case, width, height, columns, rows)


def rupa_started(rupa: str, marker: str):
    """The pid of the rupa this run started (its environment holds the marker)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                program = f.read().split(b"\0")[0].decode(errors="replace")
            if os.path.basename(program) != "rupa" or os.path.realpath(program) != \
                    os.path.realpath(rupa):
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if b"RUPA_REAL_TERMINAL_RUN=" + marker.encode() + b"\0" in f.read():
                    return int(entry)
        except OSError:
            continue
    return None


def close_terminal(session: Session, terminal: subprocess.Popen) -> None:
    session.end_tmux()
    try:
        os.killpg(terminal.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        terminal.wait(timeout=5)
    except subprocess.TimeoutExpired:
        os.killpg(terminal.pid, signal.SIGKILL)
        terminal.wait()


def act(session: Session, window: str, placement: Placement, action) -> None:
    if isinstance(action, tuple):
        _, x, y = action
        y_scale = placement.height / (placement.shown_rows * TEXT_CELL_HEIGHT)
        screen_x = int(placement.x + (x + 0.5) * placement.width / PICTURE_WIDTH)
        screen_y = int(placement.y + (y - placement.first_row * TEXT_CELL_HEIGHT + 0.5) * y_scale)
        session.x("xdotool", "mousemove", "--window", window, str(screen_x), str(screen_y))
        time.sleep(0.1)
        session.x("xdotool", "click", "1")
    else:
        session.x("xdotool", "key", "--clearmodifiers", action)
    time.sleep(0.15)


def settle(session: Session, window: str, reference_path: str, where, seconds=8.0):
    """Screenshots until two in a row, a second apart, match, or the time is up: a terminal
    draws when it will, and a picture that shows for a moment and then goes (drawn, then
    scrolled away) is no match. (Waiting for the screen to stop changing would not end: the
    clock's seconds change it.)"""
    reference = Image.load(reference_path)
    shot_path = os.path.join(session.work, "shot.png")
    end = time.monotonic() + seconds
    time.sleep(0.5)
    matched_before = False
    while True:
        session.x("import", "-window", window, shot_path)
        shot = Image.load(shot_path)
        verdict = compare(shot, reference, where)
        if verdict.ok and matched_before or not verdict.ok and time.monotonic() > end:
            return verdict, shot
        matched_before = verdict.ok
        time.sleep(1.0 if verdict.ok else 0.4)


def side_by_side(shot_path: str, reference_path: str, placement: Placement, path: str) -> None:
    """The reference scaled to where the picture should be, beside the shot, for a person."""
    shot_height = int(subprocess.run(["identify", "-format", "%h", shot_path],
                                     capture_output=True, text=True).stdout or 0)
    subprocess.run(["convert", shot_path, "(", reference_path, "-crop",
                    "640x%d+0+%d" % (placement.shown_rows * TEXT_CELL_HEIGHT,
                                     placement.first_row * TEXT_CELL_HEIGHT), "+repage",
                    "-filter", "box", "-resize",
                    "%dx%d!" % (round(placement.width), round(placement.height)),
                    "-background", "grey30", "-gravity", "northwest", "-extent",
                    "%dx%d-%d-%d" % (round(placement.width + placement.x),
                                     max(shot_height, round(placement.height + placement.y)),
                                     round(placement.x), round(placement.y)), ")",
                    "-background", "grey30", "+append", path], capture_output=True)


def main(argv) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("cases")
    run = commands.add_parser("run")
    run.add_argument("case")
    run.add_argument("--build", required=True)
    run.add_argument("--source", required=True)
    run.add_argument("--out", default=None)
    check = commands.add_parser("compare")
    check.add_argument("shot")
    check.add_argument("reference")
    check.add_argument("rectangle", help="X,Y,W,H of the picture in the shot")
    check.add_argument("--rows", default="0,25", help="FIRST,SHOWN text rows")
    options = parser.parse_args(argv)
    if options.command == "cases":
        for case in CASES:
            print(case.name, "real-terminal", "known-fault" if case.known_fault else "")
        return 0
    if options.command == "compare":
        x, y, width, height = (float(n) for n in options.rectangle.split(","))
        first, shown = (int(n) for n in options.rows.split(","))
        verdict = compare(Image.load(options.shot), Image.load(options.reference),
                          [Placement(x, y, width, height, first, shown)])
        print(verdict.report())
        return 0 if verdict.ok else 1
    case = next((c for c in CASES if c.name == options.case), None)
    if case is None:
        print("no such case: %s" % options.case, file=sys.stderr)
        return 2
    out = options.out or os.path.join(os.path.abspath(options.build), "real-terminal")
    return run_case(case, os.path.abspath(options.build), os.path.abspath(options.source), out)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
