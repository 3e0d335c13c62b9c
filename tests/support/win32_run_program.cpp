// SPDX-License-Identifier: MIT
// support/win32_run_program.cpp: the binary as a child process on Windows, both outputs captured
// through pipes read on threads of their own.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <map>
#include <string>
#include <thread>

#include "support/run_fizzlark.h"

namespace fizztest {

namespace {

// Starts a program with CreateProcessW and returns its outputs and exit code. The arguments are
// joined into one quoted command line, and the environment is rebuilt as a block with the
// requested changes applied. Two threads then drain the output pipes, each into its own string of
// the result, while the calling thread waits for the process up to the time limit. The threads are
// joined before the result is touched again.
constexpr DWORD kHangMs = 300000;

std::wstring Wide(const std::string& utf8) {
    // MultiByteToWideChar rejects a length of zero, so empty text is answered here. Otherwise the
    // first call measures and the second one fills.
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& word) {
    // An empty word still needs quotes, or it would vanish from the command line.
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes are special to the parser only in front of a quote. One backslash followed
        // by a quote becomes 2 * 1 + 1 = 3 backslashes and the quote; before any other character
        // the count stays as it is.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

std::wstring EnvironmentBlock(const std::vector<std::string>& changes) {
    // Case-insensitive names, as Windows has them.
    auto less = [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    };
    // The comparison lets a change to PATH replace an inherited Path instead of adding a second
    // entry, and the map keeps the names sorted.
    std::map<std::wstring, std::wstring, decltype(less)> vars(less);
    wchar_t* all = GetEnvironmentStringsW();
    for (const wchar_t* p = all; *p != L'\0'; p += wcslen(p) + 1) {
        const std::wstring entry = p;
        const auto equals = entry.find(L'=', 1);  // "=C:=C:\..." names start with '='
        if (equals != std::wstring::npos) vars[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    FreeEnvironmentStringsW(all);
    for (const std::string& change : changes) {
        const std::wstring entry = Wide(change);
        const auto equals = entry.find(L'=');
        // A bare name removes the variable; erasing one that is not there does nothing.
        if (equals == std::wstring::npos) vars.erase(entry);
        else vars[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    std::wstring block;
    // The terminator is added as a character, because a string literal holding just a zero would
    // append nothing. One more zero ends the whole block.
    for (const auto& [name, value] : vars) block += name + L"=" + value + L'\0';
    return block + L'\0';
}

// Reads until ReadFile fails, which happens once the last write handle is closed. It closes the
// pipe itself, so the caller must not close it after starting the thread.
void Drain(HANDLE pipe, std::string& sink) {
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        sink.append(buffer, got);
    CloseHandle(pipe);
}

}  // namespace

RunResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                     const std::string& workDir, const std::vector<std::string>& environment) {
    RunResult result;
    std::wstring program = Wide(binary);
    for (wchar_t& c : program)
        if (c == L'/') c = L'\\';
    std::wstring command = Quoted(program);
    for (const std::string& a : args) command += L" " + Quoted(Wide(a));

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        result.stderrText = "RunFizzlark: pipe failed";
        return result;
    }
    // Both ends were created inheritable, but the child needs just the write ends.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = null;
    start.hStdOutput = outWrite;
    start.hStdError = errWrite;
    PROCESS_INFORMATION child{};
    std::wstring env = EnvironmentBlock(environment);
    std::wstring dir = Wide(workDir);
    // CreateProcessW may modify the command line, so it gets a writable buffer. Handle inheritance
    // must be on for the redirected outputs to reach the child, and the flag tells it that the
    // block holds wide characters.
    const BOOL made = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                     CREATE_UNICODE_ENVIRONMENT, env.data(),
                                     dir.empty() ? nullptr : dir.c_str(), &start, &child);
    // While these copies stay open, the pipes never break and the drain threads would not finish.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    CloseHandle(null);
    if (!made) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        result.stderrText = "RunFizzlark: cannot start " + binary + " (Windows error " +
                            std::to_string(GetLastError()) + ")";
        return result;
    }
    // Draining starts before the wait, since a child that fills a pipe blocks until someone reads
    // it.
    std::thread out(Drain, outRead, std::ref(result.stdoutText));
    std::thread err(Drain, errRead, std::ref(result.stderrText));
    const bool hung = WaitForSingleObject(child.hProcess, kHangMs) == WAIT_TIMEOUT;
    if (hung) TerminateProcess(child.hProcess, 1);
    // TerminateProcess only begins the ending, so this waits until the process is really gone; for
    // one that has already exited it returns at once.
    WaitForSingleObject(child.hProcess, INFINITE);
    out.join();
    err.join();
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    if (hung) {
        result.exitCode = -1;
        result.stderrText +=
            "\nRunFizzlark: killed after " + std::to_string(kHangMs / 1000) + " s\n";
    } else {
        // Codes above the int range turn negative: 0xC0000005, an access violation, becomes
        // -1073741819.
        result.exitCode = static_cast<int>(code);
    }
    return result;
}

}  // namespace fizztest
