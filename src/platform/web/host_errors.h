// SPDX-License-Identifier: MIT
// platform/web/host_errors.h: the browser's C library numbers its errors its own way (WASI); the
// game and its exit codes use the PC's numbers (ENOENT is 2), as on every other machine.
#pragma once

namespace platform::web {

// A file call's result as the game sees it: 0, the platform's own codes (100, 101, 102) and the
// PC numbers of the errors a file system gives; anything else is EIO (5).
int ToPcError(int hostError);
// Back again, for the C library's own text of an error.
int ToHostError(int pcError);

}  // namespace platform::web
