// SPDX-License-Identifier: MIT
// server/core/recovery.h: what a server that died left behind on this machine, taken back at start.
#pragma once
#include <string>

#include "server/store/store.h"

namespace server {

// The name of a verification's folder under its work root: it carries the server's process id,
// so another server's folders in flight are told from a dead one's.
std::string VerifyFolderPattern(int pid);  // "fizzlark-verify-PID-XXXXXX", for mkdtemp

struct Recovered {
    int leases = 0;   // workers whose leases were freed
    int folders = 0;  // verification folders removed
};

// Frees the leases held by this machine's workers whose process has ended (their runs would
// otherwise wait out the lease), and removes the verification folders under `workRoot` whose
// server has ended. A live server's leases and folders, and other machines', are left alone.
Recovered RecoverAfterCrash(Store& store, const std::string& workRoot);

}  // namespace server
