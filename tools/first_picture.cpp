// SPDX-License-Identifier: MIT
// tools/first_picture.cpp: how long a program takes to show its first picture on the X display.
// `first_picture PROGRAM [ARGS...]` starts PROGRAM and watches, through the DAMAGE extension,
// every top-level window made after that; at the first drawing that leaves a pixel other than
// black in one of them it notes the time. A second later it prints one line,
// "MS RESIDENT_KB THREADS" (milliseconds from the start to that picture, and the program's
// resident size and threads then), and ends the program. Its own connection stays open all
// along, as a desktop's clients do, so the server never resets between the program's own.
// Exit 1 with a line on stderr when no picture comes within 10 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

constexpr std::int64_t kGiveUpMs = 10000;
constexpr unsigned kSettleS = 1;  // resident size and threads are taken this long after

std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Windows go away under us (a renderer's window made again): their errors are no news.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

bool ShowsSomething(Display* display, Window window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool lit = false;
    for (int y = 0; y < image->height && !lit; ++y)
        for (int x = 0; x < image->width && !lit; ++x)
            lit = (XGetPixel(image, x, y) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    return lit;
}

long StatusField(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: first_picture PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    int damageEvent = 0, damageError = 0;
    if (display == nullptr || !XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "first_picture: needs an X display with the DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(&IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const std::int64_t startNs = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close(ConnectionNumber(display));
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (pid < 0) {
        std::perror("first_picture: fork");
        return 2;
    }
    std::map<Window, Damage> watched;
    std::int64_t shownNs = 0;
    while (shownNs == 0) {
        const std::int64_t leftMs = kGiveUpMs - (NowNs() - startNs) / 1000000;
        if (leftMs <= 0 || waitpid(pid, nullptr, WNOHANG) == pid) break;
        if (XPending(display) == 0) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(std::min<std::int64_t>(leftMs, 100)));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            const Window window = event.xcreatewindow.window;
            watched[window] = XDamageCreate(display, window, XDamageReportNonEmpty);
        } else if (event.type == damageEvent + XDamageNotify) {
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            XDamageSubtract(display, notify.damage, None, None);
            if (ShowsSomething(display, notify.drawable)) shownNs = NowNs();
        }
    }
    if (shownNs == 0) {
        std::fprintf(stderr, "first_picture: %s showed no picture\n", argv[1]);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    }
    sleep(kSettleS);
    const long residentKb = StatusField(pid, "VmRSS");
    const long threads = StatusField(pid, "Threads");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::printf("%.1f %ld %ld\n", static_cast<double>(shownNs - startNs) / 1e6, residentKb,
                threads);
    XCloseDisplay(display);
    return 0;
}
