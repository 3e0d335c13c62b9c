// SPDX-License-Identifier: MIT
// replays.js: replays on the page: one watched (a chosen file, or ?replay= from this site), the
// run's replay to download after a game, and the top-ten replays this browser keeps.
"use strict";

window.fizzReplays = window.Module.fizzReplays = (function () {
  const page = window.Module.fizzPage;
  const $ = function (id) { return document.getElementById(id); };
  const download = $("download-replay"), panel = $("replays"), list = $("kept-replays"), chooser = $("replay-file");
  const kStash = "fizzlark-watch", kRun = "/run/this.replay", kKept = "/game/replays";
  const kMostBytes = 16 << 20;  // what the program reads
  let offered = null, links = [], watched = null;

  function stamp() { return new Date().toISOString().slice(0, 19).replace(/\D/g, ""); }
  function url(text) {
    const href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
    links.push(href);
    return href;
  }
  function save(name, text) {
    const a = document.createElement("a");
    a.href = url(text);
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
  }
  function offer(name, text, what) {
    offered = { name: name, text: text };
    download.title = what;
    download.hidden = false;
  }
  download.addEventListener("click", function () {
    if (offered) save(offered.name, offered.text);
    $("screen").focus();  // the game's keys go on reaching it
  });

  // The program reads the replay from its memory before it starts; a name of letters and digits.
  function hold(name, text, what) {
    try { FS.mkdir("/watch"); } catch (e) {}
    const path = "/watch/" + (name.replace(/[^\w.-]/g, "_").slice(-60) || "replay");
    FS.writeFile(path, text);
    page.replay = path;
    watched = { name: name, text: text };
    page.status("replay", "Watching " + (what || "the replay " + name) + " (Esc stops)");
  }
  // Watched after a reload, as a disc is chosen: the game looks at its options once.
  function watch(name, text, more) {
    try {
      sessionStorage.setItem(kStash, JSON.stringify({ name: name, text: text }));
    } catch (e) {
      page.status("replay", "The replay " + name + " is too large to watch here (" + Math.round(text.length / 1024) +
                  " KB); play it with fizzlark --replay=FILE");
      return;
    }
    // The replay brings its seed, word and memory: of the address only the picture's options stay.
    const kept = location.search.slice(1).split("&").filter(function (p) { return /^(scale=|vram-cost=|no-aspect$)/.test(p); });
    if (more) kept.push(...more);
    location.replace(location.pathname + (kept.length ? "?" + kept.join("&") : ""));
  }
  chooser.addEventListener("change", function () {
    const file = chooser.files[0];
    if (!file) return;
    if (file.size > kMostBytes) {
      page.status("replay", "The replay " + file.name + " is larger than 16 MiB: not one of ours");
      return;
    }
    file.text().then(function (text) { watch(file.name, text); },
                     function () { page.status("replay", "The replay " + file.name + " could not be read"); });
  });

  // The kept replays, by speed and place, each with its entry's name, to download or watch.
  function show() {
    links.forEach(URL.revokeObjectURL);
    links = [];
    let names = [];
    try { names = FS.readdir(kKept).filter(function (n) { return /^speed\d\d-place\d\d-score\d{5}-.*\.replay$/.test(n); }); } catch (e) {}
    list.replaceChildren(...names.sort().map(function (name) {
      const text = FS.readFile(kKept + "/" + name, { encoding: "utf8" });
      // Its last event is the entry it was kept for; the name is quoted as the format quotes words.
      const entry = / entry (\d+) (\d+) (\d+) "((?:[^"\\]|\\.)*)"\noutcome\n/.exec(text) || [];
      const who = (entry[4] || "?").replace(/\\(x[0-9a-f]{2}|.)/g, function (m, c) {
        return c.length === 3 ? String.fromCharCode(parseInt(c.slice(1), 16)) : c;
      });
      const row = document.createElement("li");
      row.textContent = "Speed " + Number(entry[1]) + ", place " + Number(entry[2]) + ": " + who + ", " + Number(entry[3]) + " ";
      const get = document.createElement("a");
      get.href = url(text);
      get.download = name;
      get.textContent = "download";
      const see = document.createElement("button");
      see.type = "button";
      see.textContent = "watch";
      see.addEventListener("click", function () { watch(name, text); });
      row.append(get, " ", see);
      return row;
    }));
    if (!names.length) list.textContent = "None yet: a game that earns a top-ten place keeps its replay here.";
  }
  // A dialog: the game waits while it is open, no key reaches it from behind, Esc closes it and
  // the keys go back to the picture.
  function open() {
    panel.hidden = false;
    page.dialog = panel;
    page.pause();
    show();
    (list.querySelector("a, button") || $("replay-file")).focus();
  }
  function close() {
    panel.hidden = true;
    page.dialog = null;
    $("screen").focus();
  }
  panel.addEventListener("keydown", function (event) {
    if (event.key !== "Escape") return;
    event.preventDefault();
    close();
  });
  $("watch").addEventListener("click", function () {
    if (panel.hidden) open();
    else close();
  });
  $("close-replays").addEventListener("click", close);

  return {
    // Resolves true when the run is to watch a replay: one chosen before the reload, or the
    // address's (this site's only, so a link cannot make the page fetch from elsewhere).
    start() {
      try { FS.mkdir("/run"); } catch (e) {}
      let held = null;
      try {
        held = JSON.parse(sessionStorage.getItem(kStash) || "null");
        sessionStorage.removeItem(kStash);
      } catch (e) {}
      if (held) {
        hold(held.name, held.text);
        page.replayChosen = true;
        return Promise.resolve(true);
      }
      const address = new URLSearchParams(location.search).get("replay");
      if (address === null) return Promise.resolve(false);
      let from = null;
      try { from = new URL(address, location.href); } catch (e) {}
      function refuse(why) {
        page.status("replay", "Not watched: " + why + "; the game plays instead");
        return false;
      }
      if (!from || from.origin !== location.origin)
        return Promise.resolve(refuse("replays are watched from this site only, and " + address + " is not on it"));
      return fetch(from.href, { mode: "same-origin", credentials: "same-origin" }).then(function (answer) {
        if (!answer.ok) throw new Error("the site answered " + answer.status);
        return answer.text();
      }).then(function (text) {
        if (text.length > kMostBytes) throw new Error("it is larger than 16 MiB");
        // A board's runs/ID/replay is named by its run.
        const parts = from.pathname.split("/").filter(Boolean);
        const run = parts.length >= 3 && parts[parts.length - 1] === "replay" && parts[parts.length - 3] === "runs";
        hold(parts[parts.length - 1] || "replay", text, run ? "the replay of run " + parts[parts.length - 2] : null);
        return true;
      }).catch(function (e) { return refuse(address + " could not be fetched (" + (e.message || e) + ")"); });
    },
    // Watching again from a time (seconds) at a speed: the same replay after a reload.
    rewatch(fromSeconds, speed) {
      if (!watched) return;
      watch(watched.name, watched.text, ["from=" + fromSeconds.toFixed(3), "speed=" + encodeURIComponent(speed)]);
    },
    // A game earned a top-ten place: its replay up to that entry.
    gameKept(text) {
      offer("fizzlark-game-" + stamp() + ".replay", text, "The replay of the game that earned a top-ten place");
    },
    // The run is over: the whole of it, as --record writes it.
    ended() {
      page.status("replay", null);  // the program's own line says how the watch ended
      try {
        offer("fizzlark-run-" + stamp() + ".replay", FS.readFile(kRun, { encoding: "utf8" }), "The replay of the whole run");
      } catch (e) {}
      if (!panel.hidden) show();
    },
  };
})();
