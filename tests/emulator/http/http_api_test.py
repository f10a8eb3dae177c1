#!/usr/bin/env python3
"""The HTTP API's answers against docs/http-api.schema.json, from a running emulator with two
printers: each kind of answer, and every refusal, is valid against its own definition.

Run by ctest with: EMULATOR, SCHEMA."""
import json
import os
import re
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

import jsonschema

EMULATOR = os.environ["EMULATOR"]
SCHEMA = json.loads(Path(os.environ["SCHEMA"]).read_text())
RECEIPT = b"\x1b@Schema check\n\x1b-\x01underlined\x1b-\x00\n\x1dV\x00"


class HttpApi(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.program = subprocess.Popen(
            [EMULATOR, "--printer", "kitchen:listen=127.0.0.1:0,paper=58", "--printer",
             "bar:listen=127.0.0.1:0,table=17,kanji=big5", "--http", "127.0.0.1:0", "--out",
             scratch.name], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop)
        self.ports = {}
        # Up to its web side's line; a program that fails ends its output, and the loop.
        for line in self.program.stdout:
            found = re.match(r"(\w+): listening on 127\.0\.0\.1:(\d+)", line)
            if found:
                self.ports[found[1]] = int(found[2])
            found = re.match(r"web page on http://127\.0\.0\.1:(\d+)/", line)
            if found:
                self.ports["http"] = int(found[1])
                break
        self.assertIn("http", self.ports, "the emulator did not start its web side")
        # The transcripts, read and dropped so that a full pipe never holds a printer up.
        threading.Thread(target=lambda: [None for _ in self.program.stdout], daemon=True).start()

    def stop(self):
        self.program.terminate()
        self.program.wait(30)
        self.program.stdin.close()

    def call(self, method, path, body=None):
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.ports['http']}{path}", data=body, method=method)
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as refused:
            return refused.code, json.loads(refused.read())

    def check(self, definition, document):
        schema = {**SCHEMA, "$ref": f"#/$defs/{definition}"}
        del schema["oneOf"]
        validator = jsonschema.Draft202012Validator(schema)
        errors = [f"{list(e.path)}: {e.message}" for e in validator.iter_errors(document)]
        self.assertEqual([], errors, json.dumps(document))

    def test_every_answer_is_valid_against_its_definition(self):
        with socket.create_connection(("127.0.0.1", self.ports["kitchen"])) as tcp:
            tcp.sendall(RECEIPT)
        status, printed = self.call("POST", "/api/printers/bar/jobs", RECEIPT)
        self.assertEqual(201, status)
        self.check("job", printed)

        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            status, jobs = self.call("GET", "/api/printers/kitchen/jobs?limit=5")
            if jobs["total"]:
                break
            time.sleep(0.05)
        self.assertEqual(200, status)
        self.check("jobs", jobs)
        self.assertEqual(1, len(jobs["jobs"]))
        self.assertEqual("tcp", jobs["jobs"][0]["kind"])

        status, printers = self.call("GET", "/api/printers")
        self.check("printers", printers)
        self.assertEqual(["kitchen", "bar"], [p["name"] for p in printers["printers"]])
        self.assertEqual("PC866", printers["printers"][1]["code_table_name"])
        self.assertEqual(["jis", "big5"], [p["kanji"] for p in printers["printers"]])
        status, one = self.call("GET", "/api/printers/bar")
        self.check("printer", one)
        self.assertEqual(1, one["jobs_printed"])

        status, changed = self.call("PATCH", "/api/printers/kitchen/state",
                                    b'{"paper": "near-end", "drawer": "open"}')
        self.assertEqual(200, status)
        self.check("stateChange", changed)
        self.assertEqual("near-end", changed["state"]["paper"])

        for method, path, body, code in [
                ("GET", "/api/printers/cellar", None, 404),
                ("PATCH", "/api/printers/bar/state", b'{"lid": "ajar"}', 400),
                ("POST", "/api/printers/bar/jobs", b"", 400),
                ("GET", "/api/jobs/bar-9/raw.bin", None, 404)]:
            status, refused = self.call(method, path, body)
            self.assertEqual(code, status, path)
            self.check("error", refused)


if __name__ == "__main__":
    unittest.main()
