// SPDX-License-Identifier: MIT
// platform/sdl/renderer_choice.cpp: the X server's extensions, and the child that names the renderer.
#include "platform/sdl/renderer_choice.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::sdl {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
constexpr int kAnswerTimeoutMs = 5000;    // a GL driver that hangs gets the surface path
constexpr char kHardware = 'h';
constexpr char kSoftware = 's';
constexpr char kGo = 'g';

struct Destroy {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};

// A renderer worth presenting through: one that is not drawn by the CPU anyway.
bool HardwareRenderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_ACCELERATED) == 0)
        return false;
    const std::string name = info.name != nullptr ? info.name : "";
    if (name != "opengl" && name != "opengles2") return true;  // Direct3D, Metal...
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* what = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (what == nullptr) return false;
    const std::string gl = reinterpret_cast<const char*>(what);
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"})
        if (gl.find(software) != std::string::npos) return false;
    return true;
}

// The child's whole life: told to go, SDL on its own connection, a hidden window with a
// renderer, one byte. Anything else on the go pipe (or the parent gone) ends it at once.
[[noreturn]] void AnswerAndExit(int go, int out) {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    char word = 0;
    ssize_t got = 0;
    while ((got = read(go, &word, 1)) < 0 && errno == EINTR) {}
    if (got != 1 || word != kGo) _exit(0);
    // What a GL driver says while it loads is no news for the player.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    bool hardware = false;
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                              16, 16, SDL_WINDOW_HIDDEN);
        SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
        hardware = renderer != nullptr && HardwareRenderer(renderer);
    }
    const char answer = hardware ? kHardware : kSoftware;
    [[maybe_unused]] const ssize_t written = write(out, &answer, 1);
    // Nothing of the parent's (its files, buffers, atexit work) is this copy's to finish.
    _exit(0);
}

// Direct rendering is what a GPU's GL needs from an X server: DRI2 or DRI3 (Mesa), NV-GLX
// (NVIDIA's own driver). Without any, GL there is software or indirect, never worth it.
bool RendersDirectly(Display* display) {
    int count = 0;
    bool direct = false;
    if (char** names = XListExtensions(display, &count)) {
        for (int i = 0; i < count; ++i)
            for (const char* ext : {"DRI2", "DRI3", "NV-GLX"})
                if (std::strcmp(names[i], ext) == 0) direct = true;
        XFreeExtensionList(names);
    }
    return direct;
}

bool OnX11() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && *driver != '\0' && std::strcmp(driver, "x11") != 0) return false;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland == nullptr || *wayland == '\0';
}

void Send(int fd, char word) {
    ssize_t sent = 0;
    while ((sent = write(fd, &word, 1)) < 0 && errno == EINTR) {}
}

}  // namespace

RendererChoice::~RendererChoice() { EndChild(); }

void RendererChoice::EndChild() {
    if (go_ >= 0) close(go_);  // a child still waiting to be asked ends on its own
    go_ = -1;
    if (child_ > 0) {
        if (asked_ && !known_) kill(child_, SIGKILL);  // busy in its driver
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {}
    }
    child_ = -1;
    if (answer_ >= 0) close(answer_);
    answer_ = -1;
}

void RendererChoice::Start() {
    int go[2], answer[2];
    if (pipe2(go, O_CLOEXEC) != 0) {
        known_ = true;
        return;
    }
    if (pipe2(answer, O_CLOEXEC) != 0) {
        close(go[0]);
        close(go[1]);
        known_ = true;
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(go[1]);
        close(answer[0]);
        AnswerAndExit(go[0], answer[1]);
    }
    close(go[0]);
    close(answer[1]);
    if (pid < 0) {
        close(go[1]);
        close(answer[0]);
        known_ = true;
        return;
    }
    child_ = pid;
    go_ = go[1];
    answer_ = answer[0];
    // Off X11 nothing here can tell: the child starts on it at once, beside SDL's own start.
    if (!OnX11()) {
        Send(go_, kGo);
        asked_ = true;
    }
}

void RendererChoice::Ask(void* xDisplay) {
    if (known_ || asked_) return;
    if (xDisplay != nullptr && !RendersDirectly(static_cast<Display*>(xDisplay))) {
        known_ = true;
        hardware_ = false;
        close(go_);  // the child, still waiting, ends on its own; it is reaped at the end
        go_ = -1;
        return;
    }
    Send(go_, kGo);
    asked_ = true;
}

bool RendererChoice::Hardware() {
    if (known_) return hardware_;
    if (!asked_) Ask(nullptr);
    pollfd wait{answer_, POLLIN, 0};
    int ready = 0;
    while ((ready = poll(&wait, 1, kAnswerTimeoutMs)) < 0 && errno == EINTR) {}
    char answer = kSoftware;
    if (ready == 1 && read(answer_, &answer, 1) != 1) answer = kSoftware;
    hardware_ = answer == kHardware;
    known_ = ready == 1;  // else the child hung in its driver: killed below
    EndChild();
    known_ = true;
    return hardware_;
}

}  // namespace platform::sdl
