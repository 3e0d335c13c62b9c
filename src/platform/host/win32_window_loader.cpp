// SPDX-License-Identifier: MIT
// platform/host/win32_window_loader.cpp: the window machine's DLL, beside fizzlark.exe.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "platform/base/report.h"
#include "platform/host/win32_text.h"
#include "platform/host/window_loader.h"

namespace platform {
namespace {

constexpr const wchar_t* kModuleName = L"fizzlark-window.dll";
constexpr int kNoWindowExit = 69;  // as on Linux when there is no display

[[noreturn]] void NoWindow(const std::string& why) {
    RefuseToStart("cannot open a window: " + why + " (--headless runs without one)", kNoWindowExit);
}

std::wstring ProgramFolder() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return L"";
    path.resize(n);
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"" : path.substr(0, slash);
}

}  // namespace

Result<std::unique_ptr<Machine>> LoadWindowMachine(const Options& options) {
    const std::wstring folder = ProgramFolder();
    if (folder.empty()) NoWindow("cannot tell where the program is");
    const std::wstring path = folder + L"\\" + kModuleName;
    // The DLL's own dependencies (SDL2, libcurl) are looked for beside it, not on PATH.
    HMODULE module = LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
        const DWORD error = GetLastError();
        if (error == ERROR_MOD_NOT_FOUND &&
            GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            NoWindow("fizzlark-window.dll is not beside the program");
        NoWindow("fizzlark-window.dll cannot be loaded (Windows error " + std::to_string(error) +
                 ")");
    }
    auto entry = reinterpret_cast<WindowMachineEntry>(
        reinterpret_cast<void*>(GetProcAddress(module, kWindowMachineEntry)));
    if (entry == nullptr) NoWindow("fizzlark-window.dll has no window machine in it");
    // The module stays loaded: the machine's code lives in it until the process ends.
    Error refused;
    Machine* machine = entry(options, refused);
    if (machine == nullptr) return refused;
    return std::unique_ptr<Machine>(machine);
}

}  // namespace platform
