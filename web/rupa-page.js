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
  const unkept = document.getElementById('unkept');
  const unkeptWhy = document.getElementById('unkept-why');
  const unkeptSaves = document.getElementById('unkept-saves');
  const keptHeading = document.getElementById('kept-heading');
  const loading = status.textContent;

  // What tests and the benchmark read.
  const state = window.rupa = {
    frames: 0, firstFrameMs: null, waiting: false, waits: 0, running: false, status: null,
    keysTaken: 0, syncs: 0, syncError: null, pointerEvents: 0, ended: false, arrangement: null,
    unkept: null,  // why the browser keeps no files (rupa-folder.js's reasons), or null
    messagesRead: () => (folder ? folder.messagesRead() : 0),
  };

  const largestCanvas = { width: width * 6, height: height * 6 };
  const stage = document.getElementById('stage');
  const pad = document.getElementById('pad');

  // The picture's size in device pixels in an area: the hosts' rule once the module is there,
  // a whole scale before.
  function pictureSize(areaWidth, areaHeight) {
    if (window.Module && Module._web_picture_size) {
      const packed = Module._web_picture_size(areaWidth, areaHeight);
      return { width: Math.floor(packed / 65536), height: packed % 65536 };
    }
    const scale = Math.max(1, Math.floor(Math.min(areaWidth / width, areaHeight / height)));
    return { width: width * scale, height: height * scale };
  }

  // The picture as large as the window holds with the keys under it or beside it, whichever
  // shows it larger; drawn at the canvas's size in device pixels, so that it stays sharp.
  function layOut() {
    const ratio = window.devicePixelRatio || 1;
    const areaWidth = document.documentElement.clientWidth, areaHeight = window.innerHeight;
    let best = null;
    for (const arrangement of ['below', 'beside']) {
      stage.className = arrangement;
      const keys = pad.getBoundingClientRect();
      const size = arrangement === 'below' ?
        pictureSize(Math.floor(areaWidth * ratio), Math.floor((areaHeight - keys.height) * ratio)) :
        pictureSize(Math.floor((areaWidth - keys.width) * ratio), Math.floor(areaHeight * ratio));
      if (!best || size.width > best.size.width) best = { arrangement, size };
    }
    stage.className = best.arrangement;
    // Past six times the picture's size each picture pixel is ten screen pixels or more: the
    // canvas stops there and the browser enlarges it the rest of the way, so that a huge
    // screen does not cost a huge canvas.
    const drawn = best.size.width > largestCanvas.width ?
      pictureSize(largestCanvas.width, largestCanvas.height) : best.size;
    const { width: shownWidth, height: shownHeight } = drawn;
    // A canvas resized is cleared: only while the program runs, which draws it again at once.
    if ((canvas.width !== shownWidth || canvas.height !== shownHeight) && !state.ended &&
        window.Module && Module._web_show_at) {
      canvas.width = shownWidth;
      canvas.height = shownHeight;
      Module._web_show_at(shownWidth, shownHeight);
    }
    canvas.style.width = (best.size.width / ratio) + 'px';
    canvas.style.height = (best.size.height / ratio) + 'px';
    // Centred on a whole device pixel, so that each canvas pixel is one screen pixel.
    const keys = pad.getBoundingClientRect();
    const spare = best.arrangement === 'below' ? areaWidth * ratio - best.size.width :
      (areaWidth - keys.width) * ratio - best.size.width;
    canvas.style.marginLeft = (Math.max(0, Math.floor(spare / 2)) / ratio) + 'px';
    state.arrangement = best.arrangement;
  }
  // Again at the next frame: a phone turned, or an emulated screen, may give its last size
  // only then.
  function layOutSoon() {
    layOut();
    requestAnimationFrame(layOut);
  }
  addEventListener('resize', layOutSoon);
  addEventListener('orientationchange', layOutSoon);
  if (window.visualViewport) visualViewport.addEventListener('resize', layOutSoon);
  layOut();

  let wake = null;
  function wakeProgram() {
    if (wake) { const resume = wake; wake = null; resume(); }
  }

  const page = {
    drawRows(rgba, rowWidth, firstRow, rows) {
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba), rowWidth, rows), 0, firstRow);
      if (state.firstFrameMs === null) {
        state.firstFrameMs = performance.now();
        if (status.textContent === loading) status.textContent = '';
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

  // The on-screen keys: the same key a keyboard gives, by the same way in.
  function giveKey(code, key) {
    if (!state.running) return;
    const codeText = Module.allocateUTF8(code), keyText = Module.allocateUTF8(key);
    const taken = Module._web_key(codeText, keyText, 0);
    Module._free(codeText);
    Module._free(keyText);
    if (!taken) return;
    ++state.keysTaken;
    wakeProgram();
  }
  // An arrow held down repeats, as a keyboard's does; the others give one key a press.
  const repeatAfterMs = 400, repeatEveryMs = 80;
  for (const element of pad.querySelectorAll('button[data-code]')) {
    const give = () => giveKey(element.dataset.code, element.dataset.key || element.dataset.code);
    const arrow = element.dataset.code.startsWith('Arrow');
    let repeat = null;
    const stop = () => { clearTimeout(repeat); clearInterval(repeat); repeat = null; };
    if (arrow) {
      element.addEventListener('pointerdown', (event) => {
        if (event.button !== 0) return;
        stop();
        give();
        repeat = setTimeout(() => { repeat = setInterval(give, repeatEveryMs); }, repeatAfterMs);
      });
      for (const end of ['pointerup', 'pointerleave', 'pointercancel']) element.addEventListener(end, stop);
    }
    // An arrow's key came with the press; a click from the keyboard (detail 0) gives it.
    element.addEventListener('click', (event) => {
      if (!arrow || event.detail === 0) give();
      canvas.focus({ preventScroll: true });
    });
  }
  pad.addEventListener('contextmenu', (event) => event.preventDefault());

  // Mouse and touch, in picture pixels; the program's own keys are made of them in the module.
  const press = 0, move = 1, release = 2, wheel = 3;
  const left = 0, right = 2;
  function picturePoint(event) {
    const box = canvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) * width / box.width);
    const y = Math.floor((event.clientY - box.top) * height / box.height);
    return { x: Math.min(Math.max(x, 0), width - 1), y: Math.min(Math.max(y, 0), height - 1) };
  }
  function point(kind, at, button) {
    if (!state.running || !Module._rupa_pointer) return;
    Module._rupa_pointer(kind, at.x, at.y, button);
    ++state.pointerEvents;
    wakeProgram();
  }

  let mouse = null;  // { button, at } while a mouse button is held
  canvas.addEventListener('mousedown', (event) => {
    event.preventDefault();  // no middle-button scrolling, no text selection
    canvas.focus({ preventScroll: true });
    if (mouse || event.button > 2) return;
    mouse = { button: event.button, at: picturePoint(event) };
    point(press, mouse.at, mouse.button);
  });
  addEventListener('mousemove', (event) => {
    if (!mouse) return;
    const at = picturePoint(event);
    if (at.x === mouse.at.x && at.y === mouse.at.y) return;
    mouse.at = at;
    point(move, at, mouse.button);
  });
  addEventListener('mouseup', (event) => {
    if (!mouse || event.button !== mouse.button) return;
    point(release, picturePoint(event), mouse.button);
    mouse = null;
  });
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  let wheelTurned = 0;
  canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    // One page a notch (about 100 pixels, or a few lines); a touchpad's small steps add up to
    // one, and a fast spin is one page, not a run of them.
    wheelTurned += event.deltaMode === 0 ? event.deltaY : event.deltaY * 40;
    if (Math.abs(wheelTurned) < 50) return;
    const step = wheelTurned > 0 ? 1 : -1;
    wheelTurned = 0;
    point(wheel, picturePoint(event), step);
  }, { passive: false });

  // A tap fills (left button), a press held ~500 ms crosses (right button), a finger moved
  // before that drags with the left button.
  const longPressMs = 500, dragDistance = 8;
  let touch = null;  // { id, start, at, x, y, button (null until decided), timer }
  canvas.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'mouse') return;
    event.preventDefault();  // and no mouse events made of the touch
    canvas.focus({ preventScroll: true });
    if (touch) return;
    const start = picturePoint(event);
    touch = { id: event.pointerId, start, at: start, x: event.clientX, y: event.clientY, button: null };
    touch.timer = setTimeout(() => {
      if (!touch || touch.button !== null) return;
      touch.button = right;
      point(press, touch.at, right);
      if (navigator.vibrate) navigator.vibrate(20);
    }, longPressMs);
  });
  canvas.addEventListener('pointermove', (event) => {
    if (!touch || event.pointerId !== touch.id) return;
    const at = picturePoint(event);
    if (touch.button === null) {
      if (Math.hypot(event.clientX - touch.x, event.clientY - touch.y) < dragDistance) return;
      clearTimeout(touch.timer);
      touch.button = left;
      point(press, touch.start, left);
    }
    if (at.x === touch.at.x && at.y === touch.at.y) return;
    touch.at = at;
    point(move, at, touch.button);
  });
  function touchEnded(event) {
    if (!touch || event.pointerId !== touch.id) return;
    clearTimeout(touch.timer);
    if (touch.button === null) {
      point(press, touch.start, left);
      point(release, touch.start, left);
    } else {
      point(release, touch.at, touch.button);
    }
    touch = null;
  }
  canvas.addEventListener('pointerup', touchEnded);
  canvas.addEventListener('pointercancel', touchEnded);

  const fullScreen = document.getElementById('full-screen');
  if (document.fullscreenEnabled) {
    fullScreen.hidden = false;
    fullScreen.addEventListener('click', () => {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen().catch(() => {});
    });
    document.addEventListener('fullscreenchange', () => {
      fullScreen.textContent = document.fullscreenElement ? 'leave full screen' : 'full screen';
      layOut();
    });
  }

  // Files: the player's folder, kept in IndexedDB file by file (rupa-folder.js).
  const largestFile = 16 * 1024 * 1024;  // the most the program reads
  let folder = null;
  const bundled = new Map();  // name: contents, of the puzzles that come with the page

  // The browser keeps no files (from the start, or since another tab took the database): said
  // for as long as it is true, with what the player can do, and every save after it says
  // that it lasts only until the tab is closed.
  function showUnkept(error) {
    const reason = (error && error.reason) || 'refused';
    const message = String((error && (error.message || error.name)) || error);
    const [what, remedy] = {
      none: ['This browser keeps no files for this page (it has no IndexedDB here: a private window, ' +
             'or site storage turned off).', ''],
      blocked: ['This browser keeps no files for this tab: another tab of this page, an older version, ' +
                'holds them open.', ' Close the other tabs of this page, then reload this one.'],
      slow: ['This browser keeps no files for this tab: its storage did not answer in time.',
             ' Reload the page to try again.'],
      replaced: ['This tab keeps no more files: a newer version of the page was opened in another tab.',
                 ' Reload this tab to keep them again.'],
      refused: [`This browser keeps no files for this page (${message}).`, ''],
    }[reason] || [`This browser keeps no files for this page (${message}).`, ''];
    unkeptWhy.textContent = what + remedy + (remedy ? ' Until then, saved' : ' Saved') +
        ' games and added files last only until this tab is closed: download the ones you want to keep.';
    unkept.hidden = false;
    keptHeading.textContent = 'Your files, kept until this tab is closed:';
    state.unkept = reason;
  }
  // A save the browser does not keep: said at every W, with a button that downloads it.
  function tellUnkeptSave(name) {
    for (const row of unkeptSaves.querySelectorAll('li'))
      if (row.dataset.name === name) row.remove();
    const row = document.createElement('li');
    row.dataset.name = name;
    const time = new Date().toTimeString().slice(0, 8);
    row.append(`${name} saved at ${time}, kept only until this tab is closed. `,
               button('download', 'download ' + name, () => download(name)));
    unkeptSaves.prepend(row);
  }

  function storeFailed(error) {
    state.syncError = String((error && (error.message || error.name)) || error);
    status.textContent = 'This browser did not keep the files (' + state.syncError +
        '): they are gone at the next visit. Download your saved games to keep them.';
  }
  // A write the browser refused is tried again at the next change, and by itself after a
  // while, later each time it fails again.
  const firstRetryMs = 5000, lastRetryMs = 60000;
  let retryMs = firstRetryMs, retry = null;
  // Resolves when what changed is in IndexedDB (kept true), or the browser refused it or
  // keeps nothing (false); names: what changed.
  async function persist() {
    let names = [];
    try {
      names = await folder.persist();
      if (!folder.stored()) return { kept: false, names };
      state.syncError = null;
      retryMs = firstRetryMs;
      if (status.textContent.startsWith('This browser did not keep')) status.textContent = '';
      return { kept: true, names };
    } catch (error) {
      storeFailed(error);
      if (folder.pending() && retry === null) {
        retry = setTimeout(() => { retry = null; persistSoon(); }, retryMs);
        retryMs = Math.min(retryMs * 2, lastRetryMs);
      }
      return { kept: false, names };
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
    clearTimeout(retry);
    retry = null;
    setTimeout(async () => {
      persistQueued = false;
      if (!folder.pending()) return;
      const { names } = await persist();
      // The program writes only saved games; a name gone again was its temporary file.
      if (!folder.stored())
        for (const name of names) if (FS.analyzePath(home + '/' + name).exists) tellUnkeptSave(name);
    }, 0);
  }

  // The player's own files: those in the folder that are not a bundled puzzle as it came.
  function playerFiles() {
    return FS.readdir(home).filter((name) => {
      if (name === '.' || name === '..' || !FS.isFile(FS.stat(home + '/' + name).mode)) return false;
      const original = bundled.get(name);
      return !original || !folder.same(FS.readFile(home + '/' + name), original);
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
    const { kept } = await persist();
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
      const { kept } = await persist();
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
    state.ended = false;
    layOut();
    Module.ccall('web_run', 'number', ['string', 'string', 'number', 'number'],
                 [programArguments, fixedTime, canvas.width, canvas.height], { async: true }).then((exitStatus) => {
      state.running = false;
      state.ended = true;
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
    folder = RupaFolder.create(FS, home, {
      changed: () => listStoredFiles(),
      original: (name) => bundled.get(name) || null,
      lost: showUnkept,
    });
    for (const name of FS.readdir('/bundled'))
      if (name !== '.' && name !== '..') bundled.set(name, FS.readFile('/bundled/' + name));
    try {
      await folder.load();
    } catch (error) {
      showUnkept(error);
    }
    for (const name of bundled.keys()) {
      if (FS.analyzePath(home + '/' + name).exists) continue;
      folder.quietly(() => FS.writeFile(home + '/' + name, bundled.get(name)));
    }
    FS.chdir(home);
    // The program's saves are written after its next yield (a file closed after reading
    // changes nothing).
    const close = FS.close, rename = FS.rename, unlink = FS.unlink;
    FS.close = function (stream) {
      const written = stream && (stream.flags & 3) !== 0;
      const result = close.apply(this, arguments);
      if (written) persistSoon();
      return result;
    };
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
