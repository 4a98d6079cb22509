// Takes the README's picture of the web page (docs/web-page.png) in headless Chromium: the page
// at 960 x 600 CSS pixels, the show run ahead to 15.4 s of the title part, as it waits for the
// click to start. Nothing in it depends on timing: the picture is the frame at that point.
//
// usage: node screenshot.mjs SITE_DIR OUTPUT.png
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [site, output] = process.argv.slice(2);
if (!site || !output) {
  console.error('usage: node screenshot.mjs SITE_DIR OUTPUT.png');
  process.exit(64);
}
const root = path.resolve(site);
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  const file = path.join(root, name === '/' ? 'index.html' : name);
  if (!file.startsWith(root) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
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
  args: [
    ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
    '--disable-dev-shm-usage',
    '--hide-scrollbars',
  ],
});
let status = 0;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 600, deviceScaleFactor: 1 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  await page.goto(`http://127.0.0.1:${server.address().port}/?seed=1&start=15.4`, { waitUntil: 'load' });
  await page.waitForFunction('window.plimStats && window.plimStats.firstFrameMs !== null', {
    timeout: 60000,
    polling: 50,
  });
  // Two animation frames for the canvas and the readout to be drawn.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.screenshot({ path: output });
  if (errors.length) {
    console.error(`the page reported: ${errors.join(' | ')}`);
    status = 1;
  }
} finally {
  await browser.close();
  server.close();
}
process.exit(status);
