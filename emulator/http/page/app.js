// The printers' page: lists the printers and their jobs from /api/, follows /api/events, and
// changes the printers' state and prints files through the same API.
'use strict';

const PAGE_SIZE = 10;
const printers = new Map(); // name -> {element, offset, total}

// The token of a server that needs one is asked once and kept for this tab.
function headers(extra = {}) {
  const token = sessionStorage.getItem('vq371-token');
  return token ? { ...extra, Authorization: 'Bearer ' + token } : extra;
}

async function api(path, options = {}) {
  const response = await fetch(path, { ...options, headers: headers(options.headers) });
  if (response.status === 401) {
    const token = prompt('This printer server needs its token:');
    if (token) {
      sessionStorage.setItem('vq371-token', token);
      return api(path, options);
    }
  }
  const body = await response.json();
  if (!response.ok) throw new Error(body.error || response.statusText);
  return body;
}

// Images come through fetch so that they carry the token too.
async function showImage(img, url) {
  const response = await fetch(url, { headers: headers() });
  if (!response.ok) return;
  img.src = URL.createObjectURL(await response.blob());
}

async function download(url, name) {
  const response = await fetch(url, { headers: headers() });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(await response.blob());
  link.download = name;
  link.click();
}

function jobElement(job, isNew) {
  const item = document.getElementById('job-template').content.firstElementChild.cloneNode(true);
  item.dataset.id = job.id;
  if (isNew) item.classList.add('new');
  item.querySelector('.title').textContent = 'Job ' + job.number;
  item.querySelector('.meta').textContent =
    `${job.port}, ${job.bytes} bytes, ${new Date(job.ended).toLocaleTimeString()}`;
  const links = [['.transcript', job.transcript, '.txt'], ['.record', job.record, '.json'],
                 ['.raw', job.raw, '.bin']];
  for (const [selector, url, ending] of links) {
    const link = item.querySelector(selector);
    if (!url) { link.remove(); continue; }
    link.href = url;
    link.addEventListener('click', (event) => {
      event.preventDefault();
      download(url, job.id + ending);
    });
  }
  const pages = item.querySelector('.pages');
  job.pages.forEach((url, i) => {
    const img = document.createElement('img');
    img.alt = `Job ${job.number}, page ${i + 1}`;
    img.dataset.src = url;
    pages.append(img);
    showImage(img, url);
  });
  return item;
}

async function loadJobs(name, isNew = false) {
  const printer = printers.get(name);
  const list = await api(`/api/printers/${name}/jobs?offset=${printer.offset}&limit=${PAGE_SIZE}`);
  printer.total = list.total;
  const roll = printer.element.querySelector('.roll');
  roll.replaceChildren(...list.jobs.map((job, i) => jobElement(job, isNew && i === 0)));
  const last = Math.min(printer.offset + PAGE_SIZE, list.total);
  printer.element.querySelector('.range').textContent =
    list.total ? `${printer.offset + 1}–${last} of ${list.total}` : 'no jobs yet';
  printer.element.querySelector('.newer').disabled = printer.offset === 0;
  printer.element.querySelector('.older').disabled = last >= list.total;
}

function showState(name, state) {
  const form = printers.get(name).element.querySelector('form.state');
  for (const key of ['lid', 'paper', 'drawer', 'feed']) form.elements[key].value = state[key];
  form.querySelector('.settings').textContent = state.settings;
}

function printerElement(printer) {
  const section =
    document.getElementById('printer-template').content.firstElementChild.cloneNode(true);
  section.dataset.printer = printer.name;
  section.querySelector('.name').textContent = printer.name;
  const ports = [printer.tcp && 'TCP ' + printer.tcp, printer.pty && 'pty ' + printer.pty]
    .filter(Boolean).join(', ');
  section.querySelector('.ports').textContent =
    `${ports} · ${printer.paper_mm} mm · ${printer.code_table_name}` +
    (printer.kanji !== 'jis' ? ` · Kanji ${printer.kanji}` : '');
  const state = section.querySelector('form.state');
  state.addEventListener('change', async (event) => {
    try {
      const answer = await api(`/api/printers/${printer.name}/state`, {
        method: 'PATCH',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ [event.target.name]: event.target.value }),
      });
      showState(printer.name, answer.state);
    } catch (error) {
      state.querySelector('.settings').textContent = error.message;
    }
  });
  const upload = section.querySelector('form.upload');
  upload.addEventListener('submit', async (event) => {
    event.preventDefault();
    const result = upload.querySelector('.upload-result');
    result.classList.remove('error');
    try {
      const job = await api(`/api/printers/${printer.name}/jobs`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/octet-stream' },
        body: upload.elements.file.files[0],
      });
      result.textContent = `printed as job ${job.number}`;
    } catch (error) {
      result.textContent = error.message;
      result.classList.add('error');
    }
  });
  section.querySelector('.newer').addEventListener('click', () => {
    const entry = printers.get(printer.name);
    entry.offset = Math.max(0, entry.offset - PAGE_SIZE);
    loadJobs(printer.name);
  });
  section.querySelector('.older').addEventListener('click', () => {
    printers.get(printer.name).offset += PAGE_SIZE;
    loadJobs(printer.name);
  });
  return section;
}

async function loadPrinters() {
  const list = await api('/api/printers');
  const main = document.getElementById('printers');
  printers.clear();
  main.replaceChildren();
  for (const printer of list.printers) {
    const element = printerElement(printer);
    printers.set(printer.name, { element, offset: 0, total: 0 });
    main.append(element);
    showState(printer.name, printer.state);
    await loadJobs(printer.name);
  }
}

// Server-Sent Events read through fetch, which, unlike EventSource, can carry the token.
async function follow() {
  const status = document.getElementById('connection');
  for (;;) {
    try {
      const response = await fetch('/api/events', { headers: headers() });
      if (!response.ok) throw new Error(response.statusText);
      status.textContent = 'live';
      const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
      let buffered = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffered += value;
        let end;
        while ((end = buffered.indexOf('\n\n')) >= 0) {
          const block = buffered.slice(0, end);
          buffered = buffered.slice(end + 2);
          let type = 'message', data = '';
          for (const line of block.split('\n')) {
            if (line.startsWith('event: ')) type = line.slice(7);
            else if (line.startsWith('data: ')) data += line.slice(6);
          }
          if (data) handle(type, JSON.parse(data));
        }
      }
    } catch (error) {
      status.textContent = 'reconnecting…';
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await loadPrinters().catch(() => {});
  }
}

function handle(type, data) {
  if (type === 'job') {
    const printer = printers.get(data.printer);
    if (printer && printer.offset === 0) loadJobs(data.printer, true);
    else if (printer) printer.total += 1;
  } else if (type === 'state' && printers.has(data.printer)) {
    showState(data.printer, data.state);
  } else if (type === 'missed') {
    loadPrinters();
  }
}

loadPrinters()
  .then(follow)
  .catch((error) => {
    const status = document.getElementById('connection');
    status.textContent = error.message;
    status.classList.add('error');
  });
