// Seek times in the web page, in headless Chromium, as bench/seek_bench.cpp measures them
// natively: the page's test hook (?test=1, simulated time) runs the show, and the session is
// asked to seek to every 2 s from 0 s to 124 s, each seek timed from the ask to the moment the
// page learns that playing begins at the new point (play()). First with the snapshots (after
// one seek to 124 s that passes every step start), then every seek from power-on. Prints the
// median and the largest of each.
//
// usage: node bench/web_seek.mjs SITE_DIR   (after ./scripts/build-web.sh; puppeteer-core from
// tests/web: cd tests/web && npm ci)
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const site = process.argv[2];
if (!site) {
  console.error('usage: node bench/web_seek.mjs SITE_DIR');
  process.exit(64);
}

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
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []), '--disable-dev-shm-usage'],
});

// Installed before the page's own script: when the page hands out its module (test mode), its
// play() is wrapped so that each seek is asked at once from there, while the show is still
// running (it runs flat out in simulated time and would reach its end between two tasks).
function measure() {
  const targets = [];
  for (let t = 0; t <= 124; t += 2) targets.push(t);
  const plan = [...targets.map((t) => [t, false]), ...targets.map((t) => [t, true])];
  const times = [];
  let asked = null;
  let next = 0;
  Object.defineProperty(window, 'plimModule', {
    configurable: true,
    set(m) {
      const play = m.host.play.bind(m.host);
      m.host.play = (seconds, before) => {
        const now = performance.now();
        play(seconds, before);
        if (asked !== null) times.push(now - asked); // the first play is the warm-up's own
        if (next === plan.length) {
          window.seekTimes = { snapshots: times.slice(0, targets.length), powerOn: times.slice(targets.length) };
          return;
        }
        const [t, fromPowerOn] = plan[next++];
        asked = performance.now();
        m._plim_seek_seconds(t, fromPowerOn ? 1 : 0);
      };
    },
  });
}

try {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(measure);
  // ?start=124 runs ahead from power-on past every step start first: the snapshots are warm.
  await page.goto(`http://127.0.0.1:${server.address().port}/?test=1&seed=1&start=124`, { waitUntil: 'load' });
  await page.waitForFunction('window.seekTimes || (window.plimTest && window.plimTest.done)', {
    timeout: 300000,
    polling: 100,
  });
  const result = await page.evaluate(() => window.seekTimes);
  if (!result) throw new Error('the show ended before the seeks were made');
  const summary = (ms) => {
    const s = [...ms].sort((a, b) => a - b);
    return `median ${s[s.length >> 1].toFixed(1)} ms, largest ${s[s.length - 1].toFixed(1)} ms (${s.length} seeks)`;
  };
  console.log(`page, from the snapshots: ${summary(result.snapshots)}`);
  console.log(`page, from power-on:      ${summary(result.powerOn)}`);
} finally {
  await browser.close();
  server.close();
}
