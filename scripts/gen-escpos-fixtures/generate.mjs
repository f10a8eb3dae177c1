// Writes ESC/POS streams for receipts of our own design, made by independent generator
// libraries, with a manifest beside each stream naming the text lines, what every symbol was
// given and the 1-bit picture (a PNG beside the streams) each image was made from.
// Usage: npm install && node generate.mjs <output folder>
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

import ReceiptPrinterEncoder from '@point-of-sale/receipt-printer-encoder';
import EscPosEncoder from 'esc-pos-encoder';
import escposBuffer from 'escpos-buffer';
import thermal from 'node-thermal-printer';

const require = createRequire(import.meta.url);
// Its package exports its code to browsers only: Node takes the module by its file.
const { default: ThermalPrinterEncoder } = await import(new URL(
  'node_modules/thermal-printer-encoder/dist/thermal-printer-encoder.mjs', import.meta.url));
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


// ------------------------------------------------------------------------------------------
// More libraries: escpos-buffer with its printer models, esc-pos-encoder 3 and
// thermal-printer-encoder 3 (both over receipt-printer-encoder 3), and node-thermal-printer's
// other printer types. Their images are made from a 1-bit picture written beside the streams.

const PICTURE_PNG = 'images/picture-64x48.png';

function writePicture() {
  const { PNG } = require('pngjs');
  const png = new PNG({ width: PICTURE.width, height: PICTURE.height });
  png.data = Buffer.from(pictureRgba());
  fs.mkdirSync(path.join(out, 'images'), { recursive: true });
  fs.writeFileSync(path.join(out, PICTURE_PNG), PNG.sync.write(png, { colorType: 0 }));
  return PNG.sync.write(png);
}

// An image entry: the command as "ESC * m" or "GS v 0 m", and the picture it was given.
const PICTURE_ENTRY = (command) => ({
  command, png: PICTURE_PNG, width: PICTURE.width, height: PICTURE.height,
});

// Lines for a code page, in characters the page has. The first word names the page.
const CODEPAGE_LINES = {
  cp437: 'PC437: Café ½ ¼ ñ ü Ä',
  cp850: 'PC850: Ação, pão, maçã',
  cp858: 'PC858: € 3,20 Lâmpada',
  cp860: 'PC860: Ação, côco, À vista',
  cp863: 'PC863: Été, Noël, Québec',
  cp865: 'PC865: Smørbrød, Ærø',
  cp866: 'PC866: Привет, мир',
  cp852: 'PC852: Łódź, Český Krumlov',
  cp1252: '1252: Açaí, feijão € 12,50',
  windows1252: '1252: Açaí, feijão € 12,50',
  iso88591: '8859-1: Açaí, feijão, côco',
  iso88592: '8859-2: Łódź, Žluťoučký',
  cp1253: '1253: Καλημέρα',
  cp737: 'PC737: Καλημέρα',
  cp857: 'PC857: Şişli, İstanbul',
  iso88599: '8859-9: Şişli, İstanbul',
  cp862: 'PC862: שלום',
  cp864: 'PC864: سلام',
  cp874: 'PC874: สวัสดี',
  'iso8859-1': '8859-1: Açaí, feijão, côco',
  'epson/katakana': 'Katakana: ｱｲｳｴｵ ═══',
  cp851: 'PC851: Καλημέρα',
  cp853: 'PC853: Ħamrun, Ġgantija',
  'iso8859-7': '8859-7: Καλημέρα',
  cp720: 'PC720: سلام',
  cp775: 'PC775: Rīga, Kaunas',
  cp855: 'PC855: Привет',
  cp861: 'PC861: Þórður, Ísland',
  cp869: 'PC869: Καλημέρα',
  'epson/iso8859-2': '8859-2: Łódź, Žluťoučký',
  'iso8859-15': '8859-15: € Œuvre, Šárka',
  windows1250: '1250: Łódź, Žluťoučký',
  windows1251: '1251: Привет, мир',
  windows1253: '1253: Καλημέρα',
  windows1254: '1254: Şişli, İstanbul',
  windows1255: '1255: שלום',
  windows1256: '1256: سلام',
  windows1257: '1257: Rīga, Kaunas',
  windows1258: '1258: Đ đ ₫ Ơ ư',
  rk1048: 'KZ1048: Қазақстан',
};

// The code pages each model's table of receipt-printer-encoder 3 numbers, beyond the first ones.
const RPE3_MORE_CODEPAGES = {
  'epson-tm-t88vi': ['epson/katakana', 'cp851', 'cp853', 'cp857', 'cp737', 'iso8859-7', 'cp720',
    'cp775', 'cp855', 'cp861', 'cp862', 'cp869', 'epson/iso8859-2', 'iso8859-15', 'windows1250',
    'windows1251', 'windows1253', 'windows1254', 'windows1255', 'windows1256', 'windows1257',
    'windows1258', 'rk1048'],
  'xprinter-xp-n160ii': ['epson/katakana', 'iso8859-1', 'windows1253', 'windows1255',
    'windows1251', 'cp737', 'windows1257', 'windows1256'],
};

async function writeMoreLibraries() {
  const pictureBuffer = writePicture();
  const rgba = { data: pictureRgba(), width: PICTURE.width, height: PICTURE.height };

  // escpos-buffer: one receipt per printer profile, through one model of each.
  const EB = `escpos-buffer@${version('escpos-buffer')}`;
  const { Printer, Model, InMemory, Image, Threshold, Style, Align } = escposBuffer;
  const models = [
    ['epson', 'TM-T20'], ['bematech', 'MP-4200 TH'], ['elgin', 'I9'], ['daruma', 'DR800'],
    ['controlid', 'PrintiD'], ['diebold', 'IM453'], ['sweda', 'SI-300L'],
    ['dataregis', 'DT200'], ['perto', 'PertoPrinter'], ['tectoy', 'Q4'], ['generic', 'POS-80'],
  ];
  for (const [profile, modelName] of models) {
    const connection = new InMemory();
    const model = new Model(modelName);
    const printer = await Printer.CONNECT(model, connection);
    const text = [];
    const line = async (t, style = 0, align = Align.Left) => {
      await printer.writeln(t, style, align);
      text.push(t);
    };
    await line(`LOJA ${modelName}`, Style.Bold | Style.DoubleWidth, Align.Center);
    const codepages = model.profile.capabilities.codepages.map((c) => c.code);
    for (const code of codepages) {
      if (!CODEPAGE_LINES[code]) continue;
      await printer.setCodepage(code);
      await line(CODEPAGE_LINES[code]);
    }
    await printer.setCodepage(model.profile.capabilities.codepage);
    await line('Negrito', Style.Bold);
    await line('Italico', Style.Italic);
    await line('Sublinhado', Style.Underline);
    await line('Condensado', Style.Condensed);
    await line('Altura dupla', Style.DoubleHeight);
    await line('Total: R$ 45,90', 0, Align.Right);
    await printer.withStyle({ width: 2, height: 2, align: Align.Center }, async () => {
      await printer.writeln('2x2');
    });
    text.push('2x2');
    const symbols = [];
    const qr = `https://example.com/nfce?chave=35260112345678000195650010000012341000012345&m=${profile}`;
    try {
      await printer.qrcode(qr, 4);
      symbols.push({ command: 'QR', symbology: 'qrcode', given: qr,
        reads: { format: 'QRCode', bytes: qr } });
    } catch (error) {
      readme.push(`  (escpos-buffer ${modelName}: no QR code: ${error.message})`);
    }
    await printer.draw(new Image(rgba, new Threshold()));
    const bitmap = model.profile.bitmapCmd;
    await printer.feed(2);
    await printer.cutter();
    write(`ebuf-${profile}`, [...connection.buffer()], {
      generator: `${EB} (${model.profile.name})`,
      receipt: `a shop receipt as the ${model.profile.name} profile writes it: code pages ` +
        `${codepages.filter((c) => CODEPAGE_LINES[c]).join(', ')}, styles, ` +
        `${symbols.length ? 'a QR code, ' : ''}an image, a cut`,
      text,
      images: [PICTURE_ENTRY(`ESC * ${bitmap.charCodeAt(2)}`)],
      symbols,
    });
  }

  // esc-pos-encoder 3 and thermal-printer-encoder 3: receipt-printer-encoder 3 underneath,
  // reached through two model tables.
  for (const [name, Encoder, label, printerModel] of [
    ['epe3', EscPosEncoder, `esc-pos-encoder@${version('esc-pos-encoder')}`, 'epson-tm-t88vi'],
    ['tpe3', ThermalPrinterEncoder, `thermal-printer-encoder@${version('thermal-printer-encoder')}`,
      'xprinter-xp-n160ii'],
  ]) {
    const e = new Encoder({ language: 'esc-pos', printerModel, columns: 48 });
    const text = [];
    const line = (t) => {
      e.line(t);
      text.push(t);
    };
    e.initialize().align('center').bold(true);
    line('CAFETERIA BOA VISTA');
    e.bold(false).align('left');
    for (const code of ['cp437', 'cp850', 'cp860', 'cp863', 'cp865', 'cp858', 'cp866', 'cp852',
      'windows1252', ...RPE3_MORE_CODEPAGES[printerModel]]) {
      e.codepage(code);
      line(CODEPAGE_LINES[code]);
    }
    e.codepage('cp850');
    e.bold(true); line('Negrito'); e.bold(false);
    e.italic(true); line('Italico'); e.italic(false);
    e.underline(true); line('Sublinhado'); e.underline(false);
    e.invert(true); line('Invertido'); e.invert(false);
    e.size('small'); line('Fonte pequena'); e.size('normal');
    e.width(2).height(2); line('2x2'); e.width(1).height(1);
    const symbols = [];
    const bar = (symbology, given, format, reads) => {
      e.barcode(given, symbology, 60).newline();
      symbols.push({ command: 'GS k', symbology, given, reads: { format, bytes: reads } });
    };
    bar('ean13', '789123456789', 'EAN-13', '7891234567895');
    bar('code39', 'CAFE-39', 'Code39', 'CAFE-39');
    bar('code128', 'Pedido 42', 'Code128', 'Pedido 42');
    const qr = `https://example.com/pedido?id=42&lib=${name}`;
    e.qrcode(qr, 2, 5, 'm').newline();
    symbols.push({ command: 'GS ( k cn 49', symbology: 'qrcode', given: qr,
      reads: { format: 'QRCode', bytes: qr } });
    // The image mode is the encoder's option: the raster image comes from a second encoder.
    e.image(rgba, PICTURE.width, PICTURE.height, 'threshold').newline();
    const raster = new Encoder({ language: 'esc-pos', printerModel, columns: 48,
      imageMode: 'raster' });
    e.raw([...raster.image(rgba, PICTURE.width, PICTURE.height, 'threshold').encode()]);
    const images = [PICTURE_ENTRY('ESC * 33'), PICTURE_ENTRY('GS v 0 0')];
    e.newline().cut('partial');
    write(`${name}-receipt`, [...e.encode()], {
      generator: `${label} (receipt-printer-encoder@3, ${printerModel})`,
      receipt: 'a coffee shop receipt: code pages numbered by the model\'s table (Katakana, ' +
        'the PC, ISO and Windows pages), bold, italic, underline, inverse, small ' +
        'and double size, EAN-13, CODE39, CODE128, a QR code, a column and a raster image, a cut',
      text,
      images,
      symbols,
    });
  }

  // node-thermal-printer's other printer types, each with its own commands. A type that lacks
  // a function says so on the console and writes nothing: such a part is left out.
  for (const type of ['TANCA', 'DARUMA', 'BROTHER', 'CUSTOM']) {
    const p = new ThermalPrinter({ type: PrinterTypes[type], width: 48 });
    const lacking = [];
    const tried = async (what, fn) => {
      const before = p.getBuffer().length;
      const report = console.error;
      console.error = () => {};
      try {
        await fn();
      } catch (error) {
        lacking.push(`${what} (${error.message})`);
        return false;
      } finally {
        console.error = report;
      }
      if (p.getBuffer().length === before) lacking.push(what);
      return p.getBuffer().length > before;
    };
    const text = [];
    const line = (t) => {
      p.println(t);
      text.push(t);
    };
    p.clear();
    p.alignCenter();
    p.bold(true);
    line(`LOJA ${type}`);
    p.bold(false);
    p.alignLeft();
    for (const [set, code] of [['PC860_PORTUGUESE', 'cp860'], ['PC850_MULTILINGUAL', 'cp850'],
      ['WPC1252', 'cp1252']]) {
      if (await tried(`code page ${set}`, () => p.setCharacterSet(CharacterSet[set])))
        line(CODEPAGE_LINES[code]);
    }
    p.underline(true); line('Sublinhado'); p.underline(false);
    p.invert(true); line('Invertido'); p.invert(false);
    p.setTextDoubleHeight(); line('Altura dupla'); p.setTextNormal();
    p.setTextDoubleWidth(); line('Largura dupla'); p.setTextNormal();
    const symbols = [];
    const qr = `https://example.com/cupom?tipo=${type.toLowerCase()}`;
    if (await tried('QR codes', () => p.printQR(qr, { cellSize: 4, correction: 'M', model: 2 }))) {
      p.newLine();
      symbols.push({ command: 'QR', symbology: 'QR', given: qr,
        reads: { format: 'QRCode', bytes: qr } });
    }
    if (await tried('CODE128', () => p.code128('Caixa 07', { width: 2, height: 60 }))) {
      p.newLine();
      symbols.push({ command: 'GS k 73', symbology: 'CODE128', given: 'Caixa 07',
        reads: { format: 'Code128', bytes: 'Caixa 07' } });
    }
    const before = p.getBuffer().length;
    const images = [];
    if (await tried('images', () => p.printImageBuffer(pictureBuffer))) {
      const drawn = [...p.getBuffer()].slice(before);
      const at = drawn.findIndex((b, i) => (b === 0x1b && drawn[i + 1] === 0x2a) ||
        (b === 0x1d && drawn[i + 1] === 0x76));
      images.push(PICTURE_ENTRY(drawn[at] === 0x1d ? `GS v 0 ${drawn[at + 3]}`
        : `ESC * ${drawn[at + 2]}`));
    }
    p.newLine();
    p.cut();
    if (lacking.length)
      readme.push(`  (node-thermal-printer ${type} writes nothing for: ${lacking.join(', ')})`);
    write(`ntp-${type.toLowerCase()}`, [...p.getBuffer()], {
      generator: `${NTP} (${type})`,
      receipt: `a shop receipt for the ${type} printer type: code pages, underline, inverse, ` +
        'double height and width, and of a QR code, CODE128 and an image what the type has, a cut',
      text,
      images,
      symbols,
    });
  }
}

await writeMoreLibraries();
readme.push('', '## Faults of the libraries and commands of other makers', '',
  'Met while making these; the renderer\'s fixture tests list each check they keep from ' +
  'passing (kKnownGaps in tests/emulator/render/GeneratorFixturesTest.cpp).', '',
  '- receipt-printer-encoder 3.0.3 (under esc-pos-encoder 3.0.0 and thermal-printer-encoder ' +
  '3.0.0): column images set the line spacing with ESC 3 0x24, 36 dots where 24 were meant, so ' +
  'the 24-dot bands print 12 dots apart; italic is sent as ESC 4 1 / ESC 4 0 (bytes 1 and 0), ' +
  'the form of the printers that take ESC 4 n, where others take ESC 4 (on) and ESC 5 (off) ' +
  'and turn italic on at ESC 4 0.',
  '- thermal-printer-encoder 3.0.0 exports its module to browsers only; Node loads it by its file.',
  '- escpos-buffer 4.1.0: condensed text is ESC SI / DC2 and the generic profile\'s double width ' +
  'SO / DC4, the ESC/P forms that compatible receipt printers take; its double height is ESC d 1 / ' +
  'ESC d 0 (its Elgin profile\'s form for models other than the I9), which an ESC/POS printer ' +
  'takes as feeds of 49 and 48 lines. The Bematech, Daruma, Diebold and Elgin-based profiles (Elgin, ' +
  'Sweda, Dataregis, Perto) write their makers\' own commands: bold as ESC E / ESC F without a ' +
  'parameter, GS 0xF9 to switch modes, QR codes as GS k Q or GS o, alignment as ESC j, images ' +
  'as ESC * 109 (Daruma), and number ESC t tables their own way (Elgin 1 = WPC1252, Bematech ' +
  '3 = PC437), as does the generic profile (6 = WPC1252, 7 = PC866, ...). The generic and ' +
  'ControliD profiles draw QR codes only through an image manager, not given here.',
  '- node-thermal-printer 4.6.1: the BROTHER type writes Brother ESC/P (ESC * 72 images, ESC i Q ' +
  'QR codes, ESC E without a parameter) and takes no code page; the DARUMA type writes Daruma ' +
  'commands (ESC j, ESC w) and has no QR code, CODE128 or image; TANCA has no CODE128; CUSTOM ' +
  'reads its image with the width rounded up to a multiple of 8 (a skewed picture for other ' +
  'widths; the picture here is 64 dots wide). The STAR type is left out: it speaks Star Line ' +
  'mode, not ESC/POS.',
  '- The pictures are written as 8-bit grey PNGs holding only black and white (the PNG library ' +
  'writes no 1-bit files); the libraries are given the same two shades, so no dithering enters.');
fs.writeFileSync(path.join(out, 'README.md'), readme.join('\n') + '\n');
