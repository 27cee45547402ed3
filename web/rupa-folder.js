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
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error || new Error('the write was aborted'));
    });
  }

  function openDatabase() {
    if (typeof indexedDB === 'undefined') return Promise.reject(new Error('no IndexedDB'));
    const opening = indexedDB.open(databaseName, databaseVersion);
    opening.onupgradeneeded = () => {
      const db = opening.result;
      const store = db.objectStoreNames.contains(storeName) ?
        opening.transaction.objectStore(storeName) : db.createObjectStore(storeName);
      if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
    };
    return request(opening);
  }

  // home: the folder's path in the module's file system (a MEMFS folder the caller made).
  // onChange(names): names this tab's folder gained, lost or had replaced by another tab.
  // original(name): the contents a file has when the page brings it (a bundled puzzle), or
  // null; such a file is not stored, and comes back when a stored copy is removed.
  function create(FS, home, onChange, original = () => null) {
    let db = null;
    const dirty = new Set();     // names changed here and not yet written
    let mirroring = false;       // the folder being changed by this module, not the program
    let writing = Promise.resolve();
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

    // Everything stored, into the folder. Resolves false when the browser keeps nothing.
    async function load() {
      watch();
      try {
        db = await openDatabase();
      } catch (error) {
        db = null;
        throw error;
      }
      // A later page that changes the database's layout is not held up by this tab.
      db.onversionchange = () => { db.close(); db = null; };
      const store = db.transaction(storeName, 'readonly').objectStore(storeName);
      const [keys, values] = await Promise.all([request(store.getAllKeys()), request(store.getAll())]);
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
      const records = await readRecords(db.transaction(storeName, 'readonly').objectStore(storeName), names);
      const placed = [];
      for (const name of names) {
        // This tab's own change, not yet written, is the newer one.
        if (dirty.has(name)) continue;
        place(name, records.get(name));
        placed.push(name);
      }
      if (placed.length) onChange(placed);
    }

    async function writeDirty() {
      const names = Array.from(dirty);
      dirty.clear();
      if (!names.length || !db) return names;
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
      try {
        await finished(transaction);
      } catch (error) {
        // Kept for the next try, unless a later change came meanwhile.
        for (const name of names) dirty.add(name);
        throw error;
      }
      if (channel) channel.postMessage({ from: tab, names });
      return names;
    }

    return {
      load,
      // Writes what changed here since the last write; resolves when IndexedDB has it.
      persist() {
        const next = writing.then(writeDirty, writeDirty);
        writing = next.catch(() => {});
        return next;
      },
      pending: () => dirty.size > 0,
      // Whether IndexedDB keeps the files (false: they last until the page is closed).
      stored: () => db !== null,
      same,
      // For the page's own changes (files added and deleted), marked as the program's are.
      quietly,
    };
  }

  return { create };
})();
