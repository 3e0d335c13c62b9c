// SPDX-License-Identifier: MIT
// server/store/migrations.h: the board's schema as numbered steps, one text per database.
#pragma once
#include <vector>

namespace server {

struct Migration {
    int version;
    const char* sqlite;
    const char* postgres;
};

// Applied in order, each once, each in its own transaction; never edited once released.
const std::vector<Migration>& Migrations();

}  // namespace server
