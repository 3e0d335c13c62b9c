// SPDX-License-Identifier: MIT
// sdl/x_errors.cpp: an Xlib error handler in front of SDL's.
#include "platform/sdl/x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace platform::sdl {
namespace {

XErrorHandler previous = nullptr;

// SDL wakes its own event wait with an XSendEvent on a second connection; the server can handle
// it after the window's destruction from the main connection, and the BadWindow then comes back
// while SDL shuts down. An event for a window that is gone needs no one.
int OnXError(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace

void TolerateLateWindowEvents() {
    // SDL puts back the handler it found when it shuts down, and closes that connection after.
    if (previous == nullptr) previous = XSetErrorHandler(&OnXError);
}

}  // namespace platform::sdl
