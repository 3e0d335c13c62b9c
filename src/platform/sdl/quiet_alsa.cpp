// SPDX-License-Identifier: MIT
// platform/sdl/quiet_alsa.cpp: ALSA's error handler swapped through dlopen, so libasound stays optional.
#include "platform/sdl/quiet_alsa.h"

#include <dlfcn.h>

namespace platform::sdl {
namespace {

// ALSA's snd_lib_error_handler_t and snd_lib_error_set_handler, declared here: no ALSA header
// or library is needed to build, and none to run.
using ErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                              const char* fmt, ...);
using SetHandler = int (*)(ErrorHandler handler);

void Silent(const char*, int, const char*, int, const char*, ...) {}

SetHandler Setter(void* library) {
    return library != nullptr
               ? reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"))
               : nullptr;
}

}  // namespace

QuietAlsa::QuietAlsa() {
    // The same library SDL opens for its ALSA driver: the handler is that library's one global.
    library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (SetHandler set = Setter(library_)) set(&Silent);
}

QuietAlsa::~QuietAlsa() {
    if (library_ == nullptr) return;
    if (SetHandler set = Setter(library_)) set(nullptr);  // ALSA's default: its lines on stderr
    dlclose(library_);
}

}  // namespace platform::sdl
