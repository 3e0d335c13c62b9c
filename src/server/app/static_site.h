// SPDX-License-Identifier: MIT
// server/app/static_site.h: the web edition's files under /play/, found safely inside their folder.
#pragma once
#include <string>
#include <string_view>

namespace server {

// The file a /play/... path names inside `site` (canonical, a regular file), or "" when there is
// none or the path would leave the folder. A folder gives its index.html.
std::string SiteFile(const std::string& site, std::string_view pathUnderPlay);
std::string SiteContentType(std::string_view file);

}  // namespace server
