#!/usr/bin/python3
"""Checks of make-sounds.sh: the four interface sounds are plain PCM wave
files (a 16-byte format block, tag 1, 16-bit mono at 22050 Hz, then the
data block) as the engine's wave reader takes them; each is short, audible
and free of clipping, and no two are alike; the script refuses a call
without its folder; two runs give the same bytes.

  test_sounds.py   (run by CTest as sounds_tool_test)
"""
import os
import struct
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "make-sounds.sh")
NAMES = ("menu.wav", "option-change.wav", "error.wav", "click.wav")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def chunks(data):
    """The RIFF file's sub-chunks in order: [(id, body)]."""
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "RIFF WAVE"
    (size,) = struct.unpack_from("<I", data, 4)
    assert size == len(data) - 8, "RIFF size"
    out, pos = [], 12
    while pos + 8 <= len(data):
        kind, (length,) = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)
        out.append((kind, data[pos + 8:pos + 8 + length]))
        pos += 8 + length + (length & 1)
    assert pos == len(data), "chunks fill the file"
    return out


class Sounds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        for run in ("one", "two"):
            subprocess.run([SCRIPT, os.path.join(cls.dir, run)], check=True, capture_output=True)

    def test_each_sound_is_short_plain_pcm(self):
        samples = {}
        for name in NAMES:
            with self.subTest(name):
                parts = chunks(read_bytes(os.path.join(self.dir, "one", name)))
                self.assertEqual([kind for kind, _ in parts], [b"fmt ", b"data"])
                tag, channels, rate, byte_rate, align, bits = struct.unpack("<HHIIHH", parts[0][1])
                self.assertEqual((tag, channels, rate, bits), (1, 1, 22050, 16))
                self.assertEqual((byte_rate, align), (44100, 2))
                data = parts[1][1]
                values = struct.unpack("<%dh" % (len(data) // 2), data)
                seconds = len(values) / 22050.0
                self.assertGreater(seconds, 0.01)
                self.assertLess(seconds, 0.5)
                peak = max(abs(v) for v in values)
                self.assertGreater(peak, 3000)   # audible
                self.assertLess(peak, 32000)     # not clipped
                # Faded out: the last millisecond is near silence.
                self.assertLess(max(abs(v) for v in values[-22:]), peak // 4)
                samples[name] = data
        self.assertEqual(len(set(samples.values())), len(NAMES))

    def test_runs_repeat_and_a_call_without_folder_is_refused(self):
        for name in NAMES:
            self.assertEqual(read_bytes(os.path.join(self.dir, "one", name)),
                             read_bytes(os.path.join(self.dir, "two", name)), name)
        result = subprocess.run([SCRIPT], capture_output=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"usage", result.stderr)


if __name__ == "__main__":
    unittest.main()
