// Checks plim's web page in headless Chromium, served compressed as run-web.sh serves it:
//  - the test hook (?test=1) runs the whole show in simulated time; the canvas at given clock
//    ticks equals, pixel for pixel, the native `plim --headless --shot` PNGs of the same seed,
//    and every frame of the show equals the native `--frames` PNGs;
//  - as a phone held upright (390 x 844, pixel ratio 3, touch), the same phone sideways and a
//    desktop with a mouse: "tap to start" or "click to start" over the link's frame; 3 s after
//    the last input no control pixel lies on the picture (the page's screenshot there equals
//    the canvas's own pixels); touch or the mouse drive play/pause and the part buttons; a tap
//    or a click on the timeline shows the frame `plim --headless --shot` gives at that time's
//    tick, and the copied link, opened again, shows the same frame;
//  - the sound never runs dry over 20 s of playing and is not silent; held Esc and a tap of it
//    end the closing part; at the end the closing screen stays, "play again" and Home play the
//    show again and the timeline works;
//  - a storm of 600 part, Home and Space keys leaves the show playing; a stuck sound clock is
//    noticed and the show goes on on the wall clock, said in words;
//  - each ?scaling= mode draws the picture at the scaler's size; F1 and A show the keys and the
//    about panel; bad options, a missing or damaged plim-core.wasm, a fatal stop, a browser
//    without sound and one without WebAssembly are told in words.
// Prints what it measured: bundle size, time to the first frame, layout shift and the largest
// paint, seek times, the whole show in simulated time against the native headless run, CPU.
//
// usage: node check.mjs SITE_DIR PLIM_BINARY DATA_DIR   (ONLY=name,name runs those sections)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';
import { serve } from '../../scripts/serve-web.mjs';

const [site, plim, dataDir] = process.argv.slice(2);
if (!site || !plim || !dataDir) {
  console.error('usage: node check.mjs SITE_DIR PLIM_BINARY DATA_DIR');
  process.exit(64);
}
const SEED = 1;
// Shots across the six parts.
const SHOT_TICKS = [60, 200, 420, 700, 1150, 1300, 1500, 1700, 1900, 2150];
const only = process.env.ONLY ? process.env.ONLY.split(',') : null;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let failures = 0;
let passes = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (ok) ++passes;
  else ++failures;
}

// --- PNG ------------------------------------------------------------------------------------

// An 8-bit PNG (indexed, RGB or RGBA) as RGB bytes.
function decodePng(buf) {
  let at = 8;
  let width = 0;
  let height = 0;
  let type = 0;
  let palette = null;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    const kind = buf.toString('latin1', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || ![2, 3, 6].includes(type) || body[12] !== 0) throw new Error('not an 8-bit PNG');
    } else if (kind === 'PLTE') palette = body;
    else if (kind === 'IDAT') idat.push(body);
    at += 12 + len;
  }
  const bpp = type === 3 ? 1 : type === 2 ? 3 : 4;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * bpp;
  const px = new Uint8Array(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? px[y * stride + x - bpp] : 0;
      const b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? px[(y - 1) * stride + x - bpp] : 0;
      let v = raw[y * (stride + 1) + 1 + x];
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
      px[y * stride + x] = v & 0xff;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    if (type === 3) {
      rgb.set(palette.subarray(px[i] * 3, px[i] * 3 + 3), i * 3);
    } else {
      rgb[i * 3] = px[i * bpp];
      rgb[i * 3 + 1] = px[i * bpp + 1];
      rgb[i * 3 + 2] = px[i * bpp + 2];
    }
  }
  return { width, height, rgb };
}
const readPng = (file) => decodePng(fs.readFileSync(file));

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

// --- the native reference ---------------------------------------------------------------------

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'plim-web-'));
const runDir = path.join(work, 'run');
fs.mkdirSync(runDir);
for (const f of fs.readdirSync(dataDir)) fs.copyFileSync(path.join(dataDir, f), path.join(runDir, f));

// Native shots at clock ticks: their digests.
function nativeShots(ticks) {
  const args = ticks.flatMap((t) => ['--shot', `${t}:${path.join(work, `shot-${t}.png`)}`]);
  const started = process.hrtime.bigint();
  const r = spawnSync(plim, ['--headless', '--seed', String(SEED), '--dir', runDir, ...args], { encoding: 'utf8' });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (r.status !== 0) throw new Error(`native headless run with shots: status ${r.status}: ${r.stderr}`);
  return { ms, digests: Object.fromEntries(ticks.map((t) => [t, frameDigest(readPng(path.join(work, `shot-${t}.png`)))])) };
}

// --- a browser and the page, served compressed ------------------------------------------------

const server = await serve(site, 0, '127.0.0.1');
const base = `http://127.0.0.1:${server.address().port}/`;

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: [
    ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
    '--autoplay-policy=user-gesture-required',
    '--disable-dev-shm-usage', // containers often give /dev/shm only a few megabytes
    '--window-size=1280,800',
    '--hide-scrollbars',
  ],
});
await browser.defaultBrowserContext().overridePermissions(base, ['clipboard-read', 'clipboard-sanitized-write']);

const DEVICES = {
  phone: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  sideways: { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true },
  desktop: { width: 1280, height: 800, deviceScaleFactor: 1 },
};

async function openPage(query, { before, viewport, url } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport || DEVICES.desktop);
  if (before) await page.evaluateOnNewDocument(before);
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('requestfailed', (r) => errors.push(`request failed: ${r.url()}`));
  await page.goto(url || base + query, { waitUntil: 'load' });
  return { page, errors };
}
const noErrors = (errors, what) =>
  check(errors.length === 0, `${what}: no console error${errors.length ? `: ${errors.join(' | ')}` : ''}`);
const view = (page) => page.evaluate(() => window.plimView);
const stats = (page) => page.evaluate(() => ({ ...window.plimStats, console: undefined }));
const shownDigest = (page) => page.evaluate(() => window.plimShownDigest());

async function waitFirstFrame(page) {
  await page.waitForFunction('window.plimStats && window.plimStats.firstFrameMs !== null && ' +
    '!document.getElementById("go").disabled', { timeout: 30000, polling: 50 });
}
// Until the seek asked for has shown its first frame.
async function waitLanded(page, timeout = 20000) {
  await page.waitForFunction('window.plimView && !window.plimView.runningAhead && !window.plimView.seeking',
    { timeout, polling: 20 });
  return view(page);
}
async function press(page, selector, touch) {
  if (touch) await page.tap(selector);
  else await page.click(selector);
}

// The page's screenshot over the picture against the canvas's own pixels: how many device
// pixels differ by more than a little (a control over the picture shows as thousands).
async function pictureCovered(page) {
  const r = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const box = c.getBoundingClientRect();
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return { x: box.left, y: box.top, w: box.width, h: box.height, cw: c.width, ch: c.height, rgba: btoa(s),
      dpr: window.devicePixelRatio };
  });
  const shot = decodePng(await page.screenshot({ clip: { x: r.x, y: r.y, width: r.w, height: r.h } }));
  const canvas = Buffer.from(r.rgba, 'base64');
  const w = Math.min(shot.width, r.cw);
  const h = Math.min(shot.height, r.ch);
  let differ = 0;
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      const a = (y * shot.width + x) * 3;
      const b = (y * r.cw + x) * 4;
      if (Math.abs(shot.rgb[a] - canvas[b]) > 24 || Math.abs(shot.rgb[a + 1] - canvas[b + 1]) > 24 ||
          Math.abs(shot.rgb[a + 2] - canvas[b + 2]) > 24)
        ++differ;
    }
  return { differ, of: w * h, size: `${r.cw}x${r.ch}`, shot: `${shot.width}x${shot.height}` };
}

// Where on the timeline (CSS pixels of the page) a tick is.
async function timelinePoint(page, tick) {
  return page.evaluate((t) => {
    const box = document.getElementById('track').getBoundingClientRect();
    const line = document.getElementById('timeline').getBoundingClientRect();
    return { x: box.left + (box.width * (t + 0.5)) / window.plimTables.endTick, y: line.top + line.height / 2 };
  }, tick);
}

async function section(name, f) {
  if (only && !only.includes(name)) return;
  try {
    await f();
  } catch (e) {
    check(false, `${name}: ${e.stack || e}`);
  }
}

const firstOfStep = {}; // the digest of the first frame of each step, from the run of every frame
const wantShots = []; // [tick, digest seen in the page, what]: checked against native shots at the end
let native = { ms: 0, digests: {} };
try {
  // --- the test hook: simulated time, canvas against the native shots -------------------------
  await section('shots', async () => {
    native = nativeShots(SHOT_TICKS);
    const { page, errors } = await openPage(`?test=1&seed=${SEED}&shots=${SHOT_TICKS.join(',')}`);
    await page.waitForFunction('window.plimTest && (window.plimTest.done || window.plimTest.error)', {
      timeout: 300000, // the whole show flat out; on a busy machine it takes minutes
      polling: 100,
    });
    const result = await page.evaluate(() => window.plimTest);
    check(!result.error && result.status === 0, `test hook: the show ran to its end (status ${result.status})`);
    check(result.shots.length === SHOT_TICKS.length, `test hook: ${result.shots.length} shots taken`);
    for (const shot of result.shots) {
      const png = readPng(path.join(work, `shot-${shot.ticks}.png`));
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
    noErrors(errors, 'test hook');
    console.log(`measured: whole show in simulated time: Chromium ${(result.elapsedMs / 1000).toFixed(2)} s, ` +
      `native headless ${(native.ms / 1000).toFixed(2)} s (with the same shots): ratio ` +
      `${(result.elapsedMs / native.ms).toFixed(2)}`);
    await page.close();
  });

  // --- the test hook: every frame against the native frames ------------------------------------
  await section('frames', async () => {
    const framesDir = path.join(work, 'frames');
    const nativeFrames = spawnSync(plim, ['--headless', '--seed', String(SEED), '--dir', runDir,
      '--frames', framesDir], { encoding: 'utf8' });
    check(nativeFrames.status === 0, `native headless run with every frame (status ${nativeFrames.status})`);
    const { page, errors } = await openPage(`?test=1&seed=${SEED}&digests=1`);
    await page.waitForFunction('window.plimTest && (window.plimTest.done || window.plimTest.error)', {
      timeout: 300000, // the whole show flat out; on a busy machine it takes minutes
      polling: 100,
    });
    const web = await page.evaluate(() => window.plimTest.digests);
    for (const [d, , step] of web) if (!(step in firstOfStep)) firstOfStep[step] = d;
    const files = fs.readdirSync(framesDir).sort();
    const differ = [];
    files.forEach((f, i) => {
      if (!web[i] || frameDigest(readPng(path.join(framesDir, f))) !== web[i][0])
        differ.push(web[i] ? `${f} (clock ${web[i][1]})` : f);
    });
    check(web.length === files.length + 1, `every frame: ${files.length} native frames, ${web.length - 1} ` +
      'in the page (and the screen it ends on)');
    check(differ.length === 0, `every frame of the show equals the native one (${differ.length} differ` +
      `${differ.length ? `: ${differ.slice(0, 5).join(', ')}` : ''})`);
    noErrors(errors, 'every frame');
    fs.rmSync(framesDir, { recursive: true, force: true });
    await page.close();
  });

  // --- loading: the first frame, nothing moving, the largest paint ------------------------------
  await section('load', async () => {
    for (const [name, viewport] of [['phone', DEVICES.phone], ['desktop', DEVICES.desktop]]) {
      const { page, errors } = await openPage(`?seed=${SEED}`, {
        viewport,
        before: () => {
          window.plimLoad = { cls: 0, lcp: 0, lcpWhat: '' };
          new PerformanceObserver((l) => {
            for (const e of l.getEntries()) if (!e.hadRecentInput) window.plimLoad.cls += e.value;
          }).observe({ type: 'layout-shift', buffered: true });
          new PerformanceObserver((l) => {
            for (const e of l.getEntries()) {
              window.plimLoad.lcp = e.startTime;
              window.plimLoad.lcpWhat = e.element ? e.element.tagName + (e.element.id ? `#${e.element.id}` : '') : '';
            }
          }).observe({ type: 'largest-contentful-paint', buffered: true });
        },
      });
      await waitFirstFrame(page);
      await sleep(1000);
      const t = await page.evaluate(() => ({
        ms: window.plimStats.firstFrameMs,
        loaded: performance.getEntriesByType('navigation')[0].loadEventEnd,
        ...window.plimLoad,
        label: document.getElementById('startLabel').textContent,
        description: document.querySelector('meta[name=description]')?.content || '',
      }));
      console.log(`measured: ${name}: from navigation to the first frame ${t.ms.toFixed(0)} ms (load event at ` +
        `${t.loaded.toFixed(0)} ms); largest paint ${t.lcp.toFixed(0)} ms (${t.lcpWhat}), layout shift ${t.cls.toFixed(4)}`);
      check(t.cls < 0.1, `${name}: nothing moves as the page starts (layout shift ${t.cls.toFixed(4)}, under 0.1)`);
      check(t.description.length > 50, `${name}: the page has a description ("${t.description.slice(0, 40)}...")`);
      check(t.label === (name === 'phone' ? 'tap to start' : 'click to start'), `${name}: the start says "${t.label}"`);
      noErrors(errors, `${name} load`);
      await page.close();
    }
  });

  // --- phones and a desktop: the picture uncovered, the timeline, the link, touch -------------
  await section('devices', async () => {
    const DEVICE_TICKS = { phone: 700, sideways: 1150, desktop: 1900 };
    for (const [name, viewport] of Object.entries(DEVICES)) {
      const touch = !!viewport.hasTouch;
      const tall = viewport.height > viewport.width;
      const { page, errors } = await openPage(`?seed=${SEED}&start=40`, { viewport });
      await waitFirstFrame(page);
      const keysShown = await page.evaluate(() => getComputedStyle(document.querySelector('.keys-only')).display !== 'none');
      check(keysShown === !touch, `${name}: the list of keys is ${keysShown ? 'offered' : 'left out'} (${touch ? 'touch only' : 'a keyboard'})`);
      await press(page, '#go', touch);
      await page.waitForFunction('window.plimView.phase === "playing" && window.plimStats.consumed > 4410', { timeout: 10000 });
      // Touch (or the mouse) pauses.
      if (!touch) await page.mouse.move(viewport.width / 2, viewport.height - 30);
      await press(page, '#play', touch);
      await page.waitForFunction('window.plimView.phase === "paused"', { timeout: 5000 });
      if (!touch) await page.mouse.move(viewport.width / 2, viewport.height / 3);
      await sleep(3000);
      const cover = await pictureCovered(page);
      const bar = await page.evaluate(() => {
        const c = document.getElementById('controls');
        const s = getComputedStyle(c);
        return { opacity: s.opacity, visibility: s.visibility, top: c.getBoundingClientRect().top,
          pictureBottom: document.getElementById('screen').getBoundingClientRect().bottom };
      });
      check(cover.differ <= cover.of * 0.001,
        `${name}: 3 s after the last input no control lies on the picture (${cover.differ} of ${cover.of} ` +
          `device pixels differ from the canvas ${cover.size}; controls ${tall ? `below it (${bar.top.toFixed(0)} >= ` +
          `${bar.pictureBottom.toFixed(0)})` : `opacity ${bar.opacity}, ${bar.visibility}`})`);
      if (tall) check(bar.top >= bar.pictureBottom - 0.5, `${name}: the controls sit below the picture`);
      // The timeline: a tap or a click at a time shows that time's frame (still paused).
      if (touch) await page.tap('#stage'); // the controls again (upright they are always there)
      else await page.mouse.move(viewport.width / 2, viewport.height - 40);
      await sleep(300);
      const target = DEVICE_TICKS[name];
      const at = await timelinePoint(page, target);
      if (touch) await page.touchscreen.tap(at.x, at.y);
      else await page.mouse.click(at.x, at.y);
      const landed = await waitLanded(page);
      await sleep(200);
      const seen = { tick: landed.position.tick, digest: await shownDigest(page), phase: (await view(page)).phase };
      check(Math.abs(seen.tick - target) <= 2 && seen.phase === 'paused',
        `${name}: ${touch ? 'a tap' : 'a click'} on the timeline at tick ${target} went to tick ${seen.tick} ` +
          `(${landed.readout}), ${seen.phase}`);
      wantShots.push([seen.tick, seen.digest, `${name}: the timeline's frame at tick ${seen.tick}`]);
      // The link to it, copied and opened again.
      await press(page, '#copy', touch);
      await page.waitForFunction('window.plimStats.copiedLink', { timeout: 5000 });
      const link = await page.evaluate(() => window.plimStats.copiedLink);
      const said = await page.evaluate(() => document.getElementById('toast').textContent);
      const clip = await page.evaluate(() => navigator.clipboard.readText().catch(() => ''));
      check(/copied/.test(said) && clip === link && /[?&]start=/.test(link),
        `${name}: "copy link" says "${said}" and the clipboard holds ${link.replace(base, '/')}`);
      const address = await page.evaluate(() => location.href);
      check(address === link, `${name}: the address follows the play point (${address.replace(base, '/')})`);
      {
        const again = await openPage('', { viewport, url: link });
        await waitFirstFrame(again.page);
        const d = await shownDigest(again.page);
        const v = await view(again.page);
        check(d === seen.digest && v.position.tick === seen.tick && v.phase === 'waiting',
          `${name}: the link opened again shows the same frame (tick ${v.position.tick}) behind "${
            await again.page.evaluate(() => document.getElementById('startLabel').textContent)}"`);
        noErrors(again.errors, `${name}: the link`);
        await again.page.close();
      }
      // The part buttons by touch (or mouse): next from the paused frame shows the next
      // part's first frame and stays paused; play goes on; previous within 3 s goes back.
      const parts = await page.evaluate(() => window.plimTables.parts);
      const partIndex = parts.findLastIndex((p) => p.firstTick <= seen.tick);
      if (partIndex + 1 < parts.length) {
        if (touch && !tall) await page.tap('#stage');
        await press(page, '#next', touch);
        const n = await waitLanded(page);
        await sleep(200);
        const d = await shownDigest(page);
        const stepName = (await page.evaluate(() => window.plimStats.shownStepName));
        check(n.position.tick === parts[partIndex + 1].firstTick && n.phase === 'paused' &&
          (!firstOfStep[stepName] || d === firstOfStep[stepName]),
          `${name}: the next-part button shows the ${parts[partIndex + 1].name} part's first frame ` +
            `(tick ${n.position.tick}, ${n.phase}${firstOfStep[stepName] ? `, ${d === firstOfStep[stepName] ? 'the native frame' : 'not the native frame'}` : ''})`);
      }
      if (touch && !tall) await page.tap('#stage');
      await press(page, '#play', touch);
      await page.waitForFunction('window.plimView.phase === "playing"', { timeout: 5000 });
      const f0 = (await stats(page)).framesShown;
      const t0 = (await view(page)).position.tick;
      await sleep(2000);
      const f1 = (await stats(page)).framesShown;
      const t1 = (await view(page)).position.tick;
      check(f1 - f0 > 50 && t1 - t0 > 27, `${name}: the play button plays on (${f1 - f0} frames and ${t1 - t0} clock ticks in 2 s)`);
      if (touch && !tall) await page.tap('#stage');
      const before = (await view(page)).position.tick;
      await press(page, '#prev', touch);
      const p = await waitLanded(page);
      // A part's first frame may come a tick or two after the tick its step begins in.
      const pt = p.position.tick;
      check(parts.some((q) => pt >= q.firstTick && pt - q.firstTick < 5 && q.name === p.position.place) && pt <= before,
        `${name}: the previous-part button goes to a part's start (tick ${before} to ${pt}, ${p.position.place})`);
      noErrors(errors, name);
      await page.close();
    }
  });

  // --- sound: 20 s of playing without running dry, then Esc ------------------------------------
  await section('sound', async () => {
    const { page, errors } = await openPage(`?seed=${SEED}&start=88`);
    await waitFirstFrame(page);
    await page.click('#go');
    await page.waitForFunction('window.plimStats.consumed > 0', { timeout: 10000 });
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    const metric = async () => {
      const m = (await cdp.send('Performance.getMetrics')).metrics;
      return Object.fromEntries(m.map((x) => [x.name, x.value]));
    };
    const cpuTicks = () => chromiumCpuTicks(browser.process().pid);
    const before = await stats(page);
    const m0 = await metric();
    const c0 = cpuTicks();
    const t0 = Date.now();
    const pictures = new Set();
    for (let i = 0; i < 40; ++i) {
      await sleep(500);
      if (i % 5 === 0) pictures.add(await page.evaluate(() => document.getElementById('screen').toDataURL()));
    }
    const seconds = (Date.now() - t0) / 1000;
    const c1 = cpuTicks();
    const m1 = await metric();
    const after = await stats(page);
    const heard = (after.consumed - before.consumed) / 44100;
    check(heard > seconds * 0.9, `the worklet played ${heard.toFixed(2)} s of sound in ${seconds.toFixed(2)} s`);
    check(after.underruns === 0, `the sound never ran dry in ${seconds.toFixed(0)} s of playing (${after.underruns} times` +
      `${after.underruns ? `, first after ${(after.firstDry / 44100).toFixed(2)} s of it` : ''})`);
    console.log(`measured: sound ahead of what is heard: ${after.leadMs.toFixed(0)} ms queued for the worklet on average, ` +
      `${after.deviceLatencyMs.toFixed(0)} ms the audio device's own`);
    check(after.peak > 0.02, `the sound is not silent (peak ${after.peak.toFixed(3)} of full scale)`);
    check(after.framesShown - before.framesShown > seconds * 40, `the canvas showed ${after.framesShown - before.framesShown} frames`);
    check(pictures.size >= 6, `the canvas changed (${pictures.size} different pictures of 8)`);
    const hz = 100; // clock ticks a second in /proc/PID/stat
    console.log(`measured: CPU while playing: page main thread ${(100 * (m1.TaskDuration - m0.TaskDuration) / seconds).toFixed(1)}% ` +
      `of a core; renderer process ${(100 * (c1.renderer - c0.renderer) / hz / seconds).toFixed(1)}%, ` +
      `all of Chromium ${(100 * (c1.all - c0.all) / hz / seconds).toFixed(1)}%`);
    // Held Esc ends the closing part (the show would run to 125 s).
    await page.keyboard.down('Escape');
    await sleep(300);
    await page.keyboard.up('Escape');
    await page.waitForFunction('window.plimView.phase === "ended"', { timeout: 10000 }).catch(() => {});
    const end = await page.evaluate(() => ({ phase: window.plimView.phase, status: window.plimStats.status,
      console: window.plimStats.console, tick: window.plimView.shown.tick }));
    check(end.phase === 'ended' && end.status === 0 && end.tick < 2275,
      `held Esc ended the closing part at tick ${end.tick} (status ${end.status})`);
    check(end.console.includes('this was "plim" by quib'), 'the closing line was printed');
    noErrors(errors, 'sound');
    await page.close();
  });

  // --- the end: the closing screen stays, play again, Home, the timeline ---------------------
  await section('end', async () => {
    const { page, errors } = await openPage(`?seed=${SEED}&start=122`);
    await waitFirstFrame(page);
    await page.click('#go');
    await page.waitForFunction('window.plimView.phase === "ended"', { timeout: 15000 });
    await sleep(1500);
    const e = await page.evaluate(() => ({ width: window.plimStats.shownWidth, again: !document.getElementById('ended').hidden,
      readout: window.plimView.readout, title: document.title, step: window.plimStats.shownStepName }));
    check(e.width === 720 && e.step === 'shutdown' && e.again, `the end: the closing text screen stays (${e.width} wide), "play again" is offered ` +
      `(${e.readout}, title "${e.title}")`);
    await page.click('#again');
    await page.waitForFunction('window.plimView.phase === "playing" && !window.plimView.runningAhead && window.plimStats.consumed > 22050',
      { timeout: 15000 });
    const a = await view(page);
    check(a.position.tick < 40, `"play again" plays the show from the start (${a.readout})`);
    // To the end again by the timeline, then Home.
    await page.mouse.move(640, 760);
    const at = await timelinePoint(page, 2260);
    await page.mouse.click(at.x, at.y);
    await page.waitForFunction('window.plimView.phase === "ended"', { timeout: 15000 });
    await page.keyboard.press('Home');
    await page.waitForFunction('window.plimView.phase === "playing" && !window.plimView.runningAhead && window.plimStats.consumed > 22050',
      { timeout: 15000 });
    const h = await view(page);
    check(h.position.tick < 40, `after the end, Home plays the show again (${h.readout})`);
    // After the end a part key goes to that part.
    await page.mouse.click(at.x, at.y);
    await page.waitForFunction('window.plimView.phase === "ended"', { timeout: 15000 });
    await page.keyboard.press('ArrowLeft');
    const l = await waitLanded(page);
    check(l.position.place === 'closing' && l.phase === 'playing', `after the end, Left goes to the closing part (${l.readout}, ${l.phase})`);
    noErrors(errors, 'the end');
    await page.close();
  });

  // --- a storm of keys, and a stuck sound clock ------------------------------------------------
  await section('storm', async () => {
    const { page, errors } = await openPage(`?seed=${SEED}&start=20`);
    await waitFirstFrame(page);
    await page.click('#go');
    await page.waitForFunction('window.plimStats.consumed > 4410', { timeout: 10000 });
    let s = 12345; // mulberry32: the same mix every run
    const random = () => {
      s = (s + 0x6d2b79f5) | 0;
      let t = Math.imul(s ^ (s >>> 15), 1 | s);
      t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    const keys = ['ArrowRight', 'ArrowLeft', 'PageUp', 'PageDown', 'Home', 'Space'];
    const t0 = Date.now();
    for (let i = 0; i < 600; ++i) {
      await page.keyboard.press(keys[Math.floor(random() * keys.length)]);
      if (random() < 0.3) await sleep(Math.floor(random() * 15));
    }
    const stormMs = Date.now() - t0;
    await sleep(500);
    if ((await view(page)).phase === 'paused') await page.keyboard.press('Space');
    await waitLanded(page);
    await page.waitForFunction('window.plimView.phase === "playing"', { timeout: 5000 }).catch(() => {});
    const b = await stats(page);
    const v0 = await view(page);
    await sleep(3000);
    const a = await stats(page);
    const v1 = await view(page);
    const heard = (a.consumed - b.consumed) / 44100;
    check(v1.phase === 'playing' && heard > 2.5 && a.framesShown - b.framesShown > 120 && v1.position.tick >= v0.position.tick,
      `600 keys in ${(stormMs / 1000).toFixed(1)} s, then the show still plays: ${heard.toFixed(2)} s of sound and ` +
        `${a.framesShown - b.framesShown} frames in 3 s, ${v0.readout} to ${v1.readout} (watchdog: ${a.watchdog.join('; ') || 'quiet'})`);
    // The sound clock stands (the worklet stops playing): the watchdog notices, the wall
    // clock takes over, and the page says so.
    await page.evaluate(() => window.plimDebug.stall());
    await sleep(4500);
    const w0 = await stats(page);
    await sleep(1500);
    const w1 = await stats(page);
    const said = await page.evaluate(() => document.getElementById('toast').textContent);
    check(w1.framesShown - w0.framesShown > 60 && w1.watchdog.some((x) => /wall clock/.test(x)) && /sound stopped/.test(said),
      `a stuck sound clock: "${w1.watchdog.join('; ')}"; ${w1.framesShown - w0.framesShown} frames in 1.5 s after; said "${said}"`);
    noErrors(errors, 'storm');
    await page.close();
  });

  // --- seek times in the page -------------------------------------------------------------------
  await section('seeks', async () => {
    const { page, errors } = await openPage(`?seed=${SEED}`);
    await waitFirstFrame(page);
    await page.click('#go');
    await page.waitForFunction('window.plimStats.consumed > 4410', { timeout: 10000 });
    const times = [];
    for (const seconds of [10, 60, 120, 5, 100]) {
      const t0 = await page.evaluate((s) => {
        window.plimDebug.seek(s);
        return performance.now();
      }, seconds);
      await waitLanded(page);
      const t1 = await page.evaluate(() => performance.now());
      times.push(`${seconds} s: ${(t1 - t0).toFixed(0)} ms`);
    }
    console.log(`measured: seeks in the page (asked to first frame shown): ${times.join(', ')}`);
    noErrors(errors, 'seeks');
    await page.close();
  });

  // --- a browser without sound, and one without WebAssembly: told in words ------------------------
  await section('nosound', async () => {
    const { page, errors } = await openPage(`?seed=${SEED}&start=110`, {
      before: () => {
        delete window.AudioWorkletNode;
      },
    });
    await waitFirstFrame(page);
    await page.click('#go');
    await page.waitForFunction('window.plimStats.started');
    const f0 = await page.evaluate(() => window.plimStats.framesShown);
    await sleep(1500);
    const r = await page.evaluate(() => ({
      frames: window.plimStats.framesShown,
      tick: window.plimView.shown.tick,
      message: document.getElementById('message').textContent,
    }));
    check(/no Web Audio/.test(r.message) && r.frames - f0 > 50 && r.tick > 2020 && r.tick < 2050,
      `without sound: "${r.message}", ${r.frames - f0} frames in 1.5 s on the wall clock (at tick ${r.tick})`);
    // A tap of Esc, press and release within one task (shorter than a frame), still reaches
    // the PC pressed for a frame and ends the closing part.
    await page.keyboard.press('Escape');
    await page.waitForFunction('window.plimView.phase === "ended"', { timeout: 5000 }).catch(() => {});
    const tap = await page.evaluate(() => ({ phase: window.plimView.phase, status: window.plimStats.status }));
    check(tap.phase === 'ended' && tap.status === 0,
      `a tap of Esc shorter than a frame at tick ${r.tick} ended the closing part within 5 s (${tap.phase}, status ${tap.status})`);
    noErrors(errors, 'without sound');
    await page.close();
  });
  await section('nowasm', async () => {
    const { page, errors } = await openPage(`?seed=${SEED}`, {
      before: () => {
        delete window.WebAssembly;
      },
    });
    await page.waitForFunction('document.getElementById("message").textContent !== ""', { timeout: 10000 });
    const message = await page.evaluate(() => document.getElementById('message').textContent);
    check(/cannot run WebAssembly/.test(message), `without WebAssembly: "${message}"`);
    noErrors(errors, 'without WebAssembly');
    await page.close();
  });

  // --- a missing or damaged plim-core.wasm, served: told in the page's words --------------------
  await section('broken', async () => {
    for (const [what, spoil, told] of [
      ['missing', (f) => fs.rmSync(f), /plim-core\.wasm is missing on the server \(HTTP 404\)/],
      ['damaged', (f) => fs.writeFileSync(f, fs.readFileSync(f).subarray(0, 5000)), /plim-core\.wasm on the server is damaged/],
    ]) {
      const copy = fs.mkdtempSync(path.join(work, 'site-'));
      for (const f of fs.readdirSync(site)) fs.copyFileSync(path.join(site, f), path.join(copy, f));
      spoil(path.join(copy, 'plim-core.wasm'));
      const other = await serve(copy, 0, '127.0.0.1');
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${other.address().port}/?seed=1`, { waitUntil: 'load' });
      await page.waitForFunction('document.getElementById("message").textContent !== ""', { timeout: 10000 }).catch(() => {});
      const message = await page.evaluate(() => document.getElementById('message').textContent);
      check(told.test(message) && !/ASSERTIONS|Serve this folder/.test(message), `a ${what} plim-core.wasm is told: "${message}"`);
      await page.close();
      other.close();
    }
  });

  // --- scaling: the picture's size for each mode at a fixed viewport --------------------------
  // 1000 x 700 device pixels: the 4:3 area is 933 x 700; integer scaling takes 2 x 3 of the
  // 320 x 200 screen. The same at a pixel ratio of 2 (CSS sizes halved).
  await section('scaling', async () => {
    const SCALING_CASES = [
      { mode: 'sharp', dpr: 1, w: 933, h: 700 },
      { mode: 'integer', dpr: 1, w: 640, h: 600 },
      { mode: 'nearest', dpr: 1, w: 933, h: 700 },
      { mode: 'sharp', dpr: 2, w: 933, h: 700 },
      { mode: 'integer', dpr: 2, w: 640, h: 600 },
    ];
    for (const c of SCALING_CASES) {
      const { page, errors } = await openPage(`?seed=${SEED}&start=30&scaling=${c.mode}`,
        { viewport: { width: 1000 / c.dpr, height: 700 / c.dpr, deviceScaleFactor: c.dpr } });
      await waitFirstFrame(page);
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
        // F1 shows the keys and A the about panel, and again hides them; the pointer hides
        // 2.5 s after it last moved.
        await page.mouse.move(100, 100);
        const moved = await page.evaluate(() => getComputedStyle(document.getElementById('stage')).cursor);
        for (const [key, what] of [['F1', 'the keys'], ['a', 'the about panel']]) {
          await page.keyboard.press(key);
          const open = await page.evaluate(() => document.getElementById('about').open);
          await page.keyboard.press(key === 'a' ? 'Escape' : key);
          await sleep(100);
          const closed = await page.evaluate(() => !document.getElementById('about').open &&
            !window.plimView.about && !window.plimView.help);
          check(open && closed, `${key} shows ${what} and ${key === 'a' ? 'Esc' : key} hides them again`);
        }
        await page.mouse.move(120, 110);
        await sleep(2800);
        const idle = await page.evaluate(() => getComputedStyle(document.getElementById('stage')).cursor);
        check(moved !== 'none' && idle === 'none', `the pointer: "${moved}" after movement, "${idle}" 2.8 s later`);
      }
      noErrors(errors, `scaling ${c.mode}`);
      await page.close();
    }
  });

  // --- bad address options: the command line's words ------------------------------------------
  await section('options', async () => {
    for (const [query, told] of [
      ['scaling=smooth', /\?scaling= wants sharp, integer or nearest, got "smooth"/],
      ['seed=x', /\?seed= wants a whole number/],
      ['seed=0x10', /\?seed= wants a whole number/],
      ['seed=', /\?seed= wants a whole number/],
      ['start=200', /\?start= wants/],
      ['start=1e300', /\?start= wants/],
      ['start=', /\?start= wants/],
      ['scaling=__proto__', /\?scaling= wants/],
    ]) {
      const { page } = await openPage(`?${query}`);
      await page.waitForFunction('document.getElementById("message").textContent !== ""', { timeout: 10000 })
        .catch(() => {});
      const message = await page.evaluate(() => document.getElementById('message').textContent);
      const started = await page.evaluate(() => window.plimStats.firstFrameMs !== null);
      check(told.test(message) && !started, `?${query} is refused in words: "${message}"`);
      await page.close();
    }
  });

  // --- a fatal stop: told in words, the error line on the text screen ------------------------------
  await section('fatal', async () => {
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
    noErrors(errors, 'fatal stop');
    await page.close();
  });

  // --- the frames the timeline and the links showed, against the native shots ------------------
  if (wantShots.length) {
    const ticks = [...new Set(wantShots.map(([t]) => t))];
    const shots = nativeShots(ticks);
    for (const [tick, digest, what] of wantShots)
      check(shots.digests[tick] === digest, `${what} equals \`plim --headless --seed ${SEED} --shot ${tick}\` ` +
        `(${digest}${shots.digests[tick] === digest ? '' : ` against ${shots.digests[tick]}`})`);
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

// Bundle size, as served: raw, gzip and brotli.
let raw = 0;
let gz = 0;
let br = 0;
for (const f of fs.readdirSync(site)) {
  const b = fs.readFileSync(path.join(site, f));
  raw += b.length;
  gz += zlib.gzipSync(b, { level: 9 }).length;
  br += zlib.brotliCompressSync(b, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
}
console.log(`measured: bundle ${(raw / 1024).toFixed(0)} KiB, ${(gz / 1024).toFixed(0)} KiB gzipped, ` +
  `${(br / 1024).toFixed(0)} KiB with brotli (${fs.readdirSync(site).join(', ')})`);

console.log(`web page: ${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
