// The page around the module: the canvas, the keys, the files in IndexedDB, the program's end.
// Query parameters: args (the program's arguments, default the colour string 75640006304) and
// time (HH:MM:SS: a clock that stands still, for tests).
'use strict';

(function () {
  const width = 640, height = 400;
  const home = '/rupa';
  const params = new URLSearchParams(location.search);
  const programArguments = params.has('args') ? params.get('args') : '75640006304';
  const fixedTime = params.get('time') || '';

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const status = document.getElementById('status');
  const ended = document.getElementById('ended');
  const again = document.getElementById('again');
  const fileNote = document.getElementById('file-note');
  const saved = document.getElementById('saved');

  // What tests and the benchmark read.
  const state = window.rupa = {
    frames: 0, firstFrameMs: null, waiting: false, waits: 0, running: false, status: null,
    keysTaken: 0, syncs: 0, syncError: null,
  };

  // The whole scale that fits the window, in device pixels, so that every picture pixel is a
  // square block of screen pixels.
  function layOut() {
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(innerWidth * ratio / width,
                                                  innerHeight * ratio / height)));
    canvas.style.width = (width * scale / ratio) + 'px';
    canvas.style.height = (height * scale / ratio) + 'px';
  }
  addEventListener('resize', layOut);
  layOut();

  let wake = null;
  function wakeProgram() {
    if (wake) { const resume = wake; wake = null; resume(); }
  }

  const page = {
    drawRows(rgba, firstRow, rows) {
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, rows), 0, firstRow);
      if (state.firstFrameMs === null) {
        state.firstFrameMs = performance.now();
        status.textContent = '';
      }
      ++state.frames;
    },
    waiting(on) {
      state.waiting = !!on;
      if (on) ++state.waits;
    },
    sleep(timeoutMs, wakeOnKey) {
      return new Promise((resolve) => {
        let timer = null;
        const done = () => { if (timer !== null) clearTimeout(timer); resolve(); };
        if (timeoutMs >= 0) timer = setTimeout(() => { if (wake === done) wake = null; resolve(); }, timeoutMs);
        if (wakeOnKey) wake = done;
      });
    },
  };

  // Only what the game uses is taken; with Ctrl, Alt or Meta held the browser keeps the key.
  function onKey(event) {
    if (!state.running || event.isComposing) return;
    const target = event.target;
    if (target instanceof HTMLButtonElement || target instanceof HTMLInputElement ||
        target instanceof HTMLAnchorElement || target instanceof HTMLLabelElement) return;
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.metaKey ? 8 : 0) | (event.getModifierState('CapsLock') ? 16 : 0);
    // Called straight, not by ccall: while the program sleeps, ccall would take the call for
    // one that sleeps too and give a promise.
    const code = Module.allocateUTF8(event.code), key = Module.allocateUTF8(event.key);
    const taken = Module._web_key(code, key, modifiers);
    Module._free(code);
    Module._free(key);
    if (!taken) return;
    event.preventDefault();
    ++state.keysTaken;
    wakeProgram();
  }
  addEventListener('keydown', onKey);
  canvas.addEventListener('pointerdown', () => canvas.focus());

  // Files: the player's folder, kept in IndexedDB file by file (rupa-folder.js).
  const largestFile = 16 * 1024 * 1024;  // the most the program reads
  let folder = null;
  const bundled = new Map();  // name: contents, of the puzzles that come with the page

  function storeFailed(error) {
    state.syncError = String((error && (error.message || error.name)) || error);
    status.textContent = 'This browser did not keep the files (' + state.syncError +
        '): they are gone at the next visit. Download your saved games to keep them.';
  }
  // Resolves when what changed is in IndexedDB (true), or the browser refused it (false).
  async function persist() {
    try {
      await folder.persist();
      state.syncError = null;
      if (status.textContent.startsWith('This browser did not keep')) status.textContent = '';
      return true;
    } catch (error) {
      storeFailed(error);
      return false;
    } finally {
      ++state.syncs;
      listStoredFiles();
    }
  }
  let persistQueued = false;
  function persistSoon() {
    // After the program's next yield, so that a save's close and rename go in one write.
    if (persistQueued) return;
    persistQueued = true;
    setTimeout(() => { persistQueued = false; if (folder.pending()) persist(); }, 0);
  }

  // The player's own files: those in the folder that are not a bundled puzzle as it came.
  function playerFiles() {
    return FS.readdir(home).filter((name) => {
      if (name === '.' || name === '..' || !FS.isFile(FS.stat(home + '/' + name).mode)) return false;
      const original = bundled.get(name);
      if (!original) return true;
      const contents = FS.readFile(home + '/' + name);
      return contents.length !== original.length || contents.some((byte, i) => byte !== original[i]);
    }).sort();
  }

  function download(name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([FS.readFile(home + '/' + name)]));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }

  async function remove(name, element) {
    // The first click asks, the second (within a few seconds) deletes.
    if (!element.dataset.asked) {
      element.dataset.asked = '1';
      element.textContent = 'delete for good?';
      setTimeout(() => { delete element.dataset.asked; element.textContent = 'delete'; }, 4000);
      return;
    }
    try {
      FS.unlink(home + '/' + name);
    } catch (error) {
      fileNote.textContent = name + ' was not deleted (' + (error.message || error) + ').';
      return;
    }
    if (bundled.has(name)) {
      // The bundled puzzle comes back as it came, as at every visit.
      folder.quietly(() => FS.writeFile(home + '/' + name, bundled.get(name)));
    }
    const kept = await persist();
    fileNote.textContent = name + (kept ? ' deleted.' : ' deleted for this visit only.') +
        ' The file list shows it the next time it is drawn (f in a game, or start again).';
  }

  function button(text, label, action) {
    const element = document.createElement('button');
    element.type = 'button';
    element.textContent = text;
    element.setAttribute('aria-label', label);
    element.addEventListener('click', () => { action(element); canvas.focus({ preventScroll: true }); });
    return element;
  }

  function listStoredFiles() {
    const names = playerFiles();
    saved.textContent = names.length ? '' : 'none yet';
    for (const name of names) {
      const row = document.createElement('li');
      const label = document.createElement('span');
      label.textContent = name;
      row.append(label, ' ', button('download', 'download ' + name, () => download(name)), ' ',
                 button('delete', 'delete ' + name, (element) => remove(name, element)));
      saved.appendChild(row);
    }
  }

  async function addFiles(files) {
    const notes = [], added = [];
    for (const file of files) {
      const name = file.name;
      if (!/^[^/\\\0.][^/\\\0]*\.(rur|rsr)$/i.test(name)) {
        notes.push(name + ' was not added: only .RUR puzzles and .RSR saved games are');
        continue;
      }
      if (file.size > largestFile) {
        notes.push(name + ' was not added: it is larger than 16 MiB, the most the program reads');
        continue;
      }
      const path = home + '/' + name;
      const replaced = FS.analyzePath(path).exists;
      try {
        FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
        added.push(name + (replaced ? ' replaced' : ' added'));
      } catch (error) {
        notes.push(name + ' was not added (' + (error.message || error) + ')');
      }
    }
    if (added.length) {
      fileNote.textContent = 'Adding ' + added.length + (added.length === 1 ? ' file…' : ' files…');
      const kept = await persist();
      for (const what of added) notes.push(kept ? what : what + ' for this visit only');
    }
    if (notes.length) {
      fileNote.textContent = notes.join('; ') + '.' + (added.length ?
          ' The file list shows it the next time it is drawn (f in a game, or start again).' : '');
    }
    canvas.focus({ preventScroll: true });
  }
  document.getElementById('add').addEventListener('change', (event) => {
    addFiles(Array.from(event.target.files));
    event.target.value = '';
  });
  addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    addFiles(Array.from(event.dataTransfer.files));
  });

  function run() {
    ended.hidden = true;
    state.running = true;
    state.status = null;
    canvas.focus();
    Module.ccall('web_run', 'number', ['string', 'string'], [programArguments, fixedTime],
                 { async: true }).then((exitStatus) => {
      state.running = false;
      state.waiting = false;
      state.status = exitStatus;
      ended.hidden = false;
      again.focus();
    });
  }
  again.addEventListener('click', run);

  // The stored files first; then the bundled puzzles where the folder lacks them (not stored:
  // every visit brings them).
  async function start() {
    FS.mkdir(home);
    folder = RupaFolder.create(FS, home, () => listStoredFiles());
    try {
      await folder.load();
    } catch (error) {
      status.textContent = 'This browser keeps no files here (' + ((error && error.message) || error) +
          '): saved games last until the page is closed.';
    }
    for (const name of FS.readdir('/bundled')) {
      if (name === '.' || name === '..') continue;
      bundled.set(name, FS.readFile('/bundled/' + name));
      if (FS.analyzePath(home + '/' + name).exists) continue;
      folder.quietly(() => FS.writeFile(home + '/' + name, bundled.get(name)));
    }
    FS.chdir(home);
    // The program's saves are written after its next yield.
    const close = FS.close, rename = FS.rename, unlink = FS.unlink;
    FS.close = function () { const result = close.apply(this, arguments); persistSoon(); return result; };
    FS.rename = function () { const result = rename.apply(this, arguments); persistSoon(); return result; };
    FS.unlink = function () { const result = unlink.apply(this, arguments); persistSoon(); return result; };
    listStoredFiles();
    run();
  }

  window.Module = {
    rupaPage: page,
    onRuntimeInitialized: start,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
})();
