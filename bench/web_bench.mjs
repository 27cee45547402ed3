// The web build's figures: what the page loads (bytes, and gzip -9 as a static host would
// send it), the time from navigation to the first frame on 127.0.0.1, and the page's CPU while
// idle on the play screen with the real clock ticking. Usage: node bench/web_bench.mjs [build-web]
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

  firstFrames.sort((a, b) => a - b);
  const median = firstFrames[Math.floor(firstFrames.length / 2)];
  console.log(`files loaded: ${files.map((f) => f.slice(folder.length + 1)).join(', ')}`);
  console.log(`page size: ${(raw / 1024).toFixed(0)} KiB, ${(packed / 1024).toFixed(0)} KiB gzip -9 (goal: under 1 MB compressed)`);
  console.log(`navigation to first frame: median ${median.toFixed(0)} ms of ${loads} loads ` +
              `(${firstFrames.map((t) => t.toFixed(0)).join(' ')}; goal: under 300 ms)`);
  console.log(`idle on the play screen: ${(100 * task / wall).toFixed(2)} % of a core on the page's main thread ` +
              `over ${wall.toFixed(1)} s, ${frames} frames drawn (goal: under 1 %)`);
} finally {
  await chromium.close();
  await server.close();
}
