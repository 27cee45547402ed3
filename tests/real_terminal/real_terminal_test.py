#!/usr/bin/env python3
"""The screenshot comparator against pictures it must pass and pictures it must fail.

Real screenshots in fixtures/ (taken by real_terminal.py with its key list; the references are
rupa-headless's of the same screens): a whole character picture in xterm, a whole sixel
picture, a sixel start with parts missing, tmux's 8-colour fills gone black. Made ones: the
reference itself at the sizes terminals show it, then blank, the terminal's white, shifted,
with one part removed, recoloured, or left small in a large terminal.
"""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import real_terminal as rt  # noqa: E402

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
WHITE, BLACK = (255, 255, 255), (0, 0, 0)


def fixture(name: str) -> rt.Image:
    return rt.Image.load(os.path.join(FIXTURES, name))


class Terminal:
    """A made terminal window: xterm's white border of 2 pixels around black cells."""

    def __init__(self, columns=80, rows=25, cell=(6, 13), background=BLACK):
        self.columns, self.rows, self.cell = columns, rows, cell
        self.image = rt.Image.blank(columns * cell[0] + 4, rows * cell[1] + 4, WHITE)
        self.image.fill(2, 2, columns * cell[0], rows * cell[1], background)

    def pixels(self):
        return rt.pixel_placement(2, 2, self.columns, self.rows, *self.cell)

    def cells(self):
        return rt.cell_placement(2, 2, self.columns, self.rows, *self.cell)

    def show(self, picture: rt.Image, at: rt.Placement, dx=0, dy=0) -> rt.Image:
        """The picture's shown rows scaled into the placement, moved by dx, dy pixels."""
        top = at.first_row * rt.TEXT_CELL_HEIGHT
        part = rt.Image(rt.PICTURE_WIDTH, at.shown_rows * rt.TEXT_CELL_HEIGHT,
                        picture.pixels[top * rt.PICTURE_WIDTH:
                                       (top + at.shown_rows * rt.TEXT_CELL_HEIGHT) *
                                       rt.PICTURE_WIDTH])
        self.image.paste(part.scaled(round(at.width), round(at.height)), round(at.x) + dx,
                         round(at.y) + dy)
        return self.image


def failed_regions(verdict: rt.Verdict):
    return {r.region for r in verdict.regions if r.failures}


def without(picture: rt.Image, region_name: str) -> rt.Image:
    """The picture with one part of the layout painted black."""
    region = next(r for r in rt.REGIONS if r.name == region_name)
    copy = rt.Image(picture.width, picture.height, picture.pixels[:])
    copy.fill(region.left, region.top, region.right - region.left, region.bottom - region.top,
              BLACK)
    return copy


def recoloured(picture: rt.Image, old, new) -> rt.Image:
    source, target = rt.pack(old), rt.pack(new)
    copy = rt.Image(picture.width, picture.height, picture.pixels[:])
    for i, value in enumerate(copy.pixels):
        if value | 0xFF000000 == source:
            copy.pixels[i] = target
    return copy


class RealScreenshots(unittest.TestCase):
    def test_the_character_picture_in_xterm_matches_despite_its_font(self):
        verdict = rt.compare(fixture("xterm-cells-80x24-play.png"), fixture("play-reference.png"),
                             [rt.cell_placement(2, 2, 80, 24, 9, 19)])
        self.assertTrue(verdict.ok, verdict.report())

    def test_a_whole_sixel_picture_at_three_quarters_matches(self):
        verdict = rt.compare(fixture("xterm-sixel-list-whole.png"), fixture("list-reference.png"),
                             [rt.pixel_placement(2, 2, 80, 25, 6, 13)])
        self.assertTrue(verdict.ok, verdict.report())

    def test_a_sixel_start_without_title_and_headings_fails_there(self):
        verdict = rt.compare(fixture("xterm-sixel-list-incomplete.png"),
                             fixture("list-reference.png"),
                             [rt.pixel_placement(2, 2, 80, 25, 6, 13)])
        self.assertFalse(verdict.ok)
        self.assertTrue({"title", "column clue heading", "list or board"} <=
                        failed_regions(verdict), verdict.report())
        self.assertNotIn("clock", failed_regions(verdict), verdict.report())

    def test_fills_gone_black_in_tmux_fail_on_the_board_alone(self):
        verdict = rt.compare(fixture("mlterm-tmux-fills-black.png"), fixture("play-reference.png"),
                             [rt.cell_placement(2, 2, 80, 25, 10, 19)])
        self.assertEqual(failed_regions(verdict), {"list or board"}, verdict.report())
        self.assertIn("solid", " ".join(verdict.failures))


class MadeScreenshots(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.list = fixture("list-reference.png")
        cls.play = fixture("play-reference.png")

    def check(self, picture, terminal, placement, dx=0, dy=0, reference=None):
        shot = terminal.show(picture, placement, dx, dy)
        return rt.compare(shot, reference or picture, [placement])

    def test_the_reference_matches_at_the_sizes_terminals_show_it(self):
        for cell in ((6, 13), (8, 16), (12, 24)):
            with self.subTest(cell=cell):
                terminal = Terminal(cell=cell)
                verdict = self.check(self.play, terminal, terminal.pixels())
                self.assertTrue(verdict.ok, verdict.report())

    def test_a_blank_terminal_fails_in_every_part(self):
        terminal = Terminal()
        verdict = rt.compare(terminal.image, self.play, [terminal.pixels()])
        self.assertTrue({"title", "name", "list or board", "clock", "coordinates", "clue panel",
                         "column clue heading", "row clue heading"} <= failed_regions(verdict),
                        verdict.report())

    def test_the_terminals_white_where_the_picture_should_be_fails(self):
        terminal = Terminal(background=WHITE)
        verdict = rt.compare(terminal.image, self.list, [terminal.pixels()])
        self.assertIn("bottom", failed_regions(verdict), verdict.report())
        self.assertIn("list or board", failed_regions(verdict), verdict.report())

    def test_a_picture_off_its_place_fails(self):
        # By whole cells of a character picture (9 x 19) and by pixels of an image (6 x 13).
        for name, cell, dx, dy in (("one column right", (9, 19), 9, 0),
                                   ("two columns left", (9, 19), -18, 0),
                                   ("a row down", (9, 19), 0, 19),
                                   ("a row up", (9, 19), 0, -19),
                                   ("12 pixels right", (6, 13), 12, 0),
                                   ("13 pixels down", (6, 13), 0, 13)):
            with self.subTest(name):
                terminal = Terminal(cell=cell)
                placement = terminal.cells() if cell == (9, 19) else terminal.pixels()
                verdict = self.check(self.play, terminal, placement, dx, dy)
                self.assertFalse(verdict.ok, verdict.report())

    def test_each_part_missing_fails_by_its_name(self):
        for screen, region in (("list", "title"), ("list", "clock"), ("list", "clue panel"),
                               ("list", "list or board"), ("play", "name"),
                               ("play", "coordinates"), ("play", "list or board"),
                               ("play", "row clue heading")):
            with self.subTest(screen=screen, region=region):
                reference = self.list if screen == "list" else self.play
                terminal = Terminal()
                verdict = self.check(without(reference, region), terminal, terminal.pixels(),
                                     reference=reference)
                self.assertIn(region, failed_regions(verdict), verdict.report())

    def test_fills_drawn_black_fail_and_a_clock_in_another_colour_fails(self):
        terminal = Terminal()
        verdict = self.check(recoloured(self.play, (119, 119, 119), BLACK), terminal,
                             terminal.pixels(), reference=self.play)
        self.assertIn("list or board", failed_regions(verdict), verdict.report())
        terminal = Terminal()
        verdict = self.check(recoloured(self.play, (255, 255, 0), (0, 255, 255)), terminal,
                             terminal.pixels(), reference=self.play)
        self.assertIn("clock", failed_regions(verdict), verdict.report())

    def test_a_character_picture_left_small_in_a_large_terminal_fails(self):
        # 160 x 50: the picture should fill it, two cells to a text cell.
        terminal = Terminal(160, 50, (7, 14), background=WHITE)
        small = rt.cell_placement(2, 2, 80, 25, 7, 14)
        terminal.image.fill(2, 2, 560, 350, BLACK)
        shot = terminal.show(self.list, small)
        verdict = rt.compare(shot, self.list, [terminal.cells()])
        self.assertFalse(verdict.ok, verdict.report())
        grown = Terminal(160, 50, (7, 14))
        verdict = self.check(self.list, grown, grown.cells())
        self.assertTrue(verdict.ok, verdict.report())

    def test_a_short_pane_compares_the_rows_it_shows(self):
        terminal = Terminal(80, 23, (9, 19))
        verdict = self.check(self.play, terminal, terminal.cells())
        self.assertTrue(verdict.ok, verdict.report())
        self.assertEqual(verdict.placement.shown_rows, 23)


class Placements(unittest.TestCase):
    def test_where_the_picture_lies(self):
        # xterm's VT340 font: 3/4, at the top left; 8 x 16: cell for cell; kitty's 9 x 18:
        # centred in whole cells; 13 x 26 at most 1000 pixels wide within xterm's limit.
        cases = (((80, 25, 6, 13, None), (2, 2, 480, 300)),
                 ((80, 24, 8, 16, None), (2, 2, 640, 384)),
                 ((80, 25, 9, 18, None), (38, 20, 640, 400)),
                 ((80, 25, 13, 26, None), (2, 2, 1040, 650)),
                 ((80, 25, 13, 26, (1000, 1000)), (2 + 13, 2, 1000, 625)),
                 ((80, 25, 13, 26, (1000, 1000), True), (2 + 195, 2 + 104, 640, 400)))
        for (columns, rows, width, height, limit, *whole), expected in cases:
            with self.subTest(cell=(width, height), limit=limit, whole=whole):
                p = rt.pixel_placement(2, 2, columns, rows, width, height, limit, "", *whole)
                self.assertEqual((p.x, p.y, p.width, p.height), expected)
        grown = rt.cell_placement(0, 0, 160, 50, 7, 14)
        self.assertEqual((grown.x, grown.y, grown.width, grown.height), (0, 0, 1120, 700))
        centred = rt.cell_placement(0, 0, 100, 30, 7, 14)
        self.assertEqual((centred.x, centred.y, centred.shown_rows), (70, 28, 25))


if __name__ == "__main__":
    if not shutil.which("convert"):
        print("SKIP: ImageMagick's convert is not installed (scripts/ensure-packages.sh)")
        sys.exit(rt.SKIP)
    unittest.main()
