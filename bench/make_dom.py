#!/usr/bin/env python3
"""Writes the n-Dom puzzle in the .non format: (2n+1) x (2n+1), a staircase of dominoes
whose proof of uniqueness needs deep search. Usage: make_dom.py N [OUT.non]."""
import sys


def dom(n):
    rows = ["3"] + ["1", "3,1"] * (n - 1) + ["1", "1"]
    columns = ["1"] + ["1", "1,3"] * (n - 1) + ["1", "3"]
    size = 2 * n + 1
    lines = [f'title "{n}-Dom"', f"width {size}", f"height {size}", "", "rows"]
    lines += rows + ["", "columns"] + columns
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) not in (2, 3) or not sys.argv[1].isdigit() or int(sys.argv[1]) < 2:
        sys.exit("usage: make_dom.py N [OUT.non] (N at least 2)")
    text = dom(int(sys.argv[1]))
    if len(sys.argv) == 3:
        with open(sys.argv[2], "w", encoding="ascii") as out:
            out.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
