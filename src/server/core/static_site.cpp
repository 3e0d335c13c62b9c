// SPDX-License-Identifier: MIT
// server/core/static_site.cpp: the web edition's files, compressed forms and cache headers.
#include "server/core/static_site.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace server {
namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    if (!in && !in.eof()) throw std::runtime_error(path.string() + ": cannot be read");
    return out.str();
}

}  // namespace

std::string StaticSite::TypeOf(std::string_view name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".webmanifest", "application/manifest+json"},
        {".json", "application/json"},
        {".replay", "text/plain; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& [ending, type] : kTypes)
        if (name.ends_with(ending)) return type;
    return "application/octet-stream";
}

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "";
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// A strong validator from the contents: the same bytes, the same tag, whatever the file's time.
std::string TagOf(const std::string& bytes) {
    std::ostringstream tag;
    tag << '"' << std::hex << bytes.size() << '-' << std::hash<std::string>{}(bytes) << '"';
    return tag.str();
}

bool MatchesTag(std::string_view ifNoneMatch, const std::string& tag) {
    std::string_view rest = ifNoneMatch;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string one = Trim(rest.substr(0, comma));
        if (one.starts_with("W/")) one = one.substr(2);
        if (one == "*" || one == tag) return true;
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return false;
}

// Tells the page the site has a board: it asks for a ticket only then.
std::string WithBoardMeta(std::string page) {
    const std::string meta = "\n<meta name=\"fizzlark-board\" content=\"/api/v1/\">";
    const auto head = page.find("<head>");
    if (head != std::string::npos) page.insert(head + 6, meta);
    return page;
}

}  // namespace

bool AcceptsEncoding(std::string_view acceptEncoding, std::string_view coding) {
    const std::string all = Lower(acceptEncoding);
    std::string_view rest = all;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const auto semicolon = item.find(';');
        const std::string name = Trim(item.substr(0, semicolon));
        if (name == coding) {
            if (semicolon == std::string_view::npos) return true;
            const std::string parameters = Trim(item.substr(semicolon + 1));
            if (!parameters.starts_with("q=")) return true;
            // q=0, q=0.0, q=0.000: refused; any other weight takes it.
            return parameters.substr(2).find_first_not_of("0.") != std::string::npos;
        }
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return false;
}

StaticSite::StaticSite(const std::string& folder, bool board) {
    std::error_code ec;
    fs::directory_iterator items(folder, ec);
    if (ec) throw std::runtime_error(folder + ": " + ec.message());
    const fs::path root = fs::canonical(folder, ec);
    std::map<std::string, fs::path> found;
    for (const fs::directory_entry& item : items) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(".") || !item.is_regular_file(ec)) continue;
        // A link that leads out of the folder is not the site's: nothing outside it is served.
        const fs::path real = fs::canonical(item.path(), ec);
        if (ec || real.parent_path() != root) continue;
        found[name] = item.path();
    }
    for (const auto& [name, path] : found) {
        if (name.ends_with(".gz") || name.ends_with(".br")) continue;
        File file;
        file.type = TypeOf(name);
        file.identity = ReadWhole(path);
        if (name == "index.html" && board) {
            file.identity = WithBoardMeta(std::move(file.identity));
        } else {
            // A compressed form older than its file is stale: the build made it from another.
            for (const auto& [ending, into] :
                 {std::pair{".gz", &file.gzip}, {".br", &file.brotli}}) {
                const auto packed = found.find(name + ending);
                if (packed == found.end()) continue;
                if (fs::last_write_time(packed->second, ec) < fs::last_write_time(path, ec))
                    continue;
                *into = ReadWhole(packed->second);
            }
        }
        file.etag = TagOf(file.identity);
        files_.emplace(name, std::move(file));
    }
}

StaticAnswer StaticSite::Find(std::string_view name, std::string_view acceptEncoding,
                              std::string_view ifNoneMatch) const {
    StaticAnswer answer;
    if (name.empty()) name = "index.html";
    const auto found = files_.find(name);
    if (found == files_.end()) return answer;
    const File& file = found->second;
    const std::string* body = &file.identity;
    std::string coding;
    if (!file.brotli.empty() && AcceptsEncoding(acceptEncoding, "br")) {
        body = &file.brotli;
        coding = "br";
    } else if (!file.gzip.empty() && AcceptsEncoding(acceptEncoding, "gzip")) {
        body = &file.gzip;
        coding = "gzip";
    }
    // Each coding is its own representation, with its own tag.
    const std::string tag =
        coding.empty() ? file.etag : file.etag.substr(0, file.etag.size() - 1) + "-" + coding + '"';
    // The site's files keep their names from version to version (the service worker keeps
    // each version whole): every use asks whether the file is still the same, a 304 when it is.
    answer.headers = {{"ETag", tag}, {"Cache-Control", "no-cache"}};
    if (!file.gzip.empty() || !file.brotli.empty())
        answer.headers.emplace_back("Vary", "Accept-Encoding");
    if (MatchesTag(ifNoneMatch, tag)) {
        answer.status = 304;
        return answer;
    }
    answer.status = 200;
    if (!coding.empty()) answer.headers.emplace_back("Content-Encoding", coding);
    answer.body = body;
    answer.type = file.type;
    return answer;
}

}  // namespace server
