// SPDX-License-Identifier: MIT
// server/core/board_page.cpp: the board page, its script and style, under a strict CSP.
#include "server/core/board_page.h"

namespace server {
namespace {

// The page holds no name: the script fetches the boards and sets every name as text.
constexpr const char* kPage = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Fizzlark: the world's top ten</title>
<link rel="stylesheet" href="/board.css">
<script src="/board.js" defer></script>
</head>
<body data-site="@SITE@">
<h1>Fizzlark: the world's best runs</h1>
@TEST@<p class="about">Every run here was played again by this server before it was placed.
@PLAY@</p>
<nav>
<div id="modes" role="tablist"><button data-mode="plain" class="on">Plain</button><button data-mode="aargh">AARGH!</button></div>
<div id="speeds" role="tablist"></div>
</nav>
<h2 id="title">Plain, speed 3</h2>
<table id="board"><thead><tr><th>Place</th><th>Name</th><th>Score</th><th></th></tr></thead><tbody></tbody></table>
<p id="empty" hidden>No runs on this board yet.</p>
<p id="error" hidden></p>
</body>
</html>
)";

// show() draws the board that the variables mode and speed name; a click changes one of them and
// calls it again. Their starting values must agree with the heading and the button marked "on" in
// kPage. The old rows are cleared only once the new board has been read, so after a failure they
// stay, with the error shown below them. Names go in through textContent, so markup in a name
// appears as plain characters. The literal ends at the first closing parenthesis followed by a
// double quote, so the script must not contain that pair.
constexpr const char* kScript = R"(// The board page: one board at a time, every name set as text.
'use strict';
let mode = 'plain';
let speed = 3;
function cell(row, text) {
  const td = document.createElement('td');
  td.textContent = text;
  row.appendChild(td);
  return td;
}
async function show() {
  document.getElementById('title').textContent = (mode === 'plain' ? 'Plain' : 'AARGH!') + ', speed ' + speed;
  for (const b of document.querySelectorAll('#modes button')) b.classList.toggle('on', b.dataset.mode === mode);
  for (const b of document.querySelectorAll('#speeds button')) b.classList.toggle('on', Number(b.dataset.speed) === speed);
  const body = document.querySelector('#board tbody');
  const error = document.getElementById('error');
  try {
    const answer = await fetch('/api/v1/boards/' + mode + '/' + speed, {cache: 'no-store'});
    if (!answer.ok) throw new Error('the board answered ' + answer.status);
    const board = await answer.json();
    body.replaceChildren();
    for (const e of board.entries) {
      const row = document.createElement('tr');
      cell(row, String(e.place));
      cell(row, e.name).className = 'name';
      cell(row, String(e.score));
      const replay = '/api/v1/runs/' + Number(e.run) + '/replay';
      if (document.body.dataset.site === 'yes') {
        const link = document.createElement('a');
        link.textContent = 'watch';
        link.href = '/play/index.html?replay=' + replay;
        cell(row, '').appendChild(link);
      } else {  // no web edition here: the game plays the replay itself
        const code = document.createElement('code');
        code.textContent = 'fizzlark --replay=' + location.origin + replay;
        cell(row, '').appendChild(code);
      }
      body.appendChild(row);
    }
    document.getElementById('empty').hidden = board.entries.length > 0;
    error.hidden = true;
  } catch (e) {
    error.textContent = 'The board cannot be read now: ' + e.message;
    error.hidden = false;
  }
}
document.addEventListener('DOMContentLoaded', () => {
  const speeds = document.getElementById('speeds');
  for (let s = 1; s <= 10; ++s) {
    const b = document.createElement('button');
    b.textContent = String(s);
    b.dataset.speed = String(s);
    b.addEventListener('click', () => { speed = s; show(); });
    speeds.appendChild(b);
  }
  for (const b of document.querySelectorAll('#modes button'))
    b.addEventListener('click', () => { mode = b.dataset.mode; show(); });
  show();
});
)";

// The class names tie this to the rest: "test" comes from BoardPage, "on" and "name" from the
// script. white-space: pre on names keeps repeated spaces visible, which HTML would otherwise fold
// into one.
constexpr const char* kStyle =
    R"(body { background: #000; color: #aaa; font: 16px/1.4 monospace; margin: 2em auto; max-width: 48em; padding: 0 1em; }
h1 { color: #ff5; } h2 { color: #5ff; } a { color: #5f5; } code { color: #fff; }
.test { color: #000; background: #f55; padding: .3em .6em; }
nav button { background: #000; color: #aaa; border: 1px solid #555; font: inherit; margin: 0 .2em .4em 0; padding: .2em .6em; cursor: pointer; }
nav button.on { background: #00a; color: #fff; }
table { border-collapse: collapse; width: 100%; } th, td { text-align: left; padding: .15em .8em; }
th { color: #fff; border-bottom: 1px solid #555; } td.name { color: #fff; white-space: pre; }
#error { color: #f55; }
)";

// The page, script and style all go out through here and so share the same headers. With nosniff a
// browser refuses a script or style sheet sent under the wrong type, so type must be right.
// no-cache lets a browser keep a copy but makes it ask again before each use, unlike the no-store
// on the API's JSON.
Response Asset(const char* type, const std::string& body) {
    Response r;
    r.contentType = type;
    r.body = body;
    r.headers.push_back({"Content-Security-Policy", kBoardCsp});
    r.headers.push_back({"X-Content-Type-Options", "nosniff"});
    r.headers.push_back({"Referrer-Policy", "no-referrer"});
    r.headers.push_back({"Cache-Control", "no-cache"});
    return r;
}

}  // namespace

// Everything is closed by default-src and then opened by kind for the page's own origin;
// connect-src is what lets the script fetch the boards. base-uri, form-action and frame-ancestors
// do not fall back to default-src and so are named separately. Inline script and style are
// blocked, which is why BoardPage passes its setting to the script in a data attribute.
const char* const kBoardCsp =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

Response BoardPage(const std::optional<std::uint64_t>& testSeed, bool site) {
    std::string page = kPage;
    const auto fill = [&page](const std::string& mark, const std::string& text) {
        // Replaces the first occurrence only, so each mark must stand once in kPage. If a mark is
        // missing, find gives npos and replace throws std::out_of_range. The text goes in
        // unescaped; what is passed below is fixed wording and a number.
        page.replace(page.find(mark), mark.size(), text);
    };
    // Asks whether a seed is set, not whether it is nonzero, so a test seed of 0 still shows the
    // warning.
    fill("@TEST@", testSeed ? "<p class=\"test\">A test board: every ticket has the seed " +
                                  std::to_string(*testSeed) + ", so these runs prove nothing.</p>\n"
                            : "");
    // The script compares this with exactly 'yes' to choose between a watch link and a command
    // line for the game.
    fill("@SITE@", site ? "yes" : "no");
    fill("@PLAY@", site ? "<a href=\"/play/index.html\">Play in the browser</a>."
                        : "Watch a run with the game: <code>fizzlark --replay=</code> and the "
                          "run's replay address.");
    return Asset("text/html; charset=utf-8", page);
}

// Every path but /board.js gets the style sheet; Route calls this with just the two names.
Response BoardAsset(const std::string& path) {
    if (path == "/board.js") return Asset("text/javascript; charset=utf-8", kScript);
    return Asset("text/css; charset=utf-8", kStyle);
}

}  // namespace server
