// SPDX-License-Identifier: MIT
// platform/web/page_bridge.h: what the machine asks of the page's script (web/page.js).
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/web/page_pads.h"

namespace platform::web {

// The page address's query, without the '?'.
std::string PageQuery();
// Names the page's key filter lets through to the game (and keeps from the browser).
void OfferKeyCode(const char* code);
// The picture as RGBA, width x height, rows [first, end) changed since the last call; the page
// puts them onto its canvas at once, straight from where they are.
void ShowFrame(const std::uint8_t* rgba, int width, int height, int first, int end);
// The size the picture is shown at, in the display's own pixels.
struct Area {
    int w = 0, h = 0;
};
Area ShownArea();
// How the page lays the picture out: 4:3 or square pixels, at a fixed scale or filling it.
void SetLayout(bool aspect, unsigned scale);
// The game only reads keys (true) or plays frames: the page offers its small keys for the first.
void SetWaiting(bool waiting);
// The game reads a typed name (true) or no longer: the page offers its name field meanwhile.
void SetTyping(bool typing);
// Whether something on the page follows the text screen (a browser test's hook does).
bool TextWatched();
// The text screen's rows as UTF-8, for that hook; empty in graphics mode.
void PublishText(const std::string& utf8);

enum : int {
    kKeyNone = -1,
    kKeyPressed = 1,
    kKeyRepeat = 2,
    kKeyReleaseAll = 4,  // focus or visibility lost
};
// The oldest key event the page holds: its flags, and its KeyboardEvent.code in code.
int TakeKeyEvent(std::string& code);

// Sleeps until the page has a key event for the game, or for ms at most.
void WaitForPage(int ms);

// The page is hidden or has lost the keyboard: the game is held until the player's next key.
bool Paused();
// Sleeps until the page lets the game go on.
void WaitForResume();
// The time the game has been held, in milliseconds, so far: the machine's clock leaves it out.
double HeldMs();

// Waits for the game directory's lock, shared by the page's tabs, then reads the stored folder
// into memory again: a save edits what the other tabs stored.
void LockGameDirectory();
// Lets the lock go; after a store the other tabs read the folder again.
void UnlockGameDirectory(bool stored);

// Writes the game directory back to the browser's storage; true once it is stored.
void StartStore();
enum class StoreState : int { Pending = 0, Stored = 1, Refused = 2 };
StoreState PollStore();
// The storage did not take the scores: the page says so, once.
void StorageRefused();

// A game's new top-ten entry, for the board of the site the page came from (the page sends it
// when it has a ticket, else does nothing): the name as UTF-8, the speed as shown, the mode, and
// the replay of the run up to this game's end.
void BoardGameEnded(const std::string& name, int speed, bool aargh, const std::string& replay);
bool BoardRanked();

// The replay the page is to play back (in the page's memory file system), or empty.
std::string ChosenReplay();

// Watching a replay: the controls show its line and where the run is; their commands come
// back as numbers (kSeekCommand: to seekUs); a seek back reloads the page to watch from there.
constexpr int kNoWatchCommand = -1, kSeekCommand = 1000;
void ShowWatch(const std::string& line, std::uint64_t nowUs, std::uint64_t lengthUs, bool paused);
int TakeWatchCommand(std::uint64_t& seekUs);
void RewindWatch(std::uint64_t fromUs, const std::string& speed);
// A kept game's replay, from the run's start to its entry: the page offers it for download.
void GameReplayKept(const std::string& replay);

// The page's gamepads, when they changed since version (which is updated): up to capacity.
bool TakePads(std::uint32_t& version, std::vector<PagePad>& pads);

// The cue sheet the player chose on the page (in the page's memory file system), or empty.
std::string ChosenDisc();
// A disc is in: the page's sound starts with the first key press, as browsers require.
void OpenAudio();
// Stereo frames the page's sound wants queued now (0 until it runs): it keeps about half a
// second ahead of what is heard.
int AudioFramesWanted();
// 44,100 Hz interleaved 16-bit stereo onto the end of the page's queue.
void QueueAudio(const std::int16_t* stereo, int frames);
// The play jumped or stopped: what is queued and not yet heard is dropped.
void DropQueuedAudio();
void CloseAudio();

}  // namespace platform::web
