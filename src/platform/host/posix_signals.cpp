// SPDX-License-Identifier: MIT
// platform/host/signals.cpp: the quit signals. A signal handler can reach only process-wide state,
// so the flags live here, and the handler does nothing that is not async-signal-safe.
#include "platform/host/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <string>

namespace platform {
namespace {

volatile std::sig_atomic_t quitSignalled = 0;
volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t resetColours = 0;
// A temporary file that exists only while a save runs; the hard exit removes it.
char pendingTemp[4096];
volatile std::sig_atomic_t hasPendingTemp = 0;
// The line that names an unfinished recording's FILE.part, ready for the hard exit to write.
char recordingNote[8192];
volatile std::sig_atomic_t recordingNoteLength = 0;
struct sigaction previousInt, previousTerm, previousHup;
bool installed = false;

void OnQuitSignal(int signal) {
    quitSignalled = 1;
    if (signal != SIGINT) return;
    interrupts = interrupts + 1;
    if (interrupts < 2) return;
    if (resetColours) {
        static const char reset[] = "\x1b[0m\n";
        [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, reset, sizeof reset - 1);
    }
    if (hasPendingTemp) unlink(pendingTemp);
    if (const std::sig_atomic_t n = recordingNoteLength; n > 0) {
        [[maybe_unused]] const ssize_t written =
            write(STDERR_FILENO, recordingNote, static_cast<std::size_t>(n));
    }
    _exit(130);
}

}  // namespace

void InstallQuitSignals(bool ansiTerminal) {
    quitSignalled = 0;
    interrupts = 0;
    resetColours = ansiTerminal ? 1 : 0;
    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGHUP, &action, &previousHup);  // a closed terminal: the same way out
    installed = true;
}

void RemoveQuitSignals() {
    if (!installed) return;
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGHUP, &previousHup, nullptr);
    installed = false;
}

bool QuitSignalled() { return quitSignalled != 0; }

// The quit signals are held back while the name changes, so the handler never sees half of it.
static void SetPendingTemp(const std::string* path) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    sigprocmask(SIG_BLOCK, &block, &old);
    hasPendingTemp = 0;
    if (path != nullptr && path->size() < sizeof pendingTemp) {
        path->copy(pendingTemp, path->size());
        pendingTemp[path->size()] = '\0';
        hasPendingTemp = 1;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void NoteTempFile(const std::string& path) { SetPendingTemp(&path); }

void NoteUnfinishedRecording(const std::string& path, const std::string& partPath) {
    std::string line = "fizzlark: --record=" + path +
                       ": not finished (interrupted twice); what was recorded is in " + partPath;
    // As every stderr line: no line ends, no terminal controls from a file name.
    for (char& c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) c = '?';
    }
    line += '\n';
    recordingNoteLength = 0;
    if (line.size() > sizeof recordingNote) return;
    line.copy(recordingNote, line.size());
    std::atomic_signal_fence(std::memory_order_seq_cst);  // the text before its length
    recordingNoteLength = static_cast<std::sig_atomic_t>(line.size());
}

void ForgetUnfinishedRecording() { recordingNoteLength = 0; }

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }
void ForgetTempFile() { SetPendingTemp(nullptr); }

}  // namespace platform
