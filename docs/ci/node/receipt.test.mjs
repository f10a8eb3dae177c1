// A POS project's receipt test: the receipt encoded by @point-of-sale/receipt-printer-encoder,
// printed over TCP to a virtual VQ-371 on a free port, checked in the job record and against
// the golden page. VQ371_EMULATOR names the program (default: vq371-emulator on PATH).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

import ReceiptPrinterEncoder from '@point-of-sale/receipt-printer-encoder';

const emulator = process.env.VQ371_EMULATOR ?? 'vq371-emulator';
const golden = path.join(import.meta.dirname, 'golden');

// Starts the emulator for one job; resolves with its port once it says where it listens.
async function startPrinter(out) {
  const child = spawn(emulator, ['--listen', '127.0.0.1:0', '--out', out, '--exit-after', '1',
    '--timeout', '60', '--strict', '--expect', golden], { stdio: ['pipe', 'pipe', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const lines = readline.createInterface({ input: child.stdout });
  const [first] = await once(lines, 'line'); // "listening on 127.0.0.1:PORT"
  assert.match(first, /^listening on 127\.0\.0\.1:\d+$/);
  lines.on('line', () => {}); // the transcript: read, not needed here
  const exited = once(child, 'exit');
  return {
    port: Number(first.split(':').at(-1)),
    // The exit status (0: strict and golden checks passed) and what was said on stderr.
    finished: async () => ({ status: (await exited)[0], errors }),
  };
}

async function send(port, bytes) {
  const socket = net.connect(port, '127.0.0.1');
  await once(socket, 'connect');
  socket.end(bytes);
  await once(socket, 'close');
}

test('the receipt prints its total and QR code as the golden page shows', async () => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'receipt-'));
  try {
    const printer = await startPrinter(out);
    const receipt = new ReceiptPrinterEncoder({ printerModel: 'epson-tm-t20iv', columns: 48 })
      .initialize()
      .codepage('windows1252')
      .align('center').size(2, 2).line('PADARIA').size(1, 1)
      .align('left')
      .line('Pão de queijo x2      R$ 9,80')
      .line('Café                  R$ 4,50')
      .bold(true).size(1, 2).line('TOTAL 29,40').size(1, 1).bold(false)
      .qrcode('https://example.com/r/0042', { model: 2, size: 4, errorlevel: 'm' })
      .newline()
      .cut()
      .encode();
    await send(printer.port, receipt);
    const { status, errors } = await printer.finished();
    assert.equal(status, 0, errors);

    const record = JSON.parse(fs.readFileSync(path.join(out, 'job-0001.json'), 'utf8'));
    const texts = record.items.filter((item) => item.type === 'text');
    const total = texts.find((item) => item.text.trim() === 'TOTAL 29,40');
    assert.ok(total, 'TOTAL 29,40 printed');
    assert.equal(total.bold, true);
    assert.equal(total.height_scale, 2);
    assert.ok(texts.some((item) => item.text.includes('Pão de queijo')));
    const symbols = record.items.filter((item) => item.type === 'symbol');
    assert.deepEqual(symbols.map((s) => [s.symbology, s.data]),
      [['QR code', 'https://example.com/r/0042']]);
    assert.equal(record.summary.unknowns, 0);
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
});
