// SPDX-License-Identifier: MIT
// board.js: ranked play on the board of the site this page came from, when /api/v1/ answers there:
// a ticket before the game starts (2 s at most), each game's entry sent by fetch with retries,
// the player's secret made and kept in this browser's storage, and the result in the bar with a link to the board.
"use strict";

window.fizzBoard = (function () {
  const kTicketMs = 2000;
  const kFirstRetryMs = 1000, kLastRetryMs = 60000;
  const kFirstPollMs = 50, kLastPollMs = 2000;
  const kVerdictMs = 600000;

  function api(path) { return new URL("/api/v1/" + path, location.origin).href; }
  function sleep(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
  function ordinal(n) {
    const tens = n % 100, ones = n % 10;
    const suffix = tens >= 11 && tens <= 13 ? "th" : ones === 1 ? "st" : ones === 2 ? "nd" : ones === 3 ? "rd" : "th";
    return n + suffix;
  }
  function printable(text) { return String(text).replace(/[\u0000-\u001f\u007f]/g, "?").slice(0, 200); }
  // An answer as {status, body, retryAfter}; status 0 when there was none.
  function exchange(url, init) {
    return fetch(url, init).then(function (r) {
      return r.text().then(function (text) {
        let body = null;
        try { body = JSON.parse(text); } catch (e) { body = null; }
        return { status: r.status, body: body, retryAfter: r.headers.get("Retry-After") };
      });
    }, function (e) { return { status: 0, aborted: e && e.name === "AbortError" }; });
  }
  function reason(answer) {
    const b = answer.body;
    for (const key of ["error", "reason", "message"])
      if (b && typeof b[key] === "string" && b[key] !== "") return printable(b[key]);
    return "the server answered " + answer.status;
  }
  function tokenKey(name) { return "fizzlark-board-token " + location.origin + " " + name; }
  // The name as the board tells players apart: a no-break space is a space, spaces at the ends go
  // and runs within count once, case is ignored.
  function look(name) { return name.replace(/\u00a0/g, " ").trim().replace(/ +/g, " ").toLowerCase(); }
  // The secret kept for the name as typed, else for one the board takes for the same player.
  function readToken(name) {
    try {
      const own = localStorage.getItem(tokenKey(name));
      if (own) return own;
      const prefix = tokenKey(""), wanted = look(name);
      for (let i = 0; i < localStorage.length; ++i) {
        const key = localStorage.key(i);
        if (key && key.startsWith(prefix) && look(key.slice(prefix.length)) === wanted) return localStorage.getItem(key);
      }
      return null;
    } catch (e) { return null; }
  }
  function keepToken(name, token) {
    try { localStorage.setItem(tokenKey(name), token); return true; } catch (e) { return false; }
  }
  // The secret that holds a name on the board: 256 random bits, made here and sent only to the
  // board, which keeps its hash. Kept before the first send, so a lost answer loses nothing.
  function newToken() {
    const bytes = new Uint8Array(32);
    crypto.getRandomValues(bytes);
    return Array.from(bytes, function (b) { return b.toString(16).padStart(2, "0"); }).join("");
  }

  const board = {
    ticket: null,   // {ticket, seed} while the run is ranked
    show: null,     // set by the page: show(text, link) puts a line in the bar
    queue: Promise.resolve(),     // the cuts, posted in order as their games end
    verdicts: Promise.resolve(),  // the answers on them, asked for and told in order

    tell(text) {
      if (this.show) this.show(text, "/");
    },

    // Resolves when the game may start: with a ticket, or unranked (the bar says why, when this
    // site has a board at all).
    start(query) {
      if (location.protocol !== "http:" && location.protocol !== "https:") return Promise.resolve();
      // Only a site with a board says so (fizzlark-server tells its page); offline, none answers.
      if (!document.querySelector('meta[name="fizzlark-board"]') || navigator.onLine === false) return Promise.resolve();
      const controller = new AbortController();
      const timer = setTimeout(function () { controller.abort(); }, kTicketMs);
      const self = this;
      return exchange(api("tickets"), {
        method: "POST", headers: { "Content-Type": "application/json" }, body: "{}", signal: controller.signal,
      }).then(function (a) {
        clearTimeout(timer);
        if (a.status === 0) {
          if (a.aborted) self.tell("Board: unranked: no answer within 2 s");
          return;
        }
        if (!a.body || typeof a.body !== "object") return;  // no board on this site
        if (a.status < 200 || a.status >= 300) {
          self.tell("Board: unranked: " + reason(a));
          return;
        }
        const ticket = a.body.ticket, seed = a.body.seed;
        if (typeof ticket !== "string" || ticket === "" || !Number.isSafeInteger(seed) || seed < 0) {
          self.tell("Board: unranked: the board's ticket is not one");
          return;
        }
        if (/(^|&)seed=/.test(query)) {
          self.tell("Board: unranked: the page address gives its own seed");
          return;
        }
        self.ticket = { ticket: ticket, seed: seed };
        self.tell("Ranked on " + location.host);
      });
    },

    gameEnded(name, speed, aargh, replay) {
      const ticket = this.ticket;
      if (!ticket) return;
      const self = this;
      // The board holds a cut's arrival to its run's clock: each goes out as its game ends, in
      // order, while the verdicts on the ones before are still to come.
      this.queue = this.queue.then(function () { return self.deliver(ticket, name, speed, aargh, replay); })
        .catch(function (e) { self.tell("Board: not sent: " + printable(e)); });
    },

    deliver(ticket, name, speed, aargh, replay) {
      const self = this;
      let retry = kFirstRetryMs, told = false;
      let token = readToken(name);
      if (!token) {
        token = newToken();
        if (!keepToken(name, token))
          self.tell("Board: this browser keeps no storage for the page: the player token is lost");
      }
      function post() {
        const body = { ticket: ticket.ticket, name: name, token: token, replay: replay };
        return exchange(api("runs"), {
          method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body),
        }).then(function (a) {
          if (a.status >= 200 && a.status < 300) {
            const id = a.body && (typeof a.body.id === "string" || Number.isSafeInteger(a.body.id)) ? String(a.body.id) : "";
            if (id === "") return self.tell("Board: not sent: the server's answer has no run id");
            self.verdicts = self.verdicts.then(function () { return poll(id, kFirstPollMs, 0); })
              .catch(function (e) { self.tell("Board: " + printable(e)); });
            return;
          }
          if (a.status === 0 || a.status === 408 || a.status === 429 || a.status >= 500) {
            if (!told) self.tell("Board: not sent: " + (a.status === 0 ? "server unreachable" : reason(a)));
            told = true;
            const after = /^[0-9]+$/.test(a.retryAfter || "") ? Math.min(Number(a.retryAfter), 600) * 1000 : 0;
            const wait = after > 0 ? after : retry;
            retry = Math.min(retry * 2, kLastRetryMs);
            return sleep(wait).then(post);
          }
          self.tell("Board: rejected: " + reason(a));
        });
      }
      function poll(id, every, waited) {
        return sleep(every).then(function () {
          return exchange(api("runs/" + encodeURIComponent(id)), { method: "GET" });
        }).then(function (a) {
          const next = Math.min(Math.floor(every * 3 / 2), kLastPollMs);
          if (a.status === 200 && a.body && typeof a.body.status === "string") {
            if (a.body.status === "rejected")
              return self.tell("Board: rejected" + (typeof a.body.reason === "string" ? ": " + printable(a.body.reason) : ", without a reason"));
            if (a.body.status === "accepted") {
              const place = Number.isSafeInteger(a.body.place) ? a.body.place : 0;
              return self.tell(place > 0 ? "Board: " + ordinal(place) + " of speed " + speed + (aargh ? " (AARGH!)" : " (plain)")
                                         : "Board: not a place this time");
            }
          } else if (a.status !== 0 && a.status !== 408 && a.status !== 429 && a.status < 500) {
            return self.tell("Board: " + reason(a));
          }
          if (waited + every >= kVerdictMs) return self.tell("Board: sent, no verdict from the server yet");
          return poll(id, next, waited + every);
        });
      }
      return post();
    },
  };
  return board;
})();
