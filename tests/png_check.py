#!/usr/bin/env python3
"""Decodes every NAME.png in a directory with zlib, independently of the
suite's writer, and compares it with NAME.idx (width and height as two
little-endian 16-bit numbers, then one palette index a byte, row by row) and
NAME.texts (keyword NUL text NUL ...). Prints what differs; exit 1 if any."""
import pathlib
import struct
import sys
import zlib


def check(png: pathlib.Path) -> str:
    data = png.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return "no PNG signature"
    pos, chunks = 8, []
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            return f"{kind!r}: CRC does not match"
        chunks.append((kind, body))
        pos += 12 + length
    kinds = [k for k, _ in chunks]
    if kinds[0] != b"IHDR" or kinds[1] != b"PLTE" or kinds[-1] != b"IEND":
        return f"chunks {kinds}"
    width, height, depth, colour, comp, filt, inter = struct.unpack(">IIBBBBB", chunks[0][1])
    if (depth, colour, comp, filt, inter) != (4, 3, 0, 0, 0) or len(chunks[1][1]) != 48:
        return "not a 4-bit palette image"
    decoder = zlib.decompressobj()
    raw = decoder.decompress(b"".join(b for k, b in chunks if k == b"IDAT"))
    if not decoder.eof or decoder.unused_data:
        return "the zlib stream does not end where the data ends"
    row = (width + 1) // 2
    if len(raw) != (row + 1) * height:
        return f"{len(raw)} bytes of image data"
    pixels = bytearray()
    for y in range(height):
        line = raw[y * (row + 1):(y + 1) * (row + 1)]
        if line[0] != 0:
            return f"row {y} has filter {line[0]}"
        for b in line[1:]:
            pixels += bytes((b >> 4, b & 15))
        del pixels[len(pixels) - (2 * row - width):]
    want = png.with_suffix(".idx").read_bytes()
    if struct.unpack("<HH", want[:4]) != (width, height) or bytes(pixels) != want[4:]:
        return "the pixels differ"
    texts = b"".join(b + b"\0" for k, b in chunks if k == b"tEXt")
    if texts != png.with_suffix(".texts").read_bytes():
        return "the text chunks differ"
    return ""


def main() -> int:
    failed = 0
    pictures = sorted(pathlib.Path(sys.argv[1]).glob("*.png"))
    for png in pictures:
        problem = check(png)
        if problem:
            print(f"{png.name}: {problem}")
            failed += 1
    if not pictures:
        print("no pictures")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
