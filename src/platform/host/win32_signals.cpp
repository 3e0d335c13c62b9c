// SPDX-License-Identifier: MIT
// platform/host/win32_signals.cpp: Ctrl+C, Ctrl+Break and the console's close as quit requests;
// a second Ctrl+C ends the process (130), as on Linux. Windows calls the handler on a thread of
// its own, so the flags are atomics.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/host/signals.h"
#include "platform/host/win32_text.h"

namespace platform {
namespace {

std::atomic<bool> quitSignalled{false};
std::atomic<int> interrupts{0};
std::atomic<bool> resetColours{false};
std::mutex pendingMutex;  // the handler's thread and the saving one
std::wstring pendingTemp;
std::string recordingNote;  // the line that names an unfinished recording's FILE.part
bool installed = false;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    quitSignalled = true;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Windows ends the process when this returns: give the game a moment to save and go.
        Sleep(2000);
        return TRUE;
    }
    if (event != CTRL_C_EVENT) return TRUE;
    if (interrupts.fetch_add(1) + 1 < 2) return TRUE;
    if (resetColours) {
        static const char reset[] = "\x1b[0m\n";
        DWORD put = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), reset, sizeof reset - 1, &put, nullptr);
    }
    {
        std::lock_guard<std::mutex> hold(pendingMutex);
        if (!pendingTemp.empty()) DeleteFileW(pendingTemp.c_str());
        if (!recordingNote.empty()) {
            DWORD put = 0;
            WriteFile(GetStdHandle(STD_ERROR_HANDLE), recordingNote.data(),
                      static_cast<DWORD>(recordingNote.size()), &put, nullptr);
        }
    }
    ExitProcess(130);
}

}  // namespace

void InstallQuitSignals(bool ansiTerminal) {
    quitSignalled = false;
    interrupts = 0;
    resetColours = ansiTerminal;
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
    installed = true;
}

void RemoveQuitSignals() {
    if (!installed) return;
    SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
    installed = false;
}

bool QuitSignalled() { return quitSignalled; }

void NoteTempFile(const std::string& path) {
    std::lock_guard<std::mutex> hold(pendingMutex);
    pendingTemp = Widen(path);
}

void ForgetTempFile() {
    std::lock_guard<std::mutex> hold(pendingMutex);
    pendingTemp.clear();
}

void NoteUnfinishedRecording(const std::string& path, const std::string& partPath) {
    std::string line = "fizzlark: --record=" + path +
                       ": not finished (interrupted twice); what was recorded is in " + partPath;
    // As every stderr line: no line ends, no terminal controls from a file name.
    for (char& c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) c = '?';
    }
    line += '\n';
    std::lock_guard<std::mutex> hold(pendingMutex);
    recordingNote = std::move(line);
}

void ForgetUnfinishedRecording() {
    std::lock_guard<std::mutex> hold(pendingMutex);
    recordingNote.clear();
}

// Windows has no SIGPIPE: a write to a pipe or console that nobody reads any more fails (EPIPE
// or EINVAL from the C runtime) and the process goes on, which is what this asks for elsewhere.
void IgnoreBrokenPipe() {}

}  // namespace platform
