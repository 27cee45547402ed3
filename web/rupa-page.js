// The page around the module: the canvas, the keys, the files in IndexedDB, the program's end.
// Query parameters: args (the program's arguments, default the colour string 75640006304),
// time (HH:MM:SS: a clock that stands still, for tests), lang (ja or en) and assist (1: the
// comforts); without lang or assist the page's own controls' choices, kept in the browser.
'use strict';

(function () {
  const width = 640, height = 400;
  const home = '/rupa';
  const params = new URLSearchParams(location.search);
  // The player's choices: the controls under the picture keep them in the browser.
  const kept = (name) => { try { return localStorage.getItem(name); } catch { return null; } };
  const keep = (name, value) => { try { localStorage.setItem(name, value); } catch { /* not kept */ } };
  const language = (params.get('lang') || kept('rupa.lang')) === 'en' ? 'en' : 'ja';
  const assist = (params.has('assist') ? params.get('assist') : kept('rupa.assist')) === '1';
  const programArguments = (language === 'en' ? '--lang en ' : '') + (assist ? '--assist ' : '') +
      (params.has('args') ? params.get('args') : '75640006304');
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
  // The same in one line above the picture, inside what the layout leaves on screen.
  const unkeptLine = document.getElementById('unkept-line');
  const keptHeading = document.getElementById('kept-heading');
  const loading = status.textContent;

  // What tests and the benchmark read.
  const state = window.rupa = {
    frames: 0, firstFrameMs: null, waiting: false, waits: 0, running: false, status: null,
    keysTaken: 0, syncs: 0, syncError: null, pointerEvents: 0, ended: false, arrangement: null,
    unkept: null,  // why the browser keeps no files (rupa-folder.js's reasons), or null
    solved: false,  // the program's solved note is up (with the comforts)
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

  // The board view, for a screen where the whole picture makes a cell too small to tap: the
  // board's part of the picture enlarged, the clue panel's rows of the cursor's column and
  // row, and with the comforts their notes under the board, copied from the canvas drawn at
  // one device pixel a picture pixel.
  const boardView = document.getElementById('board-view');
  const boardPane = document.getElementById('board-pane');
  const boardCanvas = document.getElementById('board');
  const cluesCanvas = document.getElementById('clues');
  const boardContext = boardCanvas.getContext('2d', { alpha: false });
  const cluesContext = cluesCanvas.getContext('2d', { alpha: false });
  const notesCanvas = document.getElementById('notes');
  const notesContext = notesCanvas.getContext('2d', { alpha: false });
  const viewSwitch = document.getElementById('view-switch');
  // Board cell (1, 1)'s corner in picture pixels, and a cell's size; the board's part takes
  // its grid lines on all four sides.
  const boardLeft = 128, boardTop = 90, cellPixels = 8;
  // The clue panel's columns, and its text rows kept in the view (headings, clues, rule,
  // runs; the blank and wiped rows left out).
  const cluesLeft = 376, cluesWidth = 240, textRowPixels = 16;
  const clueRows = [1, 3, 4, 6, 7, 8, 12, 14, 15, 17, 18, 19];
  const cluesHeight = clueRows.length * textRowPixels;
  // The comforts' text rows under the board, 21 (the solved note at column 14, the saved note
  // at 40) and 22 (the hint's or errors' message at 14), from column 14 to where the longest
  // ends: in English a hint can fill the message's 64 columns ("column 27: fill cells 11-29:
  // the 20 covers them wherever it goes"); in Japanese the longest ("27列目の10-29マスめを塗る:
  // どう置いてもそうなる") takes 47, and the saved note ends before that.
  const notesLeft = 14 * 8, notesTop = 21 * textRowPixels, notesHeight = 2 * textRowPixels;
  const notesWidth = (language === 'en' ? 64 : 47) * 8;
  // What the module last told (page.view): the screen (0 the board), the board's size, the
  // cursor's cell.
  const boardScreen = 0;
  let shown = { screen: -1, width: 0, height: 0, column: 0, row: 0 };
  let boardWanted = false;
  try { boardWanted = localStorage.getItem('rupa-board-view') === '1'; } catch { /* no storage */ }
  let boardLayout = null;  // { scale, clueScale, noteScale, width, height } while the board view is up
  let insideModule = false, askedSize = 0, viewDirty = true, followCursor = true;
  // The mouse and the finger on the picture or the board view (below, with their events).
  let mouse = null;  // { button, at, surface, toPicture } while a mouse button is held
  let touch = null;  // { id, start, at, x, y, button (null until decided), timer, surface }
  // A button or a finger down on the board view: it does not scroll under it.
  const heldOnBoard = () => (mouse && mouse.surface === boardCanvas) || (touch && touch.surface === boardCanvas);

  // The keys go to the page while the picture (or the board view) has the focus.
  const focusPicture = () => (boardLayout ? boardCanvas : canvas).focus({ preventScroll: true });

  const showingBoard = () => boardWanted && shown.screen === boardScreen && shown.width > 0 && !state.ended;

  // The canvas's size in device pixels. Inside the module's own call (page.view) the size is
  // answered to it; otherwise the module is told to draw at it.
  function resizeCanvas(newWidth, newHeight) {
    if (canvas.width === newWidth && canvas.height === newHeight) return;
    // A canvas resized is cleared: only while the program runs, which draws it again at once.
    if (state.ended || !window.Module || !Module._web_show_at) return;
    canvas.width = newWidth;
    canvas.height = newHeight;
    if (insideModule) askedSize = newWidth * 65536 + newHeight;
    else Module._web_show_at(newWidth, newHeight);
    viewDirty = true;
  }

  // Whether score a is above b, the first entry first.
  function greater(a, b) {
    const i = a.findIndex((value, j) => value !== b[j]);
    return i >= 0 && a[i] > b[i];
  }

  // The board as large as the area holds, at whole device pixels a picture pixel, its cells at
  // least 24 CSS pixels (a larger board scrolls), with the clues below it or beside it: the
  // arrangement that shows the whole board largest, else the one that shows most of it,
  // with clues of at least one CSS pixel a picture pixel where they fit. With the comforts
  // their notes go under it all, or under the clues beside it, as large as leaves the board
  // its size (at most one CSS pixel a picture pixel beside a board that scrolls) and no larger
  // than the clues; they must fit, or the whole picture is shown.
  function boardFit(areaWidth, areaHeight, ratio) {
    const boardWidth = shown.width * cellPixels + 1, boardHeight = shown.height * cellPixels + 1;
    const least = Math.ceil(3 * ratio - 1e-6), most = Math.max(least, Math.floor(6 * ratio));
    let best = null;
    for (const clues of ['below', 'beside']) {
      for (let clueScale = 1; clueScale <= 2 * Math.ceil(ratio); ++clueScale) {
        const clueWidth = cluesWidth * clueScale, clueHeight = cluesHeight * clueScale;
        const places = !assist ? ['none'] : clues === 'beside' ? ['side', 'under'] : ['under'];
        for (const notes of places) {
          for (let noteScale = assist ? 1 : 0; noteScale <= (assist ? clueScale : 0); ++noteScale) {
            const noteWidth = notesWidth * noteScale, noteHeight = notesHeight * noteScale;
            const sideWidth = clues === 'below' ? 0 : notes === 'side' ? Math.max(clueWidth, noteWidth) : clueWidth;
            const paneWidth = areaWidth - sideWidth;
            const paneHeight = areaHeight - (clues === 'below' ? clueHeight : 0) - (notes === 'under' ? noteHeight : 0);
            if (clueWidth > areaWidth || noteWidth > areaWidth || clueHeight + noteHeight > areaHeight ||
                paneWidth < 2 * cellPixels * least || paneHeight < 2 * cellPixels * least) continue;
            const fits = Math.floor(Math.min(paneWidth / boardWidth, paneHeight / boardHeight));
            const scale = Math.min(most, Math.max(least, fits));
            const whole = fits >= least;
            const seen = Math.min(paneWidth, boardWidth * scale) * Math.min(paneHeight, boardHeight * scale);
            // Notes of one CSS pixel a picture pixel come before what a board that scrolls anyway
            // shows of itself; larger ones only beside a whole board.
            const score = [clueScale >= ratio ? 1 : 0, whole ? 1 : 0, whole ? scale : 0,
                           Math.min(noteScale, Math.ceil(ratio)), whole ? noteScale : seen, clueScale];
            if (!best || greater(score, best.score)) {
              best = { score, clues, scale, clueScale, notes, noteScale, boardWidth, boardHeight,
                       paneWidth: Math.min(paneWidth, boardWidth * scale), paneHeight: Math.min(paneHeight, boardHeight * scale) };
            }
          }
        }
      }
    }
    return best;
  }

  // The picture (or the board view) as large as the window holds with the keys under it or
  // beside it, whichever shows it larger; drawn at the canvas's size in device pixels, so
  // that it stays sharp.
  function layOut(boardAllowed = true) {
    const ratio = window.devicePixelRatio || 1;
    const areaWidth = document.documentElement.clientWidth;
    const areaHeight = window.innerHeight - (unkeptLine.hidden ? 0 : unkeptLine.offsetHeight);
    const board = boardAllowed && showingBoard();
    boardView.hidden = !board;
    // A finger on a surface that is hidden now gets no end: it is dropped.
    if (touch && touch.surface === (board ? canvas : boardCanvas)) {
      clearTimeout(touch.timer);
      touch = null;
    }
    let best = null;
    for (const arrangement of ['below', 'beside']) {
      stage.className = arrangement + (board ? ' board' : '');
      const keys = pad.getBoundingClientRect();
      const area = arrangement === 'below' ?
        { width: Math.floor(areaWidth * ratio), height: Math.floor((areaHeight - keys.height) * ratio) } :
        { width: Math.floor((areaWidth - keys.width) * ratio), height: Math.floor(areaHeight * ratio) };
      if (board) {
        const fit = boardFit(area.width, area.height, ratio);
        if (!best || (fit && (!best.fit || greater(fit.score, best.fit.score)))) best = { arrangement, fit, area };
      } else {
        const size = pictureSize(area.width, area.height);
        if (!best || size.width > best.size.width) best = { arrangement, size, area };
      }
    }
    // A window too small for the board view shows the whole picture.
    if (board && !best.fit) return layOut(false);
    stage.className = best.arrangement + (board ? ' board' : '');
    state.arrangement = best.arrangement;
    const keys = pad.getBoundingClientRect();
    const spareWidth = best.arrangement === 'below' ? areaWidth * ratio : (areaWidth - keys.width) * ratio;
    if (board) {
      const fit = best.fit;
      resizeCanvas(width, height);
      boardView.className = fit.clues + (fit.notes === 'side' ? ' notes-side' : '');
      boardCanvas.width = fit.boardWidth * fit.scale;
      boardCanvas.height = fit.boardHeight * fit.scale;
      boardCanvas.style.width = (boardCanvas.width / ratio) + 'px';
      boardCanvas.style.height = (boardCanvas.height / ratio) + 'px';
      boardPane.style.width = (fit.paneWidth / ratio) + 'px';
      boardPane.style.height = (fit.paneHeight / ratio) + 'px';
      cluesCanvas.width = cluesWidth * fit.clueScale;
      cluesCanvas.height = cluesHeight * fit.clueScale;
      cluesCanvas.style.width = (cluesCanvas.width / ratio) + 'px';
      cluesCanvas.style.height = (cluesCanvas.height / ratio) + 'px';
      notesCanvas.hidden = !fit.noteScale;
      if (fit.noteScale) {
        notesCanvas.width = notesWidth * fit.noteScale;
        notesCanvas.height = notesHeight * fit.noteScale;
        notesCanvas.style.width = (notesCanvas.width / ratio) + 'px';
        notesCanvas.style.height = (notesCanvas.height / ratio) + 'px';
      }
      const noteWidth = fit.noteScale ? notesCanvas.width : 0;
      const viewWidth = fit.clues === 'below' ? Math.max(fit.paneWidth, cluesCanvas.width, noteWidth) :
        fit.notes === 'side' ? fit.paneWidth + Math.max(cluesCanvas.width, noteWidth) :
        Math.max(fit.paneWidth + cluesCanvas.width, noteWidth);
      boardView.style.marginLeft = (Math.max(0, Math.floor((spareWidth - viewWidth) / 2)) / ratio) + 'px';
      boardLayout = { scale: fit.scale, clueScale: fit.clueScale, clues: fit.clues, noteScale: fit.noteScale,
                      notes: fit.notes, ratio, width: shown.width, height: shown.height };
      viewDirty = true;
      followCursor = true;
    } else {
      boardLayout = null;
      // Past six times the picture's size each picture pixel is ten screen pixels or more: the
      // canvas stops there and the browser enlarges it the rest of the way, so that a huge
      // screen does not cost a huge canvas.
      const drawn = best.size.width > largestCanvas.width ?
        pictureSize(largestCanvas.width, largestCanvas.height) : best.size;
      resizeCanvas(drawn.width, drawn.height);
      canvas.style.width = (best.size.width / ratio) + 'px';
      canvas.style.height = (best.size.height / ratio) + 'px';
      // Centred on a whole device pixel, so that each canvas pixel is one screen pixel.
      canvas.style.marginLeft = (Math.max(0, Math.floor((spareWidth - best.size.width) / 2)) / ratio) + 'px';
    }
    state.boardView = boardLayout && { ...boardLayout };
    viewSwitch.setAttribute('aria-pressed', boardWanted ? 'true' : 'false');
    // Outside the module's call the canvas is drawn by now.
    if (!insideModule) drawBoardView();
  }

  // The board view copied from the canvas (one device pixel a picture pixel in this view),
  // each picture pixel a square of whole device pixels; scrolled to keep the cursor's cell in
  // sight, with a cell around it, when the cursor has moved.
  function drawBoardView() {
    if (!boardLayout || canvas.width !== width || canvas.height !== height) return;
    if (viewDirty) {
      const { scale, clueScale, noteScale } = boardLayout;
      boardContext.imageSmoothingEnabled = false;
      boardContext.drawImage(canvas, boardLeft, boardTop, boardCanvas.width / scale, boardCanvas.height / scale,
                             0, 0, boardCanvas.width, boardCanvas.height);
      cluesContext.imageSmoothingEnabled = false;
      clueRows.forEach((row, i) => {
        cluesContext.drawImage(canvas, cluesLeft, row * textRowPixels, cluesWidth, textRowPixels,
                               0, i * textRowPixels * clueScale, cluesWidth * clueScale, textRowPixels * clueScale);
      });
      if (noteScale) {
        notesContext.imageSmoothingEnabled = false;
        notesContext.drawImage(canvas, notesLeft, notesTop, notesWidth, notesHeight,
                               0, 0, notesWidth * noteScale, notesHeight * noteScale);
      }
      viewDirty = false;
    }
    if (followCursor && !heldOnBoard()) {
      followCursor = false;
      const cell = cellPixels * boardLayout.scale / boardLayout.ratio;
      const x = (shown.column - 1) * cell, y = (shown.row - 1) * cell;
      const keep = (position, scrolled, size) =>
        position - cell < scrolled ? Math.max(0, position - cell) :
        position + 2 * cell > scrolled + size ? position + 2 * cell - size : scrolled;
      boardPane.scrollLeft = keep(x, boardPane.scrollLeft, boardPane.clientWidth);
      boardPane.scrollTop = keep(y, boardPane.scrollTop, boardPane.clientHeight);
    }
  }

  viewSwitch.addEventListener('click', () => {
    boardWanted = !boardWanted;
    try { localStorage.setItem('rupa-board-view', boardWanted ? '1' : '0'); } catch { /* no storage */ }
    layOut();
    focusPicture();
  });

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
      viewDirty = true;
    },
    // Called by the module after each frame: the screen (0 the board, 1 the file list, 2 the
    // help screen, 3 a message waiting for any key), the board's size and the cursor's cell.
    // Answers the canvas size to draw at when the view changes it, else 0.
    view(screen, boardWidth, boardHeight, column, row, solved) {
      // The program says so under the board; the page's title says it too.
      if (!!solved !== state.solved) {
        state.solved = !!solved;
        document.title = solved ? 'rupa \u2014 Solved' : 'rupa';
      }
      const before = shown;
      shown = { screen, width: boardWidth, height: boardHeight, column, row };
      if (column !== before.column || row !== before.row) followCursor = true;
      const relaid = showingBoard() !== !!boardLayout ||
          (boardLayout && (boardLayout.width !== boardWidth || boardLayout.height !== boardHeight));
      askedSize = 0;
      if (relaid) {
        insideModule = true;
        try { layOut(); } finally { insideModule = false; }
      }
      if (askedSize) return askedSize;
      drawBoardView();
      return 0;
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
    let modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.metaKey ? 8 : 0) | (event.getModifierState('CapsLock') ? 16 : 0);
    let [codeName, keyName] = [event.code, event.key];
    // With the comforts, Ctrl+Z undoes and Ctrl+Y (Ctrl+Shift+Z) redoes, as U and R.
    if (assist && event.ctrlKey && !event.altKey && !event.metaKey) {
      const redo = event.code === 'KeyY' || (event.code === 'KeyZ' && event.shiftKey);
      if (redo || event.code === 'KeyZ') {
        [codeName, keyName] = redo ? ['KeyR', 'r'] : ['KeyU', 'u'];
        modifiers = 0;
      }
    }
    // Called straight, not by ccall: while the program sleeps, ccall would take the call for
    // one that sleeps too and give a promise.
    const code = Module.allocateUTF8(codeName), key = Module.allocateUTF8(keyName);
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
      focusPicture();
    });
  }
  pad.addEventListener('contextmenu', (event) => event.preventDefault());

  // Mouse and touch, in picture pixels; the program's own keys are made of them in the module.
  // The whole picture and the board view's board give the same picture pixels, so the same
  // rules hold on both.
  const press = 0, move = 1, release = 2, wheel = 3;
  const left = 0, right = 2;
  const clampX = (x) => Math.min(Math.max(x, 0), width - 1), clampY = (y) => Math.min(Math.max(y, 0), height - 1);
  function picturePoint(event) {
    const box = canvas.getBoundingClientRect();
    return { x: clampX(Math.floor((event.clientX - box.left) * width / box.width)),
             y: clampY(Math.floor((event.clientY - box.top) * height / box.height)) };
  }
  function boardPoint(event) {
    const box = boardCanvas.getBoundingClientRect();
    const scale = boardLayout ? boardLayout.scale : 1;
    return { x: clampX(boardLeft + Math.floor((event.clientX - box.left) * (boardCanvas.width / scale) / box.width)),
             y: clampY(boardTop + Math.floor((event.clientY - box.top) * (boardCanvas.height / scale) / box.height)) };
  }
  function point(kind, at, button) {
    if (!state.running || !Module._rupa_pointer) return;
    Module._rupa_pointer(kind, at.x, at.y, button);
    ++state.pointerEvents;
    wakeProgram();
  }
  // A pointer let go of the board view: it follows the cursor again.
  function letGo(surface) {
    if (surface === boardCanvas) drawBoardView();
  }

  addEventListener('mousemove', (event) => {
    if (!mouse) return;
    const at = mouse.toPicture(event);
    if (at.x === mouse.at.x && at.y === mouse.at.y) return;
    mouse.at = at;
    point(move, at, mouse.button);
  });
  addEventListener('mouseup', (event) => {
    if (!mouse || event.button !== mouse.button) return;
    point(release, mouse.toPicture(event), mouse.button);
    const surface = mouse.surface;
    mouse = null;
    letGo(surface);
  });

  // A tap fills (left button), a press held ~500 ms crosses (right button), a finger moved
  // before that drags with the left button.
  const longPressMs = 500, dragDistance = 8;

  for (const [surface, toPicture] of [[canvas, picturePoint], [boardCanvas, boardPoint]]) {
    surface.addEventListener('mousedown', (event) => {
      event.preventDefault();  // no middle-button scrolling, no text selection
      focusPicture();
      if (mouse || event.button > 2) return;
      mouse = { button: event.button, at: toPicture(event), surface, toPicture };
      point(press, mouse.at, mouse.button);
    });
    surface.addEventListener('contextmenu', (event) => event.preventDefault());
    surface.addEventListener('pointerdown', (event) => {
      if (event.pointerType === 'mouse') return;
      event.preventDefault();  // and no mouse events made of the touch
      focusPicture();
      if (touch) return;
      const start = toPicture(event);
      touch = { id: event.pointerId, start, at: start, x: event.clientX, y: event.clientY, button: null, surface };
      touch.timer = setTimeout(() => {
        if (!touch || touch.button !== null) return;
        touch.button = right;
        point(press, touch.at, right);
        if (navigator.vibrate) navigator.vibrate(20);
      }, longPressMs);
    });
    surface.addEventListener('pointermove', (event) => {
      if (!touch || event.pointerId !== touch.id || touch.surface !== surface) return;
      const at = toPicture(event);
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
    const touchEnded = (event) => {
      if (!touch || event.pointerId !== touch.id || touch.surface !== surface) return;
      clearTimeout(touch.timer);
      if (touch.button === null) {
        point(press, touch.start, left);
        point(release, touch.start, left);
      } else {
        point(release, touch.at, touch.button);
      }
      touch = null;
      letGo(surface);
    };
    surface.addEventListener('pointerup', touchEnded);
    surface.addEventListener('pointercancel', touchEnded);
  }

  // The wheel on the whole picture turns the file list's pages; on the board view it scrolls
  // the board, as anywhere on the page.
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
    if (unkeptLine.hidden) {
      unkeptLine.textContent = 'Files last only until this tab is closed (see below).';
      unkeptLine.hidden = false;
      layOut();
    }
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
    unkeptLine.textContent = `${name} saved, kept only until this tab is closed: `;
    unkeptLine.append(button('download', 'download ' + name, () => download(name)));
    layOut();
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
    element.addEventListener('click', () => { action(element); focusPicture(); });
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
    focusPicture();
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
      layOut();
      ended.hidden = false;
      again.focus();
    });
  }
  again.addEventListener('click', run);

  // The controls of the player's choices: kept in the browser, taken at the next start.
  const languageControl = document.getElementById('language');
  const assistControl = document.getElementById('assist');
  languageControl.value = language;
  assistControl.checked = assist;
  const restartWith = () => {
    keep('rupa.lang', languageControl.value);
    keep('rupa.assist', assistControl.checked ? '1' : '0');
    const next = new URLSearchParams(location.search);
    next.delete('lang');
    next.delete('assist');
    if (languageControl.value === 'en') next.set('lang', 'en');
    if (assistControl.checked) next.set('assist', '1');
    location.search = next.toString();
  };
  languageControl.addEventListener('change', restartWith);
  assistControl.addEventListener('change', restartWith);
  for (const row of document.querySelectorAll('#keys .assist')) row.hidden = !assist;


  // The stored files first; then the bundled puzzles where the folder lacks them (not stored:
  // every visit brings them).
  async function start() {
    FS.mkdir(home);
    folder = RupaFolder.create(FS, home, {
      changed: () => listStoredFiles(),
      original: (name) => bundled.get(name) || null,
      lost: showUnkept,
    });
    // In English the same pictures under English titles, where the build has them.
    const set = language === 'en' && FS.analyzePath('/bundled/en').exists ? '/bundled/en' : '/bundled';
    for (const name of FS.readdir(set))
      if (name.endsWith('.RUR')) bundled.set(name, FS.readFile(set + '/' + name));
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
