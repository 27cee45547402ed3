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

// A folder with the bundled puzzles (of the set given: puzzles/en for English) and the extra
// files given.
function puzzleFolder(extra = [], set = 'puzzles') {
  const folder = join(scratch, `run${++folders}`);
  execFileSync('mkdir', ['-p', folder]);
  for (const name of readdirSync(join(root, set)))
    if (name.endsWith('.RUR')) copyFileSync(join(root, set, name), join(folder, name));
  for (const file of extra) copyFileSync(file, join(folder, file.split('/').pop()));
  return folder;
}

// rupa-headless after the keys, in the folder: its picture as RGBA.
function nativePicture(folder, keys, options = []) {
  const png = join(folder, `picture${folders}-${keys.length}.png`);
  const run = spawnSync(headless, [...options, '--time', clock, '--keys', keys.map(headlessName).join(' '),
    '--png', png, '--', colours], { cwd: folder });
  assert.ok(run.status === 124 || run.status === 1, `rupa-headless: ${run.stderr}`);
  return readIndexedPng(png);
}

// A canvas of the page read back at scale: one pixel for each block of scale x scale canvas
// pixels (its top-left one), and how many pixels differ from their block's first.
async function canvasAtScale(tab, selector, scale) {
  const { base64, mixed, width, height } = await tab.evaluate((selector, scale) => {
    const canvas = document.querySelector(selector);
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const width = Math.floor(canvas.width / scale), height = Math.floor(canvas.height / scale);
    const picture = new Uint8Array(width * height * 4);
    let mixed = 0;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const corner = ((y * scale) * canvas.width + x * scale) * 4;
        for (let i = 0; i < scale * scale; ++i) {
          const at = ((y * scale + Math.floor(i / scale)) * canvas.width + x * scale + i % scale) * 4;
          if (pixels[at] !== pixels[corner] || pixels[at + 1] !== pixels[corner + 1] ||
              pixels[at + 2] !== pixels[corner + 2]) ++mixed;
        }
        picture.set(pixels.subarray(corner, corner + 4), (y * width + x) * 4);
      }
    }
    let text = '';
    for (let i = 0; i < picture.length; i += 0x8000)
      text += String.fromCharCode.apply(null, picture.subarray(i, i + 0x8000));
    return { base64: btoa(text), mixed, width, height };
  }, selector, scale);
  return { rgba: Buffer.from(base64, 'base64'), mixed, width, height };
}

// The canvas at its whole scale, one pixel a picture pixel; every block of scale x scale canvas
// pixels must be one colour.
async function canvasPicture(tab = page) {
  const scale = await tab.evaluate(() => document.getElementById('screen').width / 640);
  assert.ok(Number.isInteger(scale) && scale >= 1, `a whole scale (${scale})`);
  const { rgba, mixed } = await canvasAtScale(tab, '#screen', scale);
  assert.equal(mixed, 0, 'each picture pixel one colour at the whole scale');
  return rgba;
}

async function assertSamePicture(folder, keys, what, tab = page, options = []) {
  const native = nativePicture(folder, keys, options);
  const shown = await canvasPicture(tab);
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
async function press(key, tab = page) {
  const waits = await tab.evaluate(() => window.rupa.waits);
  await tab.keyboard.press(key);
  await tab.waitForFunction((before) => !window.rupa.running ||
      (window.rupa.waits > before && window.rupa.waiting), { timeout: 10000 }, waits);
}

async function open(query = `?time=${clock}`, tab = page) {
  await tab.bringToFront();
  await tab.goto(server.url + query);
  await tab.waitForFunction(() => window.rupa && window.rupa.waiting, { timeout: 15000 });
}

async function synced(before, tab = page) {
  await tab.waitForFunction((count) => window.rupa.syncs > count, { timeout: 10000 }, before);
  assert.equal(await tab.evaluate(() => window.rupa.syncError), null);
}

// The names in the tab's folder, and those its page lists as the player's.
const folderNames = (tab) => tab.evaluate(() => FS.readdir('/rupa'));
const listedNames = (tab) => tab.$$eval('#saved li span', (all) => all.map((span) => span.textContent));
// What IndexedDB holds under the name, read straight from it: the bytes or null, and their
// count.
const storedFile = async (tab, name) => {
  const bytes = await tab.evaluate((key) => new Promise((resolve, reject) => {
    const opening = indexedDB.open('/rupa');
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const get = opening.result.transaction('FILE_DATA').objectStore('FILE_DATA').get(key);
      get.onsuccess = () => { opening.result.close(); resolve(get.result ? Array.from(get.result.contents) : null); };
    };
  }), '/rupa/' + name);
  return bytes && Buffer.from(bytes);
};
const storedBytes = async (tab, name) => { const file = await storedFile(tab, name); return file && file.length; };
const folderFile = async (tab, name) => Buffer.from(await tab.evaluate((path) => Array.from(FS.readFile(path)), '/rupa/' + name));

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
  const buttons = await page.$$eval("#saved button", (all) => all.map((b) => b.getAttribute("aria-label")));
  assert.deepEqual(buttons, [`download ${name}`, `delete ${name}`]);
  // Choosing the puzzle again loads the saved game.
  const keys = ['ArrowDown', 'ArrowDown', 'ArrowUp', 'Enter'];
  for (const key of keys) await press(key);
  await assertSamePicture(folder, keys, 'the saved game loaded');
});

// The player's choices: English and the comforts from the page's controls, kept for the next
// visit; the picture as rupa-headless's with the same options; the title says when solved.
test('the page\'s controls choose English and the comforts, kept in the browser', async (t) => {
  // Whatever happens here, the tests after it see the program's own screen.
  t.after(() => page.evaluate(() => { localStorage.removeItem('rupa.lang'); localStorage.removeItem('rupa.assist'); }));
  await open();
  await page.select('#language', 'en');
  await page.waitForFunction(() => window.rupa && window.rupa.waiting && location.search.includes('lang=en'),
                             { timeout: 15000 });
  await page.click('#assist');
  await page.waitForFunction(() => window.rupa && window.rupa.waiting && location.search.includes('assist=1'),
                             { timeout: 15000 });
  // Without the parameters the kept choices hold.
  await open();
  const options = ['--lang', 'en', '--assist'];
  const folder = puzzleFolder(savedGame ? [savedGame] : [], 'puzzles/en');
  await assertSamePicture(folder, [], 'the English file list', page, options);
  assert.equal(await page.$eval('#language', (select) => select.value), 'en');
  assert.ok(await page.$eval('#assist', (box) => box.checked));
  // HEART, where the list has it (the names sorted, as the program lists them), solved key by
  // key from its picture.
  const names = readdirSync(folder).filter((name) => /\.R.R$/.test(name)).sort();
  const keys = [...Array(names.indexOf('HEART.RUR')).fill('ArrowDown'), 'Enter'];
  const rows = readFileSync(join(root, 'puzzles/pictures/heart.txt'), 'latin1').split('\n')
      .filter((line) => /^[#.]+$/.test(line.trim())).map((line) => line.trim());
  for (const row of rows) {
    for (const cell of row) keys.push(...(cell === '#' ? ['z', 'ArrowRight'] : ['ArrowRight']));
    keys.push('ArrowDown');
  }
  for (const key of keys) await press(key);
  assert.equal(await page.evaluate(() => window.rupa.solved), true);
  assert.match(await page.title(), /Solved/);
  await assertSamePicture(folder, keys, 'solved, in English', page, options);
  // Ctrl+Z undoes as u does: the last fill, and the note with it.
  await page.keyboard.down('Control');
  await press('z');
  await page.keyboard.up('Control');
  assert.equal(await page.evaluate(() => window.rupa.solved), false);
  assert.doesNotMatch(await page.title(), /Solved/);
  await assertSamePicture(folder, [...keys, 'u'], 'the last fill undone', page, options);
  // Back to the program's own screen from the controls, as a player would.
  await page.select('#language', 'ja');
  await page.waitForFunction(() => window.rupa && window.rupa.waiting && !location.search.includes('lang=en'),
                             { timeout: 15000 });
  await page.click('#assist');
  await page.waitForFunction(() => window.rupa && window.rupa.waiting && !location.search.includes('assist'),
                             { timeout: 15000 });
  assert.equal(await page.evaluate(() => [localStorage.getItem('rupa.lang'), localStorage.getItem('rupa.assist')].join()),
               'ja,0');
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

// Plays the puzzle chosen by the keys in the tab, fills a cell and saves: the new name.
async function saveAGame(tab, choose) {
  await tab.bringToFront();
  const before = await folderNames(tab);
  const syncs = await tab.evaluate(() => window.rupa.syncs);
  for (const key of [...choose, 'Enter', 'z', 'w']) await press(key, tab);
  await synced(syncs, tab);
  const made = (await folderNames(tab)).filter((name) => !before.includes(name));
  assert.equal(made.length, 1, `one save made: ${made}`);
  return made[0];
}

test('two tabs saving different games keep both, and the other tab sees each', async () => {
  const first = await chromium.browser.newPage(), second = await chromium.browser.newPage();
  try {
    // Both open before either saves: each tab's folder lacks the other's save.
    await open(undefined, first);
    await open(undefined, second);
    const mine = await saveAGame(first, []);
    const theirs = await saveAGame(second, ['ArrowDown', 'ArrowDown', 'ArrowDown']);
    assert.notEqual(mine, theirs);
    // A third tab finds both, in the program's folder and on the page.
    await open();
    for (const name of [mine, theirs]) {
      assert.ok((await folderNames(page)).includes(name), `${name} in the folder`);
      assert.ok((await listedNames(page)).includes(name), `${name} listed on the page`);
    }
    // The first tab is told of the second's save, for its next file list.
    await first.waitForFunction((name) => FS.readdir('/rupa').includes(name), { timeout: 5000 }, theirs);
    assert.ok((await listedNames(first)).includes(theirs));
  } finally {
    await first.close();
    await second.close();
  }
});

test('a file over 16 MiB is refused at upload; one added is stored before the page says so', async () => {
  const big = join(scratch, 'BIG.RUR'), small = join(scratch, 'SMALL.RUR');
  writeFileSync(big, Buffer.alloc(16 * 1024 * 1024 + 1, 0x20));
  copyFileSync(join(root, 'puzzles', readdirSync(join(root, 'puzzles')).find((n) => n.endsWith('.RUR'))), small);
  await open();
  const input = await page.$('#add');
  await input.uploadFile(big, small);
  await page.waitForFunction(() => /added/.test(document.getElementById('file-note').textContent), { timeout: 10000 });
  const note = await page.$eval('#file-note', (element) => element.textContent);
  assert.match(note, /BIG\.RUR was not added: it is larger than 16 MiB/);
  assert.match(note, /SMALL\.RUR added/);
  assert.ok(!(await folderNames(page)).includes('BIG.RUR'));
  assert.equal(await storedBytes(page, 'BIG.RUR'), null);
  assert.equal(await storedBytes(page, 'SMALL.RUR'), readFileSync(small).length);
});

test('a file deleted from the page is gone after a reload, and from the other tabs', async () => {
  await open();
  const other = await chromium.browser.newPage();
  try {
    await open(undefined, other);
    const name = 'SMALL.RUR';
    assert.ok((await listedNames(page)).includes(name), 'the file from the test before is stored');
    // Asked twice, so that one slip of the finger loses nothing.
    await page.bringToFront();
    await page.click(`#saved button[aria-label="delete ${name}"]`);
    assert.ok((await folderNames(page)).includes(name), 'kept after one click');
    await page.click(`#saved button[aria-label="delete ${name}"]`);
    await page.waitForFunction(() => /deleted/.test(document.getElementById('file-note').textContent), { timeout: 10000 });
    assert.ok(!(await listedNames(page)).includes(name));
    await other.waitForFunction((gone) => !FS.readdir('/rupa').includes(gone), { timeout: 5000 }, name);
    await open();
    assert.ok(!(await folderNames(page)).includes(name));
    assert.ok(!(await listedNames(page)).includes(name));
    assert.equal(await storedBytes(page, name), null);
  } finally {
    await other.close();
  }
});

test('a bundled puzzle replaced and then deleted from the page comes back as it came, in every tab', async () => {
  const name = readdirSync(join(root, 'puzzles')).find((n) => n.endsWith('.RUR'));
  const bundled = readFileSync(join(root, 'puzzles', name));
  const replacement = join(scratch, 'replacement', name);
  execFileSync('mkdir', ['-p', dirname(replacement)]);
  writeFileSync(replacement, readFileSync(join(root, 'puzzles', readdirSync(join(root, 'puzzles')).filter((n) => n.endsWith('.RUR'))[1])));
  await open();
  await (await page.$('#add')).uploadFile(replacement);
  await page.waitForFunction(() => / replaced/.test(document.getElementById('file-note').textContent), { timeout: 10000 });
  assert.ok((await listedNames(page)).includes(name), 'the replacement is the player\'s file');
  const other = await chromium.browser.newPage();
  try {
    await open(undefined, other);
    await page.bringToFront();
    const button = `#saved button[aria-label="delete ${name}"]`;
    await page.click(button);
    await page.click(button);
    await page.waitForFunction(() => /deleted/.test(document.getElementById('file-note').textContent), { timeout: 10000 });
    const contents = (tab) => tab.evaluate((n) => Array.from(FS.readFile('/rupa/' + n)), name);
    assert.deepEqual(Buffer.from(await contents(page)), bundled);
    await other.waitForFunction((n, length) => FS.readFile('/rupa/' + n).length === length, { timeout: 5000 },
                                name, bundled.length);
    assert.deepEqual(Buffer.from(await contents(other)), bundled);
    assert.equal(await storedBytes(page, name), null, 'nothing stored under the name');
    await open();
    assert.deepEqual(Buffer.from(await contents(page)), bundled);
    assert.ok(!(await listedNames(page)).includes(name));
  } finally {
    await other.close();
  }
});

// Where the browser keeps no files: each way it comes about, made before the page's scripts
// run (in a browser context of its own), the reason the page gives and what it says.
const unkeptCases = [
  ['no IndexedDB (a private window, storage turned off)', 'none', /no IndexedDB here/, async (tab) => {
    await tab.evaluateOnNewDocument(() => Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true }));
  }],
  ['another tab holds the database open at an older version and does not let go', 'blocked',
    /another tab of this page, an older version, holds them open\. Close the other tabs of this page, then reload/,
    async (tab, context) => {
      const holder = await context.newPage();
      await holder.goto(server.url + 'rupa.css');
      await holder.evaluate(() => new Promise((resolve, reject) => {
        const opening = indexedDB.open('/rupa', 1);
        opening.onsuccess = () => { window.held = opening.result; resolve(); };  // and no onversionchange
        opening.onerror = () => reject(opening.error);
      }));
      return holder;
    }],
  ['the database never answers', 'slow', /did not answer in time\. Reload the page/, async (tab) => {
    await tab.evaluateOnNewDocument(() => { IDBFactory.prototype.open = function () { return {}; }; });
  }],
];

// The note and the saves it lists, as the page shows them.
const unkeptNote = (tab) => tab.evaluate(() => {
  const note = document.getElementById('unkept');
  return {
    shown: !note.hidden && note.getClientRects().length > 0, why: document.getElementById('unkept-why').textContent,
    status: document.getElementById('status').textContent, reason: window.rupa.unkept, frames: window.rupa.frames,
    heading: document.getElementById('kept-heading').textContent,
    saves: Array.from(document.querySelectorAll('#unkept-saves li'), (row) => row.textContent),
    line: document.getElementById('unkept-line').textContent,
    lineBox: document.getElementById('unkept-line').getBoundingClientRect().toJSON(),
    height: innerHeight,
  };
});
// The one line above the picture, on screen and apart from the picture.
function assertLineOnScreen(note, m, what) {
  assert.ok(note.lineBox.height > 0 && note.lineBox.top >= -0.5 && note.lineBox.bottom <= note.height + 0.5,
            `${what}: the line on screen (${JSON.stringify(note.lineBox)})`);
  assert.ok(note.lineBox.bottom <= m.canvas.top + 0.5 || note.lineBox.top >= m.canvas.bottom - 0.5, `${what}: not over the picture`);
}

async function downloaded(folder, name) {
  const file = join(folder, name);
  for (let i = 0; i < 100 && !existsSync(file); ++i) await new Promise((done) => setTimeout(done, 50));
  assert.ok(existsSync(file), `${name} downloaded into ${folder}`);
  return readFileSync(file);
}

test('where the browser keeps no files the page says so all along, and every W offers the save for download', async () => {
  for (const [what, reason, why, setUp] of unkeptCases) {
    const context = await chromium.browser.createBrowserContext();
    try {
      const tab = await context.newPage();
      await tab.setViewport(scaleTwo);
      const holder = await setUp(tab, context);
      const downloads = mkdtempSync(join(scratch, 'downloads-'));
      await context.setDownloadBehavior({ policy: 'allow', downloadPath: downloads });
      await open(undefined, tab);
      const first = await unkeptNote(tab);
      assert.ok(first.frames > 0 && first.shown, `${what}: the note stays after the first frame`);
      assert.equal(first.reason, reason, what);
      assert.match(first.why, why, what);
      assert.match(first.why, /games and added files last only until this tab is closed: download/, what);
      assert.equal(first.status, '', `${what}: no "Loading"`);
      assert.match(first.heading, /kept until this tab is closed/, what);
      assert.match(first.line, /Files last only until this tab is closed/, what);
      assertLineOnScreen(first, await measure(tab), what);
      // Each W says it again, for the game it saved.
      const folder = puzzleFolder();
      const keys = [];
      for (const step of [['Enter', 'z', 'w'], ['ArrowRight', 'z', 'w']]) {
        await tab.evaluate(() => { for (const row of document.querySelectorAll('#unkept-saves li')) row.seen = true; });
        for (const key of step) await press(key, tab);
        keys.push(...step);
        await tab.waitForFunction(() => Array.from(document.querySelectorAll('#unkept-saves li')).some((row) => !row.seen),
                                  { timeout: 10000 });
        const note = await unkeptNote(tab);
        assert.equal(note.saves.length, 1, `${what}: ${note.saves}`);
        assert.match(note.saves[0], /^ABC\.RSR saved at \d\d:\d\d:\d\d, kept only until this tab is closed\. download$/, what);
        assert.ok(note.shown && note.reason === reason, `${what}: the note still up`);
        assert.equal(note.line, 'ABC.RSR saved, kept only until this tab is closed: download', what);
        assertLineOnScreen(note, await measure(tab), what);
      }
      // On a phone too, in the board view, the line stays in sight with the board and the keys.
      // (Its size only: a change to touch would reload the page, and lose the saves.)
      await tab.setViewport({ width: phone.width, height: phone.height, deviceScaleFactor: phone.deviceScaleFactor });
      await tab.click('#view-switch');
      await tab.waitForFunction(() => window.rupa.boardView !== null, { timeout: 5000 });
      const onPhone = await unkeptNote(tab), board = await measureBoard(tab);
      assertBoardOnScreen(board, `${what}, on a phone`);
      assertLineOnScreen(onPhone, { canvas: board.pane }, `${what}, on a phone`);
      await tab.click('#view-switch');
      await tab.setViewport(scaleTwo);
      await tab.click('#unkept-saves button[aria-label="download ABC.RSR"]');
      nativePicture(folder, keys);
      assert.deepEqual(await downloaded(downloads, 'ABC.RSR'), readFileSync(join(folder, 'ABC.RSR')),
                       `${what}: the download is the game rupa-headless saves`);
      if (holder) {
        // Done as the note says: the other tab closed, a reload keeps files again.
        await holder.close();
        await open(undefined, tab);
        const after = await unkeptNote(tab);
        assert.ok(!after.shown && after.reason === null, `${what}: kept again after the other tab closed`);
        assert.match(after.heading, /kept in this browser/);
      }
    } finally {
      await context.close();
    }
  }
});

test('a tab whose database a newer page takes says from then on that it keeps no files', async () => {
  const context = await chromium.browser.createBrowserContext();
  try {
    const tab = await context.newPage();
    await open(undefined, tab);
    assert.equal((await unkeptNote(tab)).reason, null, 'kept at first');
    // A later page, opening the database at a later version.
    const newer = await context.newPage();
    await newer.goto(server.url + 'rupa.css');
    await newer.evaluate(() => new Promise((resolve, reject) => {
      const opening = indexedDB.open('/rupa', 1000);
      opening.onsuccess = () => { window.held = opening.result; resolve(); };
      opening.onerror = () => reject(opening.error);
    }));
    await tab.bringToFront();
    await tab.waitForFunction(() => window.rupa.unkept === 'replaced', { timeout: 5000 });
    const note = await unkeptNote(tab);
    assert.ok(note.shown, 'the note is up');
    assert.match(note.why, /a newer version of the page was opened in another tab\. Reload this tab/);
    for (const key of ['Enter', 'z', 'w']) await press(key, tab);
    await tab.waitForFunction(() => document.querySelectorAll('#unkept-saves li').length === 1, { timeout: 10000 });
    assert.match((await unkeptNote(tab)).line, /^ABC\.RSR saved, kept only until this tab is closed/);
  } finally {
    await context.close();
  }
});

// Two tabs' folders when a write fails: this tab's change is kept (not replaced by another
// tab's file of the same name) and written at the next write. Each way a write fails.
const failedWrites = [
  ['the transaction is aborted', () => {
    const put = IDBObjectStore.prototype.put;
    window.restoreWrites = () => { IDBObjectStore.prototype.put = put; };
    IDBObjectStore.prototype.put = function (...args) { const made = put.apply(this, args); this.transaction.abort(); return made; };
  }],
  ['the request is refused at once', () => {
    const put = IDBObjectStore.prototype.put;
    window.restoreWrites = () => { IDBObjectStore.prototype.put = put; };
    IDBObjectStore.prototype.put = function () { throw new DOMException('the disk is full', 'QuotaExceededError'); };
  }],
];

test('a save the browser failed to keep is kept for the next write, and no other tab\'s file replaces it', async () => {
  for (const [what, breakWrites] of failedWrites) {
    const context = await chromium.browser.createBrowserContext();
    try {
      const mine = await context.newPage(), theirs = await context.newPage();
      await open(undefined, mine);
      await open(undefined, theirs);
      await mine.evaluate(breakWrites);
      await mine.bringToFront();
      let syncs = await mine.evaluate(() => window.rupa.syncs);
      for (const key of ['Enter', 'z', 'w']) await press(key, mine);
      await mine.waitForFunction((count) => window.rupa.syncs > count, { timeout: 10000 }, syncs);
      assert.notEqual(await mine.evaluate(() => window.rupa.syncError), null, `${what}: the write failed`);
      assert.match(await mine.$eval('#status', (element) => element.textContent), /did not keep the files/);
      const myGame = await folderFile(mine, 'ABC.RSR');
      // The other tab saves the same puzzle with other marks, and tells this one.
      const heard = await mine.evaluate(() => window.rupa.messagesRead());
      await theirs.bringToFront();
      syncs = await theirs.evaluate(() => window.rupa.syncs);
      for (const key of ['Enter', 'z', 'ArrowRight', 'z', 'w']) await press(key, theirs);
      await synced(syncs, theirs);
      const theirGame = await folderFile(theirs, 'ABC.RSR');
      assert.notDeepEqual(theirGame, myGame);
      await mine.waitForFunction((count) => window.rupa.messagesRead() > count, { timeout: 5000 }, heard);
      assert.deepEqual(await folderFile(mine, 'ABC.RSR'), myGame, `${what}: this tab's unwritten save kept`);
      // Writes work again: the next one (another game) writes the first too.
      await mine.evaluate(() => window.restoreWrites());
      await mine.bringToFront();
      await press('f', mine);
      const next = await saveAGame(mine, ['ArrowDown', 'ArrowDown', 'ArrowDown']);
      assert.deepEqual(await storedFile(mine, 'ABC.RSR'), myGame, `${what}: the failed save written at the next write`);
      assert.deepEqual(await storedFile(mine, next), await folderFile(mine, next), `${what}: the next save written`);
      assert.equal(await mine.$eval('#status', (element) => element.textContent), '');
      // And the other tab is told.
      await theirs.waitForFunction((length) => FS.readFile('/rupa/ABC.RSR').length === length && window.rupa.messagesRead() > 0,
                                   { timeout: 5000 }, myGame.length);
      await theirs.waitForFunction((bytes) => FS.readFile('/rupa/ABC.RSR').every((byte, i) => byte === bytes[i]),
                                   { timeout: 5000 }, Array.from(myGame));
    } finally {
      await context.close();
    }
  }
});

// The page's parts at a laptop's size and on a phone; the on-screen keys, the mouse and touch
// (each in a browser context of its own: a folder of the bundled puzzles only).
const laptop = { width: 1366, height: 768 };
const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const phoneSideways = { ...phone, width: 844, height: 390 };
// Whole scale 2, so that the canvas compares with rupa-headless's picture.
const scaleTwo = { width: 1300, height: 900 };

async function freshTab(viewport) {
  const context = await chromium.browser.createBrowserContext();
  const tab = await context.newPage();
  await tab.setViewport(viewport);
  await open(undefined, tab);
  return { tab, close: () => context.close() };
}

// The boxes of the canvas and the on-screen keys, and what the page scrolls, in CSS pixels.
const measure = (tab) => tab.evaluate(() => {
  const box = (element) => { const b = element.getBoundingClientRect(); return { left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width, height: b.height }; };
  const canvas = document.getElementById('screen');
  return {
    canvas: box(canvas), pixels: { width: canvas.width, height: canvas.height },
    keys: box(document.getElementById('pad')),
    buttons: Array.from(document.querySelectorAll('#pad button:not([hidden])'), (b) => ({ name: b.textContent, ...box(b) })),
    view: { width: document.documentElement.clientWidth, height: innerHeight, scrollWidth: document.documentElement.scrollWidth },
    ratio: devicePixelRatio,
  };
});

function assertWholeOnScreen(m, what) {
  for (const [name, b] of [['the picture', m.canvas], ['the keys', m.keys]]) {
    assert.ok(b.left >= -0.5 && b.top >= -0.5 && b.right <= m.view.width + 0.5 && b.bottom <= m.view.height + 0.5,
              `${what}: ${name} on screen (${JSON.stringify(b)} in ${JSON.stringify(m.view)})`);
  }
  assert.ok(m.view.scrollWidth <= m.view.width, `${what}: no sideways scrolling`);
  assert.ok(Math.abs(m.canvas.width / m.canvas.height - 1.6) < 0.01, `${what}: the picture's shape`);
  // Drawn at the canvas's device pixels, not stretched by the browser (up to six times the
  // picture's size).
  const drawn = { width: Math.min(m.canvas.width * m.ratio, 3840), height: Math.min(m.canvas.height * m.ratio, 2400) };
  assert.ok(Math.abs(m.pixels.width - drawn.width) < 1 && Math.abs(m.pixels.height - drawn.height) < 1,
            `${what}: one canvas pixel a device pixel (${JSON.stringify(m.pixels)} for ${JSON.stringify(m.canvas)} at ${m.ratio})`);
  const overlap = !(m.keys.left >= m.canvas.right - 0.5 || m.keys.top >= m.canvas.bottom - 0.5);
  assert.ok(!overlap, `${what}: the keys below or beside the picture`);
  for (const button of m.buttons)
    assert.ok(button.width >= 44 && button.height >= 44, `${what}: ${button.name} large enough for a thumb`);
}

test('the picture is as large as the window holds, whole, with the keys beside or below it', async () => {
  for (const [what, viewport, check] of [
    ['1366 x 768', laptop, (m) => assert.ok(m.canvas.width >= 1100, `larger than 640 x 400: ${m.canvas.width}`)],
    ['a phone upright', phone, (m) => assert.ok(Math.abs(m.canvas.width - 390) < 0.5, `fits the width: ${m.canvas.width}`)],
    ['a phone sideways', phoneSideways, (m) => assert.ok(Math.abs(m.canvas.height - 390) < 0.5, `fits the height: ${m.canvas.height}`)],
    ['a 5K screen at 2 device pixels a CSS pixel', { width: 2560, height: 1440, deviceScaleFactor: 2 },
      (m) => assert.ok(m.canvas.height > 1300 && m.pixels.width <= 3840, `fills it: ${JSON.stringify(m.canvas)}, ${JSON.stringify(m.pixels)}`)],
  ]) {
    const { tab, close } = await freshTab(viewport);
    try {
      const m = await measure(tab);
      assertWholeOnScreen(m, what);
      check(m);
      assert.deepEqual(m.buttons.map((b) => b.name).filter((name) => name !== 'full screen'),
                       ['←', '↑', '↓', '→', 'SPACE', 'X', 'C', 'INS', 'DEL', 'ROLL UP', 'ROLL DOWN', 'HELP', 'W', 'F', 'ESC', 'RETURN', 'BOARD']);
      // A window made smaller lays the page out again.
      await tab.setViewport({ ...viewport, width: Math.round(viewport.width * 0.7) });
      await tab.waitForFunction((w) => document.getElementById('screen').getBoundingClientRect().right <= w + 0.5,
                                { timeout: 5000 }, Math.round(viewport.width * 0.7));
      await tab.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      assertWholeOnScreen(await measure(tab), `${what}, made smaller`);
    } finally {
      await close();
    }
  }
});

test('the full-screen button takes the page to full screen and back', async () => {
  const { tab, close } = await freshTab(phone);
  try {
    const shown = () => tab.evaluate(() => [!!document.fullscreenElement, document.getElementById('full-screen').textContent]);
    await tab.tap('#full-screen');
    await tab.waitForFunction(() => /leave/.test(document.getElementById('full-screen').textContent), { timeout: 5000 });
    assert.deepEqual(await shown(), [true, 'leave full screen']);
    await tab.tap('#full-screen');
    await tab.waitForFunction(() => !/leave/.test(document.getElementById('full-screen').textContent), { timeout: 5000 });
    assert.deepEqual(await shown(), [false, 'full screen']);
  } finally {
    await close();
  }
});

// An on-screen key (its data-code) and the key rupa-headless is given for it.
const padKeys = {
  ArrowUp: 'ArrowUp', ArrowDown: 'ArrowDown', ArrowLeft: 'ArrowLeft', ArrowRight: 'ArrowRight', Space: 'Space',
  KeyX: 'x', KeyC: 'c', Insert: 'Insert', Delete: 'Delete', PageDown: 'PageDown', PageUp: 'PageUp', End: 'End',
  KeyW: 'w', KeyF: 'f', Escape: 'Escape', Enter: 'Enter',
};
// Does something and waits until the program has taken it and waits for the next input.
async function settled(tab, action) {
  const waits = await tab.evaluate(() => window.rupa.waits);
  await action();
  await tab.waitForFunction((before) => !window.rupa.running ||
      (window.rupa.waits > before && window.rupa.waiting), { timeout: 10000 }, waits);
}

test('each on-screen key does what its key on the keyboard does', async () => {
  const { tab, close } = await freshTab(scaleTwo);
  try {
    const folder = puzzleFolder();
    const steps = [
      ['the file list', ['ArrowDown', 'ArrowDown', 'ArrowUp', 'PageDown', 'PageUp']],
      ['a puzzle chosen', ['Enter']],
      ['cells marked', ['Space', 'ArrowRight', 'KeyX', 'ArrowRight', 'Space', 'KeyC', 'ArrowLeft']],
      ['an arrow held down repeats', ['hold ArrowDown']],
      ['rows and columns shifted', ['Insert', 'Delete', 'PageDown', 'PageUp']],
      ['the help screen', ['End']],
      ['saved', ['ArrowRight', 'KeyW', 'ArrowRight']],
      ['back to the file list', ['KeyF']],
      ['quit', ['Escape']],
    ];
    const keys = [];
    for (const [what, codes] of steps) {
      for (const code of codes) {
        if (code.startsWith('hold ')) {
          const held = code.slice(5), before = await tab.evaluate(() => window.rupa.keysTaken);
          const button = await tab.$(`#pad button[data-code="${held}"]`);
          const box = await button.boundingBox();
          await tab.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
          await settled(tab, async () => {
            await tab.mouse.down();
            await new Promise((done) => setTimeout(done, 700));
            await tab.mouse.up();
          });
          const given = (await tab.evaluate(() => window.rupa.keysTaken)) - before;
          assert.ok(given >= 3, `held, it repeats (${given} keys)`);
          for (let i = 0; i < given; ++i) keys.push(padKeys[held]);
          continue;
        }
        await settled(tab, () => tab.click(`#pad button[data-code="${code}"]`));
        keys.push(padKeys[code]);
      }
      await assertSamePicture(folder, keys, `${what} by the on-screen keys`, tab);
    }
    assert.deepEqual(await tab.evaluate(() => [window.rupa.running, window.rupa.status]), [false, 1]);
    // Every key of the row was used.
    assert.deepEqual(new Set(steps.flatMap(([, codes]) => codes).filter((code) => !code.startsWith('hold '))),
                     new Set(Object.keys(padKeys)));
  } finally {
    await close();
  }
});

// A board cell's middle (column, row from 1) and a file list position's name, in picture pixels.
const cellAt = (column, row) => ({ x: (16 + column - 1) * 8 + 4, y: (11 + row - 1) * 8 + 2 + 4 });
const listAt = (position) => ({ x: 180, y: (4 + position) * 16 + 8 });
// A picture pixel's middle on the page, in CSS pixels.
async function onPage(tab, at) {
  const m = await measure(tab);
  return { x: m.canvas.left + (at.x + 0.5) * m.canvas.width / 640, y: m.canvas.top + (at.y + 0.5) * m.canvas.height / 400 };
}
const pointerName = (kind, at) => `${kind}:${at.x},${at.y}`;

test('clicks, a right click, a middle click and a drag change the cells they hit', async () => {
  const { tab, close } = await freshTab(scaleTwo);
  try {
    const folder = puzzleFolder();
    const keys = [];
    const click = async (at, button = 'left') => {
      const where = await onPage(tab, at);
      await settled(tab, () => tab.mouse.click(where.x, where.y, { button }));
      keys.push(pointerName({ left: 'CLICK', right: 'RCLICK', middle: 'MCLICK' }[button], at));
    };
    await click(listAt(3));
    await assertSamePicture(folder, keys, 'a click on a name chooses it', tab);
    await click(cellAt(2, 2));
    await click(cellAt(4, 1), 'right');
    await click(cellAt(2, 2));
    await click(cellAt(3, 3));
    await click(cellAt(3, 3), 'middle');
    await assertSamePicture(folder, keys, 'clicks on cells', tab);
    // A drag along a row.
    const from = cellAt(1, 4), to = cellAt(4, 4);
    const start = await onPage(tab, from), end = await onPage(tab, to);
    await settled(tab, async () => { await tab.mouse.move(start.x, start.y); await tab.mouse.down(); });
    keys.push(pointerName('PRESS', from));
    await settled(tab, () => tab.mouse.move(end.x, end.y));
    keys.push(pointerName('MOVE', to));
    await tab.mouse.up();
    keys.push(pointerName('RELEASE', to));
    await assertSamePicture(folder, keys, 'a drag along a row', tab);
  } finally {
    await close();
  }
});

test('the wheel on the file list turns its pages, a notch a page', async () => {
  const { tab, close } = await freshTab(scaleTwo);
  try {
    // Three more puzzles than the bundled ones: a second page.
    const first = join(root, 'puzzles', readdirSync(join(root, 'puzzles')).find((n) => n.endsWith('.RUR')));
    const extra = ['ZA.RUR', 'ZB.RUR', 'ZC.RUR'].map((name) => join(scratch, 'wheel', name));
    execFileSync('mkdir', ['-p', join(scratch, 'wheel')]);
    for (const file of extra) copyFileSync(first, file);
    await (await tab.$('#add')).uploadFile(...extra);
    await tab.waitForFunction(() => /ZC\.RUR added/.test(document.getElementById('file-note').textContent), { timeout: 10000 });
    await settled(tab, () => tab.keyboard.press('Escape'));
    await tab.click('#again');
    await tab.waitForFunction(() => window.rupa.running && window.rupa.waiting, { timeout: 10000 });
    const folder = puzzleFolder(extra);
    const over = await onPage(tab, listAt(3));
    await tab.mouse.move(over.x, over.y);
    const keys = [];
    for (const [deltaY, item] of [[100, 'WHEEL:+1'], [-100, 'WHEEL:-1'], [100, 'WHEEL:+1']]) {
      await settled(tab, () => tab.mouse.wheel({ deltaY }));
      keys.push(item);
    }
    await assertSamePicture(folder, keys, 'the second page', tab);
  } finally {
    await close();
  }
});

test('on a phone, taps fill, a long press crosses and the on-screen W saves what they made', async () => {
  const { tab, close } = await freshTab(phone);
  try {
    const folder = puzzleFolder();
    const keys = [];
    const tap = async (at) => {
      const where = await onPage(tab, at);
      await settled(tab, () => tab.touchscreen.tap(where.x, where.y));
      keys.push(pointerName('CLICK', at));
    };
    await tap(listAt(1));
    await tap(cellAt(1, 1));
    await tap(cellAt(3, 2));
    const held = cellAt(2, 3), where = await onPage(tab, held);
    await settled(tab, async () => {
      const finger = await tab.touchscreen.touchStart(where.x, where.y);
      await new Promise((done) => setTimeout(done, 800));
      await finger.end();
    });
    keys.push(pointerName('RCLICK', held));
    await tap(cellAt(1, 1));  // again: cleared
    const syncs = await tab.evaluate(() => window.rupa.syncs);
    await settled(tab, () => tab.tap('#pad button[data-code="KeyW"]'));
    keys.push('w');
    await synced(syncs, tab);
    nativePicture(folder, keys);
    const saves = readdirSync(folder).filter((name) => name.endsWith('.RSR'));
    assert.equal(saves.length, 1);
    const stored = await tab.evaluate((name) => Array.from(FS.readFile('/rupa/' + name)), saves[0]);
    assert.deepEqual(Buffer.from(stored), readFileSync(join(folder, saves[0])), 'the same game saved');
  } finally {
    await close();
  }
});

// The board view: the board's part of the picture (its grid lines on all four sides) and the
// clue panel's text rows it keeps, in picture pixels.
const boardPart = (width, height) => ({ x: 128, y: 90, width: width * 8 + 1, height: height * 8 + 1 });
const clueRows = [1, 3, 4, 6, 7, 8, 12, 14, 15, 17, 18, 19];

// Rows of the picture (RGBA, 640 wide) cut to [x, x + width): the parts one under another.
function cut(picture, x, width, rows) {
  return Buffer.concat(rows.map((y) => picture.rgba.subarray((y * 640 + x) * 4, (y * 640 + x + width) * 4)));
}
const span = (first, count) => Array.from({ length: count }, (_, i) => first + i);

// What the board view shows, against rupa-headless's picture after the same keys: the board
// and the clues each the picture's pixels at a whole scale, and the canvas behind them too.
async function assertBoardView(tab, folder, keys, what, size) {
  const view = await tab.evaluate(() => window.rupa.boardView);
  assert.ok(view, `${what}: the board view is up`);
  assert.deepEqual([view.width, view.height], size, `${what}: the board's size`);
  const native = nativePicture(folder, keys);
  const part = boardPart(...size);
  const board = await canvasAtScale(tab, '#board', view.scale);
  assert.equal(board.mixed, 0, `${what}: each picture pixel a block of one colour`);
  assert.deepEqual([board.width, board.height], [part.width, part.height]);
  assert.ok(board.rgba.equals(cut(native, part.x, part.width, span(part.y, part.height))),
            `${what}: the board as rupa-headless draws it`);
  const clues = await canvasAtScale(tab, '#clues', view.clueScale);
  assert.equal(clues.mixed, 0, `${what}: the clues at a whole scale`);
  assert.ok(clues.rgba.equals(cut(native, 376, 240, clueRows.flatMap((row) => span(row * 16, 16)))),
            `${what}: the cursor's clues as rupa-headless shows them`);
  await assertSamePicture(folder, keys, what, tab);
}

// The boxes of the board view's parts, in CSS pixels, and the board's cell.
const measureBoard = (tab) => tab.evaluate(() => {
  const box = (id) => { const b = document.getElementById(id).getBoundingClientRect(); return { left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width, height: b.height }; };
  const view = window.rupa.boardView;
  const board = box('board');
  return {
    board, pane: box('board-pane'), clues: box('clues'), keys: box('pad'), cell: board.width / (view.width * 8 + 1) * 8,
    notes: document.getElementById('notes').getClientRects().length ? box('notes') : null,
    screenShown: document.getElementById('screen').getClientRects().length > 0,
    view: { width: document.documentElement.clientWidth, height: innerHeight, scrollWidth: document.documentElement.scrollWidth },
    buttons: Array.from(document.querySelectorAll('#pad button:not([hidden])'), (b) => ({ name: b.textContent, width: b.offsetWidth, height: b.offsetHeight })),
  };
});

function assertBoardOnScreen(m, what) {
  assert.ok(!m.screenShown, `${what}: the whole picture is not shown beside it`);
  const parts = [['the board\'s pane', m.pane], ['the clues', m.clues], ['the keys', m.keys], ...(m.notes ? [['the notes', m.notes]] : [])];
  for (const [name, b] of parts) {
    assert.ok(b.left >= -0.5 && b.top >= -0.5 && b.right <= m.view.width + 0.5 && b.bottom <= m.view.height + 0.5,
              `${what}: ${name} on screen (${JSON.stringify(b)} in ${JSON.stringify(m.view)})`);
  }
  const apart = (a, b) => a.right <= b.left + 0.5 || b.right <= a.left + 0.5 || a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
  for (const [i, [name, a]] of parts.entries())
    for (const [other, b] of parts.slice(i + 1)) assert.ok(apart(a, b), `${what}: ${name} and ${other} apart`);
  assert.ok(m.view.scrollWidth <= m.view.width, `${what}: no sideways scrolling`);
  assert.ok(m.cell >= 24 - 1e-6, `${what}: a cell ${m.cell} CSS pixels`);
  for (const button of m.buttons)
    assert.ok(button.width >= 44 && button.height >= 44, `${what}: ${button.name} large enough for a thumb`);
}

// A board cell's middle on the board view, in CSS pixels.
async function onBoard(tab, at) {
  const m = await measureBoard(tab);
  const part = boardPart(...(await tab.evaluate(() => [window.rupa.boardView.width, window.rupa.boardView.height])));
  return { x: m.board.left + (at.x - part.x + 0.5) * m.board.width / part.width,
           y: m.board.top + (at.y - part.y + 0.5) * m.board.height / part.height };
}

test('on a phone the BOARD key shows the board large enough to tap, with the cursor\'s clues, and taps there play', async () => {
  const { tab, close } = await freshTab(phone);
  try {
    const folder = puzzleFolder();
    const keys = [];
    const key = async (name) => { await press(name, tab); keys.push(name); };
    for (const name of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter', 'ArrowRight', 'ArrowDown'])
      await key(name);
    assert.equal(await tab.evaluate(() => window.rupa.boardView), null, 'the whole picture until the key');
    await tab.tap('#view-switch');
    await tab.waitForFunction(() => window.rupa.boardView !== null, { timeout: 5000 });
    assert.equal(await tab.$eval('#view-switch', (b) => b.getAttribute('aria-pressed')), 'true');
    assertBoardOnScreen(await measureBoard(tab), 'a 15 x 15 board upright');
    await assertBoardView(tab, folder, keys, 'the board view', [15, 15]);
    // A tap fills, a long press crosses, a finger moved drags along the row: as on the picture.
    const tap = async (at) => {
      const where = await onBoard(tab, at);
      await settled(tab, () => tab.touchscreen.tap(where.x, where.y));
      keys.push(pointerName('CLICK', at));
    };
    await tap(cellAt(5, 5));
    await tap(cellAt(15, 15));
    const held = cellAt(6, 7), heldAt = await onBoard(tab, held);
    await settled(tab, async () => {
      const finger = await tab.touchscreen.touchStart(heldAt.x, heldAt.y);
      await new Promise((done) => setTimeout(done, 800));
      await finger.end();
    });
    keys.push(pointerName('RCLICK', held));
    const from = cellAt(2, 9), to = cellAt(7, 9);
    const start = await onBoard(tab, from), end = await onBoard(tab, to);
    const finger = await tab.touchscreen.touchStart(start.x, start.y);
    await settled(tab, () => finger.move(end.x, end.y));
    await finger.end();
    keys.push(pointerName('PRESS', from), pointerName('MOVE', to), pointerName('RELEASE', to));
    await key('x');  // the keys still play, and the clues follow the cursor
    await assertBoardView(tab, folder, keys, 'taps, a long press and a drag on the board view', [15, 15]);
    // The file list is shown whole; the next board in the board view again.
    await key('f');
    assert.equal(await tab.evaluate(() => window.rupa.boardView), null, 'the file list whole');
    const listed = await onPage(tab, listAt(2));
    await settled(tab, () => tab.touchscreen.tap(listed.x, listed.y));
    keys.push(pointerName('CLICK', listAt(2)));
    await tab.waitForFunction(() => window.rupa.boardView !== null, { timeout: 5000 });
    // A 27 x 30 board does not fit: it scrolls, and follows the cursor to the far corner.
    let m = await measureBoard(tab);
    assertBoardOnScreen(m, 'a 27 x 30 board upright');
    assert.ok(m.board.width > m.pane.width + 1 && m.board.height > m.pane.height + 1, `it scrolls: ${JSON.stringify(m)}`);
    await key('ArrowLeft');
    await key('ArrowUp');  // round to cell (27, 30)
    m = await measureBoard(tab);
    const corner = await onBoard(tab, cellAt(27, 30));
    assert.ok(corner.x < m.pane.right && corner.x > m.pane.left && corner.y < m.pane.bottom && corner.y > m.pane.top,
              `the cursor's cell in sight: ${JSON.stringify(corner)} in ${JSON.stringify(m.pane)}`);
    await tap(cellAt(26, 29));
    await assertBoardView(tab, folder, keys, 'a tap on the scrolled board', [27, 30]);
    // The key again: the whole picture.
    await tab.tap('#view-switch');
    await tab.waitForFunction(() => window.rupa.boardView === null, { timeout: 5000 });
    const whole = await measure(tab);
    assertWholeOnScreen(whole, 'the whole picture again');
    assert.ok(Math.abs(whole.canvas.width - 390) < 0.5, `the picture fits the width: ${whole.canvas.width}`);
  } finally {
    await close();
  }
});

test('the board view fits a phone held sideways and a laptop window too', async () => {
  for (const [what, viewport] of [['a phone sideways', phoneSideways], ['1366 x 768', laptop]]) {
    const { tab, close } = await freshTab(viewport);
    try {
      for (const name of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']) await press(name, tab);
      await tab.click('#view-switch');
      await tab.waitForFunction(() => window.rupa.boardView !== null, { timeout: 5000 });
      const m = await measureBoard(tab);
      assertBoardOnScreen(m, what);
      assert.ok(m.board.width <= m.pane.width + 0.5 && m.board.height <= m.pane.height + 0.5, `${what}: the whole board in sight`);
      if (viewport === laptop) {
        // The mouse there: a right click crosses, a drag fills down a column.
        const folder = puzzleFolder();
        const keys = ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter'];
        const crossed = await onBoard(tab, cellAt(3, 3));
        await settled(tab, () => tab.mouse.click(crossed.x, crossed.y, { button: 'right' }));
        keys.push(pointerName('RCLICK', cellAt(3, 3)));
        const from = cellAt(2, 1), to = cellAt(2, 6);
        const start = await onBoard(tab, from), end = await onBoard(tab, to);
        await settled(tab, async () => { await tab.mouse.move(start.x, start.y); await tab.mouse.down(); });
        await settled(tab, () => tab.mouse.move(end.x, end.y));
        await tab.mouse.up();
        keys.push(pointerName('PRESS', from), pointerName('MOVE', to), pointerName('RELEASE', to), 'ArrowRight');
        await press('ArrowRight', tab);
        await assertBoardView(tab, folder, keys, `${what}: the mouse on the board view`, [15, 15]);
      }
      // The choice is kept for the next visit.
      await open(undefined, tab);
      for (const name of ['ArrowDown', 'Enter']) await press(name, tab);
      assert.ok(await tab.evaluate(() => window.rupa.boardView !== null), `${what}: the board view at the next visit`);
    } finally {
      await close();
    }
  }
});

// The comforts' notes in the board view: text rows 21 (the solved and saved notes) and 22 (the
// hint's and errors' messages) from column 14, in picture pixels.
const notesLeft = 14 * 8, notesRows = span(21 * 16, 32);
const oneColour = (rgba) => rgba.every((value, i) => value === rgba[i % 4]);

// Puzzles made for the notes, added through the page (they come first on the file list) and
// the same files in a folder for rupa-headless: a 27 x 30 board whose first hint is the longest
// message there is in English (no row, and no column before the last, settles a cell; the
// last's "1 1 1 1 20" down 30 cells settles 11-28), and a 2 x 2 board to solve.
function notesPuzzles() {
  const rows = Array.from({ length: 30 }, () => Array(27).fill('.'));
  for (let c = 0; c < 26; ++c) rows[c][c] = '#';
  rows[28][0] = rows[29][1] = '#';
  for (const r of [0, 2, 4, 6, ...span(8, 20)]) rows[r][26] = '#';
  const made = [];
  for (const [name, picture] of [['AAA.RUR', rows.map((row) => row.join('') + '\n').join('')], ['AAB.RUR', '##\n#.\n']]) {
    const text = join(scratch, name + '.txt'), file = join(scratch, name);
    writeFileSync(text, picture);
    // The wide one has several pictures: made, with a warning.
    spawnSync(rurtool, ['make', text, '--title', name.slice(0, 3), '-o', file]);
    assert.ok(existsSync(file), `rurtool made ${name}`);
    made.push(file);
  }
  return made;
}

// rupa-headless's text screen after the keys: its rows, as UTF-8.
function nativeText(folder, keys, options) {
  const text = join(folder, `text${folders}-${keys.length}.txt`);
  spawnSync(headless, [...options, '--time', clock, '--keys', keys.map(headlessName).join(' '), '--text', text, '--', colours], { cwd: folder });
  return readFileSync(text, 'utf8').split('\n');
}

// The notes strip against rupa-headless's picture after the same keys: those rows' pixels at a
// whole scale, with nothing of them left out past the strip's end; and whether it shows
// anything.
async function assertNotes(tab, folder, keys, options, what) {
  const view = await tab.evaluate(() => window.rupa.boardView);
  assert.ok(view && view.noteScale >= 1, `${what}: the notes are in the board view (${JSON.stringify(view)})`);
  const native = nativePicture(folder, keys, options);
  const notes = await canvasAtScale(tab, '#notes', view.noteScale);
  assert.equal(notes.mixed, 0, `${what}: the notes at a whole scale`);
  assert.equal(notes.height, notesRows.length, `${what}: two text rows`);
  assert.ok(notes.rgba.equals(cut(native, notesLeft, notes.width, notesRows)), `${what}: the notes as rupa-headless shows them`);
  const end = notesLeft + notes.width;
  assert.ok(oneColour(cut(native, end, 640 - end, notesRows)), `${what}: nothing of the notes past the strip's end (${end})`);
  return !oneColour(notes.rgba);
}

// Whether the strip shows the saved note (column 40 on, in its first row), in the page.
function savedNoteShown(scale) {
  const notes = document.getElementById('notes'), from = (40 - 14) * 8 * scale;
  const pixels = notes.getContext('2d').getImageData(from, 0, notes.width - from, 16 * scale).data;
  return pixels.some((value, i) => value !== pixels[i % 4]);
}

test('with the comforts the board view shows their notes under the board: the longest hint whole, the errors, solved, saved', async () => {
  const made = notesPuzzles();
  for (const [what, viewport, language] of [['Japanese, a phone upright', phone, 'ja'], ['English, a phone upright', phone, 'en'],
    ['English, a phone sideways', phoneSideways, 'en'], ['Japanese, a phone sideways', phoneSideways, 'ja']]) {
    const { tab, close } = await freshTab(viewport);
    try {
      const folder = puzzleFolder(made);
      const options = ['--assist', ...(language === 'en' ? ['--lang', 'en'] : [])];
      await open(`?time=${clock}&assist=1${language === 'en' ? '&lang=en' : ''}`, tab);
      const syncs = await tab.evaluate(() => window.rupa.syncs);
      await (await tab.$('#add')).uploadFile(...made);
      await synced(syncs, tab);
      await press('Escape', tab);
      await tab.click('#again');
      await tab.waitForFunction(() => window.rupa.running && window.rupa.waiting, { timeout: 10000 });
      const keys = [];
      const key = async (name) => { await press(name, tab); keys.push(name); };
      await key('Enter');
      await tab.tap('#view-switch');
      await tab.waitForFunction(() => window.rupa.boardView !== null, { timeout: 5000 });
      const m = await measureBoard(tab);
      assertBoardOnScreen(m, what);
      assert.ok(m.notes && m.notes.height > 0, `${what}: the notes shown`);
      assert.ok(!(await assertNotes(tab, folder, keys, options, `${what}, no note yet`)), `${what}: blank before a note`);
      // H: the cursor moves, and the reason is under the board, whole.
      await key('h');
      assert.ok(await assertNotes(tab, folder, keys, options, `${what}, the hint`), `${what}: the hint's reason shown`);
      const hint = language === 'en' ? 'column 27: fill cells 11-28: the 20 covers them wherever it goes' : '27列目の11-28マスめを塗る: 20がかならずかかる';
      assert.equal(nativeText(folder, keys, options)[22].slice(14).trimEnd(), hint, `${what}: the hint's words`);
      await key('e');
      assert.ok(await assertNotes(tab, folder, keys, options, `${what}, the errors`), `${what}: the errors' message shown`);
      // The small board solved, then saved.
      await key('f');
      await key('ArrowDown');
      await key('Enter');
      await tab.waitForFunction(() => window.rupa.boardView !== null, { timeout: 5000 });
      for (const name of ['z', 'ArrowRight', 'z', 'ArrowDown', 'ArrowLeft', 'z']) await key(name);
      assert.ok(await tab.evaluate(() => window.rupa.solved), `${what}: solved`);
      assert.ok(await assertNotes(tab, folder, keys, options, `${what}, solved`), `${what}: the solved note shown`);
      assertBoardOnScreen(await measureBoard(tab), `${what}, the small board`);
      const { noteScale } = await tab.evaluate(() => window.rupa.boardView);
      assert.ok(!(await tab.evaluate(savedNoteShown, noteScale)), `${what}: no saved note before W`);
      // W: the saved note for its second (no time at all with the clock fixed: each copy into
      // the strip is looked at), then the solved note alone again.
      await tab.evaluate((shown, scale) => {
        const context = document.getElementById('notes').getContext('2d'), draw = context.drawImage.bind(context);
        const savedNoteShown = new Function('return ' + shown)();
        window.savedNoteSeen = false;
        context.drawImage = (...args) => { draw(...args); window.savedNoteSeen ||= savedNoteShown(scale); };
      }, savedNoteShown.toString(), noteScale);
      await key('w');
      assert.ok(await tab.evaluate(() => window.savedNoteSeen), `${what}: the saved note shown`);
      assert.ok(!(await tab.evaluate(savedNoteShown, noteScale)), `${what}: the saved note gone after its second`);
      assert.ok(await assertNotes(tab, folder, keys, options, `${what}, saved`), `${what}: the solved note still shown`);
    } finally {
      await close();
    }
  }
  // Without the comforts there is no strip.
  const { tab, close } = await freshTab(phone);
  try {
    for (const name of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']) await press(name, tab);
    await tab.tap('#view-switch');
    await tab.waitForFunction(() => window.rupa.boardView !== null, { timeout: 5000 });
    assert.equal(await tab.evaluate(() => window.rupa.boardView.noteScale), 0, 'no notes without the comforts');
    assert.equal((await measureBoard(tab)).notes, null, 'no strip on the page');
  } finally {
    await close();
  }
});
