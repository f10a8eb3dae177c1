// Writes ESC/POS streams for receipts of our own design, made by two independent generator
// libraries, with a manifest beside each stream naming what every symbol and image was given.
// Usage: npm install && node generate.mjs <output folder>
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

import ReceiptPrinterEncoder from '@point-of-sale/receipt-printer-encoder';
import thermal from 'node-thermal-printer';

const require = createRequire(import.meta.url);
const { ThermalPrinter, PrinterTypes, CharacterSet } = thermal;

const out = process.argv[2];
if (!out) {
  console.error('usage: node generate.mjs <output folder>');
  process.exit(2);
}
fs.mkdirSync(out, { recursive: true });

function version(name) {
  const file = path.join(import.meta.dirname ?? path.dirname(new URL(import.meta.url).pathname),
    'node_modules', name, 'package.json');
  return JSON.parse(fs.readFileSync(file, 'utf8')).version;
}
const RPE = `@point-of-sale/receipt-printer-encoder@${version('@point-of-sale/receipt-printer-encoder')}`;
const NTP = `node-thermal-printer@${version('node-thermal-printer')}`;

// A 64 x 48 test picture: a frame two dots thick and a diagonal, black on white, as RGBA.
const PICTURE = { width: 64, height: 48 };
function pictureInk(x, y) {
  const frame = x < 2 || y < 2 || x >= PICTURE.width - 2 || y >= PICTURE.height - 2;
  return frame || x === y;
}
function pictureRgba() {
  const data = new Uint8ClampedArray(PICTURE.width * PICTURE.height * 4);
  for (let y = 0; y < PICTURE.height; y++) {
    for (let x = 0; x < PICTURE.width; x++) {
      const v = pictureInk(x, y) ? 0 : 255;
      data.set([v, v, v, 255], (y * PICTURE.width + x) * 4);
    }
  }
  return data;
}
function pictureInkDots() {
  let n = 0;
  for (let y = 0; y < PICTURE.height; y++)
    for (let x = 0; x < PICTURE.width; x++) n += pictureInk(x, y) ? 1 : 0;
  return n;
}
const IMAGE_ENTRY = (command) => ({
  command,
  width: PICTURE.width,
  height: PICTURE.height,
  inkDots: pictureInkDots(),
  picture: 'a frame two dots thick and the diagonal from the top left corner',
});

// Symbol data is given and read back as byte strings: each character one byte (Latin-1).
const readme = [
  '# ESC/POS streams from real generators',
  '',
  'Made by `scripts/gen-escpos-fixtures` (`npm install && npm run generate`); do not edit by hand.',
  'Beside each stream, a manifest (.json) names the generator, the text lines printed, the',
  'images, and for every symbol in stream order the data the generator was given and what a',
  'reader must get back (`reads.bytes`, one byte a character, Latin-1).',
  '',
];
function write(name, bytes, manifest) {
  fs.writeFileSync(path.join(out, `${name}.bin`), Buffer.from(bytes));
  fs.writeFileSync(path.join(out, `${name}.json`), JSON.stringify(manifest, null, 2) + '\n');
  const given = manifest.symbols.map((s) => `${s.symbology} ${JSON.stringify(s.given)}`);
  readme.push(`- \`${name}.bin\` (${manifest.generator}, ${bytes.length} bytes): ` +
    `${manifest.receipt}.` + (given.length ? ` Symbols given: ${given.join(', ')}.` : ''));
  console.log(`${name}.bin: ${bytes.length} bytes`);
}

// ------------------------------------------------------------------------------------------
// Library one: a receipt with text styles, sizes, code pages and images.

function rpeEncoder() {
  return new ReceiptPrinterEncoder({ printerModel: 'epson-tm-t20iv', columns: 48 });
}

{
  const e = rpeEncoder();
  e.initialize()
    .codepage('cp860')
    .align('center').size(2, 2).bold(true).line('PADARIA SÃO JOÃO').bold(false).size(1, 1)
    .line('Rua das Flores, 123 - Coração de Maria')
    .align('left')
    .line('PC860: Ação, pão, maçã, côco, avô, À vista')
    .codepage('windows1252').line('1252: Açaí, feijão, café € 12,50')
    .codepage('cp850').line('PC850: Conceição, Ângela, Ônibus')
    .codepage('cp858').line('PC858: € 3,20 Lâmpada')
    .codepage('cp437').line('PC437: ┌──┐ │░▒▓│ └──┘ ½ ¼')
    .codepage('cp866').line('PC866: Привет, мир')
    .codepage('cp852').line('PC852: Łódź, Český Krumlov')
    .codepage('auto')
    .bold(true).line('Negrito').bold(false)
    .underline(true).line('Sublinhado').underline(false)
    .underline(2).line('Sublinhado duplo').underline(false)
    .invert(true).line(' Invertido ').invert(false)
    .font('B').line('Fonte B: texto condensado para detalhes').font('A')
    .size(2, 1).line('Largura 2').size(1, 2).line('Altura 2').size(3, 3).line('3x3').size(1, 1)
    .align('right').line('Total: R$ 45,90').align('left')
    .rule()
    .image({ data: pictureRgba(), width: PICTURE.width, height: PICTURE.height },
      { width: PICTURE.width, height: PICTURE.height, mode: 'raster' })
    .image({ data: pictureRgba(), width: PICTURE.width, height: PICTURE.height },
      { width: PICTURE.width, height: PICTURE.height, mode: 'column' })
    .newline(2)
    .cut('partial');
  write('rpe-receipt', e.encode(), {
    generator: RPE,
    receipt: 'a bakery receipt: sizes, bold, underline, inverse, font B, alignment, code pages ' +
      'PC860, WPC1252, PC850, PC858, PC437, PC866 and PC852, a raster and a column image, a cut',
    text: [
      'PADARIA SÃO JOÃO', 'Rua das Flores, 123 - Coração de Maria',
      'PC860: Ação, pão, maçã, côco, avô, À vista', '1252: Açaí, feijão, café € 12,50',
      'PC850: Conceição, Ângela, Ônibus', 'PC858: € 3,20 Lâmpada', 'PC437: ┌──┐ │░▒▓│ └──┘ ½ ¼',
      'PC866: Привет, мир', 'PC852: Łódź, Český Krumlov', 'Total: R$ 45,90',
    ],
    images: [IMAGE_ENTRY('GS v 0'), IMAGE_ENTRY('ESC * 33')],
    symbols: [],
  });
}

// Library one: every symbology it has for the symbologies we print, QR and PDF417.
{
  const e = rpeEncoder();
  const symbols = [];
  const bar = (symbology, given, format, reads, text = 'below') => {
    e.line(symbology).barcode(given, symbology, { height: 60, width: 2, text }).newline();
    symbols.push({ command: 'GS k', symbology, given, reads: { format, bytes: reads } });
  };
  e.initialize().align('center');
  bar('upca', '03600029145', 'UPC-A', '036000291452');
  bar('upce', '0123456', 'UPC-E', '01234565');
  bar('ean13', '789123456789', 'EAN-13', '7891234567895', 'both');
  bar('ean8', '9638507', 'EAN-8', '96385074', 'above');
  bar('code39', 'VQ-371 $5.00', 'Code39', 'VQ-371 $5.00');
  bar('itf', '00012345678905', 'ITF', '00012345678905');
  bar('codabar', 'A40156B', 'Codabar', 'A40156B');
  bar('code93', 'Code 93 test', 'Code93', 'Code 93 test');
  // The library leads plain data with {B but leaves a brace in it as it is, where the printer
  // would read {C as a switch: the data here has none.
  bar('code128', 'Nota 123 / Caixa 7', 'Code128', 'Nota 123 / Caixa 7');
  bar('code128', '{C\x0c\x22\x38\x4e{BFim', 'Code128', '12345678Fim', 'none');
  bar('gs1-128', '(01)09501101530003(17)250101(10)ABC123', 'Code128',
    '01095011015300031725010110ABC123');
  bar('code128-auto', 'Pedido 0012345678', 'Code128', 'Pedido 0012345678');
  const qr = 'https://example.com/nfce?chave=35260112345678000195650010000012341000012345&v=São Paulo';
  e.line('QR').qrcode(qr, { model: 2, size: 5, errorlevel: 'm' }).newline();
  symbols.push({ command: 'GS ( k cn 49', symbology: 'qrcode', given: qr,
    reads: { format: 'QRCode', bytes: qr } });
  const pdf = 'NFC-e 35260112345678000195650010000012341000012345 R$ 45,90';
  e.line('PDF417').pdf417(pdf, { columns: 4, rows: 0, width: 3, height: 3, errorlevel: 2 })
    .newline();
  symbols.push({ command: 'GS ( k cn 48', symbology: 'pdf417', given: pdf,
    reads: { format: 'PDF417', bytes: pdf } });
  e.newline(2).cut();
  write('rpe-symbols', e.encode(), {
    generator: RPE,
    receipt: 'one symbol of each kind, readable text above, below, both or none, then a cut',
    text: [],
    images: [],
    symbols,
  });
}

// ------------------------------------------------------------------------------------------
// Library two: a receipt with text styles, sizes, code pages and an image.

function ntpPrinter(characterSet) {
  return new ThermalPrinter({ type: PrinterTypes.EPSON, width: 48, characterSet });
}

{
  const p = ntpPrinter(undefined);
  p.clear();
  p.initHardware();
  p.setCharacterSet(CharacterSet.PC860_PORTUGUESE);
  p.alignCenter();
  p.setTextQuadArea();
  p.bold(true);
  p.println('MERCEARIA CONCEIÇÃO');
  p.bold(false);
  p.setTextNormal();
  p.println('Avenida Paulista, 1000 - São Paulo');
  p.alignLeft();
  p.println('PC860: Pão de queijo, maçã, açúcar, limão');
  p.setCharacterSet(CharacterSet.WPC1252);
  p.println('1252: Guaraná, pêssego, café € 7,90');
  p.setCharacterSet(CharacterSet.PC850_MULTILINGUAL);
  p.println('PC850: Feijão, Ação, Óleo');
  p.setCharacterSet(CharacterSet.PC858_EURO);
  p.println('PC858: € 2,00 Água');
  p.setCharacterSet(CharacterSet.PC866_CYRILLIC2);
  p.println('PC866: Спасибо');
  p.setCharacterSet(CharacterSet.PC852_LATIN2);
  p.println('PC852: Kraków, Żółć');
  p.setCharacterSet(CharacterSet.PC860_PORTUGUESE);
  p.underline(true);
  p.println('Sublinhado');
  p.underline(false);
  p.underlineThick(true);
  p.println('Sublinhado grosso');
  p.underlineThick(false);
  p.invert(true);
  p.println(' Invertido ');
  p.invert(false);
  p.upsideDown(true);
  p.println('De cabeça para baixo');
  p.upsideDown(false);
  p.setTypeFontB();
  p.println('Fonte B');
  p.setTypeFontA();
  p.setTextDoubleHeight();
  p.println('Altura dupla');
  p.setTextDoubleWidth();
  p.println('Largura dupla');
  p.setTextSize(7, 7);
  p.println('8x8');
  p.setTextNormal();
  p.leftRight('Pão francês x6', 'R$ 4,80');
  p.tableCustom([
    { text: 'Item', align: 'LEFT', width: 0.5 },
    { text: 'Qtd', align: 'CENTER', width: 0.2 },
    { text: 'Preço', align: 'RIGHT', width: 0.3 },
  ]);
  p.drawLine();
  p.setLineSpacing(40);
  p.println('Espaçamento 40');
  p.resetLineSpacing();
  p.printVerticalTab();
  const { PNG } = require('pngjs');
  const png = new PNG({ width: PICTURE.width, height: PICTURE.height });
  png.data = Buffer.from(pictureRgba());
  await p.printImageBuffer(PNG.sync.write(png));
  p.newLine();
  p.partialCut();
  write('ntp-receipt', [...p.getBuffer()], {
    generator: NTP,
    receipt: 'a grocery receipt: sizes up to 8x8, bold, underline, thick underline, inverse, ' +
      'upside down, font B, line spacing, a table, code pages PC860, WPC1252, PC850, PC858, ' +
      'PC866 and PC852, a raster image, a partial cut',
    text: [
      'MERCEARIA CONCEIÇÃO', 'Avenida Paulista, 1000 - São Paulo',
      'PC860: Pão de queijo, maçã, açúcar, limão', '1252: Guaraná, pêssego, café € 7,90',
      'PC850: Feijão, Ação, Óleo', 'PC858: € 2,00 Água', 'PC866: Спасибо', 'PC852: Kraków, Żółć',
    ],
    images: [IMAGE_ENTRY('GS v 0')],
    symbols: [],
  });
}

// Library two: its barcodes in the counted form, CODE128, QR and PDF417.
{
  const p = ntpPrinter(undefined);
  const symbols = [];
  const bar = (type, symbology, given, format, reads, hriPos = 2) => {
    p.println(symbology);
    p.printBarcode(given, type, { hriPos, hriFont: 1, width: 2, height: 60 });
    p.newLine();
    symbols.push({ command: `GS k ${type}`, symbology, given, reads: { format, bytes: reads } });
  };
  p.clear();
  p.alignCenter();
  bar(65, 'UPC-A', '12345678901', 'UPC-A', '123456789012');
  bar(66, 'UPC-E', '01234565', 'UPC-E', '01234565');
  bar(67, 'EAN-13', '4006381333931', 'EAN-13', '4006381333931', 3);
  bar(68, 'EAN-8', '96385074', 'EAN-8', '96385074', 1);
  bar(69, 'CODE39', 'ABC-1234', 'Code39', 'ABC-1234');
  bar(70, 'ITF', '1234567890', 'ITF', '1234567890');
  bar(71, 'CODABAR', 'C12-$:/.+D', 'Codabar', 'C12-$:/.+D');
  bar(72, 'CODE93', 'PEDIDO-93', 'Code93', 'PEDIDO-93');
  bar(73, 'CODE128', 'Recibo 2026/0042', 'Code128', 'Recibo 2026/0042', 0);
  p.println('CODE128');
  p.code128('Caixa 07', { hriPos: 2, width: 2, height: 60 });
  p.newLine();
  symbols.push({ command: 'GS k 73', symbology: 'CODE128', given: 'Caixa 07',
    reads: { format: 'Code128', bytes: 'Caixa 07' } });
  const qr = 'https://example.com/sat?cfe=CFe35260112345678000195590000123450000123456';
  p.printQR(qr, { cellSize: 4, correction: 'Q', model: 2 });
  p.newLine();
  symbols.push({ command: 'GS ( k cn 49', symbology: 'QR', given: qr,
    reads: { format: 'QRCode', bytes: qr } });
  const pdf = 'CFe35260112345678000195590000123450000123456|20260117|45.90';
  p.pdf417(pdf, { correction: 2, rowHeight: 3, width: 3, columns: 5 });
  p.newLine();
  symbols.push({ command: 'GS ( k cn 48', symbology: 'PDF417', given: pdf,
    reads: { format: 'PDF417', bytes: pdf } });
  p.cut();
  write('ntp-symbols', [...p.getBuffer()], {
    generator: NTP,
    receipt: 'one symbol of each kind in the counted form of GS k, text in font B above, below, ' +
      'both or none, then a cut',
    text: [],
    images: [],
    symbols,
  });
}

fs.writeFileSync(path.join(out, 'README.md'), readme.join('\n') + '\n');
