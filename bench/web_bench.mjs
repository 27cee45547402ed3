// The web build's figures: what the page loads (bytes, and gzip -9 as a static host would
// send it), the time from navigation to the first frame on 127.0.0.1, and the page's CPU while
// idle on the play screen with the real clock ticking; on a phone-sized screen (390 x 844 at 3
// device pixels a CSS pixel) the first frame and a key's frame, picture scaled to 1170 x 731.
// Usage: node bench/web_bench.mjs [build-web]
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

import { launch, serve } from '../tests/web/browser.mjs';

const folder = resolve(process.argv[2] || 'build-web');
const loads = 5;
const idleSeconds = 10;

const server = await serve(folder);
const chromium = await launch();
try {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1300, height: 900 });
  const firstFrames = [];
  for (let i = 0; i < loads; ++i) {
    await page.goto(server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.rupa && window.rupa.firstFrameMs !== null, { timeout: 15000 });
    // performance.now() counts from the navigation's start.
    firstFrames.push(await page.evaluate(() => window.rupa.firstFrameMs));
  }
  const files = [...new Set(server.served)];
  let raw = 0, packed = 0;
  for (const file of files) {
    const bytes = readFileSync(file);
    raw += bytes.length;
    packed += gzipSync(bytes, { level: 9 }).length;
  }

  // Onto the play screen, then idle.
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.rupa.waiting, { timeout: 10000 });
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const metric = async (name) =>
    (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const framesBefore = await page.evaluate(() => window.rupa.frames);
  const taskBefore = await metric('TaskDuration');
  const wallBefore = process.hrtime.bigint();
  await new Promise((done) => setTimeout(done, idleSeconds * 1000));
  const task = (await metric('TaskDuration')) - taskBefore;
  const wall = Number(process.hrtime.bigint() - wallBefore) / 1e9;
  const frames = (await page.evaluate(() => window.rupa.frames)) - framesBefore;

  // A phone: the first frame, then a key's frame (a cursor move, drawn through the scaler).
  const phone = await chromium.browser.newPage();
  await phone.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const phoneFirstFrames = [];
  for (let i = 0; i < loads; ++i) {
    await phone.goto(server.url + '?time=12:00:00', { waitUntil: 'load' });
    await phone.waitForFunction(() => window.rupa && window.rupa.waiting, { timeout: 15000 });
    phoneFirstFrames.push(await phone.evaluate(() => window.rupa.firstFrameMs));
  }
  const phoneCanvas = await phone.evaluate(() => `${document.getElementById('screen').width} x ${document.getElementById('screen').height}`);
  await phone.keyboard.press('Enter');
  await phone.waitForFunction(() => window.rupa.waiting, { timeout: 10000 });
  const cursorMoves = () => phone.evaluate(async () => {
    const nextTask = () => new Promise((done) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = done;
      channel.port2.postMessage(0);
    });
    const times = [];
    for (let i = 0; i < 60; ++i) {
      const waits = window.rupa.waits, frames = window.rupa.frames, start = performance.now();
      const key = i % 2 ? 'ArrowLeft' : 'ArrowRight';
      document.getElementById('screen').dispatchEvent(new KeyboardEvent('keydown', { code: key, key, bubbles: true }));
      while (window.rupa.waits === waits) await nextTask();
      if (window.rupa.frames > frames) times.push(performance.now() - start);
    }
    return times;
  });
  const keyFrames = await cursorMoves();
  // The same in the board view (the first puzzle), copied from the picture.
  await phone.tap('#view-switch');
  await phone.waitForFunction(() => window.rupa.boardView !== null, { timeout: 5000 });
  const boardView = await phone.evaluate(() => window.rupa.boardView);
  const boardFrames = await cursorMoves();

  const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
  firstFrames.sort((a, b) => a - b);
  console.log(`files loaded: ${files.map((f) => f.slice(folder.length + 1)).join(', ')}`);
  console.log(`page size: ${(raw / 1024).toFixed(0)} KiB, ${(packed / 1024).toFixed(0)} KiB gzip -9 (goal: under 1 MB compressed)`);
  console.log(`navigation to first frame: median ${median(firstFrames).toFixed(0)} ms of ${loads} loads ` +
              `(${firstFrames.map((t) => t.toFixed(0)).join(' ')}; goal: under 300 ms)`);
  console.log(`idle on the play screen: ${(100 * task / wall).toFixed(2)} % of a core on the page's main thread ` +
              `over ${wall.toFixed(1)} s, ${frames} frames drawn (goal: under 1 %)`);
  console.log(`a phone (390 x 844, canvas ${phoneCanvas}): navigation to first frame median ` +
              `${median(phoneFirstFrames).toFixed(0)} ms of ${loads} loads (${phoneFirstFrames.map((t) => t.toFixed(0)).join(' ')}); ` +
              `a key to its frame drawn median ${median(keyFrames).toFixed(2)} ms, slowest ${Math.max(...keyFrames).toFixed(2)} ms ` +
              `of ${keyFrames.length}`);
  console.log(`the phone's board view (${boardView.width} x ${boardView.height} board, ${boardView.scale} device pixels ` +
              `a picture pixel): a key to its frame drawn median ${median(boardFrames).toFixed(2)} ms, slowest ` +
              `${Math.max(...boardFrames).toFixed(2)} ms of ${boardFrames.length}`);
} finally {
  await chromium.close();
  await server.close();
}
