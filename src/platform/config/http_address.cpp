// SPDX-License-Identifier: MIT
// platform/config/http_address.cpp: telling addresses from file names.
#include "platform/config/http_address.h"

#include <cctype>

namespace platform {

// Tests text for being an address at two strengths: one demands http or https, a host and
// printable ASCII throughout, the other takes any scheme made of letters.
bool IsHttpAddress(const std::string& url) {
    std::string lower;
    for (char c : url.substr(0, 8))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t host = 0;
    if (lower.starts_with("http://")) host = 7;
    else if (lower.starts_with("https://")) host = 8;
    else return false;
    if (url.size() <= host || url[host] == '/' || url[host] == ':' || url[host] == '?' ||
        url[host] == '#')
        return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

bool LooksLikeAddress(const std::string& text) {
    const std::size_t colon = text.find("://");
    // A colon at 0 means an empty scheme, as in "://x".
    if (colon == std::string::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!std::isalpha(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace platform
