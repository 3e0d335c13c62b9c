// SPDX-License-Identifier: MIT
// page_hooks.js: what the browser tests and the web benchmark read from the page, put in by them
// (before the page's own scripts, through DevTools) and never part of the site: window.fizzTest.
"use strict";

(function () {
  const kKeptBlocks = 1 << 16;
  const hooks = { page: null, pixels: pixels };
  window.fizzTest = hooks;

  // The picture on the canvas as base64 RGBA.
  function pixels() {
    const canvas = document.getElementById("display");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, rgba: btoa(text) };
  }

  // Each draw of the picture is one put into the display's canvas.
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function () {
    if (hooks.page && this.canvas.id === "display") {
      hooks.page.frames++;
      hooks.page.rows += arguments.length >= 7 ? arguments[6] : this.canvas.height;
    }
    return put.apply(this, arguments);
  };

  // The page's object as it hands it to the program (window.Module): the text screen's rows, the
  // program's output and the blocks the CD's sound played are kept on it.
  function attach(module) {
    const page = module.fizzPage;
    if (!page || hooks.page === page) return;
    hooks.page = page;
    page.frames = 0;
    page.rows = 0;  // the rows those draws put
    page.text = "";
    page.lines = [];  // every line the text screen has shown, in order
    page.stdout = [];  // what the program wrote to its standard output
    page.firstTextAt = null;
    const publish = page.publishText;
    page.publishText = function (text) {
      if (publish) publish.call(this, text);
      this.text = text;
      for (const line of text.split("\n")) {
        if (line.trim() !== "" && !this.lines.includes(line)) this.lines.push(line);
      }
      if (this.firstTextAt === null && text.trim() !== "") this.firstTextAt = performance.now();
    };
    const print = module.print;
    module.print = function (line) {
      page.stdout.push(line.replace(/\x1b\[[0-9;]*m/g, ""));
      return print.apply(this, arguments);
    };
    // The left samples of the first and the last frame of each output block that sounded.
    const sound = page.sound;
    sound.heard = [];
    sound.tails = [];
    sound.record = function (heard, tails) {
      if (sound.heard.length + heard.length > kKeptBlocks) {
        sound.heard.splice(0, kKeptBlocks / 4);
        sound.tails.splice(0, kKeptBlocks / 4);
      }
      sound.heard.push(...heard);
      sound.tails.push(...tails);
    };
    // Every result the site's board gave.
    const board = window.fizzBoard;
    if (board && !board.lines) {
      board.lines = [];
      const tell = board.tell;
      board.tell = function (text) {
        board.lines.push(text);
        return tell.apply(this, arguments);
      };
    }
  }

  let module;
  Object.defineProperty(window, "Module", {
    configurable: true,
    enumerable: true,
    get() { return module; },
    set(value) {
      module = value;
      if (value) attach(value);
    },
  });
})();
