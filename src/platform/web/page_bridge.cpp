// SPDX-License-Identifier: MIT
// platform/web/page_bridge.cpp: the calls into the page's script; each one is short and never waits.
#include "platform/web/page_bridge.h"

#include <emscripten.h>

// Outside any namespace: these are C functions the script defines.

// The script inside EM_JS is JavaScript: the C++ layout must not touch it.
// clang-format off
EM_JS(int, fizz_page_query, (char* out, int capacity), {
    let query = location.search.startsWith("?") ? location.search.substring(1) : location.search;
    const board = Module.fizzPage && Module.fizzPage.board;
    if (board) query = (query ? query + "&" : "") + "seed=" + board.seed;  // a ranked run plays the ticket's seed
    if (out === 0) return lengthBytesUTF8(query);
    stringToUTF8(query, out, capacity);
    return lengthBytesUTF8(query);
});

// Text arguments arrive as addresses in the program's memory; UTF8ToString makes a JavaScript
// string of one, up to its terminating zero, before the page gets it.
EM_JS(void, fizz_offer_key, (const char* code), {
    if (Module.fizzPage) Module.fizzPage.offerKey(UTF8ToString(code));
});

// rgba is handed on as a plain number, the picture's byte offset in the program's memory; no pixel
// is copied here.
EM_JS(void, fizz_show_frame, (const unsigned char* rgba, int width, int height, int first, int end), {
    if (Module.fizzPage) Module.fizzPage.showFrame(rgba, width, height, first, end);
});

// HEAP32 counts in 4-byte elements, so the byte address is shifted right by 2 and the height goes
// into the element after the width. With no page object the area is 320 x 200.
EM_JS(void, fizz_shown_area, (int* size), {
    const area = Module.fizzPage ? Module.fizzPage.area() : [320, 200];
    HEAP32[size >> 2] = area[0];
    HEAP32[(size >> 2) + 1] = area[1];
});

EM_JS(void, fizz_set_layout, (int aspect, int scale), {
    if (Module.fizzPage) Module.fizzPage.setLayout(aspect != 0, scale);
});

EM_JS(void, fizz_set_typing, (int typing), {
    if (Module.fizzPage) Module.fizzPage.setTyping(typing != 0);
});

EM_JS(void, fizz_set_waiting, (int waiting), {
    if (Module.fizzPage) Module.fizzPage.setWaiting(waiting != 0);
});

EM_JS(int, fizz_text_watched, (), {
    return Module.fizzPage && Module.fizzPage.publishText ? 1 : 0;
});

EM_JS(void, fizz_publish_text, (const char* text), {
    if (Module.fizzPage && Module.fizzPage.publishText) Module.fizzPage.publishText(UTF8ToString(text));
});

// Takes the oldest event off the page's queue, so each one is delivered once. On an empty queue it
// returns -1, the value of kKeyNone, and leaves out untouched.
EM_JS(int, fizz_take_key, (char* out, int capacity), {
    const page = Module.fizzPage;
    if (!page || page.keys.length == 0) return -1;
    const event = page.keys.shift();
    stringToUTF8(event.code, out, capacity);
    return event.flags;
});

// Resolves when the page has a key event, or after ms: the wait of a game that only reads keys.
EM_ASYNC_JS(void, fizz_wait_for_page, (int ms), {
    await new Promise(function(resolve) {
        const page = Module.fizzPage;
        let timer = 0;
        // Ends the wait from either side, timeout or key. Stopping the timer matters when a key
        // came first: left running, it would fire during a later wait and clear that wait's wake.
        // Clearing wake keeps the page from calling into a wait that is over.
        const done = function() {
            clearTimeout(timer);
            if (page) page.wake = null;
            resolve();
        };
        // Set before the queue is looked at, so that done has a real timer to clear when it runs
        // at once. Without a page object this timer alone ends the wait.
        timer = setTimeout(done, ms);
        if (page) {
            // A key queued before the wait began has already had its chance to call wake, so it
            // must end the wait here; otherwise it would lie unread until the timeout.
            if (page.keys.length > 0) done();
            else page.wake = done;
        }
    });
});

EM_JS(double, fizz_held_ms, (), {
    return Module.fizzPage ? Module.fizzPage.held() : 0;
});

EM_JS(int, fizz_paused, (), {
    return Module.fizzPage && Module.fizzPage.paused ? 1 : 0;
});

// Has no timeout: once paused, only the page's call to resumed ends it. The early return is
// therefore needed when the game is not held, as nothing might ever call resumed then.
EM_ASYNC_JS(void, fizz_wait_for_resume, (), {
    const page = Module.fizzPage;
    if (!page || !page.paused) return;
    await new Promise(function(resolve) {
        page.resumed = function() {
            page.resumed = null;
            resolve();
        };
    });
});

// Starts the sync and returns at once; the promise leaves its outcome in Module.fizzStore for
// fizz_poll_store. The 0 is written first so that a poll during this store does not read the
// result of the one before. The numbers are those of StoreState.
EM_JS(void, fizz_start_store, (), {
    Module.fizzStore = 0;
    Module.fizzPage.sync(false).then(function() { Module.fizzStore = 1; }, function() { Module.fizzStore = 2; });
});

EM_ASYNC_JS(void, fizz_lock_game_directory, (), {
    if (Module.fizzPage) await Module.fizzPage.lockGameDirectory();
});

EM_JS(void, fizz_unlock_game_directory, (int stored), {
    if (Module.fizzPage) Module.fizzPage.unlockGameDirectory(stored != 0);
});

// The | 0 turns a value not yet set into 0, so a poll before the first store reads as Pending.
EM_JS(int, fizz_poll_store, (), { return Module.fizzStore | 0; });

EM_JS(void, fizz_storage_refused, (), {
    if (Module.fizzPage) Module.fizzPage.storageRefused();
});

EM_JS(void, fizz_board_game_ended, (const char* name, int speed, int aargh, const char* replay), {
    if (Module.fizzPage) Module.fizzPage.boardGameEnded(UTF8ToString(name), speed, aargh != 0, UTF8ToString(replay));
});

EM_JS(int, fizz_board_ranked, (), {
    return Module.fizzPage && Module.fizzPage.board ? 1 : 0;
});

// Called twice by PageString: with a null out it only reports the length in UTF-8 bytes, without
// the terminating zero, then it fills a buffer of that size plus one.
EM_JS(int, fizz_chosen_disc, (char* out, int capacity), {
    const path = (Module.fizzPage && Module.fizzPage.disc) || "";
    if (out === 0) return lengthBytesUTF8(path);
    stringToUTF8(path, out, capacity);
    return lengthBytesUTF8(path);
});

EM_JS(int, fizz_chosen_replay, (char* out, int capacity), {
    const path = (Module.fizzPage && Module.fizzPage.replay) || "";
    if (out === 0) return lengthBytesUTF8(path);
    stringToUTF8(path, out, capacity);
    return lengthBytesUTF8(path);
});

EM_JS(void, fizz_watch_show, (const char* line, double nowMs, double lengthMs, int paused), {
    if (Module.fizzWatch) Module.fizzWatch.show(UTF8ToString(line), nowMs, lengthMs, paused !== 0);
});

// Gives -1 for no command, the command's own number for a plain one, and 1000 for a seek, which
// arrives as an object. The 1000 has to stay equal to kSeekCommand. Null is ruled out first
// because typeof null is also "object".
EM_JS(int, fizz_watch_take, (double* seekMs), {
    const c = Module.fizzWatch ? Module.fizzWatch.take() : null;
    if (c === null || c === undefined) return -1;
    if (typeof c === "object") {
        // HEAPF64 counts in 8-byte elements, hence the shift by 3. Only a seek writes here.
        HEAPF64[seekMs >> 3] = c.seek;
        return 1000;
    }
    return c | 0;
});

EM_JS(void, fizz_watch_rewind, (double fromMs, const char* speed), {
    if (Module.fizzWatch) Module.fizzWatch.rewind(fromMs, UTF8ToString(speed));
});

EM_JS(void, fizz_game_replay_kept, (const char* replay, int length), {
    if (Module.fizzReplays) Module.fizzReplays.gameKept(UTF8ToString(replay, length));
});

// The pads the page saw at its last animation frame: [index, buttons, x, y] each; -1 when
// nothing changed since version.
EM_JS(int, fizz_take_pads, (int version, int* out, int capacity), {
    const pads = Module.fizzPads;
    if (!pads || pads.version === version) return -1;
    const list = pads.list.slice(0, capacity >> 2);
    list.forEach(function(pad, i) { HEAP32.set(pad, (out >> 2) + i * 4); });
    HEAP32[(out >> 2) + capacity] = pads.version;
    return list.length;
});

EM_JS(void, fizz_open_audio, (), {
    if (Module.fizzPage) Module.fizzPage.sound.open();
});

EM_JS(int, fizz_audio_wanted, (), {
    return Module.fizzPage ? Module.fizzPage.sound.wanted() : 0;
});

// Passes a view into the program's memory, not a copy. HEAP16 counts in 2-byte samples and a frame
// holds two of them: 100 frames at byte address 4000 are elements 2000 up to, not including, 2200.
EM_JS(void, fizz_queue_audio, (const short* stereo, int frames), {
    if (Module.fizzPage) Module.fizzPage.sound.queue(HEAP16.subarray(stereo >> 1, (stereo >> 1) + frames * 2));
});

EM_JS(void, fizz_drop_audio, (), {
    if (Module.fizzPage) Module.fizzPage.sound.drop();
});

EM_JS(void, fizz_close_audio, (), {
    if (Module.fizzPage) Module.fizzPage.sound.close();
});
// clang-format on

namespace platform::web {

namespace {

// Asks for the length, then for the text. The extra byte is room for the terminating zero that
// stringToUTF8 writes, and the last resize drops it again: a 6-byte path is read into 7 bytes and
// returned as 6. Neither call suspends, so the page's script cannot change the text between them.
std::string PageString(int (*get)(char*, int)) {
    const int length = get(nullptr, 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    get(text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

std::string ChosenDisc() { return PageString(fizz_chosen_disc); }
std::string ChosenReplay() { return PageString(fizz_chosen_replay); }

// Times cross as doubles in milliseconds, keeping the fraction: 1,500 us becomes 1.5.
void ShowWatch(const std::string& line, std::uint64_t nowUs, std::uint64_t lengthUs, bool paused) {
    fizz_watch_show(line.c_str(), static_cast<double>(nowUs) / 1000.0,
                    static_cast<double>(lengthUs) / 1000.0, paused ? 1 : 0);
}

int TakeWatchCommand(std::uint64_t& seekUs) {
    // Stays 0 unless the command is a seek, so seekUs is 0 with every other command.
    double seekMs = 0;
    const int command = fizz_watch_take(&seekMs);
    // A negative double has no defined conversion to an unsigned integer, so anything not above 0
    // becomes the start of the run; 2.5 ms becomes 2,500 us.
    seekUs = seekMs > 0 ? static_cast<std::uint64_t>(seekMs * 1000.0) : 0;
    return command;
}

void RewindWatch(std::uint64_t fromUs, const std::string& speed) {
    fizz_watch_rewind(static_cast<double>(fromUs) / 1000.0, speed.c_str());
}

void GameReplayKept(const std::string& replay) {
    fizz_game_replay_kept(replay.data(), static_cast<int>(replay.size()));
}

// When nothing changed since version, returns false and leaves both version and pads as they were,
// so the caller can go on using its last list.
bool TakePads(std::uint32_t& version, std::vector<PagePad>& pads) {
    constexpr int kMostPads = 4;
    // Four values for each pad and one more for the page's version: 17 in all. The capacity passed
    // is 16, which limits the script to four pads and makes it write the version at index 16,
    // however few pads there are.
    std::int32_t values[kMostPads * 4 + 1] = {};
    const int count = fizz_take_pads(static_cast<int>(version), values, kMostPads * 4);
    if (count < 0) return false;
    version = static_cast<std::uint32_t>(values[kMostPads * 4]);
    pads.clear();
    for (int i = 0; i < count; ++i) {
        const std::int32_t* v = values + i * 4;
        pads.push_back({v[0], static_cast<std::uint32_t>(v[1]), v[2], v[3]});
    }
    return true;
}

void OpenAudio() { fizz_open_audio(); }
int AudioFramesWanted() { return fizz_audio_wanted(); }
void QueueAudio(const std::int16_t* stereo, int frames) { fizz_queue_audio(stereo, frames); }
void DropQueuedAudio() { fizz_drop_audio(); }
void CloseAudio() { fizz_close_audio(); }

std::string PageQuery() { return PageString(fizz_page_query); }

void OfferKeyCode(const char* code) { fizz_offer_key(code); }

void ShowFrame(const std::uint8_t* rgba, int width, int height, int first, int end) {
    fizz_show_frame(rgba, width, height, first, end);
}

Area ShownArea() {
    int size[2] = {};
    fizz_shown_area(size);
    return {size[0], size[1]};
}

void SetLayout(bool aspect, unsigned scale) {
    fizz_set_layout(aspect ? 1 : 0, static_cast<int>(scale));
}

bool TextWatched() { return fizz_text_watched() != 0; }
void PublishText(const std::string& utf8) { fizz_publish_text(utf8.c_str()); }

void SetWaiting(bool waiting) { fizz_set_waiting(waiting ? 1 : 0); }
void SetTyping(bool typing) { fizz_set_typing(typing ? 1 : 0); }

int TakeKeyEvent(std::string& code) {
    // Starts zeroed, so with no event waiting code comes back empty beside the -1. A code longer
    // than 31 bytes would be cut to fit.
    char buffer[32] = {};
    const int flags = fizz_take_key(buffer, sizeof buffer);
    code = buffer;
    return flags;
}

void WaitForPage(int ms) { fizz_wait_for_page(ms); }

double HeldMs() { return fizz_held_ms(); }
bool Paused() { return fizz_paused() != 0; }
void WaitForResume() { fizz_wait_for_resume(); }

void LockGameDirectory() { fizz_lock_game_directory(); }
void UnlockGameDirectory(bool stored) { fizz_unlock_game_directory(stored ? 1 : 0); }

void StartStore() { fizz_start_store(); }
// The cast relies on the script storing just the enum's values 0, 1 and 2.
StoreState PollStore() { return static_cast<StoreState>(fizz_poll_store()); }
void StorageRefused() { fizz_storage_refused(); }

bool BoardRanked() { return fizz_board_ranked() != 0; }

void BoardGameEnded(const std::string& name, int speed, bool aargh, const std::string& replay) {
    fizz_board_game_ended(name.c_str(), speed, aargh ? 1 : 0, replay.c_str());
}

}  // namespace platform::web
