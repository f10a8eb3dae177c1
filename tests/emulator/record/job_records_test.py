#!/usr/bin/env python3
"""The JSON job records of the console's own jobs and of the generator fixtures: valid against
docs/job-record.schema.json, and carrying what was sent (the texts and symbol data).

Run by ctest with: EMULATOR, CORPUS_TOOL (writes the console's jobs), FIXTURES, SCHEMA."""
import json
import os
import socket
import subprocess
import tempfile
import unittest
from pathlib import Path

import jsonschema

EMULATOR = os.environ["EMULATOR"]
CORPUS_TOOL = os.environ["CORPUS_TOOL"]
FIXTURES = Path(os.environ["FIXTURES"])
SCHEMA = json.loads(Path(os.environ["SCHEMA"]).read_text())

# The record's code table names and Python's codecs for them.
CODECS = {"PC437": "cp437", "PC850": "cp850", "PC860": "cp860", "PC863": "cp863",
          "PC865": "cp865", "WPC1252": "cp1252", "PC866": "cp866", "PC852": "cp852",
          "PC858": "cp858"}


def record_of(stream: bytes, work: Path) -> dict:
    source = work / "stream.bin"
    source.write_bytes(stream)
    out = work / "out"
    subprocess.run([EMULATOR, "--render", str(source), "--out", str(out)], check=True,
                   stdout=subprocess.DEVNULL)
    return json.loads((out / "job-0001.json").read_text())


def printed_lines(record: dict) -> list:
    """The text runs joined into lines: runs of one line share their page and bottom edge."""
    lines, last = [], None
    for item in record["items"]:
        if item["type"] != "text":
            continue
        key = (item["page"], item["y"] + item["height"])
        if key == last:
            lines[-1] += item["text"]
        else:
            lines.append(item["text"])
        last = key
    return lines


# The symbols of a fixture (by the data given) that are wider than the printing area: not
# printed.
LEFT_OUT = {"rpe-symbols.bin": ("Code 93 test", "Nota 123 / Caixa 7")}

class JobRecords(unittest.TestCase):
    validator = jsonschema.Draft202012Validator(SCHEMA)

    def check_schema(self, record: dict):
        errors = sorted(self.validator.iter_errors(record), key=lambda e: list(e.path))
        self.assertEqual([], [f"{list(e.path)}: {e.message}" for e in errors])

    def test_console_jobs_are_valid_and_carry_the_bytes_sent(self):
        with tempfile.TemporaryDirectory() as scratch:
            corpus = Path(scratch) / "corpus"
            corpus.mkdir()
            subprocess.run([CORPUS_TOOL, str(corpus)], check=True)
            seeds = sorted(corpus.iterdir())
            self.assertGreater(len(seeds), 10)
            for seed in seeds:
                # The corpus tool leads each job with a byte for the fuzzer.
                stream = seed.read_bytes()[1:]
                with self.subTest(job=seed.name), tempfile.TemporaryDirectory() as work:
                    record = record_of(stream, Path(work))
                    self.check_schema(record)
                    self.assertEqual(record["summary"]["bytes"], len(stream))
                    for item in record["items"]:
                        if item["type"] == "text":
                            sent = item["text"].encode(CODECS[item["code_table"]])
                            self.assertIn(sent, stream, item)
                        elif item["type"] == "symbol":
                            self.assertIn(item["data"].encode("latin-1"), stream, item)
                    for page in record["pages"]:
                        self.assertTrue((Path(work) / "out" / page["file"]).is_file())

    def test_fixtures_carry_the_generators_texts_symbols_and_images(self):
        # The four whose manifests count the images' ink; the others are checked dot for dot by
        # the renderer's tests.
        fixtures = [FIXTURES / f"{name}.bin"
                    for name in ("ntp-receipt", "ntp-symbols", "rpe-receipt", "rpe-symbols")]
        for fixture in fixtures:
            manifest = json.loads(fixture.with_suffix(".json").read_text())
            with self.subTest(fixture=fixture.name), tempfile.TemporaryDirectory() as work:
                record = record_of(fixture.read_bytes(), Path(work))
                self.check_schema(record)
                # The libraries centre and align with blanks.
                lines = [line.strip() for line in printed_lines(record)]
                for text in manifest["text"]:
                    self.assertIn(text, lines)

                # A symbol wider than the 576-dot printing area is left out, as printers
                # leave it.
                given_symbols = [s for s in manifest["symbols"]
                                 if s["given"] not in LEFT_OUT.get(fixture.name, ())]
                symbols = [i for i in record["items"] if i["type"] == "symbol"]
                self.assertEqual(len(symbols), len(given_symbols))
                for got, given in zip(symbols, given_symbols):
                    data, wanted = got["data"], given["given"]
                    # The libraries lead CODE128 with its code set and give GS1-128 its
                    # element string without the parentheses.
                    if given["symbology"].lower() == "code128" and not wanted.startswith("{"):
                        data = data.removeprefix("{B")
                    if given["symbology"] == "gs1-128":
                        wanted = wanted.replace("(", "").replace(")", "")
                    self.assertEqual(data, wanted, got)
                    if got["hri"] and given["reads"]["format"] in ("UPC-A", "EAN-13", "EAN-8"):
                        self.assertEqual(got["hri"], given["reads"]["bytes"])

                # A column image prints in strips of 24 dots, one ESC * each: the strips
                # that meet make up the picture the generator was given.
                images = []
                for item in (i for i in record["items"] if i["type"] == "image"):
                    last = images[-1] if images else None
                    if (last and item["command"] == "ESC *" == last["command"]
                            and item["x"] == last["x"]
                            and item["y"] == last["y"] + last["height"]):
                        last["height"] += item["height"]
                        last["ink_dots"] += item["ink_dots"]
                    else:
                        images.append(dict(item))
                self.assertEqual(len(images), len(manifest["images"]))
                for got, given in zip(images, manifest["images"]):
                    # "ESC * 33" in the manifest: the command and its mode.
                    self.assertEqual(got["command"], given["command"][:len(got["command"])])
                    self.assertEqual((got["width"], got["height"]),
                                     (given["width"], given["height"]))
                    self.assertEqual(got["ink_dots"], given["inkDots"])

    def test_schema_rejects_what_it_should(self):
        with tempfile.TemporaryDirectory() as work:
            record = record_of(b"\x1b@TOTAL 29,40\n\x1d\x56\x00", Path(work))
        self.check_schema(record)
        broken = json.loads(json.dumps(record))
        broken["items"][0]["font"] = "C"
        self.assertFalse(self.validator.is_valid(broken))
        del broken["summary"]
        self.assertFalse(self.validator.is_valid(broken))

    def test_a_forwarded_job_records_the_printers_answers(self):
        """A job passed on to another emulator standing for the real printer."""
        with tempfile.TemporaryDirectory() as scratch:
            out = Path(scratch) / "out"
            printer = subprocess.Popen([EMULATOR, "--listen", "127.0.0.1:0", "--drawer", "open",
                                        "--no-json"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                printer_port = printer.stdout.readline().rsplit(":", 1)[1].strip()
                forwarding = subprocess.Popen(
                    [EMULATOR, "--listen", "127.0.0.1:0", "--out", str(out), "--exit-after", "1",
                     "--forward", "tcp:127.0.0.1:" + printer_port],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                port = int(forwarding.stdout.readline().rsplit(":", 1)[1])
                with socket.create_connection(("127.0.0.1", port), timeout=10) as client:
                    answers = b""
                    # Each query waits for its answer, so each is one answer of the record.
                    for query, size in ((b"\x1b@\x1dI\x43", 8), (b"\x10\x04\x01", 1),
                                        (b"TOTAL 29,40\n\x1d\x56\x00", 0)):
                        client.sendall(query)
                        while len(answers) < size:
                            answers += client.recv(64)
                        answers = b""
                self.assertEqual(forwarding.wait(timeout=30), 0)
            finally:
                printer.kill()
                printer.wait()
            record = json.loads((out / "job-0001.json").read_text())
        self.check_schema(record)
        self.assertEqual(2, record["version"])
        forward = record["forward"]
        self.assertEqual(forward["bytes_received"], forward["bytes_accepted"])
        self.assertEqual([(5, "5F 56 51 2D 33 37 31 00", "GS I 67: 'VQ-371'"),
                          (8, "12", "DLE EOT 1: 12 (nothing to report)")],
                         [(a["offset"], a["bytes"], a["meaning"]) for a in forward["answers"]])
        self.assertEqual(["TOTAL 29,40"], printed_lines(record))


if __name__ == "__main__":
    unittest.main()
