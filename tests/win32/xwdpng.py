#!/usr/bin/env python3
"""Screenshots for the window tests: an X window dump (xwd) cut to a rectangle and written as PNG,
and PNG pictures compared pixel by pixel. Only the standard library: zlib for PNG's deflate."""
import struct
import sys
import zlib


def read_xwd(path):
    """(width, height, rows of (r, g, b) tuples) of a 24/32-bit ZPixmap dump."""
    data = open(path, 'rb').read()
    header = struct.unpack('>25I', data[:100])
    header_size, _version, pixmap_format, depth, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    red_mask, green_mask, blue_mask = header[14], header[15], header[16]
    ncolors = header[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError('unsupported dump: format %d, %d bits' % (pixmap_format, bits_per_pixel))
    offset = header_size + ncolors * 12
    step = bits_per_pixel // 8
    order = '<' if byte_order == 0 else '>'

    def shift(mask):
        n = 0
        while mask and not mask & 1:
            mask >>= 1
            n += 1
        return n
    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        row = []
        for x in range(width):
            px = line[x * step: x * step + step]
            v = struct.unpack(order + 'I', px)[0] if step == 4 else int.from_bytes(px, 'little' if order == '<' else 'big')
            row.append(((v & red_mask) >> rs, (v & green_mask) >> gs, (v & blue_mask) >> bs))
        rows.append(row)
    return width, height, rows


def write_png(path, rows):
    height, width = len(rows), len(rows[0])
    raw = b''.join(b'\0' + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(png)


def read_png(path):
    """Rows of (r, g, b) of an 8-bit RGB or RGBA PNG without interlacing."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(path + ': not a PNG')
    pos, idat, width = 8, b'', 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8: pos + 8 + length]
        if kind == b'IHDR':
            width, height, bit_depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if bit_depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(path + ': only 8-bit RGB(A) pictures')
            channels = 3 if colour == 2 else 4
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1: (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * channels: x * channels + 3]) for x in range(width)])
        prev = line
    return rows


def compare(a_rows, b_rows, threshold):
    """The share of pixels (of the smaller picture's area) whose largest channel difference
    exceeds threshold, and the two sizes."""
    h, w = min(len(a_rows), len(b_rows)), min(len(a_rows[0]), len(b_rows[0]))
    differ = 0
    for y in range(h):
        for x in range(w):
            pa, pb = a_rows[y][x], b_rows[y][x]
            if max(abs(pa[i] - pb[i]) for i in range(3)) > threshold:
                differ += 1
    return differ / float(w * h)


def main(argv):
    if len(argv) == 8 and argv[1] == 'crop':
        _, _, xwd, x, y, w, h, out = argv
        _, _, rows = read_xwd(xwd)
        x, y, w, h = int(x), int(y), int(w), int(h)
        write_png(out, [row[x:x + w] for row in rows[y:y + h]])
        return 0
    if len(argv) == 5 and argv[1] == 'compare':
        a, b = read_png(argv[2]), read_png(argv[3])
        share = compare(a, b, int(argv[4]))
        print('%dx%d %dx%d %.4f' % (len(a[0]), len(a), len(b[0]), len(b), share))
        return 0
    print('usage: xwdpng.py crop DUMP X Y W H OUT.png | compare A.png B.png THRESHOLD', file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
