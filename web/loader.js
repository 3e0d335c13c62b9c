// SPDX-License-Identifier: MIT
// loader.js: the game's files fetched together with a progress line; a failure says so plainly.
"use strict";

(function () {
  const page = window.Module.fizzPage;
  const retry = document.getElementById("retry");
  const progress = new Map();  // name: [bytes so far, bytes in all or 0]
  let offline = false;  // a fetch got no answer at all

  const bar = document.getElementById("load-progress"), left = document.getElementById("load-left");
  function show() {
    let got = 0, total = 0;
    for (const [have, all] of progress.values()) {
      got += all ? Math.min(have, all) : have;
      total += all;
    }
    if (!page.loading) return;
    if (total) {
      bar.value = Math.min(got, total) / total;
      left.textContent = Math.max(0, Math.round((total - got) / 1024)) + " KB left";
    }
    page.status("load", total ? "Loading the game: " + Math.round(got / 1024) + " of " + Math.round(total / 1024) + " KB"
                              : "Loading the game...");
  }

  // The bytes of one file, or null for a missing optional one (the game names what is missing).
  function fetchBytes(name, required) {
    function refused(reason) {
      if (required) throw new Error(name + " " + reason);
      return null;
    }
    return fetch(name).then(function (response) {
      if (response.status === 404) return refused("was not found on the server (it answered 404 Not Found)");
      if (!response.ok) return refused("was refused by the server (it answered " + response.status + ")");
      const total = Number(response.headers.get("Content-Length")) || 0;
      progress.set(name, [0, total]);
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function (bytes) { return new Uint8Array(bytes); });
      }
      const reader = response.body.getReader();
      const chunks = [];
      let got = 0;
      function pump() {
        return reader.read().then(function (part) {
          if (part.done) {
            const bytes = new Uint8Array(got);
            let at = 0;
            for (const chunk of chunks) {
              bytes.set(chunk, at);
              at += chunk.length;
            }
            return bytes;
          }
          chunks.push(part.value);
          got += part.value.length;
          progress.set(name, [got, total]);
          show();
          return pump();
        });
      }
      return pump();
    }, function () {
      offline = true;
      return refused("could not be fetched");
    });
  }

  function fail(reason) {
    if (page.loadFailed) return;
    page.loadFailed = true;
    page.loading = false;
    page.status("load", "The game could not be loaded (" + reason + "). " +
                        (offline ? "Check the connection and press Retry." : "Press Retry; if it stays so, the site is incomplete."));
    left.textContent = "Not loaded";
    retry.hidden = false;
    retry.focus();
  }
  retry.addEventListener("click", function () { location.reload(); });

  page.loading = true;
  show();
  page.shipped = Promise.all(["fizzlark.002", "fizzlark.003"].map(function (name) {
    return fetchBytes(name, false).then(function (bytes) { return [name, bytes]; }, function () { return [name, null]; });
  }));
  const wasm = fetchBytes("fizzlark.wasm", true);
  window.Module.instantiateWasm = function (imports, done) {
    wasm.then(function (bytes) { return WebAssembly.instantiate(bytes, imports); }).then(function (made) {
      page.loading = false;
      page.status("load", null);
      document.body.classList.add("loaded");
      done(made.instance, made.module);
    }, function (e) { fail(e && e.message ? e.message : String(e)); });
    return {};
  };
  const script = document.createElement("script");
  script.src = "fizzlark.js";
  script.onerror = function () { fail("fizzlark.js could not be fetched"); };
  document.body.appendChild(script);
})();
