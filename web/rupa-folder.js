// The player's folder kept in IndexedDB, file by file. Each tab writes and deletes only the files
// it changed itself, so that two tabs never undo each other's saves, and tells the other tabs
// which names changed (BroadcastChannel): they copy those into their own folder, where the
// program finds them the next time it reads the file list.
//
// The records keep the layout the page used before (emscripten's IDBFS: database "/rupa", store
// FILE_DATA, key the path, value { timestamp, mode, contents }), so earlier saves are still read.
'use strict';

window.RupaFolder = (function () {
  const databaseName = '/rupa', databaseVersion = 21, storeName = 'FILE_DATA';
  const fileMode = 0o100644;

  function request(idbRequest) {
    return new Promise((resolve, reject) => {
      idbRequest.onsuccess = () => resolve(idbRequest.result);
      idbRequest.onerror = () => reject(idbRequest.error);
    });
  }
  function finished(transaction) {
    return new Promise((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      // The failed request's error: the transaction's own is null until the abort.
      transaction.onerror = (event) => reject((event.target && event.target.error) || transaction.error ||
                                              new Error('the write failed'));
      transaction.onabort = () => reject(transaction.error || new Error('the write was aborted'));
    });
  }

  // Why the browser keeps no files for the page: reason is 'none' (no IndexedDB here),
  // 'blocked' (another tab holds the database open at an older version and does not let go),
  // 'slow' (no answer within the time limit), 'refused' (the browser said no) or 'replaced'
  // (a newer page took the database after the load).
  class Unkept extends Error {
    constructor(reason, message) {
      super(message);
      this.name = 'Unkept';
      this.reason = reason;
    }
  }
  // A blocked open is given a moment for the other tab to close its connection; any open
  // gives up at the limit, so that the page starts (without keeping files) instead of waiting
  // for ever.
  const openLimitMs = 4000, blockedGraceMs = 1000;

  function openDatabase() {
    if (typeof indexedDB === 'undefined' || !indexedDB)
      return Promise.reject(new Unkept('none', 'this browser has no IndexedDB here'));
    return new Promise((resolve, reject) => {
      let settled = false, grace = null;
      const limit = setTimeout(() => giveUp('slow', 'the browser\'s storage did not answer within ' +
                                            openLimitMs / 1000 + ' seconds'), openLimitMs);
      function settle() {
        if (settled) return false;
        settled = true;
        clearTimeout(limit);
        clearTimeout(grace);
        return true;
      }
      function giveUp(reason, message) {
        if (settle()) reject(new Unkept(reason, message));
      }
      let opening;
      try {
        opening = indexedDB.open(databaseName, databaseVersion);
      } catch (error) {
        giveUp('refused', String((error && (error.message || error.name)) || error));
        return;
      }
      opening.onupgradeneeded = () => {
        const db = opening.result;
        const store = db.objectStoreNames.contains(storeName) ?
          opening.transaction.objectStore(storeName) : db.createObjectStore(storeName);
        if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
      };
      opening.onblocked = () => {
        if (grace === null) {
          grace = setTimeout(() => giveUp('blocked', 'another tab of this page holds its files open ' +
                                          'for an older version of the page'), blockedGraceMs);
        }
      };
      // An open that succeeds after the page gave up is closed again: the page runs without
      // the database now, and must not hold up the other tabs.
      opening.onsuccess = () => {
        if (settle()) resolve(opening.result);
        else opening.result.close();
      };
      opening.onerror = () => {
        const error = opening.error;
        giveUp('refused', String((error && (error.message || error.name)) || error || 'refused'));
      };
    });
  }

  // home: the folder's path in the module's file system (a MEMFS folder the caller made).
  // changed(names): names this tab's folder gained, lost or had replaced by another tab.
  // original(name): the contents a file has when the page brings it (a bundled puzzle), or
  // null; such a file is not stored, and comes back when a stored copy is removed.
  // lost(error): the database was taken away after the load (an Unkept error).
  function create(FS, home, { changed: onChange = () => {}, original = () => null, lost = () => {} } = {}) {
    let db = null;
    const dirty = new Set();     // names changed here and not yet written
    const writing = new Set();   // names being written now (dirty again if the write fails)
    let messagesRead = 0;
    let mirroring = false;       // the folder being changed by this module, not the program
    let queue = Promise.resolve();
    const tab = Math.random().toString(36).slice(2) + Date.now().toString(36);
    const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('rupa-folder') : null;

    const keyOf = (name) => home + '/' + name;
    // A name in the folder itself (no sub-folders), from a path as the program gives it.
    function nameOf(path) {
      if (typeof path !== 'string') return null;
      const absolute = path.startsWith('/') ? path : FS.cwd().replace(/\/$/, '') + '/' + path;
      if (!absolute.startsWith(home + '/')) return null;
      const name = absolute.slice(home.length + 1);
      return name && !name.includes('/') ? name : null;
    }
    function isFile(name) {
      const found = FS.analyzePath(keyOf(name));
      return found.exists && FS.isFile(found.object.mode);
    }
    function quietly(change) {
      mirroring = true;
      try { change(); } finally { mirroring = false; }
    }
    function place(name, record) {
      quietly(() => {
        const contents = record && record.contents ? new Uint8Array(record.contents) : original(name);
        if (contents) FS.writeFile(keyOf(name), contents);
        else if (isFile(name)) FS.unlink(keyOf(name));
      });
    }
    function same(a, b) {
      return a.length === b.length && a.every((byte, i) => byte === b[i]);
    }

    function changed(path) {
      if (mirroring) return;
      const name = nameOf(path);
      if (name !== null) dirty.add(name);
    }
    // The program's writes, renames and removals mark the names they touch.
    function watch() {
      const close = FS.close, rename = FS.rename, unlink = FS.unlink;
      FS.close = function (stream) {
        const path = stream && stream.path, written = stream && (stream.flags & 3) !== 0;
        const result = close.apply(this, arguments);
        if (written) changed(path);
        return result;
      };
      FS.rename = function (from, to) {
        const result = rename.apply(this, arguments);
        changed(from);
        changed(to);
        return result;
      };
      FS.unlink = function (path) {
        const result = unlink.apply(this, arguments);
        changed(path);
        return result;
      };
    }

    async function readRecords(store, names) {
      const records = new Map();
      await Promise.all(names.map(async (name) => {
        records.set(name, await request(store.get(keyOf(name))));
      }));
      return records;
    }

    // Everything stored, into the folder. Rejects (an Unkept error) when the browser keeps
    // nothing: the folder then lasts as long as the page.
    async function load() {
      watch();
      const opened = await openDatabase();
      let keys, values;
      try {
        const store = opened.transaction(storeName, 'readonly').objectStore(storeName);
        [keys, values] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
      } catch (error) {
        // Files that cannot be read are not written over either.
        opened.close();
        throw new Unkept('refused', 'the stored files could not be read: ' +
                         String((error && (error.message || error.name)) || error));
      }
      db = opened;
      // A later page that changes the database's layout is not held up by this tab.
      db.onversionchange = () => {
        db.close();
        db = null;
        lost(new Unkept('replaced', 'a newer version of the page was opened in another tab'));
      };
      keys.forEach((key, i) => {
        const name = nameOf(String(key));
        if (name !== null && values[i] && values[i].contents) place(name, values[i]);
      });
      if (channel) channel.onmessage = (event) => received(event.data);
    }

    async function received(message) {
      if (!db || !message || message.from === tab || !Array.isArray(message.names)) return;
      const names = message.names.filter((name) => typeof name === 'string' && nameOf(keyOf(name)) === name);
      if (!names.length) return;
      let records;
      try {
        records = await readRecords(db.transaction(storeName, 'readonly').objectStore(storeName), names);
      } catch {
        ++messagesRead;
        return;  // the database went away meanwhile: this tab keeps what it has
      }
      const placed = [];
      for (const name of names) {
        // This tab's own change, not yet written (or being written, which may fail), is the
        // newer one. One made while the other's was read is written after that read: the
        // database runs a write after the reads begun before it.
        if (dirty.has(name) || writing.has(name)) continue;
        place(name, records.get(name));
        placed.push(name);
      }
      ++messagesRead;
      if (placed.length) onChange(placed);
    }

    async function writeDirty() {
      const names = Array.from(dirty);
      dirty.clear();
      if (!names.length || !db) return names;
      for (const name of names) writing.add(name);
      try {
        // A request refused at once (the connection closing, a value it cannot take) throws
        // here; one refused later aborts the transaction.
        const transaction = db.transaction(storeName, 'readwrite');
        const store = transaction.objectStore(storeName);
        for (const name of names) {
          const contents = isFile(name) ? FS.readFile(keyOf(name)) : null;
          const brought = contents && original(name);
          if (contents && !(brought && same(contents, brought))) {
            store.put({ timestamp: new Date(), mode: fileMode, contents }, keyOf(name));
          } else {
            store.delete(keyOf(name));
          }
        }
        await finished(transaction);
      } catch (error) {
        // Kept for the next write, which tries them again.
        for (const name of names) dirty.add(name);
        throw error;
      } finally {
        for (const name of names) writing.delete(name);
      }
      if (channel) channel.postMessage({ from: tab, names });
      return names;
    }

    return {
      load,
      // Writes what changed here since the last write; resolves when IndexedDB has it.
      persist() {
        const next = queue.then(writeDirty, writeDirty);
        queue = next.catch(() => {});
        return next;
      },
      pending: () => dirty.size > 0,
      // Whether IndexedDB keeps the files (false: they last until the page is closed).
      stored: () => db !== null,
      // How many of the other tabs' messages this tab has read (for tests).
      messagesRead: () => messagesRead,
      same,
      // For the page's own changes (files added and deleted), marked as the program's are.
      quietly,
    };
  }

  return { create, Unkept };
})();
