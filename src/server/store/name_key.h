// SPDX-License-Identifier: MIT
// server/store/name_key.h: the name as the board tells players apart, so names that look alike
// on it belong to one player.
#pragma once
#include <string>
#include <string_view>

namespace server {

// From a UTF-8 name: the no-break space made a space, spaces trimmed at both ends and each run of
// them within made one (a page shows a run as one), letters in lower case ("ANN", "Ann" and
// "ann " are one player on a public board). Bytes that are not UTF-8 pass as they are.
std::string NameKey(std::string_view utf8);

}  // namespace server
