#!/usr/bin/python3
"""Draws the login window's default skin into resources/bin/images/login/.

The login window takes its background ("Img1.bmp", 730 x 410) and the
pictures of its two check boxes ("ImgList5_0.bmp" .. "ImgList5_3.bmp",
14 x 14: unchecked, unchecked hover or pressed, checked, checked hover or
pressed) from that folder when they are there. The background is written as
an 8-bit run-length-encoded BMP so that the committed file stays small; the
check boxes as plain 24-bit BMPs. Run it again after changing a drawing:
    /usr/bin/python3 tools/skin/login_skin.py
Needs Pillow (python3-pil) and the WenQuanYi Micro Hei font
(fonts-wqy-microhei), both installed by scripts/setup.
"""
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "resources", "bin", "images", "login")
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"

BAR = (38, 102, 138)        # the window's frame and title bar
TEXT = (68, 68, 68)         # the form's font colour
BLUE = (22, 120, 196)       # the login button
BLUE_HOT = (40, 140, 216)
RISE, FALL = (232, 84, 84), (64, 190, 120)
WIDTH, HEIGHT = 730, 410
ART = (0, 37, 410, 370)     # the picture: left of the user name and password
STATUS_TOP = 370            # the status line's strip along the bottom


def font(size):
    return ImageFont.truetype(FONT, size)


def background():
    img = Image.new("RGB", (WIDTH, HEIGHT), (255, 255, 255))
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, WIDTH - 1, 35), fill=BAR)
    d.text((14, 10), "澄岚智析  连接至服务器", font=font(14), fill=(255, 255, 255))
    d.line((0, 36, WIDTH - 1, 36), fill=(210, 210, 210))

    # The picture: a night-blue field with a day of candles and their average.
    x0, y0, x1, y1 = ART
    for y in range(y0, y1):
        t = (y - y0) / (y1 - y0)
        d.line((x0, y, x1 - 1, y), fill=(int(16 + 14 * t), int(52 + 40 * t), int(92 + 46 * t)))
    for gx in range(x0 + 30, x1, 60):
        d.line((gx, y0 + 150, gx, y1 - 30), fill=(44, 90, 130))
    for gy in range(y0 + 160, y1 - 20, 40):
        d.line((x0 + 20, gy, x1 - 20, gy), fill=(44, 90, 130))
    closes, price = [], 60.0
    steps = [3, -2, 4, 5, -3, 2, 6, -4, 3, 5, -2, 4, -5, 3, 6, 2, -3, 5, 4, -2, 6, 3]
    for i, step in enumerate(steps):
        cx = x0 + 30 + i * 16
        open_, price = price, price + step
        hi, lo = max(open_, price) + 3, min(open_, price) - 3
        to_y = lambda p: int(y1 - 40 - (p - 50) * 2.6)  # noqa: E731
        colour = RISE if price >= open_ else FALL
        d.line((cx, to_y(hi), cx, to_y(lo)), fill=colour)
        top, bottom = sorted((to_y(open_), to_y(price)))
        d.rectangle((cx - 5, top, cx + 5, max(bottom, top + 1)), fill=colour)
        closes.append((cx, to_y(price)))
    averaged = []
    for i in range(len(closes)):
        window = closes[max(0, i - 4):i + 1]
        averaged.append((closes[i][0], sum(p[1] for p in window) // len(window)))
    d.line(averaged, fill=(250, 214, 90), width=2)
    d.text((x0 + 30, y0 + 40), "澄岚智析", font=font(40), fill=(255, 255, 255))
    d.text((x0 + 32, y0 + 98), "行情 · 图表 · 交易", font=font(16), fill=(190, 214, 236))

    d.rectangle((0, STATUS_TOP, WIDTH - 1, HEIGHT - 1), fill=(255, 255, 255))
    d.line((0, STATUS_TOP, WIDTH - 1, STATUS_TOP), fill=(210, 210, 210))
    d.text((440, 108), "用户名", font=font(12), fill=TEXT)
    d.text((440, 158), "密  码", font=font(12), fill=TEXT)
    return img


def check_box(checked, hot):
    img = Image.new("RGB", (14, 14), (255, 255, 255))
    d = ImageDraw.Draw(img)
    if checked:
        d.rectangle((0, 0, 13, 13), fill=BLUE_HOT if hot else BLUE)
        d.line([(3, 7), (6, 10), (11, 4)], fill=(255, 255, 255), width=2)
    else:
        d.rectangle((0, 0, 13, 13), outline=BLUE if hot else (150, 150, 150), fill=(255, 255, 255))
        if hot:
            d.rectangle((1, 1, 12, 12), outline=(200, 224, 244))
    return img


def rle8(img, path):
    """An 8-bit BMP, run-length encoded (BI_RLE8), rows bottom up."""
    p = img.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    palette = p.getpalette()[:768]
    colours = len(palette) // 3
    w, h = p.size
    pixels = p.tobytes()
    body = bytearray()
    for row in range(h - 1, -1, -1):
        line = pixels[row * w:(row + 1) * w]
        i = 0
        while i < w:
            n = 1
            while i + n < w and n < 255 and line[i + n] == line[i]:
                n += 1
            body += bytes((n, line[i]))
            i += n
        body += b"\x00\x00"  # end of line
    body += b"\x00\x01"  # end of picture
    table = b"".join(bytes((palette[3 * k + 2], palette[3 * k + 1], palette[3 * k], 0)) for k in range(colours))
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 1, len(body), 2835, 2835, colours, 0)
    with open(path, "wb") as f:
        f.write(header + info + table + body)


def main():
    os.makedirs(OUT, exist_ok=True)
    rle8(background(), os.path.join(OUT, "Img1.bmp"))
    for k, (checked, hot) in enumerate(((False, False), (False, True), (True, False), (True, True))):
        check_box(checked, hot).save(os.path.join(OUT, "ImgList5_%d.bmp" % k), "BMP")
    return 0


if __name__ == "__main__":
    sys.exit(main())
