// SPDX-License-Identifier: MIT
// server/store/migrations.cpp: the board's schema as numbered steps, one text per database.
#include "server/store/migrations.h"

namespace server {
namespace {

// Each player's best run on each board (a player being a NameKey, shown by the name of that run),
// kept as runs are accepted, so a board or a run's place is
// read from an index whatever the number of runs; the counts of decisions are kept the same way.
// The board's old index on runs goes: nothing reads the runs for a board any more.
Migration KeepBestPerPlayerAndTallies(int version) {
    return {
        version,
        R"(CREATE TABLE best (mode TEXT NOT NULL, speed INTEGER NOT NULL, name_key TEXT NOT NULL,
                                  name TEXT NOT NULL, score INTEGER NOT NULL, run BIGINT NOT NULL,
                                  PRIMARY KEY (mode, speed, name_key));
               CREATE INDEX best_board ON best (mode, speed, score DESC, run);
               INSERT INTO best (mode, speed, name_key, name, score, run)
                   SELECT mode, speed, name_key, name, score, id FROM
                       (SELECT mode, speed, name_key, name, score, id, ROW_NUMBER() OVER
                            (PARTITION BY mode, speed, name_key ORDER BY score DESC, id) AS n
                        FROM runs WHERE status = 'accepted') AS ranked WHERE n = 1;
               CREATE TABLE tallies (what TEXT PRIMARY KEY, n BIGINT NOT NULL);
               INSERT INTO tallies (what, n)
                   SELECT CASE WHEN status = 'accepted' THEN 'accepted'
                               ELSE 'rejected:' || substr(coalesce(reason, ''), 1, instr(coalesce(reason, '') || ':', ':') - 1) END,
                          COUNT(*) FROM runs WHERE status <> 'queued' GROUP BY 1;
               DROP INDEX runs_board;)",
        R"(CREATE TABLE best (mode TEXT NOT NULL, speed INTEGER NOT NULL, name_key TEXT NOT NULL,
                                  name TEXT NOT NULL, score INTEGER NOT NULL, run BIGINT NOT NULL,
                                  PRIMARY KEY (mode, speed, name_key));
               CREATE INDEX best_board ON best (mode, speed, score DESC, run);
               INSERT INTO best (mode, speed, name_key, name, score, run)
                   SELECT mode, speed, name_key, name, score, id FROM
                       (SELECT mode, speed, name_key, name, score, id, ROW_NUMBER() OVER
                            (PARTITION BY mode, speed, name_key ORDER BY score DESC, id) AS n
                        FROM runs WHERE status = 'accepted') AS ranked WHERE n = 1;
               CREATE TABLE tallies (what TEXT PRIMARY KEY, n BIGINT NOT NULL);
               INSERT INTO tallies (what, n)
                   SELECT CASE WHEN status = 'accepted' THEN 'accepted'
                               ELSE 'rejected:' || split_part(coalesce(reason, ''), ':', 1) END,
                          COUNT(*) FROM runs WHERE status <> 'queued' GROUP BY 1;
               DROP INDEX runs_board;)"};
}

// Pruning finds the old rejected runs and the expired tickets by index.
Migration IndexWhatIsPruned(int version) {
    static constexpr const char* kBoth =
        R"(CREATE INDEX runs_rejected_age ON runs (decided_ms) WHERE status = 'rejected';
           CREATE INDEX tickets_expiry ON tickets (expires_ms);)";
    return {version, kBoth, kBoth};
}

}  // namespace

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
        KeepBestPerPlayerAndTallies(kKeepBestPerPlayerStep),
        IndexWhatIsPruned(kIndexWhatIsPrunedStep),
    };
    return kAll;
}

const Migration* MigrationOf(int version) {
    for (const Migration& m : Migrations())
        if (m.version == version) return &m;
    return nullptr;
}

}  // namespace server
