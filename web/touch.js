// SPDX-License-Identifier: MIT
// touch.js: the game under fingers: the picture's halves, a tap, the small keys and the name field.
"use strict";

(function () {
  const page = window.Module.fizzPage;
  const screen = document.getElementById("screen");
  const nameField = document.getElementById("name-field");
  const kTapMs = 300;    // shorter than this, and still, a touch is a tap
  const kTapMove = 24;   // CSS pixels a tap may wander
  const kStrokeMs = 70;  // a key stroke held this long: the game polls its key table, it sees it

  function useTouch() { document.body.classList.add("touch"); }
  if (window.matchMedia && matchMedia("(pointer: coarse)").matches) useTouch();

  // Keys held by fingers, counted: two fingers on one half hold one key until both are up.
  const held = new Map();
  function hold(code, by) {
    const count = (held.get(code) || 0) + by;
    held.set(code, Math.max(0, count));
    if (by > 0 && count === 1) page.pushKey(code, true, false);
    if (by < 0 && count === 0) page.pushKey(code, false, false);
  }

  // Strokes one after another, so a name's letters arrive as typed: each press held long
  // enough to be seen, each release before the next press.
  const strokes = [];
  let stroking = false;
  function stroke(codes) {
    strokes.push(codes);
    if (!stroking) nextStroke();
  }
  function nextStroke() {
    const codes = strokes.shift();
    if (!codes) {
      stroking = false;
      return;
    }
    stroking = true;
    for (const code of codes) page.pushKey(code, true, false);
    // The key comes up first and Shift a stroke later: the game looks at Shift after the key,
    // and may nap between the two looks until the page's next key event.
    const key = codes[codes.length - 1], held = codes.slice(0, -1);
    setTimeout(function () {
      page.pushKey(key, false, false);
      setTimeout(function () {
        for (const code of held.reverse()) page.pushKey(code, false, false);
        setTimeout(nextStroke, kStrokeMs);
      }, held.length > 0 ? kStrokeMs : 0);
    }, kStrokeMs);
  }

  // The name the game is reading: how long it is, as far as the page's keys went, so a tap on an
  // empty name brings up the keyboard instead of saving nothing.
  let typing = false, nameLength = 0;
  const kNameKey = /^(Key[A-Z]|Digit[0-9]|Space|Minus|Slash|Comma|Period)$/;
  const push = page.pushKey;
  page.pushKey = function (code, pressed, repeat) {
    if (typing && pressed && !repeat) {
      if (code === "Backspace") nameLength = Math.max(0, nameLength - 1);
      else if (kNameKey.test(code)) nameLength = Math.min(11, nameLength + 1);
    }
    return push.call(page, code, pressed, repeat);
  };
  // Focused at once, the field brings up a phone's keyboard where the browser lets a page do so
  // from the last tap; the name entered, it lets go, so the keyboard goes away.
  page.setTyping = function (on) {
    typing = on;
    nameLength = 0;
    document.body.classList.toggle("typing", on);
    if (on && document.body.classList.contains("touch")) nameField.focus({ preventScroll: true });
    if (!on && document.activeElement === nameField) {
      nameField.blur();
      screen.focus({ preventScroll: true });
    }
  };

  // The screen's halves are Left and Right (both halves, both keys), wherever a finger rests but
  // on a key, a field or a panel; a tap is the key the screen waits for: Up starts a game, Enter
  // says yes at the prompt and ends the name; neither does anything elsewhere.
  const fingers = new Map();
  function steers(target) {
    return !page.ended && !page.dialog && !(target && target.closest && target.closest("button, input, a, label, select, .panel, #disc-chooser"));
  }
  function half(touch) { return touch.clientX < window.innerWidth / 2 ? "ArrowLeft" : "ArrowRight"; }
  document.addEventListener("touchstart", function (event) {
    useTouch();
    if (!steers(event.target)) return;
    event.preventDefault();
    // The touch that resumes the game is not the game's, unless it stays: then it steers.
    const resuming = page.paused;
    if (resuming) {
      page.resume();
      page.sound.start();
    }
    if (!typing && document.activeElement === nameField) nameField.blur();
    for (const touch of event.changedTouches) {
      const finger = { code: half(touch), x: touch.clientX, y: touch.clientY, at: performance.now(), moved: resuming, down: !resuming };
      fingers.set(touch.identifier, finger);
      if (finger.down) hold(finger.code, 1);
      else finger.timer = setTimeout(function () {
        finger.down = true;
        hold(finger.code, 1);
      }, kTapMs);
    }
  }, { passive: false });
  document.addEventListener("touchmove", function (event) {
    let ours = false;
    for (const touch of event.changedTouches) {
      const finger = fingers.get(touch.identifier);
      if (!finger) continue;
      ours = true;
      if (Math.hypot(touch.clientX - finger.x, touch.clientY - finger.y) > kTapMove) finger.moved = true;
      const code = half(touch);
      if (code !== finger.code) {
        if (finger.down) {
          hold(finger.code, -1);
          hold(code, 1);
        }
        finger.code = code;
      }
    }
    if (ours) event.preventDefault();
  }, { passive: false });
  function lift(event, tapping) {
    let ours = false;
    for (const touch of event.changedTouches) {
      const finger = fingers.get(touch.identifier);
      if (!finger) continue;
      ours = true;
      fingers.delete(touch.identifier);
      clearTimeout(finger.timer);
      if (finger.down) hold(finger.code, -1);
      if (!tapping || finger.moved || performance.now() - finger.at >= kTapMs) continue;
      if (!typing) stroke(["ArrowUp", "Enter"]);
      else if (nameLength > 0) stroke(["Enter"]);
      else nameField.focus({ preventScroll: true });
    }
    if (!ours) return;
    event.preventDefault();
    page.sound.start();  // browsers allow sound from a touch's end
  }
  document.addEventListener("touchend", function (event) { lift(event, true); }, { passive: false });
  document.addEventListener("touchcancel", function (event) { lift(event, false); }, { passive: false });

  // The small keys: held while a finger holds them, a stroke for a click (mouse or keyboard).
  for (const button of document.querySelectorAll("button[data-key]")) {
    const code = button.dataset.key;
    let holding = false;
    button.addEventListener("touchstart", function (event) {
      event.preventDefault();
      // Behind letters still being typed it waits its turn; otherwise it is held as long as pressed.
      if (stroking) {
        stroke([code]);
        return;
      }
      holding = true;
      hold(code, 1);
    }, { passive: false });
    function up() {
      if (holding) hold(code, -1);
      holding = false;
    }
    button.addEventListener("touchend", function (event) {
      event.preventDefault();
      up();
      page.sound.start();
    }, { passive: false });
    button.addEventListener("touchcancel", up);
    button.addEventListener("click", function () { stroke([code]); });
  }

  // The name field brings up the phone's own keyboard; what it types goes to the game as the
  // keys of a PC keyboard (capitals with Shift) and the field stays empty. A real keyboard's
  // keys reach the game directly, as everywhere on the page.
  const kNameCodes = { " ": "Space", "-": "Minus", "/": "Slash", ",": "Comma", ".": "Period" };
  function codeOf(ch) {
    if (/^[a-z]$/i.test(ch)) return "Key" + ch.toUpperCase();
    if (/^[0-9]$/.test(ch)) return "Digit" + ch;
    return kNameCodes[ch] || null;
  }
  nameField.addEventListener("input", function (event) {
    if (event.inputType && event.inputType.startsWith("delete")) stroke(["Backspace"]);
    for (const ch of nameField.value) {
      const code = codeOf(ch);
      if (code) stroke(/^[A-Z]$/.test(ch) ? ["ShiftLeft", code] : [code]);
    }
    nameField.value = "";
  });
  // A phone keyboard's Enter and Backspace have no key position of its own (and the field is
  // empty, so a Backspace changes nothing in it).
  nameField.addEventListener("keydown", function (event) {
    if ((event.key === "Enter" || event.key === "Backspace") && !event.code) {
      event.preventDefault();
      stroke([event.key]);
    }
  });
  nameField.addEventListener("focus", useTouch);
})();
