#!/usr/bin/env python3
"""Writes the sample maze Morva.bin: 32 x 44 cells, one byte each, row by row.

Codes: 0 empty, 1 inner wall, 2 sword, 3 card, 4 spider, 5 white, 6 outer wall.
"""
import pathlib
import sys

COLUMNS, ROWS = 32, 44
EMPTY, INNER, SWORD, CARD, SPIDER, WHITE, OUTER = range(7)

cells = [[EMPTY] * COLUMNS for _ in range(ROWS)]
for r in range(ROWS):
    for c in range(COLUMNS):
        if r in (0, ROWS - 1) or c in (0, COLUMNS - 1):
            cells[r][c] = OUTER

# Inner walls: horizontal runs every fourth row, each with a gap that moves,
# and a few vertical ones, so the maze has corridors to walk.
for r in range(4, ROWS - 2, 4):
    gap = (r * 7) % (COLUMNS - 6) + 3
    for c in range(2, COLUMNS - 2):
        if abs(c - gap) > 1:
            cells[r][c] = INNER
for c in (8, 16, 24):
    for r in range(6, ROWS - 6):
        if r % 4 != 0 and (r // 4 + c // 8) % 2 == 0:
            cells[r][c] = INNER

for r, c in ((2, 3), (10, 20), (22, 5), (30, 27), (38, 12)):
    cells[r][c] = SWORD
for r, c in ((6, 28), (18, 11), (34, 4)):
    cells[r][c] = CARD
for r, c in ((2, 29), (14, 6), (26, 18), (42, 22)):
    cells[r][c] = SPIDER
cells[41][2] = WHITE

out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).with_name("Morva.bin"))
out.write_bytes(bytes(v for row in cells for v in row))
