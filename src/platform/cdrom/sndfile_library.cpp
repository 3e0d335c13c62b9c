// SPDX-License-Identifier: MIT
// platform/cdrom/sndfile_library.cpp: finding libsndfile's entry points with dlopen.
#include "platform/cdrom/sndfile_library.h"

#include <dlfcn.h>

namespace platform::cdrom {
namespace {

constexpr const char* kLibraryName = "libsndfile.so.1";

template <typename F>
bool Find(void* library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(dlsym(library, name));
    return entry != nullptr;
}

struct Loaded {
    SndfileLibrary library;
    std::string error;  // empty once loaded
};

Loaded Load() {
    Loaded loaded;
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        loaded.error = why != nullptr ? why : kLibraryName;
        return loaded;
    }
    SndfileLibrary& l = loaded.library;
    if (!Find(handle, "sf_open", l.open) || !Find(handle, "sf_open_fd", l.openFd) ||
        !Find(handle, "sf_close", l.close) || !Find(handle, "sf_seek", l.seek) ||
        !Find(handle, "sf_readf_short", l.readfShort) || !Find(handle, "sf_strerror", l.strerror) ||
        !Find(handle, "sf_command", l.command)) {
        loaded.error = std::string(kLibraryName) + " lacks a call it should have";
        dlclose(handle);
        loaded.library = {};
    }
    return loaded;  // kept open for the rest of the run: tracks decode until the end
}

}  // namespace

const SndfileLibrary* LoadSndfile(std::string& error) {
    static const Loaded loaded = Load();  // once, also when two threads ask
    if (!loaded.error.empty()) {
        error = "cannot load the audio decoder: " + loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

}  // namespace platform::cdrom
