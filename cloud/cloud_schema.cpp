/*
 * Holds the PostgreSQL tables of the cloud service as one script and puts them in place. Rows hang
 * from accounts and shops through foreign keys that cascade: deleting an account removes its
 * sessions, devices, tills, events and shop, and with the shop go its push tokens, snapshots,
 * daily figures and backups. The service_info and sign_in_failures tables stand apart and refer to
 * no account.
 */
#include "cloud_schema.h"

namespace tarvelo::cloud {
namespace {

// Accounts sign tills in; each account has one shop, whose tills push the dashboard snapshot with a push token.
// A shop may also be made by the vendor without an account (add-shop): its tills only push and back up.
// The event log is the replication stream: `seq` is the order every till replays it in, and a repeated push of
// an event (same account, same `event_id`) is stored once.
constexpr const char* TABLES = R"SQL(
CREATE TABLE IF NOT EXISTS service_info (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS accounts (
    id            BIGSERIAL PRIMARY KEY,
    public_id     TEXT NOT NULL UNIQUE,
    email         TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    shop_name     TEXT NOT NULL,
    created_at    TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE TABLE IF NOT EXISTS shops (
    id         BIGSERIAL PRIMARY KEY,
    shop_code  TEXT NOT NULL UNIQUE,
    name       TEXT NOT NULL DEFAULT '',
    account_id BIGINT UNIQUE REFERENCES accounts(id) ON DELETE CASCADE,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE TABLE IF NOT EXISTS push_tokens (
    id         BIGSERIAL PRIMARY KEY,
    shop_id    BIGINT NOT NULL REFERENCES shops(id) ON DELETE CASCADE,
    token_hash BYTEA NOT NULL,
    created_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    last_used  TIMESTAMPTZ
);
CREATE INDEX IF NOT EXISTS push_tokens_shop ON push_tokens (shop_id);
CREATE TABLE IF NOT EXISTS sessions (
    id          BIGSERIAL PRIMARY KEY,
    account_id  BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    secret_hash BYTEA NOT NULL,
    kind        TEXT NOT NULL CHECK (kind IN ('till', 'owner')),
    created_at  TIMESTAMPTZ NOT NULL DEFAULT now(),
    last_used   TIMESTAMPTZ NOT NULL DEFAULT now(),
    expires_at  TIMESTAMPTZ
);
CREATE INDEX IF NOT EXISTS sessions_account ON sessions (account_id);
CREATE TABLE IF NOT EXISTS devices (
    account_id  BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    device      TEXT NOT NULL,
    first_seen  TIMESTAMPTZ NOT NULL DEFAULT now(),
    last_seen   TIMESTAMPTZ NOT NULL DEFAULT now(),
    last_pulled BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (account_id, device)
);
-- Each till of an account gets a number of its own at sign-in; a till draws the ids of its new rows, and its
-- sale references, from ranges of that number, so two tills never make the same id or reference.
CREATE TABLE IF NOT EXISTS tills (
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    device     TEXT NOT NULL,
    till_no    INTEGER NOT NULL,
    PRIMARY KEY (account_id, device),
    UNIQUE (account_id, till_no)
);
CREATE TABLE IF NOT EXISTS events (
    seq         BIGSERIAL PRIMARY KEY,
    account_id  BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    event_id    TEXT NOT NULL,
    device      TEXT NOT NULL,
    body        TEXT NOT NULL,
    received_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    UNIQUE (account_id, event_id)
);
CREATE INDEX IF NOT EXISTS events_account_seq ON events (account_id, seq);
CREATE TABLE IF NOT EXISTS snapshots (
    shop_id   BIGINT PRIMARY KEY REFERENCES shops(id) ON DELETE CASCADE,
    pushed_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    snapshot  TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS snapshot_days (
    shop_id    BIGINT NOT NULL REFERENCES shops(id) ON DELETE CASCADE,
    day        DATE NOT NULL,
    sales      DOUBLE PRECISION NOT NULL DEFAULT 0,
    tx         BIGINT NOT NULL DEFAULT 0,
    profit     DOUBLE PRECISION,
    updated_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    PRIMARY KEY (shop_id, day)
);
CREATE TABLE IF NOT EXISTS backups (
    id          BIGSERIAL PRIMARY KEY,
    shop_id     BIGINT NOT NULL REFERENCES shops(id) ON DELETE CASCADE,
    uploaded_at TIMESTAMPTZ NOT NULL DEFAULT now(),
    size        BIGINT NOT NULL,
    data        BYTEA NOT NULL
);
CREATE INDEX IF NOT EXISTS backups_shop ON backups (shop_id, id);
CREATE TABLE IF NOT EXISTS sign_in_failures (
    scope TEXT NOT NULL,
    key   TEXT NOT NULL,
    at    TIMESTAMPTZ NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS sign_in_failures_key ON sign_in_failures (scope, key, at);
)SQL";

}  // namespace

// Can be run again on a database that is already set up: the tables and indexes are made with IF
// NOT EXISTS and the rows are written with ON CONFLICT. The advisory lock belongs to the
// transaction, so PostgreSQL releases it at commit or rollback, and a waiting process then finds
// the finished tables.
void init_cloud_db(PgConn& db) {
    db.transaction([&] {
        // Two processes starting on a new database must not both create the tables.
        db.exec("SELECT pg_advisory_xact_lock(7302017)");
        // IF NOT EXISTS goes by name alone, so an existing table keeps its present columns
        // whatever the script says; a changed column needs a statement of its own. In the script a
        // table must come after those it refers to, as shops comes after accounts. PostgreSQL
        // takes several commands in one string only when it has no parameters.
        db.exec(TABLES);
        // Overwritten on each run, so the row tells which schema version last ran here.
        db.exec(
            "INSERT INTO service_info (key, value) VALUES ('schema_version', $1) "
            "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value",
            {CLOUD_SCHEMA_VERSION});
        // These are starting values for a new database. DO NOTHING keeps what the rows hold later,
        // so running this again does not put an announced release back to the first one.
        db.exec(
            "INSERT INTO service_info (key, value) VALUES ('latest_version', '3.4'), ('release_notes', '') "
            "ON CONFLICT (key) DO NOTHING");
    });
}

}  // namespace tarvelo::cloud
