// SPDX-License-Identifier: MIT
// image/pcx.h: the start-up picture's loader (256-colour run-length PCX).
#pragma once
#include <string>
#include "platform/machine.h"
#include "video/screen.h"

namespace image {

// Decodes the picture into the target and puts its palette into the DAC. A file it does not
// accept changes nothing and returns 0; an input/output error returns its error number, and
// the caller stops the program with it.
int LoadPicture(platform::Machine& machine, const std::string& name, video::Screen target);

}  // namespace image
