#!/usr/bin/python3
"""Makes the hostile seeds of the image-reader fuzzers from the plain seeds
beside them: headers that claim images beyond the loader's limit, a
progressive JPEG whose coefficient buffers exceed the decoder's
memory budget, and a JPEG whose data ends before its last row; and the
seeds of the font fuzzer: runs of tabs at several scales, and text with
line breaks, escapes and words to wrap, over a sheet of 95 glyphs.

    tests/images/fuzz/make-seeds.py

Running it again gives the same bytes.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def read(name):
    with open(os.path.join(HERE, name), "rb") as f:
        return f.read()


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def png_chunk(kind, data):
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def png_header_only(width, height, depth, colour_type):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", b"") +
            png_chunk(b"IEND", b""))


def jpeg_frame(data):
    """Offset of the SOF0 or SOF2 marker."""
    for i in range(2, len(data) - 9):
        if data[i] == 0xFF and data[i + 1] in (0xC0, 0xC2):
            return i
    raise ValueError("no frame header")


def jpeg_resized(data, width, height):
    sof = jpeg_frame(data)
    return data[:sof + 5] + struct.pack(">HH", height, width) + data[sof + 9:]


def jpeg_ending_early(data):
    """The entropy data of the first scan cut in half, then the end marker."""
    sos = data.index(b"\xff\xda")
    eoi = data.rindex(b"\xff\xd9")
    return data[:(sos + eoi) // 2] + b"\xff\xd9"


def bmp_header_only(width, height, bits, size):
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", size, 0, 0, 54, 40, width, height, 1, bits,
                         0, 0, 1, 1, 0, 0)
    return header + bytes(size - len(header))


def font_input(scale_index, choice, text, count=95):
    """The font fuzzer's input: scale choice, layout choices, text, NUL, and
    an SPC sheet of count 8 x 16 glyphs in rows of 32."""
    rects = b"".join(struct.pack("<4h", k % 32 * 8, k // 32 * 16, k % 32 * 8 + 5 + k % 3, k // 32 * 16 + 15)
                     for k in range(count))
    return bytes([scale_index, choice]) + text + b"\0" + b"SPC\1" + struct.pack("<H", count) + rects


write("corpus_png/limit_over_23170.png", png_header_only(23170, 23170, 8, 6))
write("corpus_jpeg/limit_over_baseline.jpg", jpeg_resized(read("corpus_jpeg/rgb.jpg"), 26700, 26700))
write("corpus_jpeg/limit_over_progressive.jpg", jpeg_resized(read("corpus_jpeg/prog.jpg"), 26700, 26700))
write("corpus_jpeg/limit_coefficients.jpg", jpeg_resized(read("corpus_jpeg/prog.jpg"), 9000, 9000))
write("corpus_jpeg/ends_early.jpg", jpeg_ending_early(read("corpus_jpeg/rgb.jpg")))
write("corpus_bmp/limit_over_20000.bmp", bmp_header_only(20000, 20000, 24, 4096))
os.makedirs(os.path.join(HERE, "corpus_font"), exist_ok=True)
for name, scale in (("1.0", 0), ("1.5", 1), ("2.0", 2), ("64", 4)):
    write("corpus_font/tabs_%s.bin" % name, font_input(scale, 0x40, b"\t" * 30 + b"A\tB"))
write("corpus_font/text.bin", font_input(1, 0x21, b"Halcyra &H00FF80sky\tview\r\nof the night sky, wrapped"))
write("corpus_font/mono_small.bin", font_input(3, 0x86, b"AB CD\tEF", count=40))
