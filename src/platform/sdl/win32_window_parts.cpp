// SPDX-License-Identifier: MIT
// platform/sdl/win32_window_parts.cpp: what serves on Windows for the window's X11 parts. SDL picks
// its own renderer there (Direct3D, OpenGL or its software one): no child is asked, no shared
// X image is put, there are no X errors to bear and no ALSA to quiet.
#include "platform/sdl/quiet_alsa.h"
#include "platform/sdl/renderer_choice.h"
#include "platform/sdl/x11_picture.h"
#include "platform/sdl/x_errors.h"

namespace platform::sdl {

RendererChoice::~RendererChoice() = default;
void RendererChoice::EndChild() {}
void RendererChoice::Start() {}
void RendererChoice::Ask(void*) {
    known_ = true;
    hardware_ = true;
}
bool RendererChoice::Hardware() { return hardware_; }

X11Picture::~X11Picture() = default;
bool X11Picture::Open(void*, unsigned long) { return false; }
void X11Picture::Close() {}
bool X11Picture::Fit(Size) { return false; }
void X11Picture::Put(const std::vector<Rect>&) {}
void X11Picture::Release() {}

void TolerateLateWindowEvents() {}

QuietAlsa::QuietAlsa() = default;
QuietAlsa::~QuietAlsa() = default;

}  // namespace platform::sdl
