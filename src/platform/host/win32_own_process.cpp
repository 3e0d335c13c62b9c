// SPDX-License-Identifier: MIT
// platform/host/win32_own_process.cpp: the command line Windows keeps for the process, and the
// program started again in its place. Windows cannot replace a running process: the new one is
// started on the same console and standard handles, and this one waits and ends with its code.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <string>

#include "platform/host/own_process.h"
#include "platform/host/win32_text.h"

namespace platform {
namespace {

// One argument as CommandLineToArgvW (and the C runtime) reads it back: quoted when it holds a
// space, a tab or a quote, a quote escaped, and the backslashes before a quote or the end doubled.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// While the new run has the console, its Ctrl+C is its own: this one only waits for it to end.
// (SetConsoleCtrlHandler(nullptr, TRUE) would be inherited and leave the new run deaf to it.)
BOOL WINAPI LeaveToTheNewRun(DWORD) { return TRUE; }

}  // namespace

std::optional<std::vector<std::string>> OwnArguments() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return std::nullopt;
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(Narrow(argv[i]));
    LocalFree(argv);
    if (args.empty()) return std::nullopt;
    return args;
}

void ExecSelf(const std::vector<std::string>& args) {
    // The program itself, whatever name or folder args[0] gives (as /proc/self/exe on Linux).
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (n == 0) return;
        if (n < program.size()) {
            program.resize(n);
            break;
        }
        if (program.size() >= 32768) return;
        program.resize(program.size() * 2);
    }
    // Not Widen: its backslashes are right for paths, but the arguments go as they came.
    std::wstring line;
    for (const std::string& a : args) {
        const int size =
            MultiByteToWideChar(CP_UTF8, 0, a.data(), static_cast<int>(a.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
        if (size > 0)
            MultiByteToWideChar(CP_UTF8, 0, a.data(), static_cast<int>(a.size()), wide.data(),
                                size);
        AppendQuoted(line, wide);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started))
        return;
    CloseHandle(started.hThread);
    SetConsoleCtrlHandler(&LeaveToTheNewRun, TRUE);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 1;
    if (!GetExitCodeProcess(started.hProcess, &code)) code = 1;
    CloseHandle(started.hProcess);
    ExitProcess(code);
}

}  // namespace platform
