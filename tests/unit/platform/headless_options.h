// SPDX-License-Identifier: MIT
// headless_options.h: the options a platform test starts its headless machine with.
#pragma once
#include "platform/config/options.h"
#include "platform/headless/headless_machine.h"

namespace platform::testing {

inline Options TestOptions() {
    Options o;
    o.headless = true;
    o.seed = 1;
    return o;
}

}  // namespace platform::testing
