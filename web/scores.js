// SPDX-License-Identifier: MIT
// scores.js: the game directory shared by the page's tabs: each save under a Web Lock, the
// stored folder read again first, the other tabs told of the new one.
"use strict";

(function () {
  const page = window.Module.fizzPage;
  const kLock = "fizzlark-game-directory";
  let chain = Promise.resolve();
  let unlock = null;

  // IndexedDB to memory (load) or back (store), one at a time: two in flight could cross.
  page.sync = function (load) {
    const next = chain.then(function () {
      return new Promise(function (resolve, reject) {
        try {
          FS.syncfs(load, function (err) { if (err) reject(err); else resolve(); });
        } catch (e) {
          reject(e);
        }
      });
    });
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
  // Another tab stored: this one reads the folder again (the game reads its table after every
  // game), unless it is saving itself, when its own read under the lock comes first anyway.
  if (channel) {
    channel.onmessage = function () {
      if (page.storageOff || !page.running || unlock) return;
      page.sync(true).catch(function () {});
    };
  }
})();
