// SPDX-License-Identifier: MIT
// platform/sdl/renderer_choice.h: whether SDL's renderer is worth having, found without a GL stack in the game's process.
#pragma once
#include <sys/types.h>

namespace platform::sdl {

// A GPU's renderer presents for almost nothing; a software rasteriser (Mesa's llvmpipe and the
// like) costs milliseconds a frame and keeps its driver, LLVM and its threads mapped for good,
// where the window's own surface costs nothing. Loading a GL driver only to ask its name would
// keep all of that in the process, so the question is put elsewhere:
//  - an X server without direct rendering (Xvfb, Xvnc, a forwarded display) can only have
//    software GL: the answer is no, seen on SDL's own connection once the window exists;
//  - otherwise a short-lived child process makes a renderer and reads its name.
// The child is forked before SDL starts here (it must start SDL afresh) and waits to be asked, so
// a display that answers at once costs no second connection.
class RendererChoice {
public:
    RendererChoice() = default;
    ~RendererChoice();
    RendererChoice(const RendererChoice&) = delete;
    RendererChoice& operator=(const RendererChoice&) = delete;

    // Makes the child; call before SDL starts in this process (the child is a copy of it).
    void Start();
    // Once SDL has its window: xDisplay is SDL's X connection (none on other window systems,
    // where only the child can tell). Sends the child to work, or away when the X server
    // cannot render directly.
    void Ask(void* xDisplay);
    // The answer: true for a hardware renderer. Waits for the child, a few seconds at most.
    bool Hardware();
    // Whether the child was put to work (the display offers direct rendering).
    bool AskedChild() const { return asked_; }

private:
    void EndChild();

    bool known_ = false;
    bool hardware_ = false;
    bool asked_ = false;
    pid_t child_ = -1;
    int go_ = -1;      // the pipe the child waits on for its one byte of leave to start
    int answer_ = -1;  // the pipe the child writes its one byte to
};

}  // namespace platform::sdl
