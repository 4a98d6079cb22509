// Checks plim's web page in headless Chromium:
//  - the test hook (?test=1) runs the whole show in simulated time; the canvas at given clock
//    ticks equals, pixel for pixel, the native `plim --headless --shot` PNGs of the same seed,
//    and every frame of the show equals the native `--frames` PNGs;
//  - a normal load shows the first frame behind "click to start" with no console error; after
//    the click the canvas shows frames, the AudioWorklet pulls sound that is not silent and
//    never runs dry for a few seconds of real time, Left more than 3 s into a part restarts at
//    its start and plays on, a part key while paused shows that part's first frame and
//    stays paused, and held Esc ends the closing part; a tap of Esc shorter than a frame too;
//  - each ?scaling= mode draws the picture at the scaler's size for a fixed viewport (integer
//    as exact blocks); F1 shows and hides the help; the pointer hides after 2 s still;
//  - a fatal stop (a data file missing), a browser without sound and one without WebAssembly
//    are told in words; the first plays on the wall clock, the error line on the text screen.
// Prints what it measured: bundle size, time to the first frame, the whole show in simulated
// time against the native headless run, CPU while playing.
//
// usage: node check.mjs SITE_DIR PLIM_BINARY DATA_DIR
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const [site, plim, dataDir] = process.argv.slice(2);
if (!site || !plim || !dataDir) {
  console.error('usage: node check.mjs SITE_DIR PLIM_BINARY DATA_DIR');
  process.exit(64);
}
const SEED = 1;
// Shots across the six parts.
const SHOT_TICKS = [60, 200, 420, 700, 1150, 1300, 1500, 1700, 1900, 2150];

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) ++failures;
}

// --- the native reference ---------------------------------------------------------------------

function decodeIndexedPng(file) {
  const buf = fs.readFileSync(file);
  let at = 8;
  let width = 0;
  let height = 0;
  let palette = null;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3) throw new Error(`${file}: not an 8-bit indexed PNG`);
    } else if (type === 'PLTE') palette = body;
    else if (type === 'IDAT') idat.push(body);
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const idx = new Uint8Array(width * height);
  const stride = width + 1;
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * stride];
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? idx[y * width + x - 1] : 0;
      const b = y > 0 ? idx[(y - 1) * width + x] : 0;
      const c = x > 0 && y > 0 ? idx[(y - 1) * width + x - 1] : 0;
      let v = raw[y * stride + 1 + x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      idx[y * width + x] = v & 0xff;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0; i < idx.length; ++i) {
    rgb[i * 3] = palette[idx[i] * 3];
    rgb[i * 3 + 1] = palette[idx[i] * 3 + 1];
    rgb[i * 3 + 2] = palette[idx[i] * 3 + 2];
  }
  return { width, height, rgb };
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'plim-web-'));
const runDir = path.join(work, 'run');
fs.mkdirSync(runDir);
for (const f of fs.readdirSync(dataDir)) fs.copyFileSync(path.join(dataDir, f), path.join(runDir, f));
const shotArgs = SHOT_TICKS.flatMap((t) => ['--shot', `${t}:${path.join(work, `shot-${t}.png`)}`]);
const nativeStart = process.hrtime.bigint();
const native = spawnSync(plim, ['--headless', '--seed', String(SEED), '--dir', runDir, ...shotArgs], {
  encoding: 'utf8',
});
const nativeMs = Number(process.hrtime.bigint() - nativeStart) / 1e6;
check(native.status === 0, `native headless run (status ${native.status})`);
const framesDir = path.join(work, 'frames');
const nativeFrames = spawnSync(plim, ['--headless', '--seed', String(SEED), '--dir', runDir,
  '--frames', framesDir], { encoding: 'utf8' });
check(nativeFrames.status === 0, `native headless run with every frame (status ${nativeFrames.status})`);

// The digest the page's test hook gives a frame: FNV-1a over its RGBA words.
function frameDigest(png) {
  let h = 0x811c9dc5;
  const { rgb } = png;
  for (let p = 0; p < png.width * png.height; ++p) {
    const w = (rgb[p * 3] | (rgb[p * 3 + 1] << 8) | (rgb[p * 3 + 2] << 16) | (255 << 24)) >>> 0;
    h = Math.imul(h ^ w, 16777619);
  }
  return `${png.width}x${png.height}:${(h >>> 0).toString(16)}`;
}

// --- a static server for the page ---------------------------------------------------------------

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  const file = path.join(site, name === '/' ? 'index.html' : name);
  if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/`;

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: [
    ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
    '--autoplay-policy=user-gesture-required',
    '--disable-dev-shm-usage', // containers often give /dev/shm only a few megabytes
    '--window-size=1024,768',
  ],
});

async function openPage(query, before, viewport) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  if (before) await page.evaluateOnNewDocument(before);
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('requestfailed', (r) => errors.push(`request failed: ${r.url()}`));
  await page.goto(base + query, { waitUntil: 'load' });
  return { page, errors };
}

const firstOfStep = {}; // the digest of the first frame of each step, from the run of every frame
try {
  // --- the test hook: simulated time, canvas against the native shots -------------------------
  {
    const { page, errors } = await openPage(`?test=1&seed=${SEED}&shots=${SHOT_TICKS.join(',')}`);
    await page.waitForFunction('window.plimTest && (window.plimTest.done || window.plimTest.error)', {
      timeout: 120000,
      polling: 100,
    });
    const result = await page.evaluate(() => window.plimTest);
    check(!result.error && result.status === 0, `test hook: the show ran to its end (status ${result.status})`);
    check(result.shots.length === SHOT_TICKS.length, `test hook: ${result.shots.length} shots taken`);
    for (const shot of result.shots) {
      const png = decodeIndexedPng(path.join(work, `shot-${shot.ticks}.png`));
      const canvas = Buffer.from(shot.rgba, 'base64');
      let diff = 0;
      if (png.width !== shot.width || png.height !== shot.height) diff = -1;
      else {
        for (let i = 0; i < png.width * png.height; ++i) {
          if (canvas[i * 4] !== png.rgb[i * 3] || canvas[i * 4 + 1] !== png.rgb[i * 3 + 1] ||
              canvas[i * 4 + 2] !== png.rgb[i * 3 + 2] || canvas[i * 4 + 3] !== 255)
            ++diff;
        }
      }
      check(diff === 0, `clock ${shot.ticks}: canvas ${shot.width}x${shot.height} equals the native shot ` +
        `(${diff < 0 ? 'size differs' : `${diff} pixels differ`})`);
    }
    check(errors.length === 0, `test hook: no console error${errors.length ? `: ${errors.join(' | ')}` : ''}`);
    console.log(`measured: whole show in simulated time: Chromium ${(result.elapsedMs / 1000).toFixed(2)} s, ` +
      `native headless ${(nativeMs / 1000).toFixed(2)} s (with the same shots): ratio ` +
      `${(result.elapsedMs / nativeMs).toFixed(2)}`);
    await page.close();
  }

  // --- the test hook: every frame against the native frames ------------------------------------
  {
    const { page, errors } = await openPage(`?test=1&seed=${SEED}&digests=1`);
    await page.waitForFunction('window.plimTest && (window.plimTest.done || window.plimTest.error)', {
      timeout: 120000,
      polling: 100,
    });
    const web = await page.evaluate(() => window.plimTest.digests);
    for (const [d, , step] of web) if (!(step in firstOfStep)) firstOfStep[step] = d;
    const files = fs.readdirSync(framesDir).sort();
    const differ = [];
    files.forEach((f, i) => {
      if (!web[i] || frameDigest(decodeIndexedPng(path.join(framesDir, f))) !== web[i][0])
        differ.push(web[i] ? `${f} (clock ${web[i][1]})` : f);
    });
    check(web.length === files.length + 1, `every frame: ${files.length} native frames, ${web.length - 1} ` +
      'in the page (and the screen it ends on)');
    check(differ.length === 0, `every frame of the show equals the native one (${differ.length} differ` +
      `${differ.length ? `: ${differ.slice(0, 5).join(', ')}` : ''})`);
    check(errors.length === 0, `every frame: no console error${errors.length ? `: ${errors.join(' | ')}` : ''}`);
    await page.close();
  }

  // --- a plain load: the time to the first frame ------------------------------------------------
  {
    const { page, errors } = await openPage(`?seed=${SEED}`);
    await page.waitForFunction('window.plimStats && window.plimStats.firstFrameMs !== null', {
      timeout: 30000,
      polling: 20,
    });
    const t = await page.evaluate(() => ({
      ms: window.plimStats.firstFrameMs,
      loaded: performance.getEntriesByType('navigation')[0].loadEventEnd,
    }));
    console.log(`measured: from navigation to the first frame ${t.ms.toFixed(0)} ms (the page's ` +
      `load event at ${t.loaded.toFixed(0)} ms)`);
    check(errors.length === 0, `plain load: no console error${errors.length ? `: ${errors.join(' | ')}` : ''}`);
    await page.close();
  }

  // --- a normal load: click to start, frames, sound, Esc -----------------------------------------
  {
    const { page, errors } = await openPage(`?seed=${SEED}&start=100`);
    await page.waitForFunction(
      'window.plimStats && window.plimStats.firstFrameMs !== null && ' +
        'getComputedStyle(document.getElementById("start")).display !== "none"',
      { timeout: 30000, polling: 50 },
    );
    const first = await page.evaluate(() => ({
      ms: window.plimStats.firstFrameMs,
      lit: (() => {
        const c = document.getElementById('screen');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) ++n;
        return n;
      })(),
    }));
    check(first.ms > 0 && first.lit > 0, `the first frame behind "click to start" (${first.ms.toFixed(0)} ms, after ` +
      'running ahead to 100 s)');
    // The player's C side, as the page reads it: the tables, the view, a link's start text.
    const player = await page.evaluate(() => {
      const m = window.plimModule;
      const text = (p) => m.UTF8ToString(p);
      return {
        tables: JSON.parse(text(m._plim_tables())),
        view: JSON.parse(text(m._plim_player_view())),
        start: text(m._plim_start_text(228)),
      };
    });
    check(player.tables.parts.length === 6 && player.tables.parts[2].name === 'story' &&
      player.tables.parts[2].firstTick === 420 && player.tables.endTick === 2275 &&
      player.tables.marks.some((m) => m.what === '"quib"') &&
      player.tables.keys.some((k) => k.keys === 'Space' && k.action === 'pause') &&
      player.view.phase === 'waiting' && player.start === '12.5',
    `the player's tables and view as JSON (${player.tables.parts.length} parts, marks, ` +
      `${player.tables.keys.length} keys; phase ${player.view.phase}; tick 228 is ?start=${player.start})`);
    await page.click('#start');
    await page.waitForFunction('window.plimStats.clicked && window.plimStats.consumed > 0', { timeout: 10000 });

    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    const metric = async () => {
      const m = (await cdp.send('Performance.getMetrics')).metrics;
      return Object.fromEntries(m.map((x) => [x.name, x.value]));
    };
    const cpuTicks = () => chromiumCpuTicks(browser.process().pid);
    const before = await page.evaluate(() => ({ ...window.plimStats, frames: undefined }));
    const m0 = await metric();
    const c0 = cpuTicks();
    const t0 = Date.now();
    const pictures = new Set();
    for (let i = 0; i < 8; ++i) {
      await new Promise((r) => setTimeout(r, 500));
      pictures.add(await page.evaluate(() => document.getElementById('screen').toDataURL()));
    }
    const seconds = (Date.now() - t0) / 1000;
    const c1 = cpuTicks();
    const m1 = await metric();
    const after = await page.evaluate(() => ({ ...window.plimStats }));
    const heard = (after.consumed - before.consumed) / 44100;
    check(heard > seconds * 0.9, `the worklet played ${heard.toFixed(2)} s of sound in ${seconds.toFixed(2)} s`);
    check(after.underruns === 0, `the sound never ran dry (${after.underruns} times` +
      `${after.underruns ? `, first after ${(after.firstDry / 44100).toFixed(2)} s of it` : ''})`);
    console.log(`measured: sound behind the emulation: ${after.leadMs.toFixed(0)} ms queued for the worklet on average, ` +
      `${after.deviceLatencyMs.toFixed(0)} ms the audio device's own`);
    check(after.peak > 0.02, `the sound is not silent (peak ${after.peak.toFixed(3)} of full scale)`);
    check(after.framesShown - before.framesShown > seconds * 40,
      `the canvas showed ${after.framesShown - before.framesShown} frames`);
    check(pictures.size >= 6, `the canvas changed (${pictures.size} different pictures of 8)`);
    const hz = 100; // clock ticks a second in /proc/PID/stat
    console.log(`measured: CPU while playing: page main thread ${(100 * (m1.TaskDuration - m0.TaskDuration) / seconds).toFixed(1)}% ` +
      `of a core; renderer process ${(100 * (c1.renderer - c0.renderer) / hz / seconds).toFixed(1)}%, ` +
      `all of Chromium ${(100 * (c1.all - c0.all) / hz / seconds).toFixed(1)}%`);

    // Left more than 3 s into the closing part: a restart that runs ahead to that part's start
    // and plays on.
    const beforeSeek = await page.evaluate(() => window.plimStats.shownSeconds);
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction('window.plimStats.playing && window.plimStats.consumed > 44100', {
      timeout: 20000,
    });
    const seek = await page.evaluate(() => ({ ...window.plimStats }));
    check(beforeSeek > 100 && seek.shownSeconds >= 95 && seek.shownSeconds < 98 && seek.underruns === 0,
      `Left: from ${beforeSeek.toFixed(1)} s back to the part's start, ${seek.shownSeconds.toFixed(1)} s, ` +
        `the sound again, never dry (${seek.underruns} times)`);

    // Paused, part keys pressed quickly (each goes on from where the one before goes): the
    // part's first frame, and still paused a second later. Within 3 s of the closing part's
    // start, Left twice is the bump map; then Right three times is the closing part.
    await page.keyboard.press('Space');
    await page.waitForFunction('window.plimStats.paused');
    const landOn = async (key, times) => {
      for (let i = 0; i < times; ++i) await page.keyboard.press(key);
      await page.waitForFunction('window.plimStats.playing && !window.plimStats.pausedSeek', { timeout: 20000 })
        .catch(() => {});
      return page.evaluate(() => ({ step: window.plimStats.shownStep, digest: window.plimShownDigest(),
        frames: window.plimStats.framesShown, title: document.title }));
    };
    for (const [key, times, step] of [['ArrowLeft', 2, 'bump map'], ['ArrowRight', 3, 'closing']]) {
      const landed = await landOn(key, times);
      await new Promise((r) => setTimeout(r, 1000));
      const still = await page.evaluate(() => ({ paused: window.plimStats.paused, frames: window.plimStats.framesShown,
        digest: window.plimShownDigest() }));
      check(landed.step === step && landed.digest === firstOfStep[step] && still.paused &&
        still.frames === landed.frames && still.digest === landed.digest && landed.title === `plim: ${step}, paused`,
        `paused, ${key} ${times} times shows the first frame of the ${step} part (${landed.step}, ` +
          `${landed.digest === firstOfStep[step] ? 'the native first frame' : `${landed.digest}, not ${firstOfStep[step]}`}, ` +
          `title "${landed.title}") and stays paused (${still.frames - landed.frames} frames after it)`);
    }
    await page.keyboard.press('Space');
    await page.waitForFunction('!window.plimStats.paused && window.plimStats.consumed > 22050', { timeout: 10000 });

    // Held Esc ends the closing part (the show would run to 125 s).
    await page.keyboard.down('Escape');
    await new Promise((r) => setTimeout(r, 300));
    await page.keyboard.up('Escape');
    await page.waitForFunction('window.plimStats.done', { timeout: 10000 }).catch(() => {});
    const end = await page.evaluate(() => ({
      done: window.plimStats.done,
      status: window.plimStats.status,
      console: window.plimStats.console,
      heard: (window.plimStats.discarded + window.plimStats.consumed) / 44100,
    }));
    check(end.done && end.status === 0 && end.heard < 110,
      `held Esc ended the closing part at ${end.heard.toFixed(1)} s (status ${end.status})`);
    check(end.console.includes('this was "plim" by quib'), 'the closing line was printed');
    check(errors.length === 0, `normal load: no console error${errors.length ? `: ${errors.join(' | ')}` : ''}`);
    await page.close();
  }

  // --- a browser without sound, and one without WebAssembly: told in words ------------------------
  {
    const { page, errors } = await openPage(`?seed=${SEED}&start=110`, () => {
      delete window.AudioWorkletNode;
    });
    await page.waitForFunction('window.plimStats && window.plimStats.firstFrameMs !== null', { timeout: 30000 });
    await page.click('#start');
    await page.waitForFunction('window.plimStats.clicked');
    const f0 = await page.evaluate(() => window.plimStats.framesShown);
    await new Promise((r) => setTimeout(r, 1500));
    const r = await page.evaluate(() => ({
      frames: window.plimStats.framesShown,
      shown: window.plimStats.shownSeconds,
      message: document.getElementById('message').textContent,
    }));
    check(/no Web Audio/.test(r.message) && r.frames - f0 > 50 && r.shown > 110.8 && r.shown < 112.5,
      `without sound: "${r.message}", ${r.frames - f0} frames in 1.5 s on the wall clock (at ${r.shown.toFixed(1)} s)`);
    // A tap of Esc, press and release within one task (shorter than a frame), still reaches
    // the PC pressed for a frame and ends the closing part.
    await page.keyboard.press('Escape');
    await page.waitForFunction('window.plimStats.done', { timeout: 5000 }).catch(() => {});
    const tap = await page.evaluate(() => ({ done: window.plimStats.done, status: window.plimStats.status }));
    check(tap.done && tap.status === 0,
      `a tap of Esc shorter than a frame at ${r.shown.toFixed(1)} s ended the closing part within 5 s ` +
        `(${tap.done ? `status ${tap.status}` : 'it did not'})`);
    check(errors.length === 0, `without sound: no console error${errors.length ? `: ${errors.join(' | ')}` : ''}`);
    await page.close();
  }
  {
    const { page, errors } = await openPage(`?seed=${SEED}`, () => {
      delete window.WebAssembly;
    });
    await page.waitForFunction('document.getElementById("message").textContent !== ""', { timeout: 10000 });
    const message = await page.evaluate(() => document.getElementById('message').textContent);
    check(/cannot run WebAssembly/.test(message), `without WebAssembly: "${message}"`);
    check(errors.length === 0, `without WebAssembly: no console error${errors.length ? `: ${errors.join(' | ')}` : ''}`);
    await page.close();
  }

  // --- scaling: the picture's size for each mode at a fixed viewport --------------------------
  // 1000 x 700 device pixels: the 4:3 area is 933 x 700; integer scaling takes 2 x 3 of the
  // 320 x 200 screen. The same at a pixel ratio of 2 (CSS sizes halved).
  const SCALING_CASES = [
    { mode: 'sharp', dpr: 1, w: 933, h: 700 },
    { mode: 'integer', dpr: 1, w: 640, h: 600 },
    { mode: 'nearest', dpr: 1, w: 933, h: 700 },
    { mode: 'sharp', dpr: 2, w: 933, h: 700 },
    { mode: 'integer', dpr: 2, w: 640, h: 600 },
  ];
  for (const c of SCALING_CASES) {
    const { page, errors } = await openPage(`?seed=${SEED}&start=30&scaling=${c.mode}`, null,
      { width: 1000 / c.dpr, height: 700 / c.dpr, deviceScaleFactor: c.dpr });
    await page.waitForFunction('window.plimStats && window.plimStats.firstFrameMs !== null', { timeout: 30000 });
    const r = await page.evaluate(() => {
      const c = document.getElementById('screen');
      const box = c.getBoundingClientRect();
      // Integer scaling: every canvas pixel is its screen pixel's colour.
      const f = window.plimFrame;
      const fd = f.getContext('2d').getImageData(0, 0, f.width, f.height).data;
      const cd = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const kx = c.width / f.width;
      const ky = c.height / f.height;
      let off = 0;
      if (Number.isInteger(kx) && Number.isInteger(ky)) {
        for (let y = 0; y < c.height; ++y)
          for (let x = 0; x < c.width; ++x) {
            const a = (y * c.width + x) * 4;
            const b = (Math.floor(y / ky) * f.width + Math.floor(x / kx)) * 4;
            if (cd[a] !== fd[b] || cd[a + 1] !== fd[b + 1] || cd[a + 2] !== fd[b + 2]) ++off;
          }
      } else off = -1;
      return { w: c.width, h: c.height, cssW: box.width, cssH: box.height, off };
    });
    check(r.w === c.w && r.h === c.h && Math.abs(r.cssW - c.w / c.dpr) < 0.01 && Math.abs(r.cssH - c.h / c.dpr) < 0.01 &&
      (c.mode !== 'integer' || r.off === 0),
      `scaling ${c.mode} at 1000x700 device pixels (ratio ${c.dpr}): canvas ${r.w}x${r.h}, ` +
        `${r.cssW}x${r.cssH} CSS pixels${c.mode === 'integer' ? `, ${r.off} pixels off their block` : ''}`);
    if (c.mode === 'sharp' && c.dpr === 1) {
      // F1 shows the keys and hides them again; the pointer hides after 2 s without movement.
      await page.mouse.move(100, 100);
      const moved = await page.evaluate(() => getComputedStyle(document.body).cursor);
      await page.keyboard.press('F1');
      const shownHelp = await page.evaluate(() => !document.getElementById('help').hidden);
      await page.keyboard.press('F1');
      const hiddenHelp = await page.evaluate(() => document.getElementById('help').hidden);
      check(shownHelp && hiddenHelp, 'F1 shows the help and hides it again');
      await new Promise((res) => setTimeout(res, 2300));
      const idle = await page.evaluate(() => getComputedStyle(document.body).cursor);
      check(moved !== 'none' && idle === 'none', `the pointer: "${moved}" after movement, "${idle}" 2 s later`);
    }
    check(errors.length === 0, `scaling ${c.mode}: no console error${errors.length ? `: ${errors.join(' | ')}` : ''}`);
    await page.close();
  }
  // Bad address options are told in words.
  for (const [query, told] of [['scaling=smooth', /\?scaling= wants sharp, integer or nearest/],
    ['seed=x', /\?seed= wants a whole number/]]) {
    const { page } = await openPage(`?${query}`);
    await page.waitForFunction('document.getElementById("message").textContent !== ""', { timeout: 10000 })
      .catch(() => {});
    const message = await page.evaluate(() => document.getElementById('message').textContent);
    check(told.test(message), `?${query} is told: "${message}"`);
    await page.close();
  }

  // --- a fatal stop: told in words, the error line on the text screen ------------------------------
  {
    const { page, errors } = await openPage(`?test=1&seed=${SEED}&remove=gljus.sci`);
    await page.waitForFunction('window.plimTest && window.plimTest.done', { timeout: 60000 });
    const r = await page.evaluate(() => ({
      status: window.plimTest.status,
      message: document.getElementById('message').textContent,
      visible: getComputedStyle(document.getElementById('message')).display !== 'none',
      width: window.plimStats.shownWidth,
    }));
    check(r.status === 2 && r.visible && /run-time error 2: a data file is missing/.test(r.message) &&
      /Runtime error 2 at [0-9A-F]{4}:[0-9A-F]{4}\./.test(r.message),
      `a missing data file is told: "${r.message.replace(/\n/g, ' / ')}"`);
    check(r.width === 720, 'the text screen (720 dots wide) with the error line is on the canvas');
    check(errors.length === 0, `fatal stop: no console error${errors.length ? `: ${errors.join(' | ')}` : ''}`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}

// CPU time (clock ticks) of Chromium's renderer processes and of all its processes.
function chromiumCpuTicks(rootPid) {
  const children = new Map();
  const info = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(f[1]);
      const ticks = Number(f[11]) + Number(f[12]);
      const cmd = fs.readFileSync(`/proc/${d}/cmdline`, 'utf8');
      info.set(Number(d), { ticks, renderer: cmd.includes('--type=renderer') });
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch {
      // the process ended meanwhile
    }
  }
  let all = 0;
  let renderer = 0;
  const stack = [rootPid];
  while (stack.length) {
    const p = stack.pop();
    const i = info.get(p);
    if (i) {
      all += i.ticks;
      if (i.renderer) renderer += i.ticks;
    }
    stack.push(...(children.get(p) || []));
  }
  return { all, renderer };
}

// Bundle size, as served and compressed.
let raw = 0;
let gz = 0;
for (const f of fs.readdirSync(site)) {
  const b = fs.readFileSync(path.join(site, f));
  raw += b.length;
  gz += zlib.gzipSync(b, { level: 9 }).length;
}
console.log(`measured: bundle ${(raw / 1024).toFixed(0)} KiB, ${(gz / 1024).toFixed(0)} KiB gzipped ` +
  `(${fs.readdirSync(site).join(', ')})`);

if (failures) {
  console.log(`web page: ${failures} checks failed`);
  process.exit(1);
}
console.log('web page: all checks passed');
