// platform/signals.cpp: the quit signals. A signal handler can reach only process-wide state,
// so the flags live here, and the handler does nothing that is not async-signal-safe.
#include "platform/signals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace platform {
namespace {

volatile std::sig_atomic_t quitSignalled = 0;
volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t resetColours = 0;
struct sigaction previousInt, previousTerm;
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
    installed = true;
}

void RemoveQuitSignals() {
    if (!installed) return;
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    installed = false;
}

bool QuitSignalled() { return quitSignalled != 0; }

}  // namespace platform
