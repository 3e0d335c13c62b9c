// platform/sdl/scancode_map.cpp: the set-1 table of the PC keyboard, keyed by SDL's positions.
#include "platform/sdl/scancode_map.h"

#include <initializer_list>

namespace platform::sdl {
namespace {

constexpr std::uint8_t kPrefix = 0xE0;
constexpr std::uint8_t kBreakBit = 0x80;

struct Position {
    std::uint8_t code = 0;  // 0: not a PC key
    bool gray = false;      // sent with the E0 prefix
};

constexpr Position Plain(std::uint8_t code) { return {code, false}; }
constexpr Position Gray(std::uint8_t code) { return {code, true}; }

Position PositionOf(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_ESCAPE: return Plain(0x01);
        case SDL_SCANCODE_1: return Plain(0x02);
        case SDL_SCANCODE_2: return Plain(0x03);
        case SDL_SCANCODE_3: return Plain(0x04);
        case SDL_SCANCODE_4: return Plain(0x05);
        case SDL_SCANCODE_5: return Plain(0x06);
        case SDL_SCANCODE_6: return Plain(0x07);
        case SDL_SCANCODE_7: return Plain(0x08);
        case SDL_SCANCODE_8: return Plain(0x09);
        case SDL_SCANCODE_9: return Plain(0x0A);
        case SDL_SCANCODE_0: return Plain(0x0B);
        case SDL_SCANCODE_MINUS: return Plain(0x0C);
        case SDL_SCANCODE_EQUALS: return Plain(0x0D);
        case SDL_SCANCODE_BACKSPACE: return Plain(0x0E);
        case SDL_SCANCODE_TAB: return Plain(0x0F);
        case SDL_SCANCODE_Q: return Plain(0x10);
        case SDL_SCANCODE_W: return Plain(0x11);
        case SDL_SCANCODE_E: return Plain(0x12);
        case SDL_SCANCODE_R: return Plain(0x13);
        case SDL_SCANCODE_T: return Plain(0x14);
        case SDL_SCANCODE_Y: return Plain(0x15);
        case SDL_SCANCODE_U: return Plain(0x16);
        case SDL_SCANCODE_I: return Plain(0x17);
        case SDL_SCANCODE_O: return Plain(0x18);
        case SDL_SCANCODE_P: return Plain(0x19);
        case SDL_SCANCODE_LEFTBRACKET: return Plain(0x1A);
        case SDL_SCANCODE_RIGHTBRACKET: return Plain(0x1B);
        case SDL_SCANCODE_RETURN: return Plain(0x1C);
        case SDL_SCANCODE_LCTRL: return Plain(0x1D);
        case SDL_SCANCODE_A: return Plain(0x1E);
        case SDL_SCANCODE_S: return Plain(0x1F);
        case SDL_SCANCODE_D: return Plain(0x20);
        case SDL_SCANCODE_F: return Plain(0x21);
        case SDL_SCANCODE_G: return Plain(0x22);
        case SDL_SCANCODE_H: return Plain(0x23);
        case SDL_SCANCODE_J: return Plain(0x24);
        case SDL_SCANCODE_K: return Plain(0x25);
        case SDL_SCANCODE_L: return Plain(0x26);
        case SDL_SCANCODE_SEMICOLON: return Plain(0x27);
        case SDL_SCANCODE_APOSTROPHE: return Plain(0x28);
        case SDL_SCANCODE_GRAVE: return Plain(0x29);
        case SDL_SCANCODE_LSHIFT: return Plain(0x2A);
        case SDL_SCANCODE_BACKSLASH: return Plain(0x2B);
        case SDL_SCANCODE_NONUSHASH: return Plain(0x2B);  // same position on ISO boards
        case SDL_SCANCODE_Z: return Plain(0x2C);
        case SDL_SCANCODE_X: return Plain(0x2D);
        case SDL_SCANCODE_C: return Plain(0x2E);
        case SDL_SCANCODE_V: return Plain(0x2F);
        case SDL_SCANCODE_B: return Plain(0x30);
        case SDL_SCANCODE_N: return Plain(0x31);
        case SDL_SCANCODE_M: return Plain(0x32);
        case SDL_SCANCODE_COMMA: return Plain(0x33);
        case SDL_SCANCODE_PERIOD: return Plain(0x34);
        case SDL_SCANCODE_SLASH: return Plain(0x35);
        case SDL_SCANCODE_RSHIFT: return Plain(0x36);
        case SDL_SCANCODE_KP_MULTIPLY: return Plain(0x37);
        case SDL_SCANCODE_LALT: return Plain(0x38);
        case SDL_SCANCODE_SPACE: return Plain(0x39);
        case SDL_SCANCODE_CAPSLOCK: return Plain(0x3A);
        case SDL_SCANCODE_F1: return Plain(0x3B);
        case SDL_SCANCODE_F2: return Plain(0x3C);
        case SDL_SCANCODE_F3: return Plain(0x3D);
        case SDL_SCANCODE_F4: return Plain(0x3E);
        case SDL_SCANCODE_F5: return Plain(0x3F);
        case SDL_SCANCODE_F6: return Plain(0x40);
        case SDL_SCANCODE_F7: return Plain(0x41);
        case SDL_SCANCODE_F8: return Plain(0x42);
        case SDL_SCANCODE_F9: return Plain(0x43);
        case SDL_SCANCODE_F10: return Plain(0x44);
        case SDL_SCANCODE_NUMLOCKCLEAR: return Plain(0x45);
        case SDL_SCANCODE_SCROLLLOCK: return Plain(0x46);
        case SDL_SCANCODE_KP_7: return Plain(0x47);
        case SDL_SCANCODE_KP_8: return Plain(0x48);
        case SDL_SCANCODE_KP_9: return Plain(0x49);
        case SDL_SCANCODE_KP_MINUS: return Plain(0x4A);
        case SDL_SCANCODE_KP_4: return Plain(0x4B);
        case SDL_SCANCODE_KP_5: return Plain(0x4C);
        case SDL_SCANCODE_KP_6: return Plain(0x4D);
        case SDL_SCANCODE_KP_PLUS: return Plain(0x4E);
        case SDL_SCANCODE_KP_1: return Plain(0x4F);
        case SDL_SCANCODE_KP_2: return Plain(0x50);
        case SDL_SCANCODE_KP_3: return Plain(0x51);
        case SDL_SCANCODE_KP_0: return Plain(0x52);
        case SDL_SCANCODE_KP_PERIOD: return Plain(0x53);
        case SDL_SCANCODE_NONUSBACKSLASH: return Plain(0x56);
        case SDL_SCANCODE_F11: return Plain(0x57);
        case SDL_SCANCODE_F12: return Plain(0x58);
        case SDL_SCANCODE_INTERNATIONAL2: return Plain(0x70);  // katakana/hiragana
        case SDL_SCANCODE_INTERNATIONAL1: return Plain(0x73);  // ro
        case SDL_SCANCODE_INTERNATIONAL4: return Plain(0x79);  // henkan
        case SDL_SCANCODE_INTERNATIONAL5: return Plain(0x7B);  // muhenkan
        case SDL_SCANCODE_INTERNATIONAL3: return Plain(0x7D);  // yen

        case SDL_SCANCODE_KP_ENTER: return Gray(0x1C);
        case SDL_SCANCODE_RCTRL: return Gray(0x1D);
        case SDL_SCANCODE_KP_DIVIDE: return Gray(0x35);
        case SDL_SCANCODE_RALT: return Gray(0x38);
        case SDL_SCANCODE_HOME: return Gray(0x47);
        case SDL_SCANCODE_UP: return Gray(0x48);
        case SDL_SCANCODE_PAGEUP: return Gray(0x49);
        case SDL_SCANCODE_LEFT: return Gray(0x4B);
        case SDL_SCANCODE_RIGHT: return Gray(0x4D);
        case SDL_SCANCODE_END: return Gray(0x4F);
        case SDL_SCANCODE_DOWN: return Gray(0x50);
        case SDL_SCANCODE_PAGEDOWN: return Gray(0x51);
        case SDL_SCANCODE_INSERT: return Gray(0x52);
        case SDL_SCANCODE_DELETE: return Gray(0x53);
        case SDL_SCANCODE_LGUI: return Gray(0x5B);
        case SDL_SCANCODE_RGUI: return Gray(0x5C);
        case SDL_SCANCODE_APPLICATION: return Gray(0x5D);
        default: return {};
    }
}

KeyBytes Bytes(std::initializer_list<std::uint8_t> list) {
    KeyBytes out;
    for (std::uint8_t b : list) out.bytes[out.count++] = b;
    return out;
}

}  // namespace

KeyBytes ScanCodeBytes(SDL_Scancode key, KeyAction action) {
    // Print Screen wraps its code in a fake left Shift; only its last code repeats.
    if (key == SDL_SCANCODE_PRINTSCREEN) {
        switch (action) {
            case KeyAction::Press: return Bytes({0xE0, 0x2A, 0xE0, 0x37});
            case KeyAction::Repeat: return Bytes({0xE0, 0x37});
            case KeyAction::Release: return Bytes({0xE0, 0xB7, 0xE0, 0xAA});
        }
    }
    // Pause sends its make and break at once when pressed, nothing else, and never repeats.
    if (key == SDL_SCANCODE_PAUSE) {
        if (action == KeyAction::Press) return Bytes({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
        return {};
    }
    const Position position = PositionOf(key);
    if (position.code == 0) return {};
    const std::uint8_t code = static_cast<std::uint8_t>(
        action == KeyAction::Release ? position.code | kBreakBit : position.code);
    return position.gray ? Bytes({kPrefix, code}) : Bytes({code});
}

}  // namespace platform::sdl
