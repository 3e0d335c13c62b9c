// SPDX-License-Identifier: MIT
// server/store/open_store.cpp: chooses the database from the --db value.
#include <string_view>

#include "server/store/sqlite_store.h"
#include "server/store/store.h"
#ifdef FIZZ_WITH_POSTGRES
#include "server/store/postgres_store.h"
#endif

namespace server {

// Picks the backend by the form of `where`: a PostgreSQL URI prefix leads to that store, or to an
// exception in a build without it, and any other string is taken as SQLite's path.
std::unique_ptr<Store> OpenStore(const std::string& where) {
    const std::string_view w = where;
    if (w.starts_with("postgresql://") || w.starts_with("postgres://")) {
#ifdef FIZZ_WITH_POSTGRES
        return OpenPostgresStore(where);
#else
        throw StoreUnavailable("this build has no PostgreSQL support");
#endif
    }
    return OpenSqliteStore(where);
}

}  // namespace server
