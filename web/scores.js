// SPDX-License-Identifier: MIT
// scores.js: the game directory shared by the page's tabs. Each tab writes to the browser's
// storage only what it changed itself since it last looked, under a Web Lock, and takes in what
// the others stored without losing its own; the other tabs are told of each store.
"use strict";

(function () {
  const page = window.Module.fizzPage;
  const kLock = "fizzlark-game-directory";
  const kRoot = "/game";
  let chain = Promise.resolve();
  let unlock = null;
  // Each file as this tab and the storage last agreed on it (its time), and the folders known
  // to both: a file whose time differs on one side changed on that side.
  const agreed = new Map();
  const folders = new Set();

  function localSet() {
    const files = new Map(), dirs = [];
    const look = [kRoot];
    while (look.length) {
      const dir = look.pop();
      for (const name of FS.readdir(dir)) {
        if (name === "." || name === "..") continue;
        const path = dir + "/" + name;
        const stat = FS.stat(path);
        if (FS.isDir(stat.mode)) {
          dirs.push(path);
          look.push(path);
        } else if (FS.isFile(stat.mode)) {
          files.set(path, stat.mtime.getTime());
        }
      }
    }
    return { files: files, dirs: dirs };
  }
  function changedHere(local, path) {
    return local.files.has(path) ? local.files.get(path) !== agreed.get(path) : agreed.has(path);
  }

  function withStore(mode, work) {
    return new Promise(function (resolve, reject) {
      IDBFS.getDB(kRoot, function (err, db) {
        if (err) return reject(err);
        let transaction;
        try {
          transaction = db.transaction([IDBFS.DB_STORE_NAME], mode);
        } catch (e) {
          return reject(e);
        }
        let result;
        transaction.oncomplete = function () { resolve(result); };
        transaction.onerror = transaction.onabort = function (e) {
          if (e && e.preventDefault) e.preventDefault();
          reject(transaction.error || new Error("the browser's storage refused"));
        };
        try {
          work(transaction.objectStore(IDBFS.DB_STORE_NAME), function (value) { result = value; });
        } catch (e) {
          transaction.abort();  // nothing of it is written
        }
      });
    });
  }
  // What is stored, taken into memory: a file the other tabs changed replaces this tab's copy
  // unless this tab changed it too (its change goes out with its next store), and a file they
  // removed goes unless this tab changed it.
  function pull() {
    return withStore("readonly", function (store, done) {
      const entries = new Map();
      const cursor = store.openCursor();
      cursor.onsuccess = function () {
        const at = cursor.result;
        if (!at) return done(entries);
        entries.set(String(at.key), at.value);
        at.continue();
      };
    }).then(function (entries) {
      const local = localSet();
      const paths = Array.from(entries.keys()).sort();  // folders before what is in them
      for (const path of paths) {
        if (!path.startsWith(kRoot + "/")) continue;
        const entry = entries.get(path);
        if (FS.isDir(entry.mode)) {
          if (!local.dirs.includes(path)) FS.mkdirTree(path, entry.mode);
          folders.add(path);
          continue;
        }
        if (!FS.isFile(entry.mode)) continue;
        const time = entry.timestamp.getTime();
        if (time === agreed.get(path) || changedHere(local, path)) continue;
        FS.writeFile(path, entry.contents, { canOwn: true });
        FS.utime(path, time, time);
        agreed.set(path, time);
      }
      for (const [path, time] of local.files) {
        if (entries.has(path) || time !== agreed.get(path)) continue;
        FS.unlink(path);
        agreed.delete(path);
      }
    });
  }

  // This tab's own changes since it last looked, written; the rest of the storage left alone.
  function push() {
    const local = localSet();
    const put = [], gone = [];
    for (const dir of local.dirs.sort()) {
      if (!folders.has(dir)) put.push(dir);
    }
    for (const path of local.files.keys()) {
      if (changedHere(local, path)) put.push(path);
    }
    for (const path of agreed.keys()) {
      if (!local.files.has(path)) gone.push(path);
    }
    if (!put.length && !gone.length) return Promise.resolve();
    return withStore("readwrite", function (store) {
      for (const path of put) {
        const stat = FS.stat(path);
        const entry = { timestamp: stat.mtime, mode: stat.mode };
        if (FS.isFile(stat.mode)) entry.contents = FS.readFile(path);
        store.put(entry, path);
      }
      for (const path of gone) store.delete(path);
    }).then(function () {
      for (const path of put) {
        if (local.files.has(path)) agreed.set(path, local.files.get(path));
        else folders.add(path);
      }
      for (const path of gone) agreed.delete(path);
    });
  }

  // The storage taken in (load) or this tab's changes written to it, one at a time: two in
  // flight could cross.
  page.sync = function (load) {
    // Without storage the folder lives in memory only (IDBFS would stop the program).
    if (page.storageOff) return Promise.reject(new Error("this browser keeps no storage for the page"));
    const next = chain.then(load ? pull : push);
    chain = next.catch(function () {});
    return next;
  };

  // Resolves once this tab holds the lock and its memory holds what is stored now, so the
  // game's editor merges into the newest table, as the desktop does under flock.
  page.lockGameDirectory = function () {
    if (page.storageOff) return Promise.resolve();
    const reread = function () { return page.sync(true).catch(function () {}); };
    if (!navigator.locks) return reread();
    return new Promise(function (resolve) {
      navigator.locks.request(kLock, function () {
        return new Promise(function (release) {
          unlock = release;
          reread().then(resolve);
        });
      }).catch(function () { resolve(); });
    });
  };

  const channel = window.BroadcastChannel ? new BroadcastChannel(kLock) : null;
  page.unlockGameDirectory = function (stored) {
    if (unlock) unlock();
    unlock = null;
    if (stored && channel) channel.postMessage("stored");
  };
  // Another tab stored: this one takes it in (the game reads its table after every game),
  // unless it is saving itself, when its own read under the lock comes first anyway.
  if (channel) {
    channel.onmessage = function () {
      if (page.storageOff || !page.running || unlock) return;
      page.sync(true).catch(function () {});
    };
  }
})();
