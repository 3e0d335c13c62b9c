// SPDX-License-Identifier: MIT
// platform/sdl/quiet_alsa.h: keeps ALSA's own error lines off stderr while SDL looks for a sound device.
#pragma once

namespace platform::sdl {

// While one lives, ALSA's library error handler (when libasound is on the machine at all) says
// nothing: a machine without sound gets the game's one clear line instead of ALSA's probing
// noise. The handler ALSA had is put back when it goes.
class QuietAlsa {
public:
    QuietAlsa();
    ~QuietAlsa();
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    void* library_ = nullptr;
};

}  // namespace platform::sdl
