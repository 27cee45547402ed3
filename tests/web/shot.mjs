import { launch, serve } from './browser.mjs';
const server = await serve('/work/wt/web/build-web');
const chromium = await launch();
const context = await chromium.browser.createBrowserContext();
const tab = await context.newPage();
tab.on('console', (m) => console.log('page:', m.text()));
tab.on('pageerror', (e) => console.log('error:', e.message));
const [w, h, downs, name] = process.argv.slice(2);
await tab.setViewport({ width: +w, height: +h, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
await tab.goto(server.url + '?time=12:00:00');
await tab.waitForFunction(() => window.rupa && window.rupa.waiting);
const keys = [...Array(+downs).fill('ArrowDown'), 'Enter', 'z', 'ArrowRight', 'ArrowRight', 'x', 'ArrowDown', 'z'];
for (const key of keys) { await tab.keyboard.press(key); await new Promise(r => setTimeout(r, 60)); }
await tab.tap('#view-switch');
await new Promise(r => setTimeout(r, 300));
console.log(JSON.stringify(await tab.evaluate(() => ({ bv: window.rupa.boardView, arr: window.rupa.arrangement,
  board: document.getElementById('board').getBoundingClientRect().toJSON(), pane: document.getElementById('board-pane').getBoundingClientRect().toJSON(),
  clues: document.getElementById('clues').getBoundingClientRect().toJSON(), pad: document.getElementById('pad').getBoundingClientRect().toJSON() }))));
await tab.screenshot({ path: `/tmp/webshots/${name}.png` });
await chromium.close(); await server.close();
