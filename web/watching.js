// SPDX-License-Identifier: MIT
// watching.js: the controls of a watched replay: its buttons and seek bar to the program's
// watch, the watch's line and time back to them, and a seek back as a reload from that time.
"use strict";

window.fizzWatch = window.Module.fizzWatch = (function () {
  const $ = function (id) { return document.getElementById(id); };
  const panel = $("watch-controls"), line = $("watch-line"), bar = $("watch-seek"), pause = $("watch-pause");
  const queue = [];
  let dragging = false;
  // A paused watch waits for the page: a command wakes it.
  const send = function (command) {
    queue.push(command);
    const page = window.Module.fizzPage;
    if (page && page.wake) page.wake();
  };

  panel.querySelectorAll("button[data-command]").forEach(function (button) {
    button.addEventListener("click", function () {
      send(Number(button.dataset.command));
      $("screen").focus();  // Esc and the other keys go on reaching the watch
    });
  });
  bar.addEventListener("input", function () { dragging = true; });
  bar.addEventListener("change", function () {
    dragging = false;
    send({ seek: Math.max(1, Number(bar.value)) });
  });

  return {
    // The program's line, where the run is and how long it is, in ms.
    // Only what changed is written: each write has the page laid out and drawn again, a few
    // times a second for as long as a watch stands paused.
    show(text, nowMs, lengthMs, paused) {
      const set = function (element, key, value) { if (element[key] !== value) element[key] = value; };
      set(panel, "hidden", false);
      set(line, "textContent", text);
      set(bar, "max", String(Math.max(1, Math.round(lengthMs))));
      if (!dragging) set(bar, "value", String(Math.round(nowMs)));
      set(pause, "textContent", paused ? "Play" : "Pause");
    },
    // The next command for the program: a number, {seek: ms}, or null.
    take() { return queue.length ? queue.shift() : null; },
    // Back in the run: the page watches again from there, at the same speed.
    rewind(fromMs, speed) { window.fizzReplays.rewatch(fromMs / 1000, speed); },
  };
})();
