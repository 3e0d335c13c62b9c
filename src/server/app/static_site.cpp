// SPDX-License-Identifier: MIT
// server/app/static_site.cpp: the web edition's files under /play/, found safely inside their folder.
#include "server/app/static_site.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace server {
namespace {

namespace fs = std::filesystem;

// Turns a request path into a regular file inside the served folder, and a file name into a
// content type. SiteFile decodes the escapes first, judges each part of the decoded path, then
// lets the filesystem resolve links and compares the result with the folder. That order matters:
// an escaped dot or slash shows only after decoding, and a link's target only after resolving.
// Every refusal is the same empty string.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent escapes decoded; false for a broken escape or a NUL.
bool Decode(std::string_view in, std::string& out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            if (i + 2 >= in.size()) return false;
            const int hi = Hex(in[i + 1]), lo = Hex(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so %00 and %5c are refused as well as the raw characters.
        if (c == '\0' || c == '\\') return false;
        out += c;
    }
    return true;
}

}  // namespace

std::string SiteFile(const std::string& site, std::string_view path) {
    std::string rel;
    if (!Decode(path, rel)) return "";
    for (std::size_t at = 0; at <= rel.size();) {
        const std::size_t slash = std::min(rel.find('/', at), rel.size());
        const std::string_view part = std::string_view(rel).substr(at, slash - at);
        if (part == "." || part == ".." || (!part.empty() && part[0] == '.')) return "";
        at = slash + 1;
    }
    std::error_code ec;
    const fs::path root = fs::canonical(site, ec);
    if (ec) return "";
    // relative_path drops a leading slash; joining an absolute path would replace root altogether.
    fs::path file = fs::weakly_canonical(root / fs::path(rel).relative_path(), ec);
    if (ec) return "";
    if (fs::is_directory(file, ec)) file /= "index.html";
    // Resolved again because index.html was only now appended and may itself be a link.
    file = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(file, ec)) return "";
    // A link inside the folder that points out of it is not served.
    const auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    // Whole path components are compared, so a sibling folder whose name merely begins with the
    // root's name does not match.
    if (r != root.end()) return "";
    return file.string();
}

std::string SiteContentType(std::string_view file) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".svg", "image/svg+xml"},
        {".txt", "text/plain; charset=utf-8"},
        {".replay", "text/plain; charset=utf-8"},
    };
    for (const auto& [ext, type] : kTypes)
        if (file.ends_with(ext)) return type;
    return "application/octet-stream";
}

}  // namespace server
