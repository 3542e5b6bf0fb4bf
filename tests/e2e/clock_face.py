"""Reads the hh:mm of the status bar's clock off a screen grab.

The terminal draws its clock in "Arial" at a 16-pixel cell, light text over
the status bar's shaded background. The reading renders the digits with the
same font file (fontconfig's match for "Arial", as the program's own text
engine resolves it) and finds, for each of the four digit places, the digit
whose drawing lies closest to the grab's. The font's figures share one width,
so every place sits where it sits in any other time.
"""
import statistics
import subprocess

from PIL import Image, ImageDraw, ImageFont

PIXELS = 14  # the em of a 16-pixel cell in this font (ascent + descent = 1.117 em)
PLACES = (0, 1, 3, 4)


def _font():
    path = subprocess.run(["fc-match", "-f", "%{file}", "Arial"], capture_output=True, text=True).stdout.strip()
    return ImageFont.truetype(path, PIXELS)


class ClockFace:
    def __init__(self):
        self.font = _font()
        # The drawing of every digit in every place, cut to the place's
        # columns, all on one baseline.
        self.height = 0
        drawings = {}
        for place in PLACES:
            for digit in "0123456789":
                text = list("00:00")
                text[place] = digit
                drawings[place, digit] = self._render("".join(text))
        top = min(self._top(d) for d in drawings.values())
        bottom = max(self._bottom(d) for d in drawings.values())
        self.height = bottom - top
        self.cells = {}
        for (place, digit), rows in drawings.items():
            # Drawn one pixel in; a column either side for the smoothing.
            left = int(self.font.getlength("00:00"[:place]))
            right = int(self.font.getlength("00:00"[:place + 1])) + 3
            self.cells[place, digit] = (left, [row[left:right] for row in rows[top:bottom]])
        self.width = int(self.font.getlength("00:00")) + 3

    def _render(self, text):
        img = Image.new("L", (64, 24), 0)
        ImageDraw.Draw(img).text((1, 0), text, font=self.font, fill=255)
        return [[img.getpixel((x, y)) / 255.0 for x in range(img.width)] for y in range(img.height)]

    @staticmethod
    def _top(rows):
        return next(i for i, r in enumerate(rows) if any(r))

    @staticmethod
    def _bottom(rows):
        return len(rows) - next(i for i, r in enumerate(reversed(rows)) if any(r))

    @staticmethod
    def ink(pixels):
        """How far each pixel of a block (rows of RGB) lies from its row's
        background toward the text's colour, 0 to 1. The text is lighter than
        the bar: a dark edge of the bar in the block is not taken for it."""
        lum = [[0.299 * r + 0.587 * g + 0.114 * b for (r, g, b) in row] for row in pixels]
        ground = [statistics.median(row) for row in lum]
        _, text, _ = max((v - g, v, g) for row, g in zip(lum, ground) for v in row)
        return [[max(0.0, min(1.0, (v - g) / (text - g))) if text != g else 0.0 for v in row]
                for row, g in zip(lum, ground)]

    @staticmethod
    def _distance(ink, cell, ox, oy):
        left, rows = cell
        h, w = len(ink), len(ink[0])
        total = 0.0
        for y, row in enumerate(rows):
            iy = oy + y
            line = ink[iy] if 0 <= iy < h else None
            for x, v in enumerate(row):
                ix = ox + left + x
                g = line[ix] if line is not None and 0 <= ix < w else 0.0
                total += (g - v) * (g - v)
        return total

    def read(self, pixels):
        """The text the block shows, and how well the digits fit: the
        remaining difference as a share of the digits' own ink (small when a
        clock is there)."""
        ink = self.ink(pixels)
        h, w = len(ink), len(ink[0])
        best = None
        for oy in range(-2, h - self.height + 3):
            for ox in range(-2, w - self.width + 6):
                total, text = 0.0, list("00:00")
                for place in PLACES:
                    d, digit = min((self._distance(ink, self.cells[place, c], ox, oy), c) for c in "0123456789")
                    total += d
                    text[place] = digit
                if best is None or total < best[0]:
                    best = (total, "".join(text), ox, oy)
        total, text, ox, oy = best
        energy = sum(v * v for p in PLACES for row in self.cells[p, text[p]][1] for v in row)
        return text, total / energy
