#!/usr/bin/env python3
"""The emulator as a service, measured: resident memory of 20 printers in one process against
one printer (goal: at most twice), the time from a job's last byte (its cut) to the page's
event (GET /api/events), and 50 TCP clients printing a coupon at once (jobs a second, p99 from
each client's last byte to its event).

Usage: bench/service-bench.py [BUILD_DIR]   (needs vq371-emulator and bench_job_record built)"""
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

BUILD = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
EMULATOR = BUILD / "emulator" / "vq371-emulator"
COUPON = subprocess.run([BUILD / "bench" / "bench_job_record", "--coupon"], check=True,
                        capture_output=True).stdout


class Emulator:
    """The program with `count` printers on free TCP ports and its web side."""

    def __init__(self, count, out):
        printers = []
        for i in range(count):
            printers += ["--printer", f"p{i}:listen=127.0.0.1:0"]
        self.process = subprocess.Popen(
            [EMULATOR, *printers, "--http", "127.0.0.1:0", "--out", out],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.ports = {}
        for line in self.process.stdout:
            if m := re.match(r"(\w+): listening on 127\.0\.0\.1:(\d+)", line):
                self.ports[m[1]] = int(m[2])
            if m := re.match(r"web page on http://127\.0\.0\.1:(\d+)/", line):
                self.http = int(m[1])
                break
        # The transcripts are read and dropped, so that the pipe never holds the printers up.
        threading.Thread(target=lambda: [None for _ in self.process.stdout], daemon=True).start()

    def rss_kb(self, field="VmRSS"):
        for line in Path(f"/proc/{self.process.pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
        return -1

    def stop(self):
        self.process.terminate()
        self.process.wait(60)


class Events:
    """An open GET /api/events; each job event is time-stamped as it arrives."""

    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port))
        self.socket.sendall(b"GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.arrived = {}  # job id -> time.monotonic()
        self.ready = threading.Event()
        self.done = threading.Event()
        threading.Thread(target=self.read, daemon=True).start()
        self.ready.wait(10)

    def read(self):
        buffered = b""
        while not self.done.is_set():
            chunk = self.socket.recv(65536)
            if not chunk:
                return
            now = time.monotonic()
            buffered += chunk
            if b"\r\n\r\n" in buffered:
                self.ready.set()
            for m in re.finditer(rb'event: job\ndata: \{"id":"([^"]+)"', buffered):
                self.arrived.setdefault(m[1].decode(), now)
            buffered = buffered[-4096:]

    def wait_for(self, job_id, deadline=30):
        end = time.monotonic() + deadline
        while job_id not in self.arrived and time.monotonic() < end:
            time.sleep(0.0005)
        return self.arrived.get(job_id)


def print_job(port, data):
    """Sends a job and closes; the time its last byte went, which ends the job."""
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(data)
        s.shutdown(socket.SHUT_WR)
        sent = time.monotonic()
        s.recv(1)  # the printer closes once the job is taken
    return sent


def resident(count):
    with tempfile.TemporaryDirectory() as out:
        emulator = Emulator(count, out)
        try:
            events = Events(emulator.http)
            for name, port in emulator.ports.items():
                print_job(port, COUPON)
                events.wait_for(f"{name}-1")
            events.done.set()
            return emulator.rss_kb(), emulator.rss_kb("VmHWM")
        finally:
            emulator.stop()


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main():
    print(f"coupon: {len(COUPON)} bytes, {os.cpu_count()} cores")
    one, one_peak = resident(1)
    twenty, twenty_peak = resident(20)
    print("== resident memory after a coupon on each printer (kB)")
    print(f"{'':24}{'1 printer':>12}{'20 printers':>14}{'ratio':>8}")
    print(f"{'VmRSS':24}{one:>12}{twenty:>14}{twenty / one:>8.2f}")
    print(f"{'VmHWM (peak)':24}{one_peak:>12}{twenty_peak:>14}{twenty_peak / one_peak:>8.2f}")

    with tempfile.TemporaryDirectory() as out:
        emulator = Emulator(1, out)
        try:
            events = Events(emulator.http)
            port = emulator.ports["p0"]
            latencies = []
            for n in range(1, 51):
                sent = print_job(port, COUPON)
                latencies.append((events.wait_for(f"p0-{n}") - sent) * 1000)
            print("== cut to page event, one job at a time (ms), 50 coupons")
            print(f"median {statistics.median(latencies):.1f}  p99 {percentile(latencies, 99):.1f}"
                  f"  max {max(latencies):.1f}")

            first = 51
            sent_at = [0.0] * 50
            start = time.monotonic()

            def client(i):
                sent_at[i] = print_job(port, COUPON)

            threads = [threading.Thread(target=client, args=(i,)) for i in range(50)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            # Jobs are numbered in the order they end; each client's last byte and its job
            # are paired in that order too.
            arrived = [events.wait_for(f"p0-{n}") for n in range(first, first + 50)]
            elapsed = max(arrived) - start
            waits = sorted((a - s) * 1000 for a, s in zip(sorted(arrived), sorted(sent_at)))
            print("== 50 TCP clients printing a coupon at once")
            print(f"{50 / elapsed:.1f} jobs/s  cut to page event: median "
                  f"{statistics.median(waits):.1f} ms  p99 {percentile(waits, 99):.1f} ms")
            events.done.set()
        finally:
            emulator.stop()


if __name__ == "__main__":
    main()
