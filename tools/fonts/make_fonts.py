#!/usr/bin/env python3
"""Builds platform/fonts.cpp: the code page 437 fonts embedded in the programs.

Run by hand when a source changes; the generated file is committed:

    python3 tools/fonts/make_fonts.py [--preview DIR]

Sources (see platform/FONTS.md): two PSF1 console fonts with Unicode tables
from the Debian package console-setup-linux, and the hand-drawn glyphs in
tools/fonts/hand8x8.txt and tools/fonts/hand8x16.txt for the characters the
console fonts lack or draw as something else.

Every code takes the glyph the PSF's Unicode table lists for its character,
unless a hand-drawn glyph is given. The script refuses to write anything when
a code has neither, when a hand-drawn glyph claims to be missing but the PSF
has it (or the other way round), when two codes would end up with the same
bitmap, or when a glyph other than 0x00, 0x20 and 0xFF is empty.

--preview DIR also writes DIR/font8x8.png and DIR/font8x16.png, a 16 x 16
sheet of each font (hand-drawn glyphs on a grey ground) for checking by eye.
"""

import argparse
import gzip
import os
import struct
import sys
import unicodedata
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))

PSF8 = '/usr/share/consolefonts/Uni2-VGA8.psf.gz'
PSF16 = '/usr/share/consolefonts/Uni2-VGA16.psf.gz'

# Code page 437, 16 codes a line. 0x00 is a blank cell (U+0020), 0x01-0x1F and
# 0x7F are the graphic symbols shown for the control codes, 0xFF is NBSP.
CP437_ROWS = [
    ' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼',
    '►◄↕‼¶§▬↨↑↓→←∟↔▲▼',
    ' !"#$%&\'()*+,-./',
    '0123456789:;<=>?',
    '@ABCDEFGHIJKLMNO',
    'PQRSTUVWXYZ[\\]^_',
    '`abcdefghijklmno',
    'pqrstuvwxyz{|}~⌂',
    'ÇüéâäàåçêëèïîìÄÅ',
    'ÉæÆôöòûùÿÖÜ¢£¥₧ƒ',
    'áíóúñÑªº¿⌐¬½¼¡«»',
    '░▒▓│┤╡╢╖╕╣║╗╝╜╛┐',
    '└┴┬├─┼╞╟╚╔╩╦╠═╬╧',
    '╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀',
    'αßΓπΣσµτΦΘΩδ∞φε∩',
    '≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0',
]
CP437 = [ord(ch) for row in CP437_ROWS for ch in row]

# Codes whose glyph must be blank; every other glyph must have ink.
BLANK = (0x00, 0x20, 0xFF)


def fail(msg):
    sys.exit('make_fonts.py: ' + msg)


def check_cp437_table():
    if len(CP437) != 256:
        fail('code page table has %d entries' % len(CP437))
    # The upper half and printable ASCII must agree with Python's own codec;
    # the symbols at 0x00-0x1F and 0x7F are not in the codec (it has controls).
    for code in list(range(0x20, 0x7F)) + list(range(0x80, 0x100)):
        if chr(CP437[code]) != bytes([code]).decode('cp437'):
            fail('code page table disagrees with the cp437 codec at 0x%02X' % code)
    # Code 0 shares U+0020 with code 0x20; every other character is unique.
    if CP437[0] != 0x20 or len(set(CP437[1:])) != 255:
        fail('code page table maps two codes to one character')


def load_psf1(path):
    """Returns (height, glyphs, cmap): cmap maps a code point to the glyph
    indices whose table entry lists it as a single character."""
    with gzip.open(path, 'rb') as f:
        data = f.read()
    if len(data) < 4 or data[0:2] != b'\x36\x04':
        fail('%s: not a PSF1 font' % path)
    mode, height = data[2], data[3]
    count = 512 if mode & 0x01 else 256
    if not mode & 0x02:
        fail('%s: no Unicode table' % path)
    end = 4 + count * height
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    table = data[end:]
    if len(table) % 2:
        fail('%s: odd-sized Unicode table' % path)
    cmap = {}
    glyph, in_sequence = 0, False
    for (value,) in struct.iter_unpack('<H', table):
        if glyph >= count:
            fail('%s: Unicode table runs past the last glyph' % path)
        if value == 0xFFFF:
            glyph, in_sequence = glyph + 1, False
        elif value == 0xFFFE:
            in_sequence = True  # combining sequences: not used here
        elif not in_sequence:
            indices = cmap.setdefault(value, [])
            if glyph not in indices:
                indices.append(glyph)
    if glyph != count:
        fail('%s: Unicode table covers %d of %d glyphs' % (path, glyph, count))
    return height, glyphs, cmap


def load_hand(path, height):
    """Returns {code: (rows, kind, reason)} with kind 'missing' or 'replaces'."""
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    glyphs = {}
    i = 0
    while i < len(lines):
        line = lines[i].rstrip()
        i += 1
        if not line or line.startswith(';'):
            continue
        where = '%s:%d' % (path, i)
        parts = line.split(None, 2)
        if len(parts) < 3 or not parts[0].startswith('0x'):
            fail('%s: expected "0xNN <char> missing|replaces: <why>"' % where)
        code = int(parts[0], 16)
        if not 0 <= code <= 0xFF:
            fail('%s: code out of range' % where)
        if parts[1] != chr(CP437[code]):
            fail('%s: 0x%02X is %s in code page 437, not %s'
                 % (where, code, chr(CP437[code]), parts[1]))
        if parts[2] == 'missing':
            kind, reason = 'missing', ''
        elif parts[2].startswith('replaces:') and parts[2][9:].strip():
            kind, reason = 'replaces', parts[2][9:].strip()
        else:
            fail('%s: say "missing" or "replaces: <why>"' % where)
        if code in glyphs:
            fail('%s: 0x%02X drawn twice' % (where, code))
        rows = []
        for _ in range(height):
            row = lines[i].rstrip() if i < len(lines) else ''
            i += 1
            if len(row) != 8 or set(row) - set('#.'):
                fail('%s:%d: a row is 8 of "#" and "."' % (path, i))
            rows.append(int(row.replace('#', '1').replace('.', '0'), 2))
        if i < len(lines) and lines[i].strip() and not lines[i].startswith(';'):
            fail('%s:%d: glyph 0x%02X has more than %d rows' % (path, i + 1, code, height))
        glyphs[code] = (bytes(rows), kind, reason)
    return glyphs


def build_font(psf_path, hand_path):
    """Returns (height, [256 bitmaps], {code: hand-drawn kind})."""
    height, psf_glyphs, cmap = load_psf1(psf_path)
    hand = load_hand(hand_path, height)
    font, drawn, psf_index = [], {}, {}
    for code in range(256):
        u = CP437[code]
        listed = cmap.get(u)
        if code in hand:
            rows, kind, _ = hand[code]
            if kind == 'missing' and listed:
                fail('%s: 0x%02X %s is in %s; say "replaces: <why>" to redraw it'
                     % (hand_path, code, chr(u), psf_path))
            if kind == 'replaces' and not listed:
                fail('%s: 0x%02X %s is not in %s; it is "missing"'
                     % (hand_path, code, chr(u), psf_path))
            font.append(rows)
            drawn[code] = kind
        elif code == 0x00:
            font.append(bytes(height))
        elif listed:
            font.append(psf_glyphs[listed[0]])
            psf_index[code] = listed[0]
        else:
            fail('%s has no glyph for 0x%02X %s (U+%04X): draw it in %s'
                 % (psf_path, code, chr(u), u, hand_path))
    # A console font may show several characters with one glyph (▲ as ↑,
    # double box lines as single ones); in code page 437 they must differ.
    shared = {}
    for code, index in psf_index.items():
        if code not in BLANK:
            shared.setdefault(index, []).append(code)
    for index, codes in shared.items():
        if len(codes) > 1:
            fail('%s glyph %d stands for %s: draw all but one by hand'
                 % (psf_path, index, ' '.join('0x%02X %s' % (c, chr(CP437[c])) for c in codes)))
    seen = {}
    for code, rows in enumerate(font):
        if code in BLANK:
            if any(rows):
                fail('%s: glyph 0x%02X must be blank' % (psf_path, code))
            continue
        if not any(rows):
            fail('%s: glyph 0x%02X %s is empty' % (psf_path, code, chr(CP437[code])))
        if rows in seen:
            fail('%s: 0x%02X and 0x%02X have the same bitmap' % (psf_path, seen[rows], code))
        seen[rows] = code
    return height, font, drawn


def describe(code):
    u = CP437[code]
    if code == 0x00:
        return 'blank'
    if code == 0xFF:
        return 'NO-BREAK SPACE'
    name = unicodedata.name(chr(u), 'U+%04X' % u)
    if u == 0x20:
        return name
    return '%s %s' % (chr(u), name)


def glyph_lines(font, drawn):
    out = []
    for code, rows in enumerate(font):
        body = ', '.join('0x%02X' % b for b in rows)
        mark = ' (drawn)' if code in drawn else ''
        out.append('    {%s},  // 0x%02X %s%s' % (body, code, describe(code), mark))
    return out


def render_cpp(f8, f16, sources):
    h8, font8, drawn8 = f8
    h16, font16, drawn16 = f16
    lines = [
        '// Generated by tools/fonts/make_fonts.py; edit the sources and rerun it.',
        '// Sources: %s and %s (console-setup-linux),' % (os.path.basename(sources[0]),
                                                          os.path.basename(sources[1])),
        '// tools/fonts/hand8x8.txt and tools/fonts/hand8x16.txt; origin and licence in',
        '// platform/FONTS.md. "(drawn)" marks a hand-drawn glyph.',
        '#include "platform/fonts.h"',
        '',
        '#include <algorithm>',
        '#include <array>',
        '#include <utility>',
        '',
        'namespace plat {',
        '',
        'const uint8_t kFont8x8[256][%d] = {' % h8,
    ]
    lines += glyph_lines(font8, drawn8)
    lines += ['};', '', 'const uint8_t kFont8x16[256][%d] = {' % h16]
    lines += glyph_lines(font16, drawn16)
    lines += ['};', '', 'const char32_t kCp437ToUnicode[256] = {']
    for base in range(0, 256, 8):
        values = ', '.join('0x%04X' % CP437[c] for c in range(base, base + 8))
        lines.append('    %s,  // 0x%02X-0x%02X' % (values, base, base + 7))
    lines += [
        '};',
        '',
        'int cp437_from_unicode(char32_t u) {',
        '    if (u >= 0x20 && u <= 0x7E) return static_cast<int>(u);',
        '    // (code point, code) sorted once, from the table above so the two',
        '    // cannot disagree. Code 0 is left out: U+0020 belongs to code 0x20.',
        '    using Entry = std::pair<char32_t, int>;',
        '    static const std::array<Entry, 255> sorted = [] {',
        '        std::array<Entry, 255> t{};',
        '        for (int c = 1; c < 256; ++c) t[c - 1] = {kCp437ToUnicode[c], c};',
        '        std::sort(t.begin(), t.end());',
        '        return t;',
        '    }();',
        '    // Every code is above 0, so {u, 0} sorts just before u\'s entry.',
        '    auto it = std::lower_bound(sorted.begin(), sorted.end(), Entry{u, 0});',
        '    return it != sorted.end() && it->first == u ? it->second : -1;',
        '}',
        '',
        '}  // namespace plat',
        '',
    ]
    return '\n'.join(lines)


def write_png(path, pixels):
    """pixels: rows of grey levels 0-255."""
    height, width = len(pixels), len(pixels[0])
    raw = b''.join(b'\x00' + bytes(row) for row in pixels)

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n'
                + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 0, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def write_preview(path, height, font, drawn, scale=3):
    cell_w, cell_h = 10, height + 2
    width, total_h = 16 * cell_w * scale, 16 * cell_h * scale
    pixels = [[96] * width for _ in range(total_h)]
    for code, rows in enumerate(font):
        r, c = divmod(code, 16)
        paper = 200 if code in drawn else 255
        for y in range(height):
            for x in range(8):
                v = 0 if (rows[y] >> (7 - x)) & 1 else paper
                for sy in range(scale):
                    line = pixels[((r * cell_h) + 1 + y) * scale + sy]
                    for sx in range(scale):
                        line[((c * cell_w) + 1 + x) * scale + sx] = v
    write_png(path, pixels)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--psf8', default=PSF8)
    ap.add_argument('--psf16', default=PSF16)
    ap.add_argument('--out', default=os.path.join(ROOT, 'platform', 'fonts.cpp'))
    ap.add_argument('--preview', metavar='DIR')
    args = ap.parse_args()

    check_cp437_table()
    f8 = build_font(args.psf8, os.path.join(HERE, 'hand8x8.txt'))
    f16 = build_font(args.psf16, os.path.join(HERE, 'hand8x16.txt'))
    if f8[0] != 8 or f16[0] != 16:
        fail('expected 8- and 16-row fonts, got %d and %d' % (f8[0], f16[0]))
    text = render_cpp(f8, f16, (args.psf8, args.psf16))
    tmp = args.out + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(tmp, args.out)
    print('wrote %s (8x8: %d drawn, 8x16: %d drawn)' % (args.out, len(f8[2]), len(f16[2])))
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        write_preview(os.path.join(args.preview, 'font8x8.png'), *f8)
        write_preview(os.path.join(args.preview, 'font8x16.png'), *f16)
        print('wrote previews in %s' % args.preview)


if __name__ == '__main__':
    main()
