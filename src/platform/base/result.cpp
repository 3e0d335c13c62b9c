// SPDX-License-Identifier: MIT
// platform/base/result.cpp: what a misused Result throws.
#include "platform/base/result.h"

#include <stdexcept>

namespace platform {

void ResultMisused(const Error* error) {
    throw std::logic_error(error != nullptr ? "no value, but the error: " + error->message
                                            : std::string("no error: the call succeeded"));
}

}  // namespace platform
