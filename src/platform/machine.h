// SPDX-License-Identifier: MIT
// platform/machine.h: the services of the PC the game runs on, and nothing of SDL or POSIX.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include "platform/base/regular_files.h"  // the file error numbers

namespace platform {

struct Rgb {  // one DAC entry, 6-bit components 0..63
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
using Dac = std::array<Rgb, 256>;

enum class VideoMode : std::uint8_t { Text, Graphics };
// The video BIOS's ROM fonts: 256 code page 437 glyphs, glyph c at c * height, bit 7 leftmost.
enum class RomFont : std::uint8_t { Glyphs8x8, Glyphs8x16 };
constexpr int kScreenWidth = 320, kScreenHeight = 200;  // mode 13h
constexpr std::size_t kScreenBytes = kScreenWidth * kScreenHeight;

// Console text colours, numbered as a DOS text attribute has them.
namespace console {
enum Colour : std::uint8_t {
    Black,
    Blue,
    Green,
    Cyan,
    Red,
    Magenta,
    Brown,
    LightGrey,
    DarkGrey,
    LightBlue,
    LightGreen,
    LightCyan,
    LightRed,
    LightMagenta,
    Yellow,
    White,
};
}  // namespace console

// Called once for every byte the keyboard controller delivers (the IRQ 1 handler).
using KeyboardHook = void (*)(void* context, std::uint8_t byte);

// What an INT 2Fh call takes and gives back.
struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, es = 0;
};

// Opens never block (a FIFO or device is refused, not waited on) and give only regular files.
enum class OpenMode : std::uint8_t {
    Read,            // existing file, read only
    WriteExisting,   // existing file, write, no truncation
    CreateTruncate,  // create or truncate, write
};

// How ReplaceFile treats what is there.
enum class ReplaceMode : std::uint8_t {
    CreateNew,  // the name is free: the file appears whole or not at all; one made meanwhile is kept
    Update,     // an existing regular file: locked against other copies and read again first
};

// Gets the file's current contents (nothing for CreateNew, at most kReplaceReadLimit bytes) and
// leaves in them what the file is to hold. Returns 0, or an error number to leave the file as it is.
using FileEditor = std::function<int(std::vector<std::uint8_t>& contents)>;
constexpr std::size_t kReplaceReadLimit = 65536;

struct FileHandle {
    int fd = -1;
};

class Machine {
public:
    virtual ~Machine() = default;

    // Display: mode sets clear the screen and load the mode's default palette.
    virtual void SetVideoMode(VideoMode mode) = 0;
    virtual VideoMode CurrentVideoMode() const = 0;
    virtual std::uint8_t* VideoMemory() = 0;  // kScreenBytes, mode 13h layout
    virtual void VideoMemoryWritten() = 0;    // a whole-screen write just went into it
    virtual void SetDac(std::uint8_t index, Rgb colour) = 0;
    virtual Rgb GetDac(std::uint8_t index) = 0;
    virtual void LoadDac(const Dac& colours) = 0;
    virtual const std::uint8_t* RomFontGlyphs(RomFont font) = 0;  // as INT 10h AX=1130h hands out

    // Time: every wait is an event point (input applies, the window refreshes).
    virtual void WaitRetrace() = 0;
    virtual void WaitMs(unsigned ms) = 0;
    virtual std::uint64_t NowUs() = 0;

    // Keyboard controller: bytes reach the hook only while it is installed.
    virtual void HookKeyboard(KeyboardHook hook, void* context) = 0;  // flushes pending bytes
    virtual void UnhookKeyboard() = 0;                                // flushes pending bytes
    virtual void PollKeyboard() = 0;  // call on every read of the key table
    virtual bool QuitAsked() = 0;     // window close, SIGINT or SIGTERM
    // The game reads typed text (a name) until told otherwise: a phone's keyboard may come up.
    virtual void TypingText(bool typing) { (void)typing; }

    // Console (text screen mirrored to stdout); text is code page 437.
    virtual void ConsoleWrite(std::string_view text, std::uint8_t fg, std::uint8_t bg) = 0;
    virtual void ConsoleNewLine() = 0;
    // One line on stderr, the program's name put in front of it.
    virtual void ReportError(std::string_view line) = 0;

    // Memory pool: blocks are zero-filled; a block the pool cannot give ends the program (12).
    virtual std::size_t FreeMemory() const = 0;
    virtual std::uint8_t* TakeBlock(std::size_t bytes) = 0;
    virtual void GiveBlock(std::uint8_t* block) = 0;

    // Files in the current directory.
    virtual int OpenFile(const std::string& name, OpenMode mode, FileHandle& file) = 0;
    virtual int ReadFile(FileHandle file, void* buffer, std::size_t bytes, std::size_t& got) = 0;
    virtual int WriteFile(FileHandle file, const void* data, std::size_t bytes) = 0;
    virtual int SeekFile(FileHandle file, std::uint64_t offset) = 0;
    virtual int FileSize(FileHandle file, std::uint64_t& size) = 0;
    virtual int SyncFile(FileHandle file) = 0;
    virtual int CloseFile(FileHandle file) = 0;
    // Replaces a file's contents so that a failure or a crash at any point leaves the old
    // contents or the new, whole, and no temporary file behind (symbolic links followed; mode,
    // owner and hard links kept). Returns 0 or an error number.
    virtual int ReplaceFile(const std::string& name, ReplaceMode mode, const FileEditor& edit) = 0;
    // For messages: what an error number means, and the full path a file name stands for.
    virtual std::string ErrorText(int error) const = 0;
    virtual std::string FullPath(const std::string& name) const = 0;

    // Random generator: seeded once (from --seed or the clock); Random(n) is 0..n-1, Random(0) is 0.
    virtual void SeedRandom() = 0;
    virtual std::uint32_t Random(std::uint32_t n) = 0;

    // The command-line words left after the options.
    virtual const std::vector<std::string>& Arguments() const = 0;

    // Multiplex interrupt, and the 64 KiB real-mode segment the buffers handed to it live in.
    virtual void Int2F(Registers& regs) = 0;
    virtual std::uint8_t* ConventionalMemory() = 0;
    virtual std::uint16_t ConventionalSegment() const = 0;

    // Ends the program: restores the terminal and the display, finishes outputs.
    [[noreturn]] virtual void Exit(int code) = 0;
};

}  // namespace platform
