// SPDX-License-Identifier: MIT
// page.js: the page around the game: canvas drawing, keys, storage, the end of a run.
"use strict";

(function () {
  const screen = document.getElementById("screen");
  const canvas = document.getElementById("display");
  // Drawn as the machine hands each frame over, not at the browser's next animation frame: the
  // canvas shows it without the compositor's own copy of the page (desynchronized), and the
  // page schedules no frames of its own.
  const context = canvas.getContext("2d", { desynchronized: true });
  const message = document.getElementById("message");
  const again = document.getElementById("again");
  const fullscreen = document.getElementById("fullscreen");
  const chooseDisc = document.getElementById("choose-disc");
  const discChooser = document.getElementById("disc-chooser");
  const discFiles = document.getElementById("disc-files");
  const noDisc = document.getElementById("no-disc");
  const spoken = document.getElementById("spoken");

  // The picture the machine scaled to the canvas's own size: a view of its memory, remade only
  // when that memory or the picture's size changes.
  let frame = null;  // [address, width, height]
  let image = null;
  let aspect = true;
  let fixedScale = 0;
  let area = null;
  let shownDpr = 0;

  // F1..F10 and F12 stay the browser's (help, find, reload, address bar, developer tools).
  const browserKeys = new Set(["F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F12"]);

  // The CD drive's sound: 44,100 Hz 16-bit stereo the game queues from its waits. An
  // AudioWorklet plays it on the browser's audio thread; where there is none, a ScriptProcessorNode
  // drains a ring here. A browser lets it start on a key press only.
  const kRingFrames = 2 * 44100;
  const kAheadFrames = 44100 / 2;
  const sound = {
    opened: false,
    context: null,
    node: null,
    worklet: false,  // the node is an AudioWorkletNode, which holds the queue itself
    ready: false,
    ring: null,
    read: 0,  // frames taken and queued so far (for the worklet: played or dropped, as it last said)
    dropped: 0,  // the worklet drops everything queued before this
    write: 0,
    phase: 0,
    step: 1,
    record: null,  // a browser test's: given the first and last left sample of each block heard
    open() {
      this.opened = true;
    },
    start() {
      if (!this.opened || this.context) return;
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) {
        this.opened = false;
        say("This browser has no Web Audio: the CD plays silently.");
        return;
      }
      try { this.context = new Context({ sampleRate: 44100 }); } catch (e) { this.context = new Context(); }
      this.step = 44100 / this.context.sampleRate;  // 1 but where the browser insists on its own rate
      this.context.resume().catch(function () {});
      if (!this.context.audioWorklet || !window.AudioWorkletNode) {
        this.startProcessor();
        return;
      }
      this.context.audioWorklet.addModule("sound_worklet.js").then(() => {
        if (this.context.state === "closed") return;
        this.node = new AudioWorkletNode(this.context, "fizz-sound", {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
          processorOptions: { step: this.step, record: !!this.record },
        });
        this.node.port.onmessage = (event) => {
          const said = event.data;
          this.read = Math.max(this.read, said.removed);
          if (this.record) this.record(said.heard, said.tails);
        };
        this.node.connect(this.context.destination);
        this.worklet = true;
        this.ready = true;
      }, () => this.startProcessor());
    },
    startProcessor() {
      this.ring = new Int16Array(kRingFrames * 2);
      this.node = this.context.createScriptProcessor(2048, 0, 2);
      this.node.onaudioprocess = (event) => this.render(event.outputBuffer);
      this.node.connect(this.context.destination);
      this.ready = true;
    },
    wanted() {
      if (!this.ready || this.context.state !== "running") return 0;
      return Math.max(0, kAheadFrames - (this.write - Math.max(this.read, this.dropped)));
    },
    queue(stereo) {
      const frames = stereo.length / 2;
      if (this.worklet) {
        const copy = stereo.slice();
        this.node.port.postMessage(copy, [copy.buffer]);
        this.write += frames;
        return;
      }
      const at = this.write % kRingFrames;
      const first = Math.min(frames, kRingFrames - at);
      this.ring.set(stereo.subarray(0, first * 2), at * 2);
      this.ring.set(stereo.subarray(first * 2), 0);
      this.write += frames;
    },
    drop() {
      if (this.worklet) {
        this.dropped = this.write;
        this.node.port.postMessage("drop");
        return;
      }
      this.read = this.write;
    },
    hold(held) {
      if (!this.context) return;
      (held ? this.context.suspend() : this.context.resume()).catch(function () {});
    },
    // The ScriptProcessorNode's block.
    render(buffer) {
      const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
      const sounding = this.write > this.read;
      const first = sounding ? this.ring[(this.read % kRingFrames) * 2] : 0;
      for (let i = 0; i < left.length; i++) {
        if (this.write <= this.read) {
          left[i] = right[i] = 0;
          continue;
        }
        const k = (this.read % kRingFrames) * 2;
        left[i] = this.ring[k] / 32768;
        right[i] = this.ring[k + 1] / 32768;
        this.phase += this.step;
        const whole = Math.floor(this.phase);
        this.phase -= whole;
        this.read = Math.min(this.write, this.read + whole);
      }
      if (sounding && this.record) this.record([first], [Math.round(left[left.length - 1] * 32768)]);
    },
    close() {
      this.opened = false;
      if (this.context) this.context.close().catch(function () {});
    },
  };

  const page = {
    sound: sound,
    disc: "",  // the chosen cue sheet in the page's memory
    keys: [],
    gameKeys: new Set(),
    errors: [],  // the program's own error lines
    ended: false,
    exitCode: null,

    offerKey(code) { this.gameKeys.add(code); },
    board: null,  // the site's board ticket, while the run is ranked there
    boardGameEnded(name, speed, aargh, replay) { fizzBoard.gameEnded(name, speed, aargh, replay); },
    // A key event for the game from anywhere on the page (keyboard, touch, on-screen keys).
    pushKey(code, pressed, repeat) {
      if (this.ended) return;
      this.keys.push({ code: code, flags: (pressed ? 1 : 0) | (repeat ? 2 : 0) });
      if (this.wake) this.wake();
    },
    // While the page is hidden or has no keyboard the machine's waits do not return, and its
    // clock leaves that time out.
    running: false,
    paused: false,
    pausedAt: 0,
    heldMs: 0,
    resumed: null,
    pause() {
      if (!this.running || this.ended || this.paused) return;
      // No one stops a ranked game to think: in play it goes on, held only where it waits.
      if (this.board && !this.waiting) {
        this.holdWhenWaiting = true;
        status("pause", "Ranked: the game goes on");
        return;
      }
      this.holdWhenWaiting = false;
      this.paused = true;
      this.pausedAt = performance.now();
      document.body.classList.add("paused");
      status("pause", "Paused: tap or press a key");
      sound.hold(true);
    },
    resume() {
      if (!this.paused || this.dialog) return;
      this.paused = false;
      this.heldMs += performance.now() - this.pausedAt;
      document.body.classList.remove("paused");
      status("pause", null);
      sound.hold(false);
      if (this.resumed) this.resumed();
    },
    // All the time held so far, the present pause too.
    held() { return this.heldMs + (this.paused ? performance.now() - this.pausedAt : 0); },
    // The game only reads keys (a start screen, the name, the prompt), or it plays.
    setWaiting(waiting) {
      document.body.classList.toggle("waiting", waiting);
      this.waiting = waiting;
      // A ranked game that lost the keyboard in play is held once it waits for a key.
      if (waiting && this.holdWhenWaiting) this.pause();
    },
    waiting: false,
    holdWhenWaiting: false,
    setLayout(withAspect, scale) {
      aspect = withAspect;
      fixedScale = scale;
      area = null;
    },
    // Where the machine scales the picture to, in the display's own pixels.
    area() {
      if (!area) area = shownArea();
      return area;
    },
    showFrame(address, width, height, first, end) {
      const dpr = window.devicePixelRatio || 1;
      if (!frame || frame[1] !== width || frame[2] !== height || shownDpr !== dpr) {
        // Only a new size touches the element: its style unchanged, the page needs no layout.
        canvas.width = width;
        canvas.height = height;
        canvas.style.width = width / dpr + "px";
        canvas.style.height = height / dpr + "px";
        shownDpr = dpr;
        first = 0;
        end = height;
      }
      frame = [address, width, height];
      draw(first, end);
      if (this.installWorker) this.installWorker();
    },
    // The text screen as the game shows it, for a screen reader: blank rows left out, and kept
    // while a picture is shown.
    publishText(text) {
      const said = text.split("\n").filter(function (line) { return line.trim() !== ""; }).join("\n");
      if (said !== "") spoken.textContent = said;
    },
    storageRefused() {
      if (this.storageOff) return;
      this.storageOff = true;
      say("This browser keeps no storage for the page: scores last for this visit only.");
    },
  };

  // The bar's status: one line per topic (a note, the pause, a replay's check...), in the order
  // the topics first spoke; a topic's new text replaces its old, null removes it.
  const statusLines = new Map();
  let takeUpdate = null;
  function status(topic, text) {
    if (text === null || text === undefined) statusLines.delete(topic);
    else statusLines.set(topic, text);
    message.replaceChildren(...Array.from(statusLines.entries(), function ([key, line]) {
      const div = document.createElement("div");
      div.textContent = line;
      if (key === "board") {  // a board's result links to the board
        const link = document.createElement("a");
        link.href = "/";
        link.target = "_blank";  // the game goes on in its own tab
        link.rel = "noopener";
        link.textContent = "see the board";
        div.append(" ", link);
      }
      if (key === "update") {  // a new version, taken on a tap
        const button = document.createElement("button");
        button.type = "button";
        button.id = "reload";
        button.textContent = "reload";
        button.addEventListener("click", function () { if (takeUpdate) takeUpdate(); });
        div.append(" ", button);
      }
      return div;
    }));
  }
  page.status = status;
  fizzBoard.show = function (text) { status("board", text); };
  function say(line) {
    const before = statusLines.get("note");
    status("note", before ? before + "  " + line : line);
  }

  // The box the picture may fill, in the display's pixels: a fixed scale as far as it fits, or
  // the whole screen; the machine fits 4:3 (or whole-number square pixels) into it.
  function shownArea() {
    const dpr = window.devicePixelRatio || 1;
    if (fixedScale > 0) {
      // A scale larger than the page is what fits: nothing is cut off.
      const fits = Math.floor(Math.min(screen.clientWidth / 320, screen.clientHeight / (aspect ? 240 : 200)));
      const k = Math.max(1, Math.min(fixedScale, fits));
      return [Math.round(k * 320 * dpr), Math.round(k * (aspect ? 240 : 200) * dpr)];
    }
    return [Math.max(1, Math.floor(screen.clientWidth * dpr)), Math.max(1, Math.floor(screen.clientHeight * dpr))];
  }

  // The rows [first, end) that changed, from the machine's memory (it hands a frame over at most
  // once a display frame).
  function draw(first, end) {
    const [address, width, height] = frame;
    const memory = HEAPU8.buffer;  // a new one when the program's memory grew
    if (!image || image.data.buffer !== memory || image.data.byteOffset !== address || image.width !== width ||
        image.height !== height) {
      image = new ImageData(new Uint8ClampedArray(memory, address, width * height * 4), width, height);
    }
    context.putImageData(image, 0, 0, 0, first, width, end - first);
  }

  // A new size (of the window, or of the room the keys leave): the machine draws the picture
  // again at once, or within a frame of play.
  function resized() {
    area = null;
    if (page.wake) page.wake();
  }
  window.addEventListener("resize", resized);
  if (window.ResizeObserver) new ResizeObserver(resized).observe(screen);

  function toggleFullscreen() {
    // The whole page: the keys and the name field come along.
    const whole = document.documentElement;
    if (document.fullscreenElement) document.exitFullscreen();
    else if (whole.requestFullscreen) whole.requestFullscreen().catch(function () {});
    screen.focus();
  }
  fullscreen.addEventListener("click", toggleFullscreen);
  // Play again: the same address, less the options the program refused; a refused disc goes
  // back to the chooser with its reason.
  again.addEventListener("click", function () {
    // A chosen replay was for one run only.
    if (page.exitCode !== 64 || page.replayChosen) {
      location.reload();
      return;
    }
    const said = page.errors.join(" ");
    const parts = location.search.replace(/^\?/, "").split("&").filter(Boolean);
    const named = parts.filter(function (part) {
      const name = decodeURIComponent(part.split("=")[0]);
      return said.includes("--" + name) || said.includes("'" + name + "'");
    });
    let hash = "";
    if (named.length === 0 && page.disc) {
      sessionStorage.removeItem(kDiscKey);
      sessionStorage.setItem(kDiscError, said);
      hash = "#disc";
    }
    const kept = named.length > 0 || hash ? parts.filter(function (part) { return !named.includes(part); })
                                          : parts.filter(function (part) { return !part.includes("=") && part !== "no-aspect"; });
    const search = kept.length ? "?" + kept.join("&") : "";
    if (search === location.search) {
      location.hash = hash;
      location.reload();
    } else {
      location.replace(location.pathname + search + hash);
    }
  });

  function onKey(event, pressed) {
    if (page.ended) return;
    if (page.dialog) return;  // an open dialog takes every key
    if (pressed && page.paused) {
      page.resume();
      swallowed.add(event.code);
      if (page.gameKeys.has(event.code) && !browserKeys.has(event.code)) event.preventDefault();
      return;
    }
    if (!pressed && swallowed.delete(event.code)) return;
    // Tab walks the page's buttons, and a focused button or field takes its own keys; a key
    // coming up always reaches the game, so none stays held.
    if (pressed && event.code === "Tab") return;
    const target = event.target;
    if (pressed && target && target.id !== "name-field" && (target.tagName === "BUTTON" || target.tagName === "INPUT")) return;
    if (pressed) sound.start();
    if (event.code === "F11") {
      if (pressed && !event.repeat) toggleFullscreen();
      event.preventDefault();
      return;
    }
    if (!page.gameKeys.has(event.code)) return;
    page.pushKey(event.code, pressed, event.repeat);
    // The game's keys are kept from the browser, but not its own shortcuts.
    if (!event.ctrlKey && !event.metaKey && !browserKeys.has(event.code)) event.preventDefault();
  }
  screen.addEventListener("mousedown", function () { page.resume(); });
  window.addEventListener("keydown", function (event) { onKey(event, true); });
  window.addEventListener("keyup", function (event) { onKey(event, false); });
  // Keys held while the page loses the keyboard come up at once, so none stays stuck.
  // The game is held too: its clock stands still until a key (which the game never sees).
  const swallowed = new Set();
  function releaseAll() {
    page.keys.push({ code: "", flags: 4 });
    if (page.wake) page.wake();
    page.pause();
  }
  window.addEventListener("blur", releaseAll);
  // Back before a ranked game waited for a key: nothing to hold any more.
  window.addEventListener("focus", function () {
    if (!page.holdWhenWaiting) return;
    page.holdWhenWaiting = false;
    status("pause", null);
  });
  document.addEventListener("visibilitychange", function () { if (document.hidden) releaseAll(); });

  // Fetched by the loader as the program arrives; a missing one the game names itself.
  function loadShippedFiles() {
    return page.shipped.then(function (files) {
      for (const [name, bytes] of files) {
        if (bytes) FS.writeFile("/data/" + name, bytes);
      }
    });
  }

  // The chooser restarts the page with #disc, which holds the game back until a disc is chosen
  // (the game looks at its drive once, at start-up). The files stay in memory for this visit.
  chooseDisc.addEventListener("click", function () {
    location.hash = "disc";
    location.reload();
  });

  // A chosen disc stays for "Play again" and reloads of this tab: its files wait in the page's
  // cache, their names in the tab's session.
  const kDiscKey = "fizzlark-disc", kDiscError = "fizzlark-disc-error", kDiscCache = "fizzlark-disc";
  function keepDisc(files, cue) {
    if (!window.caches) return Promise.resolve();
    return caches.delete(kDiscCache).then(function () { return caches.open(kDiscCache); }).then(function (cache) {
      return Promise.all(files.map(function (file) {
        return cache.put("/disc/" + encodeURIComponent(file.name), new Response(file));
      }));
    }).then(function () {
      sessionStorage.setItem(kDiscKey, JSON.stringify({ cue: cue, names: files.map(function (f) { return f.name; }) }));
    }).catch(function () {});
  }
  function restoreDisc() {
    let kept = null;
    try { kept = JSON.parse(sessionStorage.getItem(kDiscKey) || "null"); } catch (e) {}
    if (!kept || !window.caches) return Promise.resolve();
    return caches.open(kDiscCache).then(function (cache) {
      return Promise.all(kept.names.map(function (name) {
        return cache.match("/disc/" + encodeURIComponent(name)).then(function (response) {
          if (!response) throw new Error(name + " is no longer kept");
          return response.arrayBuffer().then(function (bytes) { return [name, new Uint8Array(bytes)]; });
        });
      }));
    }).then(function (files) {
      try { FS.mkdir("/disc"); } catch (e) {}
      for (const [name, bytes] of files) FS.writeFile("/disc/" + name, bytes);
      page.disc = "/disc/" + kept.cue;
      say("CD: " + kept.cue + " (the music starts with the first key press)");
    }, function () { sessionStorage.removeItem(kDiscKey); });
  }

  function waitForDisc() {
    if (location.hash !== "#disc") return restoreDisc();
    sessionStorage.removeItem(kDiscKey);
    const refused = sessionStorage.getItem(kDiscError);
    sessionStorage.removeItem(kDiscError);
    if (refused) status("note", "The disc could not be used: " + refused);
    chooseDisc.hidden = true;
    discChooser.hidden = false;
    return new Promise(function (resolve) {
      function done() {
        discChooser.hidden = true;
        chooseDisc.hidden = false;
        status("note", null);
        history.replaceState(null, "", location.pathname + location.search);
        screen.focus();
        resolve();
      }
      noDisc.addEventListener("click", done);
      discFiles.addEventListener("change", function () {
        const files = Array.from(discFiles.files);
        const cues = files.filter(function (f) { return /\.cue$/i.test(f.name); });
        if (cues.length !== 1) {
          status("note", "Choose one .cue sheet together with the .bin files it names.");
          return;
        }
        try { FS.mkdir("/disc"); } catch (e) {}  // made by an earlier choice
        Promise.all(files.map(function (file) {
          return file.arrayBuffer().then(function (bytes) {
            FS.writeFile("/disc/" + file.name, new Uint8Array(bytes));
          });
        }).concat([keepDisc(files, cues[0].name)])).then(function () {
          page.disc = "/disc/" + cues[0].name;
          done();
          say("CD: " + cues[0].name + " (the music starts with the first key press)");
        }, function (e) {
          status("note", "The disc image could not be read: " + e);
        });
      });
    });
  }

  function loadGameDirectory() {
    return new Promise(function (resolve) {
      let available = false;
      try { available = typeof indexedDB !== "undefined" && indexedDB !== null; } catch (e) {}
      if (!available) {  // IDBFS would abort the program: the folder stays in memory
        page.storageRefused();
        resolve();
        return;
      }
      try {
        FS.mount(IDBFS, {}, "/game");
        page.sync(true).then(resolve, function () {
          page.storageRefused();
          resolve();
        });
      } catch (e) {
        page.storageRefused();
        resolve();
      }
    });
  }

  window.Module = {
    fizzPage: page,
    noExitRuntime: false,
    preRun: [function () {
      Module.addRunDependency("game-files");
      FS.mkdir("/data");
      FS.mkdir("/game");
      const query = location.search.startsWith("?") ? location.search.substring(1) : location.search;
      // A watched replay is no ranked run.
      const board = fizzReplays.start().then(function (watching) { return watching || fizzBoard.start(query); });
      Promise.all([loadShippedFiles(), loadGameDirectory(), waitForDisc(), board]).then(function () {
        page.board = fizzBoard.ticket;
        FS.chdir("/game");
        Module.removeRunDependency("game-files");
      });
    }],
    // stdout believes it is a terminal; the console gets the text without its colours.
    print: function (line) {
      console.log(line.replace(/\x1b\[[0-9;]*m/g, ""));
    },
    printErr: function (line) {
      // A watched replay's pace is for a board to check, not for the player.
      if (line.startsWith("fizzlark:") && !line.startsWith("fizzlark: replay paced:")) {
        page.errors.push(line.substring(9).trim());
        say(line.substring(9).trim());
      }
      console.info(line);  // the page says what matters in its bar
    },
    onRuntimeInitialized: function () {
      page.running = true;
      document.body.classList.add("running");
    },
    onExit: function (code) {
      page.ended = true;
      page.resume();
      page.exitCode = code;
      document.body.classList.add("ended");
      fizzReplays.ended();
      again.hidden = false;
      again.focus();
    },
    onAbort: function (what) {
      page.ended = true;
      page.loading = false;
      document.body.classList.add("ended");
      say("The game stopped: " + what);
      again.hidden = false;
    },
  };

  // Kept for offline play once installed; a file:// page or a browser without workers just loads.
  // The worker fetches the site for itself, so it starts after the first picture: on a slow
  // line it would share the line with the page's own loading.
  page.installWorker = function () {
    page.installWorker = null;
    if (!("serviceWorker" in navigator)) return;
    const workers = navigator.serviceWorker;
    const hadOne = !!workers.controller;
    workers.register("sw.js").then(function (registration) {
      // A new version installed beside the one this page runs: offered, not forced.
      function offer(worker) {
        if (!worker || !hadOne) return;
        const ready = function () {
          if (worker.state !== "installed") return;
          takeUpdate = function () {
            workers.addEventListener("controllerchange", function () { location.reload(); });
            worker.postMessage("take-over");
          };
          status("update", "A new version is ready:");
        };
        worker.addEventListener("statechange", ready);
        ready();
      }
      offer(registration.waiting);
      registration.addEventListener("updatefound", function () { offer(registration.installing); });
    }).catch(function () {});
  };
  document.getElementById("controls").hidden = false;  // its buttons work only with the script
  screen.focus();
})();
