#!/usr/bin/env python3
"""Draws the module's pictures: the two status icons and the overlay pictures.

Only the standard library is used, so anyone can redraw them:

    python3 addon/resources/draw_pictures.py addon/resources

The sizes are fixed by the panel's layout; the look is ours.
"""
import math
import os
import struct
import sys
import zlib

ORANGE = (0xEC, 0x5B, 0x14)
ORANGE_DARK = (0xB8, 0x40, 0x08)
RED = (0xE1, 0x00, 0x1A)
GREEN = (0x58, 0x93, 0x46)
GREY = (0xA6, 0xA6, 0xA6)
WHITE = (0xFF, 0xFF, 0xFF)


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def blend(self, x, y, rgb, a):
        if not (0 <= x < self.w and 0 <= y < self.h) or a <= 0:
            return
        a = min(a, 1.0)
        p = self.px[y * self.w + x]
        da = p[3] / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for i in range(3):
            p[i] = int(round((rgb[i] * a + p[i] * da * (1 - a)) / oa))
        p[3] = int(round(oa * 255))

    def rect(self, x0, y0, x1, y1, rgb, a=1.0):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.blend(x, y, rgb, a)

    def vgradient(self, x0, y0, x1, y1, top, bottom):
        span = max(1, y1 - y0 - 1)
        for y in range(y0, y1):
            t = (y - y0) / span
            rgb = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
            self.rect(x0, y, x1, y + 1, rgb)

    def shape(self, inside, rgb, x0=0, y0=0, x1=None, y1=None, ss=4):
        """Fills every pixel by the share of its 4x4 sample points that inside() accepts."""
        x1 = self.w if x1 is None else x1
        y1 = self.h if y1 is None else y1
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                hits = 0
                for sy in range(ss):
                    for sx in range(ss):
                        if inside(x + (sx + 0.5) / ss, y + (sy + 0.5) / ss):
                            hits += 1
                self.blend(x, y, rgb, hits / (ss * ss))

    def circle(self, cx, cy, r, rgb):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, rgb,
                   int(cx - r) - 1, int(cy - r) - 1, int(cx + r) + 2, int(cy + r) + 2)

    def round_rect(self, x0, y0, x1, y1, r, rgb):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        self.shape(inside, rgb, int(x0) - 1, int(y0) - 1, int(x1) + 2, int(y1) + 2)

    def line(self, xa, ya, xb, yb, width, rgb):
        def inside(x, y):
            dx, dy = xb - xa, yb - ya
            t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / (dx * dx + dy * dy)))
            px, py = xa + t * dx, ya + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
        self.shape(inside, rgb, int(min(xa, xb) - width) - 1, int(min(ya, yb) - width) - 1,
                   int(max(xa, xb) + width) + 2, int(max(ya, yb) + width) + 2)

    def polygon(self, pts, rgb):
        def inside(x, y):
            c = False
            n = len(pts)
            for i in range(n):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
                if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                    c = not c
            return c
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.shape(inside, rgb, int(min(xs)) - 1, int(min(ys)) - 1, int(max(xs)) + 2, int(max(ys)) + 2)

    def rows(self):
        return [[tuple(self.px[y * self.w + x]) for x in range(self.w)] for y in range(self.h)]


# A 5 by 7 block font for the few letters the pictures carry.
GLYPHS = {
    'V': ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10101", "10011", "10001", "10001"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
}


def text(c, x, y, s, cell, rgb):
    for ch in s:
        for gy, row in enumerate(GLYPHS[ch]):
            for gx, bit in enumerate(row):
                if bit == '1':
                    c.round_rect(x + gx * cell, y + gy * cell, x + (gx + 1) * cell, y + (gy + 1) * cell,
                                 cell * 0.25, rgb)
        x += 6 * cell


def info_mark(c, rgb, ring):
    c.circle(10, 10, 9, ring)
    c.circle(10, 10, 7.5, rgb)
    c.circle(10, 6, 1.4, WHITE)
    c.round_rect(8.8, 8.5, 11.2, 15, 0.8, WHITE)


def cross(c, cx, cy, half, width, rgb):
    c.line(cx - half, cy - half, cx + half, cy + half, width, rgb)
    c.line(cx - half, cy + half, cx + half, cy - half, width, rgb)


def logo(c, grey):
    """The add-on's logo: a price tag with a V."""
    body = (0x90, 0x90, 0x90) if grey else ORANGE
    edge = (0x60, 0x60, 0x60) if grey else ORANGE_DARK
    c.polygon([(1, 8), (6, 2), (15, 2), (15, 14), (6, 14)], edge)
    c.polygon([(2.2, 8), (6.5, 3.2), (14, 3.2), (14, 12.8), (6.5, 12.8)], body)
    c.circle(5.6, 8, 1.2, WHITE)
    c.line(8.5, 5, 10.7, 11, 1.6, WHITE)
    c.line(12.9, 5, 10.7, 11, 1.6, WHITE)


def overlay_pictures():
    pics = {}

    head = Canvas(242, 63)
    head.vgradient(0, 0, 242, 63, (0xF5, 0x7A, 0x3A), ORANGE_DARK)
    head.rect(0, 0, 242, 1, (0xFF, 0xB0, 0x80))
    logo_c = Canvas(16, 16)
    logo(logo_c, False)
    for y in range(16):                      # the logo, doubled, on a white disc
        for x in range(16):
            p = logo_c.px[y * 16 + x]
            if p[3]:
                head.rect(14 + 2 * x, 16 + 2 * y, 16 + 2 * x, 18 + 2 * y, p[:3], p[3] / 255)
    text(head, 56, 22, "VANTRO", 3, WHITE)
    cross(head, 242 - 16.5, 16.5, 5, 2.6, WHITE)   # close mark, under the 33x33 button
    pics["zelkoHead.png"] = head

    close = Canvas(33, 33)
    close.round_rect(3, 3, 30, 30, 5, RED)
    cross(close, 16.5, 16.5, 5, 2.6, WHITE)
    pics["208.png"] = close

    items = Canvas(242, 11, (0xFF, 0xFF, 0xFF, 0xFF))
    items.rect(0, 0, 1, 11, GREY)
    items.rect(241, 0, 242, 11, GREY)
    pics["205.png"] = items

    footer = Canvas(242, 6, (0xFF, 0xFF, 0xFF, 0xFF))
    footer.rect(0, 0, 1, 6, GREY)
    footer.rect(241, 0, 242, 6, GREY)
    footer.rect(0, 5, 242, 6, GREY)
    footer.rect(0, 3, 242, 5, ORANGE)
    pics["206.png"] = footer

    info = Canvas(20, 20)
    info_mark(info, (0x5A, 0x8C, 0xC8), (0x3A, 0x60, 0x98))
    pics["210.png"] = info
    info_hot = Canvas(20, 20)
    info_mark(info_hot, ORANGE, ORANGE_DARK)
    pics["211.png"] = info_hot

    popup = Canvas(486, 10, (0xFF, 0xFF, 0xFF, 0xFF))
    popup.rect(0, 0, 486, 10, (0xFA, 0xFA, 0xFA))
    popup.rect(0, 0, 18, 10, (0xF3, 0xE6, 0xDD))
    pics["212.png"] = popup

    arrow = Canvas(58, 35)
    arrow.polygon([(2, 17.5), (34, 1), (34, 34)], (0xA6, 0xA6, 0xA6))
    arrow.polygon([(5, 17.5), (33, 3.5), (33, 31.5)], WHITE)
    pics["213.png"] = arrow

    ph = Canvas(486, 79)
    ph.vgradient(0, 0, 486, 79, (0x40, 0x40, 0x40), (0x20, 0x20, 0x20))
    ph.rect(0, 76, 486, 79, ORANGE)
    ph.round_rect(486 - 12 - 122, 12, 486 - 12, 62, 6, RED)
    ph.rect(486 - 12 - 118, 14, 486 - 16, 16, (0xF0, 0x50, 0x60))
    pics["214.png"] = ph

    sep = Canvas(120, 2)
    for x in range(0, 120, 4):
        sep.rect(x, 0, x + 2, 1, (0xB1, 0xB1, 0xB1))
    sep.rect(0, 1, 120, 2, (0xE8, 0xE8, 0xE8))
    pics["215.png"] = sep

    for name, top, bottom in (("216.png", (0xF5, 0x7A, 0x3A), ORANGE_DARK),
                              ("217.png", (0xE1, 0x30, 0x30), (0x90, 0x00, 0x10))):
        b = Canvas(486, 31)
        b.vgradient(0, 0, 486, 31, top, bottom)
        b.rect(0, 0, 486, 1, (0xFF, 0xC0, 0x90))
        pics[name] = b

    for name, top, bottom in (("218.png", (0x6F, 0xAE, 0x5B), (0x3C, 0x70, 0x2E)),
                              ("219.png", (0xF5, 0x7A, 0x3A), ORANGE_DARK)):
        b = Canvas(242, 64)
        b.round_rect(0, 0, 242, 64, 6, bottom)
        inner = Canvas(242, 64)
        inner.vgradient(0, 0, 242, 64, top, bottom)
        mask = Canvas(242, 64)
        mask.round_rect(1, 1, 241, 63, 5, WHITE)
        for i, p in enumerate(inner.px):
            a = mask.px[i][3] / 255
            x, y = i % 242, i // 242
            b.blend(x, y, p[:3], a)
        pics[name] = b

    badge = Canvas(30, 22)
    badge.round_rect(1, 1, 29, 21, 5, (0xD0, 0xD0, 0xD0))
    badge.round_rect(2, 2, 28, 20, 4, WHITE)
    pics["220.png"] = badge

    return pics


def arrow_frames():
    frames = []
    for shift in (0, 3, 6, 9, 12, 9, 6, 3):
        f = Canvas(58, 54)
        x = 6 + shift
        f.polygon([(x, 17), (x + 22, 17), (x + 22, 7), (x + 42, 27), (x + 22, 47), (x + 22, 37), (x, 37)],
                  (0xFF, 0xD2, 0x3C))
        f.polygon([(x + 3, 20), (x + 25, 20), (x + 25, 14), (x + 38, 27), (x + 25, 40), (x + 25, 34),
                   (x + 3, 34)], (0xFF, 0xE8, 0x90))
        frames.append(f)
    return frames


def png(canvas):
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in canvas.rows())

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(canvas):
    """One 16x16 image, 32 bits per pixel, as a bottom-up BGRA bitmap with its AND mask."""
    w, h = canvas.w, canvas.h
    xor = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(canvas.rows()) for p in row)
    mask_row = ((w + 31) // 32) * 4
    mask = b"".join(
        bytes(sum((0x80 >> (x % 8)) for x in range(i * 8, min(w, i * 8 + 8)) if row[x][3] == 0)
              for i in range(mask_row))
        for row in reversed(canvas.rows()))
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", w, h, 0, 0, 1, 32, len(image), 22) + image


def lzw(indices, min_size):
    clear, end = 1 << min_size, (1 << min_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    size, next_code = min_size + 1, end + 1
    out, acc, nbits = bytearray(), 0, 0

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    emit(clear)
    cur = b""
    for i in indices:
        nxt = cur + bytes([i])
        if nxt in table:
            cur = nxt
            continue
        emit(table[cur])
        if next_code < 4096:
            table[nxt] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {bytes([j]): j for j in range(clear)}
            size, next_code = min_size + 1, end + 1
        cur = bytes([i])
    if cur:
        emit(table[cur])
    emit(end)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif(frames, delay_cs):
    """An endlessly looping animation; fully transparent pixels use palette entry 0."""
    palette = [(0, 0, 0)]
    index = {}
    images = []
    for f in frames:
        idx = []
        for p in f.px:
            if p[3] < 128:
                idx.append(0)
                continue
            key = (p[0] & 0xF8, p[1] & 0xF8, p[2] & 0xF8)
            if key not in index:
                index[key] = len(palette)
                palette.append(key)
            idx.append(index[key])
        images.append(idx)
    assert len(palette) <= 256
    palette += [(0, 0, 0)] * (256 - len(palette))
    w, h = frames[0].w, frames[0].h
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF7, 0, 0))
    out += bytes(v for c in palette for v in c)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for idx in images:
        out += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x09, delay_cs, 0, 0)
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        data = lzw(idx, 8)
        out += b"\x08"
        for i in range(0, len(data), 255):
            block = data[i:i + 255]
            out += bytes([len(block)]) + block
        out += b"\x00"
    out += b"\x3B"
    return bytes(out)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(root, "icons"), exist_ok=True)
    os.makedirs(os.path.join(root, "html"), exist_ok=True)
    for number, grey in ((203, False), (204, True)):
        c = Canvas(16, 16)
        logo(c, grey)
        with open(os.path.join(root, "icons", "%d.ico" % number), "wb") as f:
            f.write(ico(c))
    for name, canvas in overlay_pictures().items():
        with open(os.path.join(root, "html", name), "wb") as f:
            f.write(png(canvas))
    with open(os.path.join(root, "html", "pfeilani.gif"), "wb") as f:
        f.write(gif(arrow_frames(), 12))


if __name__ == "__main__":
    main()
