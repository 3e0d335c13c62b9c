// SPDX-License-Identifier: MIT
// gamepad_window_test.cpp: a virtual controller plugged into the window machine under Xvfb.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stdlib.h>

#include <algorithm>

#include "platform/sdl/sdl_machine.h"
#include "support/run_fizzlark.h"
#include "window/x_session.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// LeakSanitizer's switches, when the build has it.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

void Collect(void* context, std::uint8_t byte) { static_cast<Bytes*>(context)->push_back(byte); }

class GamepadWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!windowtest::HaveTools({"Xvfb", "xdotool", "timeout"}))
            GTEST_SKIP() << "needs Xvfb and xdotool";
        server_ = std::make_unique<windowtest::XServer>();
        ASSERT_TRUE(server_->Running());
        setenv("DISPLAY", server_->Display().c_str(), 1);
        platform::Options options;
        options.gameDir = dir_.Path();
        options.scale = 1;
        options.pad.keys[static_cast<std::size_t>(platform::PadButton::Y)] =
            "Space";  // as a settings line would
        // SDL, X and D-Bus keep allocations to the end, as the window tests' children are told;
        // what they set up here is not leak-checked.
        if (__lsan_disable) __lsan_disable();
        machine_ = platform::CreateSdlMachine(options).value();
        if (__lsan_enable) __lsan_enable();
        machine_->HookKeyboard(Collect, &got_);
        int status = 0;
        server_->Shell("xdotool windowfocus --sync " + windowtest::WaitForWindow(*server_, 60),
                       status);
    }
    void TearDown() override {
        if (machine_) machine_->UnhookKeyboard();
        machine_.reset();
    }

    // What the pad sent within a while of pumping the window's events.
    Bytes Pump() {
        got_.clear();
        const std::uint32_t until = SDL_GetTicks() + 300;
        while (SDL_GetTicks() < until) machine_->PollKeyboard();
        return got_;
    }

    fizztest::TempDir dir_;
    std::unique_ptr<windowtest::XServer> server_;
    std::unique_ptr<platform::Machine> machine_;
    Bytes got_;
};

TEST_F(GamepadWindow, APadPluggedInWhilePlayingIsAKeyboardAndLetsGoWhenPulledOut) {
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    Pump();  // the machine hears of the new pad and opens it

    const struct {
        const char* what;
        int button, axis, value;  // button >= 0: a button, else an axis
        Bytes expect;
    } steps[] = {
        {"A down", SDL_CONTROLLER_BUTTON_A, 0, 1, {0x1C}},
        {"A up", SDL_CONTROLLER_BUTTON_A, 0, 0, {0x9C}},
        {"Y, mapped to Space", SDL_CONTROLLER_BUTTON_Y, 0, 1, {0x39}},
        {"Y up", SDL_CONTROLLER_BUTTON_Y, 0, 0, {0xB9}},
        {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 1, {0xE0, 0x4D}},
        {"d-pad right up", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 0, {0xE0, 0xCD}},
        {"stick left", -1, SDL_CONTROLLER_AXIS_LEFTX, -30000, {0xE0, 0x4B}},
        {"Back", SDL_CONTROLLER_BUTTON_BACK, 0, 1, {}},
        {"Back + Start", SDL_CONTROLLER_BUTTON_START, 0, 1, {0x38, 0x2D}},
    };
    for (const auto& s : steps) {
        if (s.button >= 0) {
            SDL_JoystickSetVirtualButton(stick, s.button, static_cast<Uint8>(s.value));
        } else {
            SDL_JoystickSetVirtualAxis(stick, s.axis, static_cast<Sint16>(s.value));
        }
        EXPECT_EQ(Pump(), s.expect) << s.what;
    }
    // Pulled out with the stick and Back + Start held: no key stays down.
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    // (SDL may let go of the controls itself first, in its own order.)
    const Bytes released = Pump();
    auto has = [&](const Bytes& part) {
        return std::search(released.begin(), released.end(), part.begin(), part.end()) !=
               released.end();
    };
    EXPECT_EQ(released.size(), 4u);
    EXPECT_TRUE(has({0xE0, 0xCB})) << "the stick's Left comes up";
    EXPECT_TRUE(has({0xAD, 0xB8})) << "X, then Alt come up";
}

}  // namespace
