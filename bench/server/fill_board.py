#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Fills a board's database with accepted runs straight, no verification: for measuring reads at
# scale. The server itself makes the schema first (it starts once with no workers and stops).
# Names repeat (a player has several runs; each name is its own NameKey), boards are the ten speeds of both modes (or all on
# plain speed 3 with --one-board).
# Usage: bench/server/fill_board.py --server=build/release/fizzlark-server --db=FILE|postgresql://... [--runs=1000000]
import argparse, io, os, random, re, sqlite3, subprocess, sys, tempfile, time

ap = argparse.ArgumentParser()
ap.add_argument("--server", required=True)
ap.add_argument("--db", required=True)
ap.add_argument("--runs", type=int, default=1_000_000)
ap.add_argument("--players", type=int, default=0, help="distinct names (default: a tenth of the runs)")
ap.add_argument("--one-board", action="store_true", help="every run on plain speed 3, the names in turn")
args = ap.parse_args()
# The server is started from a directory of its own.
args.server = os.path.abspath(args.server)
players = args.players or max(1, args.runs // 10)
postgres = args.db.startswith(("postgresql://", "postgres://"))

# The schema, as the server migrates it.
with tempfile.TemporaryDirectory() as d:
    log = open(os.path.join(d, "log"), "w+")
    p = subprocess.Popen([args.server, "--listen=127.0.0.1:0", "--workers=0", "--db=" + args.db], cwd=d,
                         stderr=log, stdout=subprocess.DEVNULL)
    for _ in range(3000):
        log.seek(0)
        if "listening on" in log.read(): break
        if p.poll() is not None: sys.exit("the server did not start: " + open(log.name).read())
        time.sleep(0.02)
    p.terminate(); p.wait(60)

rng = random.Random(7)
now = int(time.time() * 1000) - 86_400_000
replay = "fizzlark replay 2\n(generated for measuring: not a real run)\n"

def rows():
    for i in range(args.runs):
        ticket = f"fill{i:024d}"
        if args.one_board:
            yield (ticket, now + i, f"player{i % players}", "plain", 3, rng.randrange(20000))
        else:
            mode = "aargh" if i % 5 == 0 else "plain"
            yield (ticket, now + i, f"player{rng.randrange(players)}", mode, 1 + i % 10, rng.randrange(20000))

t0 = time.time()
if postgres:
    tickets, runs = io.StringIO(), io.StringIO()
    for ticket, at, name, mode, speed, score in rows():
        tickets.write(f"{ticket}\t1\t{at}\t{at + 7_200_000}\t1\n")
        runs.write(f"{ticket}\t1\t{name}\t{name}\t\\N\t{replay.encode('unicode_escape').decode()}\t{at}\taccepted\t\\N\t"
                   f"{mode}\t{speed}\t{score}\t9000\t{at + 500}\n")
    script = ("BEGIN;\n"
              "COPY tickets (id, seed, issued_ms, expires_ms, used) FROM STDIN;\n" + tickets.getvalue() + "\\.\n"
              "COPY runs (ticket, game, name, name_key, token_hash, replay, submitted_ms, status, reason, mode, "
              "speed, score, play_ms, decided_ms) FROM STDIN;\n" + runs.getvalue() + "\\.\n"
              "INSERT INTO players (name, name_key, token_hash, created_ms) SELECT DISTINCT name, name_key, 'x', 0 "
              "FROM runs "
              "ON CONFLICT DO NOTHING;\n"
              "DELETE FROM best;\n"
              "INSERT INTO best (mode, speed, name_key, name, score, run) SELECT mode, speed, name_key, name, score, "
              "id FROM (SELECT mode, speed, name_key, name, score, id, ROW_NUMBER() OVER (PARTITION BY mode, speed, name_key "
              "ORDER BY score DESC, id) AS n FROM runs WHERE status = 'accepted') AS ranked WHERE n = 1;\n"
              "INSERT INTO tallies (what, n) SELECT 'accepted', COUNT(*) FROM runs WHERE status = 'accepted' "
              "ON CONFLICT (what) DO UPDATE SET n = EXCLUDED.n;\n"
              "COMMIT;\nVACUUM ANALYZE;\n")
    subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", args.db], input=script, text=True, check=True,
                   stdout=subprocess.DEVNULL)
else:
    db = sqlite3.connect(args.db)
    db.execute("PRAGMA journal_mode=WAL")
    with db:
        for ticket, at, name, mode, speed, score in rows():
            db.execute("INSERT INTO tickets (id, seed, issued_ms, expires_ms, used) VALUES (?, '1', ?, ?, 1)",
                       (ticket, at, at + 7_200_000))
            db.execute("INSERT INTO runs (ticket, game, name, name_key, replay, submitted_ms, status, mode, speed, "
                       "score, play_ms, decided_ms) VALUES (?, 1, ?, ?, ?, ?, 'accepted', ?, ?, ?, 9000, ?)",
                       (ticket, name, name, replay, at, mode, speed, score, at + 500))
        db.execute("INSERT OR IGNORE INTO players (name, name_key, token_hash, created_ms) "
                   "SELECT DISTINCT name, name_key, 'x', 0 FROM runs")
        db.execute("DELETE FROM best")
        db.execute("INSERT INTO best (mode, speed, name_key, name, score, run) SELECT mode, speed, name_key, name, "
                   "score, id FROM (SELECT mode, speed, name_key, name, score, id, ROW_NUMBER() OVER "
                   "(PARTITION BY mode, speed, name_key "
                   "ORDER BY score DESC, id) AS n FROM runs WHERE status = 'accepted') AS ranked WHERE n = 1")
        db.execute("INSERT INTO tallies (what, n) SELECT 'accepted', COUNT(*) FROM runs WHERE status = 'accepted' "
                   "ON CONFLICT (what) DO UPDATE SET n = excluded.n")
    db.execute("ANALYZE")
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()
print(f"{args.runs} accepted runs under {players} names in {time.time() - t0:.1f} s into {args.db}")
