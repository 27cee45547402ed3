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

  // Files: the player's folder lives in IndexedDB and is written back after every change.
  let syncing = false, syncAgain = false;
  function persist() {
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    FS.syncfs(false, (error) => {
      syncing = false;
      ++state.syncs;
      state.syncError = error ? String(error.message || error.code || error) : null;
      if (error) {
        status.textContent = 'This browser did not keep the files (' + state.syncError +
            '): they are gone at the next visit. Download your saved games to keep them.';
      } else if (status.textContent.startsWith('This browser did not keep')) {
        status.textContent = '';
      }
      listSavedGames();
      if (syncAgain) { syncAgain = false; persist(); }
    });
  }
  let persistQueued = false;
  function persistSoon() {
    // After the program's next yield, so that a save's close and rename go in one write.
    if (persistQueued) return;
    persistQueued = true;
    setTimeout(() => { persistQueued = false; persist(); }, 0);
  }
  function inHome(path) { return typeof path === 'string' && path.startsWith(home + '/'); }
  function watchWrites() {
    const close = FS.close, rename = FS.rename, unlink = FS.unlink;
    FS.close = function (stream) {
      const written = (stream.flags & 3) !== 0 && inHome(stream.path);
      const result = close.apply(this, arguments);
      if (written) persistSoon();
      return result;
    };
    FS.rename = function () {
      const result = rename.apply(this, arguments);
      persistSoon();
      return result;
    };
    FS.unlink = function (path) {
      const result = unlink.apply(this, arguments);
      persistSoon();
      return result;
    };
  }

  function listSavedGames() {
    const names = FS.readdir(home).filter((name) => /\.rsr$/i.test(name)).sort();
    saved.textContent = names.length ? '' : 'none yet';
    for (const name of names) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = 'download ' + name;
      button.addEventListener('click', () => {
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([FS.readFile(home + '/' + name)]));
        link.download = name;
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 0);
        canvas.focus();
      });
      saved.appendChild(button);
    }
  }

  async function addFiles(files) {
    const notes = [];
    for (const file of files) {
      const name = file.name;
      if (!/^[^/\\\0.][^/\\\0]*\.(rur|rsr)$/i.test(name)) {
        notes.push(name + ' was not added: only .RUR puzzles and .RSR saved games are');
        continue;
      }
      const path = home + '/' + name;
      const replaced = FS.analyzePath(path).exists;
      try {
        FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
        notes.push(name + (replaced ? ' replaced' : ' added'));
      } catch (error) {
        notes.push(name + ' was not added (' + (error.message || error) + ')');
      }
    }
    if (notes.length) {
      fileNote.textContent = notes.join('; ') +
          '. The file list shows it the next time it is drawn (f in a game, or start again).';
    }
    persist();
    canvas.focus();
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

  // The bundled puzzles are copied in where the folder lacks them; nothing there is replaced.
  function start() {
    FS.mkdir(home);
    FS.mount(IDBFS, {}, home);
    FS.syncfs(true, (error) => {
      if (error) status.textContent = 'This browser keeps no files here (' +
          (error.message || error) + '): saved games last until the page is closed.';
      let copied = false;
      for (const name of FS.readdir('/bundled')) {
        if (name === '.' || name === '..') continue;
        if (FS.analyzePath(home + '/' + name).exists) continue;
        FS.writeFile(home + '/' + name, FS.readFile('/bundled/' + name));
        copied = true;
      }
      FS.chdir(home);
      watchWrites();
      if (copied) persist(); else listSavedGames();
      run();
    });
  }

  window.Module = {
    rupaPage: page,
    onRuntimeInitialized: start,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
  };
})();
