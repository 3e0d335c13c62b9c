// SPDX-License-Identifier: MIT
// platform/config/http_address.h: whether text is an http:// or https:// address, for options that take one.
#pragma once
#include <string>

namespace platform {

// http:// or https:// (any case), a host, and nothing that is blank or a control character.
bool IsHttpAddress(const std::string& url);

// Any "scheme://..." at all: what an option taking a file or an address sees as an address.
bool LooksLikeAddress(const std::string& text);

}  // namespace platform
