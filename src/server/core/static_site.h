// SPDX-License-Identifier: MIT
// server/core/static_site.h: the web edition's files as the board serves them: read once at
// start-up, each answered compressed where the client takes it, with validators and cache rules.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

struct StaticAnswer {
    int status = 404;  // 200, 304 or 404
    std::vector<std::pair<std::string, std::string>> headers;
    const std::string* body = nullptr;  // for 200: owned by the site, unchanged while it lives
    std::string type;                   // Content-Type, for 200
};

class StaticSite {
public:
    // Every regular file directly in the folder; NAME.gz and NAME.br beside NAME are its
    // compressed forms. The page (index.html) is told the site has a board when board is set.
    // Throws std::runtime_error when the folder cannot be read.
    StaticSite(const std::string& folder, bool board);

    // name: the path under the site ("" or "index.html", "fizzlark.wasm"...); only files the
    // folder held at start-up are found, so no name leads outside it.
    StaticAnswer Find(std::string_view name, std::string_view acceptEncoding,
                      std::string_view ifNoneMatch) const;

    std::size_t FileCount() const { return files_.size(); }

    // The Content-Type a name goes out with.
    static std::string TypeOf(std::string_view name);

private:
    struct File {
        std::string type, etag;
        std::string identity, gzip, brotli;  // the last two empty when not made
    };
    std::map<std::string, File, std::less<>> files_;
};

// Whether an Accept-Encoding value takes the coding ("gzip", "br"), q=0 meaning no.
bool AcceptsEncoding(std::string_view acceptEncoding, std::string_view coding);

}  // namespace server
