// SPDX-License-Identifier: MIT
// platform/host/window_loader.cpp: finding and opening the window machine's module.
#include "platform/host/window_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/report.h"

#ifndef FIZZ_BIN_TO_WINDOW_MODULE
// Finds the window machine's shared module near the binary, loads it and asks its entry function
// for a Machine. Any failure up to and including the entry lookup ends the process through
// NoWindow, with exit code 69. A null from the entry function is returned to the caller as the
// Error it filled in.
#define FIZZ_BIN_TO_WINDOW_MODULE "../lib/fizzlark"
#endif

namespace platform {
namespace {

constexpr const char* kModuleName = "fizzlark-window.so";
constexpr int kNoWindowExit = 69;  // EX_UNAVAILABLE, as when there is no display

std::string BinaryFolder() {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return "";
    const std::string path(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

[[noreturn]] void NoWindow(const std::string& why) {
    RefuseToStart("cannot open a window: " + why + " (--headless runs without one)", kNoWindowExit);
}

}  // namespace

Result<std::unique_ptr<Machine>> LoadWindowMachine(const Options& options) {
    const std::string folder = BinaryFolder();
    if (folder.empty()) NoWindow("cannot tell where the program is installed");
    std::string failures;
    void* module = nullptr;
    // The binary's own folder comes first. For /usr/bin/fizzlark the second try is, by default,
    // /usr/bin/../lib/fizzlark/fizzlark-window.so.
    for (const std::string& path :
         {folder + "/" + kModuleName, folder + "/" FIZZ_BIN_TO_WINDOW_MODULE "/" + kModuleName}) {
        // An absent file leaves failures empty, which is how the message below tells "not
        // installed" from a module that would not load.
        if (access(path.c_str(), F_OK) != 0) continue;
        // RTLD_NOW resolves the functions at once, so a missing one fails here with a reason and
        // not at its first call during play.
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) break;
        // dlerror clears its message when read, so it is called once and kept. A later failure
        // replaces an earlier one.
        const char* why = dlerror();
        failures = why != nullptr ? why : path;
    }
    if (module == nullptr)
        NoWindow(failures.empty() ? std::string(kModuleName) + " is not installed" : failures);
    auto entry = reinterpret_cast<WindowMachineEntry>(dlsym(module, kWindowMachineEntry));
    if (entry == nullptr) NoWindow(std::string(kModuleName) + " has no window machine in it");
    // The module stays loaded: the machine's code lives in it until the process ends.
    Error refused;
    Machine* machine = entry(options, refused);
    if (machine == nullptr) return refused;
    return std::unique_ptr<Machine>(machine);
}

}  // namespace platform
