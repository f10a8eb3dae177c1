#!/usr/bin/env python3
"""A POS project's receipt test against a virtual VQ-371: Debian's python3 and its unittest only.

Debian packages no ESC/POS library for Python, so the few commands this receipt needs are built
by the small Receipt class below; a project with its own receipt code sends that instead.
VQ371_EMULATOR names the program (default: vq371-emulator on PATH)."""
import json
import os
import socket
import subprocess
import tempfile
import unittest
from pathlib import Path

EMULATOR = os.environ.get("VQ371_EMULATOR", "vq371-emulator")
GOLDEN = Path(__file__).resolve().parent / "golden"


class Receipt:
    """Bytes of a receipt, a command at a time (code page 1252 text)."""

    def __init__(self):
        self.data = bytearray(b"\x1b@\x1bt\x10")  # initialise; code table WPC1252

    def align(self, where):
        self.data += b"\x1ba" + bytes([{"left": 0, "centre": 1, "right": 2}[where]])
        return self

    def size(self, width, height):
        self.data += b"\x1d!" + bytes([(width - 1) << 4 | (height - 1)])
        return self

    def bold(self, on):
        self.data += b"\x1bE" + bytes([on])
        return self

    def line(self, text):
        self.data += text.encode("cp1252") + b"\n"
        return self

    def qr(self, text, module=4):
        stored = text.encode("utf-8")
        length = len(stored) + 3
        self.data += b"\x1d(k\x04\x001A2\x00"                      # model 2
        self.data += b"\x1d(k\x03\x001C" + bytes([module])          # module size
        self.data += b"\x1d(k" + bytes([length & 0xFF, length >> 8]) + b"1P0" + stored
        self.data += b"\x1d(k\x03\x001Q0"                          # print
        return self

    def cut(self):
        self.data += b"\x1dV\x00"
        return self


class EmulatedPrinter:
    """The emulator on a free port for one job; the job's record once it has ended."""

    def __init__(self, out):
        self.process = subprocess.Popen(
            [EMULATOR, "--listen", "127.0.0.1:0", "--out", out, "--exit-after", "1",
             "--timeout", "60", "--strict", "--expect", str(GOLDEN)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = self.process.stdout.readline()  # "listening on 127.0.0.1:PORT"
        if not first.startswith("listening on "):
            self.process.kill()
            raise RuntimeError(f"the emulator did not start: {first!r}")
        self.port = int(first.rsplit(":", 1)[1])
        self.out = Path(out)

    def print(self, data):
        with socket.create_connection(("127.0.0.1", self.port)) as printer:
            printer.sendall(data)

    def finish(self):
        """The exit status (0: strict and golden checks passed) and what was said on stderr."""
        _, errors = self.process.communicate(timeout=90)
        return self.process.returncode, errors

    def record(self):
        return json.loads((self.out / "job-0001.json").read_text())


class ReceiptTest(unittest.TestCase):
    def test_total_and_qr_code(self):
        receipt = (Receipt().align("centre").size(2, 2).line("PADARIA").size(1, 1)
                   .align("left").line("Pão de queijo x2      R$ 9,80")
                   .line("Café                  R$ 4,50")
                   .bold(True).size(1, 2).line("TOTAL 29,40").size(1, 1).bold(False)
                   .qr("https://example.com/r/0042").cut())
        with tempfile.TemporaryDirectory() as out:
            printer = EmulatedPrinter(out)
            printer.print(bytes(receipt.data))
            status, errors = printer.finish()
            self.assertEqual(status, 0, errors)
            record = printer.record()

        texts = {item["text"]: item for item in record["items"] if item["type"] == "text"}
        self.assertIn("Pão de queijo x2      R$ 9,80", texts)
        total = texts["TOTAL 29,40"]
        self.assertTrue(total["bold"])
        self.assertEqual((total["width_scale"], total["height_scale"]), (1, 2))
        symbols = [item for item in record["items"] if item["type"] == "symbol"]
        self.assertEqual([(s["symbology"], s["data"]) for s in symbols],
                         [("QR code", "https://example.com/r/0042")])
        self.assertGreater(symbols[0]["y"], total["y"])
        self.assertEqual(record["summary"]["cuts"], 1)


if __name__ == "__main__":
    unittest.main()
