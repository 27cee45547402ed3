#!/usr/bin/env python3
"""Builds the bundled puzzle files from the pictures in puzzles/pictures.

Each picture file holds a first line "title: <title>" and then one row of the picture per
line, '#' for a filled cell and '.' for an empty one. For every picture this computes the
clues, refuses a picture whose clues fit more than one picture (or that breaks the format's
limits), writes puzzles/<NAME>.RUR (Shift-JIS, CR LF) and reads the written file back the way
the program's reader does, to be sure the program sees the same clues.

    make_puzzles.py           write every puzzle file
    make_puzzles.py --check   only compare the committed files with the pictures (exit 1 when
                              any is stale, missing, extra or not unique)
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PICTURE_DIR = ROOT / "puzzles" / "pictures"
PUZZLE_DIR = ROOT / "puzzles"

MAX_WIDTH = 27
MAX_HEIGHT = 30
MAX_ROW_RUNS = 16
MAX_COLUMN_RUNS = 14
MAX_CLUE = 99
# The reader keeps 30 bytes of the title line; one byte stays free so that the line feed
# fits too and the title comes back whole.
MAX_TITLE_BYTES = 29
MAX_LINE_BYTES = 127
MAX_CLUE_TEXT_BYTES = 79
MAX_TOKEN_BYTES = 4

EMPTY_SQUARE = "\u25a1".encode("cp932")  # 0x81 0xA0
FIELD_BYTES = 2
LINE_FEED = 0x0A
END_OF_FILE = 0x1A
LINE_BUFFER = 128
TITLE_BYTES = 30

NAME_PATTERN = re.compile(r"^[a-z0-9]{1,8}$")


class PuzzleError(Exception):
    pass


# --- clues ---------------------------------------------------------------------------------


def runs(line):
    """Lengths of the runs of 1s in a sequence of 0/1."""
    out = []
    count = 0
    for cell in line:
        if cell:
            count += 1
        elif count:
            out.append(count)
            count = 0
    if count:
        out.append(count)
    return out


def clues_of(picture):
    rows = [runs(row) for row in picture]
    columns = [runs(column) for column in zip(*picture)]
    return rows, columns


# --- solver --------------------------------------------------------------------------------

UNKNOWN = -1


def solve_line(clues, line):
    """Every cell that all placements of the clues consistent with line agree on.

    line holds 0, 1 or UNKNOWN. Returns the refined line, or None when no placement fits.
    """
    n = len(line)
    k = len(clues)
    # fits[i][j]: cells i.. can hold clues j.. (with cells before i settled).
    fits = [[False] * (k + 1) for _ in range(n + 2)]
    # A filled cell at or after i forbids an all-empty tail.
    fits[n][k] = True
    fits[n + 1][k] = True
    for i in range(n - 1, -1, -1):
        fits[i][k] = fits[i + 1][k] and line[i] != 1
    # no_empty[i][l]: cells i..i+l-1 hold no known empty cell.
    empty_before = [0] * (n + 1)
    for i in range(n):
        empty_before[i + 1] = empty_before[i] + (1 if line[i] == 0 else 0)

    def block_fits(start, length):
        end = start + length
        if end > n:
            return False
        if empty_before[end] - empty_before[start]:
            return False
        return end == n or line[end] != 1

    for j in range(k - 1, -1, -1):
        length = clues[j]
        for i in range(n - 1, -1, -1):
            ok = False
            # Cell i empty, clue j starts later.
            if line[i] != 1 and fits[i + 1][j]:
                ok = True
            # Clue j starts at cell i, followed by a gap.
            if not ok and block_fits(i, length):
                after = i + length + 1
                if after >= n:
                    ok = j == k - 1
                else:
                    ok = fits[after][j + 1]
            fits[i][j] = ok
    if not fits[0][0]:
        return None
    # Walk forward over the reachable states, marking what each cell can be.
    can_fill = [False] * n
    can_empty = [False] * n
    reach = [[False] * (k + 1) for _ in range(n + 1)]
    reach[0][0] = True
    for i in range(n):
        for j in range(k + 1):
            if not reach[i][j]:
                continue
            if line[i] != 1 and fits[i + 1][j]:
                can_empty[i] = True
                reach[i + 1][j] = True
            if j < k and block_fits(i, clues[j]):
                after = i + clues[j] + 1
                tail_ok = (j == k - 1) if after >= n else fits[after][j + 1]
                if tail_ok:
                    for c in range(i, i + clues[j]):
                        can_fill[c] = True
                    if i + clues[j] < n:
                        can_empty[i + clues[j]] = True
                    if after <= n:
                        reach[after][j + 1] = True
    out = list(line)
    for i in range(n):
        if can_fill[i] and not can_empty[i]:
            out[i] = 1
        elif can_empty[i] and not can_fill[i]:
            out[i] = 0
        elif not can_fill[i] and not can_empty[i]:
            return None
    return out


def propagate(grid, row_clues, column_clues):
    """Line solving to a fixed point. False on a contradiction."""
    height = len(row_clues)
    width = len(column_clues)
    dirty_rows = set(range(height))
    dirty_columns = set(range(width))
    while dirty_rows or dirty_columns:
        for r in sorted(dirty_rows):
            refined = solve_line(row_clues[r], grid[r])
            if refined is None:
                return False
            for c in range(width):
                if refined[c] != grid[r][c]:
                    grid[r][c] = refined[c]
                    dirty_columns.add(c)
        dirty_rows = set()
        for c in sorted(dirty_columns):
            column = [grid[r][c] for r in range(height)]
            refined = solve_line(column_clues[c], column)
            if refined is None:
                return False
            for r in range(height):
                if refined[r] != column[r]:
                    grid[r][c] = refined[r]
                    dirty_rows.add(r)
        dirty_columns = set()
    return True


def solutions(row_clues, column_clues, limit=2):
    """Up to limit pictures that fit the clues, found by line solving and guessing."""
    height = len(row_clues)
    width = len(column_clues)
    found = []

    def search(grid):
        if len(found) >= limit:
            return
        if not propagate(grid, row_clues, column_clues):
            return
        for r in range(height):
            for c in range(width):
                if grid[r][c] == UNKNOWN:
                    for guess in (1, 0):
                        trial = [list(row) for row in grid]
                        trial[r][c] = guess
                        search(trial)
                    return
        found.append(grid)

    search([[UNKNOWN] * width for _ in range(height)])
    return found


# --- pictures ------------------------------------------------------------------------------


def is_jis_x_0208(encoded):
    """Every double-byte character in the JIS X 0208 rows (no vendor extensions)."""
    i = 0
    while i < len(encoded):
        byte = encoded[i]
        if byte < 0x80:
            i += 1
            continue
        if 0xA1 <= byte <= 0xDF:
            return False  # half-width katakana
        if not (0x81 <= byte <= 0x84 or 0x88 <= byte <= 0x9F or 0xE0 <= byte <= 0xEA):
            return False
        i += 2
    return True


def read_picture(path):
    lines = path.read_text(encoding="utf-8").splitlines()
    if not lines or not lines[0].startswith("title: "):
        raise PuzzleError(f"{path.name}: first line must be 'title: <title>'")
    title = lines[0][len("title: "):].strip()
    rows = [line.rstrip() for line in lines[1:]]
    while rows and rows[-1] == "":
        rows.pop()
    if not title:
        raise PuzzleError(f"{path.name}: empty title")
    try:
        encoded = title.encode("cp932")
    except UnicodeEncodeError as error:
        raise PuzzleError(f"{path.name}: title not encodable in Shift-JIS: {error}")
    if len(encoded) > MAX_TITLE_BYTES:
        raise PuzzleError(f"{path.name}: title is {len(encoded)} bytes, at most {MAX_TITLE_BYTES}")
    if not is_jis_x_0208(encoded):
        raise PuzzleError(f"{path.name}: title has characters outside JIS X 0208")
    if any(byte < 0x20 or byte == 0x7F for byte in encoded):
        raise PuzzleError(f"{path.name}: title has control characters")
    if not rows:
        raise PuzzleError(f"{path.name}: no picture rows")
    width = len(rows[0])
    for number, row in enumerate(rows, start=2):
        if len(row) != width or set(row) - set("#."):
            raise PuzzleError(f"{path.name}:{number}: rows must be {width} cells of '#' and '.'")
    picture = [[1 if cell == "#" else 0 for cell in row] for row in rows]
    return title, encoded, picture


def check_limits(name, picture, row_clues, column_clues):
    height = len(picture)
    width = len(picture[0])
    if not (1 <= width <= MAX_WIDTH and 1 <= height <= MAX_HEIGHT):
        raise PuzzleError(f"{name}: {width} x {height} is beyond {MAX_WIDTH} x {MAX_HEIGHT}")
    for r, clues in enumerate(row_clues, start=1):
        if len(clues) > MAX_ROW_RUNS:
            raise PuzzleError(f"{name}: row {r} has {len(clues)} runs")
    for c, clues in enumerate(column_clues, start=1):
        if len(clues) > MAX_COLUMN_RUNS:
            raise PuzzleError(f"{name}: column {c} has {len(clues)} runs")
    for clues in row_clues + column_clues:
        if any(clue > MAX_CLUE for clue in clues):
            raise PuzzleError(f"{name}: a clue above {MAX_CLUE}")


def check_unique(name, picture, row_clues, column_clues):
    found = solutions(row_clues, column_clues)
    if not found:
        raise PuzzleError(f"{name}: the clues fit no picture (solver fault)")
    if len(found) > 1:
        first, second = found
        differ = [(r + 1, c + 1) for r in range(len(first)) for c in range(len(first[0]))
                  if first[r][c] != second[r][c]]
        raise PuzzleError(f"{name}: the clues fit more than one picture; they differ at "
                          f"(row, column) {differ[:12]}")
    if found[0] != picture:
        raise PuzzleError(f"{name}: the solver found another picture (solver fault)")


# --- writing -------------------------------------------------------------------------------


def puzzle_bytes(encoded_title, row_clues, column_clues):
    width = len(column_clues)
    lines = [encoded_title]
    for clues in row_clues:
        text = ",".join(str(clue) for clue in clues) if clues else "0"
        lines.append(EMPTY_SQUARE * width + b" " + text.encode("ascii"))
    depth = max(max(len(clues) for clues in column_clues), 1)
    for k in range(depth):
        fields = []
        for c, clues in enumerate(column_clues):
            if k < len(clues):
                fields.append(f"{clues[k]:>2}")
            elif k == 0:
                fields.append(" 0")
            else:
                fields.append("  ")
        lines.append("".join(fields).encode("ascii"))
    return b"".join(line + b"\r\n" for line in lines)


# --- reading back, as the program's reader does ---------------------------------------------


def is_lead_byte(byte):
    return 0x81 <= byte <= 0x9F or 0xE0 <= byte <= 0xFC


def is_separator(byte):
    return (0x21 <= byte <= 0x2F or 0x3A <= byte <= 0x40 or 0x5B <= byte <= 0x60
            or 0x7B <= byte <= 0x7E or 0xA1 <= byte <= 0xA5)


def text_mode_lines(data):
    """The lines a 128-byte line read delivers from the file opened in text mode."""
    end = data.find(bytes([END_OF_FILE]))
    if end >= 0:
        data = data[:end]
    data = data.replace(b"\r\n", b"\n")
    lines = []
    position = 0
    while position < len(data):
        stop = data.find(b"\n", position)
        stop = len(data) if stop < 0 else stop + 1
        stop = min(stop, position + LINE_BUFFER - 1)
        lines.append(data[position:stop])
        position = stop
    return lines


def number_conversion(text):
    i = 0
    while i < len(text) and text[i] in (0x20, 0x09):
        i += 1
    negative = False
    if i < len(text) and text[i] in (ord("+"), ord("-")):
        negative = text[i] == ord("-")
        i += 1
    value = 0
    while i < len(text) and ord("0") <= text[i] <= ord("9"):
        value = value * 10 + text[i] - ord("0")
        i += 1
    if negative:
        value = -value
    value &= 0xFFFF
    return value - 0x10000 if value >= 0x8000 else value


def double_byte_count(line):
    characters = 0
    i = 0
    while i < len(line):
        if is_lead_byte(line[i]):
            if i + 1 < len(line):
                characters += 1
            i += 2
        else:
            characters += 1
            i += 1
    return len(line) - characters


def size_pass(data):
    lines = text_mode_lines(data)
    title = lines[0][:TITLE_BYTES] if lines else b""
    if len(title) == TITLE_BYTES and is_lead_byte(title[-1]):
        title = title[:-1] + bytes([LINE_FEED])
    height = 0
    width = 0
    for line in lines[1:]:
        if line[:2] == EMPTY_SQUARE:
            height += 1
            width = double_byte_count(line)
    return title, width, height


def clue_pass(data, width, name):
    """Row and column clue lists as stored, each cut at its first 0."""
    rows = []
    columns = [[] for _ in range(width)]
    grid_seen = False
    for line in text_mode_lines(data)[1:]:
        if len(line) > MAX_LINE_BYTES:
            raise PuzzleError(f"{name}: a line longer than {MAX_LINE_BYTES} bytes")
        if line[:2] == EMPTY_SQUARE:
            grid_seen = True
            text = line[FIELD_BYTES * width:]
            if len(text) > MAX_CLUE_TEXT_BYTES:
                raise PuzzleError(f"{name}: clue text longer than {MAX_CLUE_TEXT_BYTES} bytes")
            tokens = []
            token = bytearray()
            for byte in text:
                if is_separator(byte):
                    tokens.append(bytes(token))
                    token = bytearray()
                else:
                    token.append(byte)
            tokens.append(bytes(token))
            if len(tokens) > MAX_ROW_RUNS:
                raise PuzzleError(f"{name}: more than {MAX_ROW_RUNS} tokens in a row")
            if any(len(t) > MAX_TOKEN_BYTES for t in tokens):
                raise PuzzleError(f"{name}: a token longer than {MAX_TOKEN_BYTES} bytes")
            rows.append([number_conversion(t) for t in tokens])
        elif grid_seen:
            if not line:
                continue
            if len(line) < FIELD_BYTES * width:
                line = line + b" " * (FIELD_BYTES * width - len(line))
            for c in range(width):
                field = line[FIELD_BYTES * c:FIELD_BYTES * c + FIELD_BYTES]
                columns[c].append(number_conversion(field))
    if any(len(column) > MAX_COLUMN_RUNS for column in columns):
        raise PuzzleError(f"{name}: more than {MAX_COLUMN_RUNS} column-clue lines")

    def up_to_zero(entries):
        return entries[:entries.index(0)] if 0 in entries else entries

    return [up_to_zero(r) for r in rows], [up_to_zero(c) for c in columns]


def check_read_back(name, data, encoded_title, row_clues, column_clues):
    title, width, height = size_pass(data)
    if title != encoded_title + b"\n":
        raise PuzzleError(f"{name}: title reads back as {title!r}")
    if (width, height) != (len(column_clues), len(row_clues)):
        raise PuzzleError(f"{name}: size reads back as {width} x {height}")
    rows, columns = clue_pass(data, width, name)
    if rows != row_clues:
        raise PuzzleError(f"{name}: row clues read back differently")
    if columns != column_clues:
        raise PuzzleError(f"{name}: column clues read back differently")


# --- main ----------------------------------------------------------------------------------


def build(path):
    stem = path.stem
    if not NAME_PATTERN.match(stem):
        raise PuzzleError(f"{path.name}: name must be 1 to 8 lower-case letters or digits")
    name = stem.upper() + ".RUR"
    title, encoded_title, picture = read_picture(path)
    row_clues, column_clues = clues_of(picture)
    check_limits(name, picture, row_clues, column_clues)
    check_unique(name, picture, row_clues, column_clues)
    data = puzzle_bytes(encoded_title, row_clues, column_clues)
    check_read_back(name, data, encoded_title, row_clues, column_clues)
    return name, title, len(picture[0]), len(picture), data


def main(arguments):
    check_only = arguments == ["--check"]
    if arguments and not check_only:
        print(__doc__, file=sys.stderr)
        return 2
    pictures = sorted(PICTURE_DIR.glob("*.txt"))
    if not pictures:
        print(f"no pictures in {PICTURE_DIR}", file=sys.stderr)
        return 1
    failed = False
    expected = {path.stem.upper() + ".RUR" for path in pictures}
    for path in pictures:
        try:
            name, title, width, height, data = build(path)
        except PuzzleError as error:
            print(f"error: {error}", file=sys.stderr)
            failed = True
            continue
        target = PUZZLE_DIR / name
        if check_only:
            if not target.exists():
                print(f"missing: {name}", file=sys.stderr)
                failed = True
            elif target.read_bytes() != data:
                print(f"stale: {name} differs from {path.name}", file=sys.stderr)
                failed = True
        else:
            target.write_bytes(data)
            print(f"{name:<12} {width:>2} x {height:<2} {title}")
    for stray in sorted(PUZZLE_DIR.glob("*.RUR")):
        if stray.name not in expected:
            print(f"extra: {stray.name} has no picture", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
