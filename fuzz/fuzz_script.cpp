// SPDX-License-Identifier: MIT
// fuzz/fuzz_script.cpp: any bytes as an input script: parsed, or refused with "FILE:LINE: message".
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/script.h"

// Parses the bytes under the name s.txt, then walks the accepted events in order, carrying the
// last time along.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const platform::Result<platform::Script> script = platform::ParseScript(text, "s.txt");
    if (!script) {
        const std::string& error = script.error().message;
        // With position 0, rfind can match only at the start, so this tests the prefix.
        if (error.rfind("s.txt:", 0) != 0 || error.find('\n') != std::string::npos)
            __builtin_trap();
        return 0;
    }
    std::uint64_t last = 0;
    for (const platform::ScriptEvent& e : script->events) {
        // Equal times pass: 0, 5, 5 is accepted, while 5, 4 traps.
        if (e.timeUs < last || e.line < 1) __builtin_trap();
        last = e.timeUs;
        if (e.action == platform::ScriptAction::Snap) {
            if (e.name.empty()) __builtin_trap();
            // The cast keeps isalnum defined where char is signed and a byte above 127 is
            // negative; a name like ../a traps.
            for (char c : e.name)
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
                    __builtin_trap();
        }
    }
    return 0;
}
