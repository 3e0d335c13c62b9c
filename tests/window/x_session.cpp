// SPDX-License-Identifier: MIT
// window/x_session.cpp: fork, exec and reaping for the window tests.
#include "window/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/base/clock.h"

namespace windowtest {
namespace {

// Runs programs on a private virtual X display and observes them from outside. XServer forks Xvfb
// and learns its display number through a pipe; Child and Shell both put that number in DISPLAY,
// so the server must be running before either is used. Window searches, key presses and
// screenshots are shell pipelines sent through Shell, and their results come back as text or image
// bytes on stdout. The waiting functions poll against a deadline on the monotonic clock, so a
// change of the wall clock doesn't move it.
constexpr int kShellSeconds = 60;  // a guard against a hung tool, not a pace
constexpr double kServerStartSeconds = 15;

double Seconds() { return static_cast<double>(platform::MonotonicNs()) / 1e9; }

void Pause(double seconds) {
    timespec t{
        static_cast<time_t>(seconds),
        static_cast<long>((seconds - static_cast<double>(static_cast<time_t>(seconds))) * 1e9)};
    // A signal may cut the sleep short, which does no harm because the callers loop and check
    // their own condition again.
    nanosleep(&t, nullptr);
}

// Exit status as a shell reports it; -1 while still running.
int Reap(pid_t pid, bool block) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, block ? 0 : WNOHANG);
    // With WNOHANG waitpid gives 0 for a running child, and it gives -1 on an error; both come out
    // as -1 here.
    if (got != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 137, so a death by signal still counts as finished to
    // callers that test for 0 or more.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The pointers refer into words, which must stay alive and unchanged until exec; the closing null
// is how exec finds the end of the list.
std::vector<char*> Argv(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

bool HaveTools(const std::vector<std::string>& programs) {
    const char* path = getenv("PATH");
    for (const std::string& program : programs) {
        bool found = false;
        // Each entry of PATH is tried in turn, with a short default list when PATH is unset.
        std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
        std::string dir;
        while (!found && std::getline(dirs, dir, ':')) {
            found = !dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0;
        }
        if (!found) return false;
    }
    return true;
}

XServer::XServer() {
    int fds[2];
    // On failure pid_ stays -1 and display_ empty, so Running() is false and the destructor does
    // nothing.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // -noreset: by default the server resets when its last client goes (a test's xdotool, or the
    // game between two runs), and a program connecting meanwhile is refused and finds no display.
    std::vector<std::string> words = {"Xvfb",        "-displayfd", "3",   "-screen", "0",
                                      "1024x768x24", "-nolisten",  "tcp", "-noreset"};
    pid_ = fork();
    if (pid_ == 0) {
        const int null = open("/dev/null", O_RDWR);
        // The pipe was made close-on-exec. dup2 clears that flag on a new descriptor but leaves it
        // alone when fds[1] is already 3, hence the explicit fcntl.
        if (null < 0 || dup2(fds[1], 3) < 0 || fcntl(3, F_SETFD, 0) != 0 || dup2(null, 0) < 0 ||
            dup2(null, 1) < 0 || dup2(null, 2) < 0) {
            _exit(127);
        }
        // In a process group of its own the server doesn't get a Ctrl+C typed at the terminal
        // running the tests.
        setpgid(0, 0);
        auto argv = Argv(words);
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(127);
    }
    // With the parent's write end closed, read returns 0 as soon as a failed Xvfb exits, instead
    // of waiting out the deadline.
    close(fds[1]);
    // Xvfb writes the display number it took once it accepts connections.
    std::string number;
    const double until = Seconds() + kServerStartSeconds;
    pollfd p{fds[0], POLLIN, 0};
    while (pid_ > 0 && Seconds() < until && number.find('\n') == std::string::npos) {
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        // The number may arrive in pieces, and only the newline proves it whole: "9" and then
        // "9\n" become ":99".
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') != std::string::npos) {
        display_ = ":" + number.substr(0, number.find('\n'));
    }
}

XServer::~XServer() {
    // The guard matters: kill with -1 would signal every process this user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const double until = Seconds() + 5;
    while (Reap(pid_, false) < 0 && Seconds() < until) Pause(0.02);
    kill(pid_, SIGKILL);
    Reap(pid_, false);
}

// The command is wrapped in single quotes, so it may hold double quotes and pipes but no single
// quote. With display :99 the line is DISPLAY=:99 timeout 60 sh -c '...'. Stderr isn't captured.
std::string XServer::Shell(const std::string& command, int& status) const {
    const std::string line = "DISPLAY=" + display_ + " timeout " + std::to_string(kShellSeconds) +
                             " sh -c '" + command + "'";
    std::string out;
    status = -1;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int raw = pclose(pipe);
    // For a pipeline this is the status of its last command; it is -1 when the shell itself was
    // ended by a signal.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

Child::Child(const XServer& server, const std::vector<std::string>& argv,
             const std::string& workDir, const std::string& outPath, const std::string& errPath) {
    std::vector<std::string> words = argv;
    const std::string display = server.Display();
    pid_ = fork();
    if (pid_ == 0) {
        const int null = open("/dev/null", O_RDONLY);
        // Both files are opened before chdir, so relative paths count from the test's directory,
        // while a relative argv[0] is resolved from workDir.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null < 0 || out < 0 || err < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(workDir.c_str()) != 0 ||
            setenv("DISPLAY", display.c_str(), 1) != 0) {
            _exit(127);
        }
        // SDL, X and the GL driver keep allocations to the end; our own code is leak-checked
        // in process by the unit tests.
        const char* asan = getenv("ASAN_OPTIONS");
        // Our setting goes last so that it overrides an earlier one: "abort_on_error=1" becomes
        // "abort_on_error=1:detect_leaks=0".
        const std::string options = std::string(asan != nullptr && *asan != '\0' ? asan : "") +
                                    (asan && *asan ? ":" : "") + "detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        auto cargv = Argv(words);
        execv(cargv[0], cargv.data());
        // The fork has succeeded by now, so Started() is true even if exec fails; the failure
        // shows as status 127 from Wait.
        _exit(127);
    }
}

Child::~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Blocking is fine after SIGKILL, which a process can't catch or ignore, and it leaves no
    // zombie behind.
    Reap(pid_, true);
}

int Child::Wait(double timeoutSeconds) {
    if (pid_ <= 0) return -1;
    const double until = Seconds() + timeoutSeconds;
    for (;;) {
        const int status = Reap(pid_, false);
        if (status >= 0) {
            // Once reaped, the pid may be given to another process, so it is forgotten and the
            // destructor won't signal it.
            pid_ = -1;
            return status;
        }
        // The deadline is tested after the status, so even a timeout of 0 looks once.
        if (Seconds() >= until) break;
        Pause(0.01);
    }
    kill(pid_, SIGKILL);
    Reap(pid_, true);
    pid_ = -1;
    return -1;
}

bool WaitForText(const std::string& path, const std::string& text, double timeoutSeconds) {
    const double until = Seconds() + timeoutSeconds;
    for (;;) {
        // The file is opened afresh each round; one that doesn't exist yet reads as empty and is
        // tried again.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        if (all.str().find(text) != std::string::npos) return true;
        if (Seconds() >= until) return false;
        Pause(0.01);
    }
}

bool ParsePpm(const std::string& bytes, RgbImage& image) {
    std::size_t at = 0;
    auto token = [&]() {
        for (;;) {
            while (at < bytes.size() && isspace(static_cast<unsigned char>(bytes[at]))) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
                continue;
            }
            break;
        }
        const std::size_t start = at;
        while (at < bytes.size() && !isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        return bytes.substr(start, at - start);
    };
    if (token() != "P6") return false;
    // atoi gives 0 for text that isn't a number, which the size check below rejects.
    image.width = atoi(token().c_str());
    image.height = atoi(token().c_str());
    if (token() != "255" || image.width <= 0 || image.height <= 0) return false;
    // token() stops on the whitespace after a word. For "P6\n2 1\n255\n" at is 10 here and becomes
    // 11, and 2 x 1 x 3 = 6 pixel bytes must follow.
    ++at;  // the one whitespace byte before the pixels
    const std::size_t size =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
    if (bytes.size() < at + size) return false;
    image.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    return true;
}

std::string WaitForWindow(const XServer& server, double timeoutSeconds) {
    const double until = Seconds() + timeoutSeconds;
    for (;;) {
        int status = 0;
        // --onlyvisible: the window is made hidden and shown once its renderer is chosen.
        const std::string found = server.Shell(
            "xdotool search --onlyvisible --name \"^Fizzlark$\" 2>/dev/null | head -n 1", status);
        const std::string id = found.substr(0, found.find('\n'));
        if (!id.empty()) return id;
        if (Seconds() >= until) return "";
        Pause(0.05);
    }
}

std::string WaitForErrorBox(const XServer& server, double timeoutSeconds) {
    // Found by its title through xwininfo: xdotool cannot read a name of type "UTF-8".
    const std::string found =
        ShellUntil(server, "xwininfo -root -tree | grep Fizzlark.error", "0x", timeoutSeconds);
    // The id runs from "0x" to the next space. The output may lack it, since ShellUntil also
    // returns what it has at the deadline.
    const std::size_t at = found.find("0x");
    return at == std::string::npos ? "" : found.substr(at, found.find(' ', at) - at);
}

void CloseErrorBox(const XServer& server, const std::string& box) {
    int status = 0;
    server.Shell("xdotool windowfocus --sync " + box + " key Return", status);
}

int PlayInWindow(const XServer& server, const std::vector<std::string>& argv,
                 const std::string& workDir, const std::string& keys, double timeoutSeconds) {
    Child game(server, argv, workDir, workDir + "/out", workDir + "/err");
    if (!game.Started()) return -2;
    // Waiting for the window has its own 60 s; timeoutSeconds starts only after the keys are sent.
    // On an early return game's destructor kills the program.
    const std::string id = WaitForWindow(server, 60);
    if (id.empty()) return -3;
    int status = 0;
    server.Shell("xdotool windowfocus --sync " + id + "; " + keys, status);
    return game.Wait(timeoutSeconds);
}

std::string ShellUntil(const XServer& server, const std::string& command, const std::string& text,
                       double timeoutSeconds) {
    const double until = Seconds() + timeoutSeconds;
    for (;;) {
        int status = 0;
        std::string out = server.Shell(command, status);
        // The command runs at least once, and a slow one can pass the deadline, as it is checked
        // only between runs.
        if (out.find(text) != std::string::npos || Seconds() >= until) return out;
        Pause(0.05);
    }
}

RgbImage ScreenshotWhen(const XServer& server, const std::string& window,
                        const std::function<bool(const RgbImage&)>& good, double timeoutSeconds) {
    const double until = Seconds() + timeoutSeconds;
    RgbImage last;
    for (;;) {
        int status = 0;
        RgbImage shot;
        if (ParsePpm(server.Shell("xwd -id " + window + " -silent | convert xwd:- ppm:-", status),
                     shot)) {
            // Kept even if good() refuses it, so a timeout returns the newest readable picture; a
            // failed capture leaves the previous one in place.
            last = std::move(shot);
            if (good(last)) return last;
        }
        if (Seconds() >= until) return last;
        Pause(0.05);
    }
}

void HoldAltX(const XServer& server, const std::string& window) {
    int status = 0;
    // The X server holds the key state, so the keys stay down after this xdotool exits and a later
    // one can release them.
    server.Shell("xdotool windowfocus --sync " + window + " keydown alt keydown x", status);
}

void ReleaseAltX(const XServer& server) {
    int status = 0;
    server.Shell("xdotool keyup x keyup alt", status);
}

}  // namespace windowtest
