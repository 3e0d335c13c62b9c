// SPDX-License-Identifier: MIT
// server/store/open_store.cpp: chooses the database from the --db value.
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "server/store/sqlite_store.h"
#include "server/store/store.h"
#ifdef FIZZ_WITH_POSTGRES
#include "server/store/postgres_store.h"
#endif

namespace server {
namespace {

constexpr const char* kHidden = "***";

// Where the secret parts of a PostgreSQL address lie: the password of its user part and the value
// of each password= in its query, as [begin, end) ranges.
std::vector<std::pair<std::size_t, std::size_t>> PasswordRanges(std::string_view w) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    // Needs "://" in the text; both callers check IsPostgresAddress first.
    const std::size_t start = w.find("://") + 3;
    const std::size_t end = std::min(w.find_first_of("/?#", start), w.size());
    const std::size_t at = w.rfind('@', end);
    if (at != std::string_view::npos && at >= start) {
        const std::size_t colon = w.find(':', start);
        if (colon < at) out.push_back({colon + 1, at});
    }
    std::size_t q = w.find('?', start);
    while (q != std::string_view::npos && q < w.size()) {
        const std::size_t from = q + 1;
        const std::size_t next = std::min(w.find_first_of("&#", from), w.size());
        if (w.substr(from, next - from).starts_with("password=")) out.push_back({from + 9, next});
        if (next >= w.size() || w[next] == '#') break;
        q = next;
    }
    return out;
}

}  // namespace

bool IsPostgresAddress(const std::string& where) {
    const std::string_view w = where;
    return w.starts_with("postgresql://") || w.starts_with("postgres://");
}

std::string WithoutPassword(const std::string& where) {
    if (!IsPostgresAddress(where)) return where;
    std::string out;
    std::size_t at = 0;
    // The ranges rise and do not overlap, as the user part ends before the query begins, so one
    // pass is enough.
    for (const auto& [begin, end] : PasswordRanges(where)) {
        out += where.substr(at, begin - at);
        out += kHidden;
        at = end;
    }
    return out + where.substr(at);
}

std::vector<std::string> PasswordsIn(const std::string& where) {
    std::vector<std::string> out;
    if (!IsPostgresAddress(where)) return out;
    for (const auto& [begin, end] : PasswordRanges(where))
        if (end > begin) out.push_back(where.substr(begin, end - begin));
    return out;
}

std::string Scrubbed(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        // The search goes on after the three stars just put in, so a secret that is itself a star
        // cannot loop for ever.
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 3))
            text.replace(at, secret.size(), kHidden);
    }
    return text;
}

std::unique_ptr<Store> OpenStore(const std::string& where, const std::string& password) {
    if (IsPostgresAddress(where)) {
#ifdef FIZZ_WITH_POSTGRES
        return OpenPostgresStore(where, password);
#else
        (void)password;
        throw StoreUnavailable("this build has no PostgreSQL support");
#endif
    }
    return OpenSqliteStore(where);
}

}  // namespace server
