// SPDX-License-Identifier: MIT
// server/store/migrations.cpp: the board's schema as numbered steps, one text per database.
#include "server/store/migrations.h"

namespace server {

// Times are milliseconds since the epoch; seeds are text, as a 64-bit unsigned number fits
// neither database's integers. A run's status is queued, accepted or rejected; a queued run with
// a live lease is being played again by its lease's owner.
const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> kAll = {
        {1,
         R"(CREATE TABLE tickets (id TEXT PRIMARY KEY, seed TEXT NOT NULL, issued_ms BIGINT NOT NULL,
                                  expires_ms BIGINT NOT NULL, used INTEGER NOT NULL DEFAULT 0);
            CREATE TABLE players (name TEXT PRIMARY KEY, token_hash TEXT NOT NULL, created_ms BIGINT NOT NULL);
            CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT, ticket TEXT NOT NULL UNIQUE REFERENCES tickets(id),
                               name TEXT NOT NULL, token_hash TEXT, replay TEXT NOT NULL, submitted_ms BIGINT NOT NULL,
                               status TEXT NOT NULL, reason TEXT, mode TEXT, speed INTEGER, score INTEGER,
                               play_ms BIGINT, new_token TEXT, lease_owner TEXT, lease_until BIGINT,
                               attempts INTEGER NOT NULL DEFAULT 0, decided_ms BIGINT);
            CREATE INDEX runs_queue ON runs (status, id);
            CREATE INDEX runs_board ON runs (mode, speed, score DESC, id) WHERE status = 'accepted';)",
         R"(CREATE TABLE tickets (id TEXT PRIMARY KEY, seed TEXT NOT NULL, issued_ms BIGINT NOT NULL,
                                  expires_ms BIGINT NOT NULL, used INTEGER NOT NULL DEFAULT 0);
            CREATE TABLE players (name TEXT PRIMARY KEY, token_hash TEXT NOT NULL, created_ms BIGINT NOT NULL);
            CREATE TABLE runs (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                               ticket TEXT NOT NULL UNIQUE REFERENCES tickets(id),
                               name TEXT NOT NULL, token_hash TEXT, replay TEXT NOT NULL, submitted_ms BIGINT NOT NULL,
                               status TEXT NOT NULL, reason TEXT, mode TEXT, speed INTEGER, score INTEGER,
                               play_ms BIGINT, new_token TEXT, lease_owner TEXT, lease_until BIGINT,
                               attempts INTEGER NOT NULL DEFAULT 0, decided_ms BIGINT);
            CREATE INDEX runs_queue ON runs (status, id);
            CREATE INDEX runs_board ON runs (mode, speed, score DESC, id) WHERE status = 'accepted';)"},
        // A ticket holds one run, sent as a cut at each game with a place: one row per game of it.
        // The runs before this step each ranked their run's first game. SQLite changes a
        // constraint only by building the table again; its id counter goes over with it.
        {2,
         R"(CREATE TABLE runs_by_game (id INTEGER PRIMARY KEY AUTOINCREMENT,
                               ticket TEXT NOT NULL REFERENCES tickets(id), game INTEGER NOT NULL,
                               name TEXT NOT NULL, token_hash TEXT, replay TEXT NOT NULL, submitted_ms BIGINT NOT NULL,
                               status TEXT NOT NULL, reason TEXT, mode TEXT, speed INTEGER, score INTEGER,
                               play_ms BIGINT, new_token TEXT, lease_owner TEXT, lease_until BIGINT,
                               attempts INTEGER NOT NULL DEFAULT 0, decided_ms BIGINT, UNIQUE (ticket, game));
            INSERT INTO runs_by_game (id, ticket, game, name, token_hash, replay, submitted_ms, status, reason,
                                      mode, speed, score, play_ms, new_token, lease_owner, lease_until,
                                      attempts, decided_ms)
                SELECT id, ticket, 1, name, token_hash, replay, submitted_ms, status, reason, mode, speed,
                       score, play_ms, new_token, lease_owner, lease_until, attempts, decided_ms FROM runs;
            UPDATE sqlite_sequence SET seq = (SELECT seq FROM sqlite_sequence WHERE name = 'runs')
                WHERE name = 'runs_by_game';
            DROP TABLE runs;
            ALTER TABLE runs_by_game RENAME TO runs;
            CREATE INDEX runs_queue ON runs (status, id);
            CREATE INDEX runs_board ON runs (mode, speed, score DESC, id) WHERE status = 'accepted';)",
         R"(ALTER TABLE runs DROP CONSTRAINT runs_ticket_key;
            ALTER TABLE runs ADD COLUMN game INTEGER NOT NULL DEFAULT 1;
            ALTER TABLE runs ALTER COLUMN game DROP DEFAULT;
            ALTER TABLE runs ADD CONSTRAINT runs_ticket_game_key UNIQUE (ticket, game);)"},
    };
    return kAll;
}

}  // namespace server
