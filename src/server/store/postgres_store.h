// SPDX-License-Identifier: MIT
// server/store/postgres_store.h: the board in PostgreSQL, shared by many servers and workers.
#pragma once
#include <memory>
#include <string>

#include "server/store/store.h"

namespace server {

// `url` is a libpq connection URI; `password`, when not empty, goes with it and wins over one in it.
// Throws StoreUnavailable if the first connection fails.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, const std::string& password);

}  // namespace server
