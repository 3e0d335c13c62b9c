// SPDX-License-Identifier: MIT
// pads.js: the browser's gamepads, looked at once an animation frame while one is plugged in;
// the program maps their buttons and stick to keys as the window does.
"use strict";

(function () {
  const page = window.Module.fizzPage;
  const pads = window.Module.fizzPads = { version: 0, list: [] };
  let looking = false, seen = "", before = new Map(), kept = new Map();

  function axis(value) { return Math.max(-32767, Math.min(32767, Math.round((value || 0) * 32767))); }
  function look() {
    const list = [];
    for (const pad of navigator.getGamepads ? navigator.getGamepads() : []) {
      if (!pad || !pad.connected) continue;
      let buttons = 0;
      pad.buttons.forEach(function (b, i) { if (i < 17 && (b.pressed || b.value > 0.5)) buttons |= 1 << i; });
      // A press that ends a pause resumes the game without reaching it, as a key does.
      if (page.paused && buttons & ~(before.get(pad.index) || 0)) {
        page.resume();
        kept.set(pad.index, buttons);
      }
      before.set(pad.index, buttons);
      const held = (kept.get(pad.index) || 0) & buttons;
      kept.set(pad.index, held);
      list.push([pad.index, buttons & ~held, axis(pad.axes[0]), axis(pad.axes[1])]);
    }
    const now = JSON.stringify(list);
    if (now !== seen) {
      seen = now;
      pads.list = list;
      pads.version++;
      if (page.wake) page.wake();
    }
    looking = list.length > 0 && !page.ended;
    if (looking) requestAnimationFrame(look);
  }
  function begin() {
    if (looking) return;
    looking = true;
    requestAnimationFrame(look);
  }
  window.addEventListener("gamepadconnected", begin);
  window.addEventListener("gamepaddisconnected", begin);  // one more look lets go of its keys
})();
