// SPDX-License-Identifier: MIT
// server/store/sqlite_store.h: the board in one SQLite file (WAL), or in memory for tests.
#pragma once
#include <memory>
#include <string>

#include "server/store/store.h"

namespace server {

std::unique_ptr<Store> OpenSqliteStore(const std::string& path);

}  // namespace server
