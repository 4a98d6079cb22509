// Takes the README's pictures of the web page in headless Chromium, served as run-web.sh serves
// it: docs/web-page.png (a 1280 x 800 desktop, the pointer over the timeline) and
// docs/web-phone.png (a phone held upright, 390 x 844 at pixel ratio 2). Each is the page
// paused on the first frame at a point of the show, reached by a seek as the timeline makes
// one, so nothing in it depends on timing.
//
// usage: node screenshot.mjs SITE_DIR DESKTOP.png PHONE.png
import puppeteer from 'puppeteer-core';
import { serve } from '../../scripts/serve-web.mjs';

const [site, desktopPng, phonePng] = process.argv.slice(2);
if (!site || !desktopPng || !phonePng) {
  console.error('usage: node screenshot.mjs SITE_DIR DESKTOP.png PHONE.png');
  process.exit(64);
}
const server = await serve(site, 0, '127.0.0.1');
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: [
    ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
    '--disable-dev-shm-usage',
    '--hide-scrollbars',
  ],
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page paused at `seconds`, its messages gone.
async function pausedAt(page, seconds, touch) {
  await page.goto(`${base}?seed=1&start=${seconds}`, { waitUntil: 'load' });
  await page.waitForFunction('window.plimStats && window.plimStats.firstFrameMs !== null && ' +
    '!document.getElementById("go").disabled', { timeout: 60000, polling: 50 });
  if (touch) await page.tap('#go');
  else await page.click('#go');
  await page.waitForFunction('window.plimView.phase === "playing"', { timeout: 10000 });
  await page.keyboard.press('Space');
  await page.waitForFunction('window.plimView.phase === "paused"', { timeout: 10000 });
  await page.evaluate((s) => window.plimDebug.seek(s), seconds);
  await page.waitForFunction('!window.plimView.runningAhead && !window.plimView.seeking', { timeout: 20000 });
  await sleep(2200); // the messages ("paused", the place) have gone
}

let status = 0;
try {
  for (const [file, viewport, seconds] of [
    [desktopPng, { width: 1280, height: 800, deviceScaleFactor: 1 }, 15.4],
    [phonePng, { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true }, 33],
  ]) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('console', (m) => {
      if (m.type() === 'error') errors.push(m.text());
    });
    await pausedAt(page, seconds, !!viewport.hasTouch);
    if (!viewport.hasTouch) {
      // The controls, shown by the pointer, resting over the story part on the timeline.
      const at = await page.evaluate(() => {
        const box = document.getElementById('track').getBoundingClientRect();
        const line = document.getElementById('timeline').getBoundingClientRect();
        return { x: box.left + box.width * (640 / window.plimTables.endTick), y: line.top + line.height / 2 };
      });
      await page.mouse.move(at.x - 40, at.y - 60);
      await page.mouse.move(at.x, at.y, { steps: 4 });
      await sleep(400);
    }
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.screenshot({ path: file });
    if (errors.length) {
      console.error(`the page reported: ${errors.join(' | ')}`);
      status = 1;
    }
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
process.exit(status);
