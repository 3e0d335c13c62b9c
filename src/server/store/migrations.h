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

// Steps each store runs as code of its own, after the ones above, each once in its own
// transaction:
// the secrets the server once made for new names, kept until read, are forgotten (the client
// makes its own now);
constexpr int kForgetHandedOutSecretsStep = 3;
// players are told apart by NameKey: a key column on players and runs, filled from their names,
// and of players whose names now share a key the first keeps it, the others are moved to
// players_folded (their runs stay, on the board under the key).
constexpr int kKeyNamesByLookStep = 4;

}  // namespace server
