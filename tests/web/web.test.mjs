// The web build in Debian's chromium: a whole game played with the page's keys, its canvas
// compared pixel for pixel with rupa-headless's picture after the same keys and the same fixed
// clock; the saved game found again after a reload; a puzzle added through the page and played.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launch, serve } from './browser.mjs';
import { readIndexedPng } from './png.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const nativeBuild = resolve(root, process.env.BUILD || 'build');
const webBuild = resolve(root, process.env.WEB_BUILD || 'build-web');
const headless = join(nativeBuild, 'rupa-headless');
const rurtool = join(nativeBuild, 'rurtool');
const colours = '75640006304';
const clock = '12:00:00';

// The page's key (puppeteer's name) and rupa-headless's name for the same PC-98 key.
const keyNames = {
  Enter: 'RETURN', Escape: 'ESC', ArrowUp: 'UP', ArrowDown: 'DOWN', ArrowLeft: 'LEFT',
  ArrowRight: 'RIGHT', Insert: 'INS', Delete: 'DEL', PageDown: 'ROLLUP', PageUp: 'ROLLDOWN',
  Home: 'HOMECLR', End: 'HELP', F1: 'HELP', Space: 'SPACE',
};
const headlessName = (key) => keyNames[key] || key;

let server, chromium, page;
const scratch = mkdtempSync(join(tmpdir(), 'rupa-web-test-'));
let folders = 0;

// A folder with the bundled puzzles and the extra files given.
function puzzleFolder(extra = []) {
  const folder = join(scratch, `run${++folders}`);
  execFileSync('mkdir', ['-p', folder]);
  for (const name of readdirSync(join(root, 'puzzles')))
    if (name.endsWith('.RUR')) copyFileSync(join(root, 'puzzles', name), join(folder, name));
  for (const file of extra) copyFileSync(file, join(folder, file.split('/').pop()));
  return folder;
}

// rupa-headless after the keys, in the folder: its picture as RGBA.
function nativePicture(folder, keys) {
  const png = join(folder, `picture${folders}-${keys.length}.png`);
  const run = spawnSync(headless, ['--time', clock, '--keys', keys.map(headlessName).join(' '),
    '--png', png, '--', colours], { cwd: folder });
  assert.ok(run.status === 124 || run.status === 1, `rupa-headless: ${run.stderr}`);
  return readIndexedPng(png);
}

async function canvasPicture() {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000)
      text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

async function assertSamePicture(folder, keys, what) {
  const native = nativePicture(folder, keys);
  const shown = await canvasPicture();
  assert.equal(native.width * native.height * 4, shown.length, `${what}: picture size`);
  if (!native.rgba.equals(shown)) {
    let first = 0;
    while (native.rgba[first] === shown[first]) ++first;
    const pixel = first >> 2;
    writeFileSync(join(scratch, 'canvas.rgba'), shown);
    assert.fail(`${what}: the canvas differs from rupa-headless's picture first at ` +
                `(${pixel % native.width}, ${Math.floor(pixel / native.width)}); see ${scratch}`);
  }
}

// Presses a key and waits until the program has read it and waits for the next (or ended).
async function press(key) {
  const waits = await page.evaluate(() => window.rupa.waits);
  await page.keyboard.press(key === 'Space' ? 'Space' : key);
  await page.waitForFunction((before) => !window.rupa.running ||
      (window.rupa.waits > before && window.rupa.waiting), { timeout: 10000 }, waits);
}

async function open(query = `?time=${clock}`) {
  await page.goto(server.url + query);
  await page.waitForFunction(() => window.rupa && window.rupa.waiting, { timeout: 15000 });
}

async function synced(before) {
  await page.waitForFunction((count) => window.rupa.syncs > count, { timeout: 10000 }, before);
  assert.equal(await page.evaluate(() => window.rupa.syncError), null);
}

before(async () => {
  assert.ok(existsSync(join(webBuild, 'rupa.wasm')), 'make web first');
  server = await serve(webBuild);
  chromium = await launch();
  page = await chromium.browser.newPage();
  await page.setViewport({ width: 1300, height: 900 });
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) await server.close();
});

// The page's pointer export: events in picture pixels become the program's keys, as the
// same CLICK items do in rupa-headless's key list. The events wait while the program sleeps;
// the key after them wakes it. First of all, while no
// saved game is listed.
test('rupa_pointer plays as rupa-headless\'s pointer items do', async () => {
  await open();
  const folder = puzzleFolder();
  const pointer = (kind, x, y, button) =>
    page.evaluate((...event) => Module._rupa_pointer(...event), kind, x, y, button);
  await pointer(0, 180, 104, 0);  // the second name of the list, pressed and released
  await pointer(2, 180, 104, 0);
  await press('ArrowRight');
  await pointer(0, 132, 94, 0);  // board cell (1, 1) filled
  await pointer(2, 132, 94, 0);
  await pointer(0, 140, 102, 2);  // (2, 2) crossed
  await pointer(2, 140, 102, 2);
  await pointer(0, 132, 110, 0);  // a drag along row 3 to column 4
  await pointer(1, 156, 112, 0);
  await pointer(2, 156, 112, 0);
  await press('ArrowDown');
  await assertSamePicture(folder, ['CLICK:180,104', 'ArrowRight', 'CLICK:132,94', 'RCLICK:140,102',
    'PRESS:132,110', 'MOVE:156,112', 'RELEASE:156,112', 'ArrowDown'], 'after the pointer');
});

const game = [
  ['the file list', []],
  ['a puzzle chosen', ['ArrowDown', 'ArrowDown', 'ArrowUp', 'Enter']],
  ['cells filled, crossed and cleared', ['z', 'ArrowRight', 'x', 'ArrowRight', 'Space', 'ArrowDown',
                                         'z', 'ArrowLeft', 'c', 'ArrowLeft', 'ArrowUp', 'ArrowUp']],
  ['rows and columns shifted', ['Insert', 'ArrowRight', 'Delete', 'PageDown', 'ArrowDown', 'PageUp']],
  ['the help screen', ['End']],
  ['help ended by a key', ['ArrowRight']],
  ['the game saved', ['w']],
  ['the save name acknowledged', ['ArrowLeft', 'F1', 'ArrowLeft']],
  ['the program quit', ['q']],
];
let savedGame = null;
let nativeFolder = null;

test('a whole game shows what rupa-headless shows, key for key', async () => {
  await open();
  nativeFolder = puzzleFolder();
  const keys = [];
  for (const [what, step] of game) {
    const syncs = await page.evaluate(() => window.rupa.syncs);
    for (const key of step) {
      await press(key);
      keys.push(key);
    }
    if (step.includes('w')) await synced(syncs);
    await assertSamePicture(nativeFolder, keys, what);
  }
  assert.deepEqual(await page.evaluate(() => [window.rupa.running, window.rupa.status]), [false, 1]);
  assert.ok(await page.$eval('#ended', (element) => !element.hidden), 'the page says the program ended');
  // The page's saved game is the native program's, byte for byte.
  const saves = readdirSync(nativeFolder).filter((name) => name.endsWith('.RSR'));
  assert.equal(saves.length, 1);
  savedGame = join(nativeFolder, saves[0]);
  const listed = await page.evaluate(() => FS.readdir('/rupa'));
  assert.ok(listed.includes(saves[0]), `${saves[0]} in ${listed}`);
  const stored = await page.evaluate((name) => Array.from(FS.readFile('/rupa/' + name)), saves[0]);
  assert.deepEqual(Buffer.from(stored), readFileSync(savedGame));
});

test('the saved game is there after a reload, and can be downloaded', async () => {
  assert.ok(savedGame, 'the game was saved');
  await open();
  const folder = puzzleFolder([savedGame]);
  const name = savedGame.split('/').pop();
  await assertSamePicture(folder, [], 'the file list after the reload');
  const buttons = await page.$$eval('#saved button', (all) => all.map((b) => b.textContent));
  assert.deepEqual(buttons, [`download ${name}`]);
  // Choosing the puzzle again loads the saved game.
  const keys = ['ArrowDown', 'ArrowDown', 'ArrowUp', 'Enter'];
  for (const key of keys) await press(key);
  await assertSamePicture(folder, keys, 'the saved game loaded');
});

test('a puzzle added through the page is listed under its DOS name and plays', async () => {
  const picture = join(scratch, 'mine.txt');
  writeFileSync(picture, '#.#.#\n.###.\n##.##\n.###.\n#.#.#\n');
  const made = join(scratch, 'aaa.rur');
  execFileSync(rurtool, ['make', picture, '--title', 'MINE', '-o', made]);
  await open();
  const syncs = await page.evaluate(() => window.rupa.syncs);
  const input = await page.$('#add');
  await input.uploadFile(made);
  await synced(syncs);
  assert.match(await page.$eval('#file-note', (element) => element.textContent), /aaa\.rur added/);
  // The list is read when it is drawn: quit and start again.
  await press('Escape');
  await page.click('#again');
  await page.waitForFunction(() => window.rupa.running && window.rupa.waiting, { timeout: 10000 });
  const folder = puzzleFolder([savedGame, made]);
  await assertSamePicture(folder, [], 'the file list with the added puzzle');
  const keys = ['Enter', 'z', 'ArrowRight', 'ArrowRight', 'z', 'ArrowDown', 'x'];
  for (const key of keys) await press(key);
  await assertSamePicture(folder, keys, 'the added puzzle played');
});

test('keys the game does not use stay the browser\'s', async () => {
  await open();
  const taken = await page.evaluate(() => {
    const before = window.rupa.keysTaken;
    const results = [];
    for (const init of [{ code: 'KeyR', key: 'r', ctrlKey: true }, { code: 'ArrowLeft', key: 'ArrowLeft', altKey: true },
                        { code: 'Tab', key: 'Tab' }, { code: 'Digit1', key: '1' }, { code: 'F5', key: 'F5' },
                        { code: 'KeyZ', key: 'z' }, { code: 'PageDown', key: 'PageDown' }]) {
      const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
      document.getElementById('screen').dispatchEvent(event);
      results.push(event.defaultPrevented);
    }
    return { results, count: window.rupa.keysTaken - before };
  });
  assert.deepEqual(taken.results, [false, false, false, false, false, true, true]);
  assert.equal(taken.count, 2);
});
