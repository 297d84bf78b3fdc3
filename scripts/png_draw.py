"""Small square RGBA pictures drawn from a shading function, written as PNG.

Shared by the drawing scripts of the module's images; only the standard
library is used. A shade function takes a point (x, y) in pixels and gives
its colour (r, g, b, a) or None outside the picture; every pixel is sampled
`samples` x `samples` times for smooth edges.
"""
import struct
import zlib


def render(shade, size, samples=4):
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter type None
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    colour = shade(px + (sx + 0.5) / samples, py + (sy + 0.5) / samples)
                    if colour:
                        alpha = colour[3]
                        for i in range(3):
                            total[i] += colour[i] * alpha
                        total[3] += alpha
            count = samples * samples
            alpha = total[3] / count
            if total[3]:
                row += bytes(round(total[i] / total[3]) for i in range(3))
            else:
                row += bytes(3)
            row.append(round(alpha))
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, pixels, size):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(pixels, 9)))
        out.write(chunk(b"IEND", b""))
