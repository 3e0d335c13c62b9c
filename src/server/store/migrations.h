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

// The schema's steps, 1 to kSchemaVersion, are applied in order, each once, each in its own
// transaction, and never edited once released. Most are the texts of Migrations(); the others
// each store runs as code of its own:
// the secrets the server once made for new names, kept until read, are forgotten (the client
// makes its own now);
constexpr int kForgetHandedOutSecretsStep = 3;
// players are told apart by NameKey: a key column on players and runs, filled from their names,
// and of players whose names now share a key the first keeps it, the others are moved to
// players_folded (their runs stay, on the board under the key).
constexpr int kKeyNamesByLookStep = 4;
// These two are texts, after the names have their keys.
constexpr int kKeepBestPerPlayerStep = 5;
constexpr int kIndexWhatIsPrunedStep = 6;
constexpr int kSchemaVersion = 6;

// The steps that are texts, by version.
const std::vector<Migration>& Migrations();
// The text of step `version`, or nothing when it is one of code.
const Migration* MigrationOf(int version);

}  // namespace server
