#!/usr/bin/env python3
# Writes the seed corpus of the WAV reader fuzzer (corpus_wav/ beside this
# script): small valid files of each accepted format tag and the chunk
# layouts the reader walks (LIST, fact, long fmt), and a few broken ones.
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus_wav")
os.makedirs(out, exist_ok=True)


def chunk(cid, body, size=None):
    return cid + struct.pack("<I", len(body) if size is None else size) + body


def fmt(tag, channels, rate, bits, extra=b""):
    align = channels * bits // 8
    return struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits) + extra


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


data = bytes((i * 7 + 3) & 0xFF for i in range(64))
seeds = {
    "pcm8_mono.wav": riff(chunk(b"fmt ", fmt(1, 1, 8000, 8)), chunk(b"data", data)),
    "pcm16_stereo.wav": riff(chunk(b"fmt ", fmt(1, 2, 44100, 16)), chunk(b"data", data)),
    "mulaw.wav": riff(chunk(b"fmt ", fmt(7, 1, 8000, 8)), chunk(b"data", data)),
    "adpcm.wav": riff(chunk(b"fmt ", fmt(2, 1, 8000, 4)), chunk(b"data", data)),
    "fmt18_list.wav": riff(chunk(b"LIST", b"INFOabcd"), chunk(b"fmt ", fmt(1, 1, 22050, 16, b"\0\0")),
                           chunk(b"LIST", b"xy"), chunk(b"data", data)),
    "fact.wav": riff(chunk(b"fact", struct.pack("<I", 32)), chunk(b"fmt ", fmt(1, 1, 11025, 8)),
                     chunk(b"data", data)),
    "long_data.wav": riff(chunk(b"fmt ", fmt(1, 1, 8000, 8)), chunk(b"data", data, 0x7FFFFFFF)),
    "zero_fmt.wav": riff(chunk(b"fmt ", b""), chunk(b"data", data)),
    "cut_header.wav": riff(chunk(b"fmt ", fmt(1, 1, 8000, 8)), chunk(b"data", data))[:30],
}
for name, body in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(body)
