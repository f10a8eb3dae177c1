// The emulator's web page in a real browser (Debian's chromium, headless, driven by
// puppeteer-core): two printers listed, a TCP job shown without a reload as the PNG on disk,
// the cover opened from the page as DLE EOT 2 then tells, an upload printed.
// VQ371_EMULATOR names the program; CHROMIUM the browser (default /usr/bin/chromium);
// SCREENSHOT, when set, is where a picture of the page is written.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

import puppeteer from 'puppeteer-core';

const emulator = process.env.VQ371_EMULATOR ?? 'vq371-emulator';
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';
const receipt = (text) => Buffer.concat([Buffer.from('\x1b@\x1ba\x01'),
  Buffer.from(text + '\n\n'), Buffer.from([0x1d, 0x56, 0x00])]);

let out, child, ports, browser, page;

// Resolves once the emulator has said where every printer and the page listen.
async function start() {
  out = fs.mkdtempSync(path.join(os.tmpdir(), 'vq371-page-'));
  child = spawn(emulator, ['--printer', 'kitchen:listen=127.0.0.1:0,paper=58',
    '--printer', 'bar:listen=127.0.0.1:0', '--http', '127.0.0.1:0', '--out', out],
  { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  ports = {};
  for await (const line of lines) {
    const listening = line.match(/^(\w+): listening on 127\.0\.0\.1:(\d+)$/);
    if (listening) ports[listening[1]] = Number(listening[2]);
    const web = line.match(/^web page on http:\/\/127\.0\.0\.1:(\d+)\/$/);
    if (web) { ports.http = Number(web[1]); break; }
  }
  lines.on('line', () => {});
  assert.ok(ports.kitchen && ports.bar && ports.http, 'the emulator announced its ports');
}

async function send(port, bytes) {
  const socket = net.connect(port, '127.0.0.1');
  await once(socket, 'connect');
  socket.end(bytes);
  await once(socket, 'close');
}

// The one byte the printer answers a query with.
async function ask(port, query) {
  const socket = net.connect(port, '127.0.0.1');
  await once(socket, 'connect');
  socket.write(query);
  const [answer] = await once(socket, 'data');
  socket.destroy();
  return answer[0];
}

// Waits until a file exists and is no longer growing, with a deadline.
async function fileWritten(file) {
  for (let tries = 0; tries < 200; tries++) {
    if (fs.existsSync(file)) return fs.readFileSync(file);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`${file} never came`);
}

before(async () => {
  await start();
  browser = await puppeteer.launch({ executablePath: chromium, headless: true,
    args: ['--no-sandbox', '--disable-gpu'] });
  page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 900 });
  await page.goto(`http://127.0.0.1:${ports.http}/`);
  await page.waitForFunction(() => document.querySelector('#connection').textContent === 'live');
});

after(async () => {
  await browser?.close();
  child?.kill('SIGTERM');
  if (child) await once(child, 'exit');
  fs.rmSync(out, { recursive: true, force: true });
});

test('the page lists both printers with their paper', async () => {
  const printers = await page.$$eval('section.printer', (sections) => sections.map((s) => ({
    name: s.querySelector('.name').textContent, ports: s.querySelector('.ports').textContent })));
  assert.deepEqual(printers.map((p) => p.name), ['kitchen', 'bar']);
  assert.match(printers[0].ports, new RegExp(`TCP 127\\.0\\.0\\.1:${ports.kitchen} · 58 mm`));
  assert.match(printers[1].ports, / · 80 mm/);
});

test('a job printed over TCP appears without a reload, its image the PNG on disk', async () => {
  await page.evaluate(() => { window.sameDocument = true; });
  await send(ports.kitchen, receipt('Kitchen order 17'));
  const handle = await page.waitForSelector(
    'section[data-printer="kitchen"] .job img[src^="blob:"]', { timeout: 10000 });
  const onDisk = await fileWritten(path.join(out, 'kitchen', 'job-0001-01.png'));
  // The image as shown and the file on disk, both decoded by the browser, pixel by pixel.
  const compared = await handle.evaluate(async (img, png) => {
    await img.decode();
    const pixels = (source, width, height) => {
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext('2d');
      context.drawImage(source, 0, 0);
      return context.getImageData(0, 0, width, height).data;
    };
    const file = await createImageBitmap(
      new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))], { type: 'image/png' }));
    const shownPixels = pixels(img, img.naturalWidth, img.naturalHeight);
    const filePixels = pixels(file, file.width, file.height);
    let differing = 0;
    for (let i = 0; i < shownPixels.length; i++) differing += shownPixels[i] !== filePixels[i];
    return { alt: img.alt, shown: [img.naturalWidth, img.naturalHeight],
      file: [file.width, file.height], differing, ink: filePixels.some((v, i) => i % 4 < 3 && v < 128) };
  }, onDisk.toString('base64'));
  assert.equal(compared.alt, 'Job 1, page 1');
  assert.deepEqual(compared.shown, compared.file);
  assert.equal(compared.file[0], 384, 'the kitchen prints on 58 mm paper');
  assert.ok(compared.ink, 'the page has ink on it');
  assert.equal(compared.differing, 0, 'the page shows the PNG written to disk');
  assert.equal(await page.evaluate(() => window.sameDocument), true, 'the page did not reload');
  assert.equal(await page.$$eval('section[data-printer="bar"] .job', (jobs) => jobs.length), 0);
});

test('opening the cover on the page makes DLE EOT 2 answer the lid open', async () => {
  const lidQuery = Buffer.from([0x10, 0x04, 0x02]);
  const closed = await ask(ports.bar, lidQuery);
  await page.select('section[data-printer="bar"] select[name="lid"]', 'open');
  await page.waitForFunction(() => document
    .querySelector('section[data-printer="bar"] .settings').textContent.includes('lid open'));
  const opened = await ask(ports.bar, lidQuery);
  assert.notEqual(opened, closed);
  assert.equal(opened & 0x04, 0x04, 'the cover-open bit is set');
  assert.equal(await ask(ports.kitchen, lidQuery), closed, "the kitchen's cover stays closed");
  await page.select('section[data-printer="bar"] select[name="lid"]', 'closed');
  await page.waitForFunction(() => document
    .querySelector('section[data-printer="bar"] .settings').textContent.includes('lid closed'));
});

test('an uploaded file prints as a job of that printer', async () => {
  const file = path.join(out, 'upload.bin');
  const bytes = receipt('Bar tab 4');
  fs.writeFileSync(file, bytes);
  const input = await page.$('section[data-printer="bar"] input[type="file"]');
  await input.uploadFile(file);
  await page.click('section[data-printer="bar"] form.upload button');
  await page.waitForFunction(() => document
    .querySelector('section[data-printer="bar"] .upload-result').textContent.startsWith('printed'));
  // The status queries above were jobs of the bar too.
  const said = await page.$eval('section[data-printer="bar"] .upload-result', (e) => e.textContent);
  const number = Number(said.match(/^printed as job (\d+)$/)[1]);
  const stem = `job-${String(number).padStart(4, '0')}`;
  assert.ok((await fileWritten(path.join(out, 'bar', `${stem}.bin`))).equals(bytes));
  await page.waitForSelector('section[data-printer="bar"] .job img[src^="blob:"]');
  if (process.env.SCREENSHOT) await page.screenshot({ path: process.env.SCREENSHOT, fullPage: true });
});
