/*
 * Turns writes to the shared tables into events that other tills can replay, and keeps the queue
 * they wait in. The database layer asks wants about a statement and lets record_write run it,
 * which appends the event to cloud_outbox through the same connection. A sender reads the queue
 * with outbox_events or copied_outbox_run and removes what was delivered with drop_outbox_through.
 * While a ScopedCloudReplay lives, its thread records nothing, so replayed events do not become
 * new ones. ensure_cloud_tables has to run before the first recorded write.
 */
#include "connectivity/cloud_log.h"

#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "connectivity/cloud_account.h"
#include "connectivity/cloud_sync.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/outside_statements.h"
#include "foundation/paths.h"
#include "foundation/routing.h"

namespace tarvelo {
namespace {

using OJson = nlohmann::ordered_json;

// One flag per thread: a replay on one thread leaves the writes of the others recorded.
thread_local bool t_replaying = false;

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters, because std::tolower is undefined for the negative values
    // a plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Reads one word (letters, digits, "_") or one double-quoted name from pos, skipping blanks before it.
std::string next_word(std::string_view sql, std::size_t& pos) {
    while (pos < sql.size() && std::isspace(static_cast<unsigned char>(sql[pos])))
        ++pos;
    // A quoted name is returned without its quotes and pos moves past the closing one. If that is
    // missing the result is empty, which callers treat as no table.
    if (pos < sql.size() && sql[pos] == '"') {
        const std::size_t end = sql.find('"', pos + 1);
        if (end == std::string_view::npos)
            return {};
        std::string name(sql.substr(pos + 1, end - pos - 1));
        pos = end + 1;
        return name;
    }
    const std::size_t start = pos;
    while (pos < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[pos])) || sql[pos] == '_'))
        ++pos;
    return std::string(sql.substr(start, pos - start));
}

// The result is 32 hex digits without hyphens, from 16 random bytes. The two masks set the version
// and variant bits of a UUID and leave the rest random: a byte FF becomes 4F in the first and BF
// in the second.
std::string new_event_id() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1)
        throw DbError("no random bytes for an event id");
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    std::string id;
    for (unsigned char c : b) {
        id += "0123456789abcdef"[c >> 4];
        id += "0123456789abcdef"[c & 0xF];
    }
    return id;
}

// A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier early.
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

void append_event(Connection& c, const std::string& device, const std::string& sql, const Params& params) {
    OJson p = OJson::array();
    for (const auto& v : params)
        p.push_back(v.to_json());
    const std::string id = new_event_id();
    OJson event{{"id", id}, {"device", device}, {"ts", now_iso()}, {"sql", sql}, {"params", std::move(p)}};
    // Plain ASCII, as the outbox file always was; text that is not UTF-8 is kept as near as JSON allows rather
    // than the write being lost.
    const std::string body = event.dump(-1, ' ', true, OJson::error_handler_t::replace);
    c.execute("INSERT INTO cloud_outbox (event_id, device, body) VALUES (?, ?, ?)", {id, device, body});
    // This till already holds the effect of its own event, so the id counts as seen from the
    // start.
    c.execute("INSERT OR IGNORE INTO cloud_seen (event_id) VALUES (?)", {id});
}

// The insert as the whole new row with its id, replayed on a till that already has the row as nothing.
void record_new_row(Connection& c, const std::string& table, std::int64_t id, const std::string& device) {
    // The row is read back after the insert, so the event carries the defaults and the final id,
    // which the original statement may not mention.
    auto rows = c.query("SELECT * FROM " + quoted(table) + " WHERE id = ?", {id});
    if (rows.empty())
        return;
    const Row& row = rows.front();
    std::string cols, marks;
    Params values;
    for (const auto& name : row.columns()) {
        cols += (cols.empty() ? "" : ", ") + quoted(name);
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(row[name]);
    }
    append_event(c, device,
                 "INSERT INTO " + quoted(table) + " (" + cols + ") VALUES (" + marks + ") ON CONFLICT(id) DO NOTHING",
                 values);
}

// Runs the insert, finds the new rows as those above the highest id from before, and records each
// one whole. Take till 2, whose range starts at 2^41 and is used up to 2^41 + 7, in a table that
// also holds row 3 * 2^40 + 5 from till 3. SQLite gives the new row 3 * 2^40 + 6, outside the
// range, so it is moved to 2^41 + 8 before it is recorded.
std::optional<std::int64_t> record_insert(Connection& c, const std::string& table, std::string_view sql,
                                          const Params& params, const std::string& device) {
    const auto [lo, hi] = cloud_id_block();
    std::int64_t before = 0;
    {
        // The inner scope ends before the caller's statement runs, so the lift covers the queries
        // built here and not that statement.
        const ScopedOutsideStatements::Lifted own;
        before = c.query("SELECT COALESCE(MAX(id), 0) AS m FROM " + quoted(table)).front().integer("m");
    }
    auto id = c.execute(sql, params);
    const ScopedOutsideStatements::Lifted own;
    const auto fresh = c.query("SELECT id FROM " + quoted(table) + " WHERE id > ? ORDER BY id", {before});
    if (fresh.empty())
        return id;
    // Asked after the insert, so new rows that already fell inside the range are counted and their
    // ids are not given out twice. In an unused range the first id is lo + 1.
    std::int64_t next =
        c.query("SELECT COALESCE(MAX(id), ?) + 1 AS n FROM " + quoted(table) + " WHERE id >= ? AND id < ?",
                {lo, lo, hi})
            .front()
            .integer("n");
    std::int64_t last = 0;
    for (const auto& r : fresh) {
        std::int64_t row_id = r.integer("id");
        // A new row takes the next id of this till's range, so rows made on two tills at once never share one.
        if (row_id < lo || row_id >= hi) {
            c.execute("UPDATE " + quoted(table) + " SET id = ? WHERE id = ?", {next, row_id});
            row_id = next++;
        }
        record_new_row(c, table, row_id, device);
        last = row_id;
    }
    if (!id)
        return id;
    // Callers use the last insert id to link further rows. The UPDATE above does not change it and
    // the insert into cloud_outbox does, so it is set back to the final id of the last new row.
    sqlite3_set_last_insert_rowid(c.handle(), last);
    return last;
}

// An insert is recorded row by row, because its ids may be changed; an update or delete is
// recorded as its own text and parameters.
std::optional<std::int64_t> record_write(Connection& c, std::string_view sql, const Params& params) {
    const std::string table = written_table(sql);
    const std::string device = cloud_account().device;
    std::size_t pos = 0;
    if (lower(next_word(sql, pos)) == "insert")
        return record_insert(c, table, sql, params, device);
    auto id = c.execute(sql, params);
    // A statement that matched no row changed nothing and leaves no event.
    if (sqlite3_changes(c.handle()) > 0) {
        const ScopedOutsideStatements::Lifted own;
        append_event(c, device, std::string(sql), params);
    }
    return id;
}

// The cheap checks come first, so a till that is signed out does not parse the statement at all.
bool wants(std::string_view sql) {
    if (t_replaying || !cloud_signed_in() || till_in_demo())
        return false;
    return is_cloud_sync_table(written_table(sql));
}

}  // namespace

const std::vector<std::string>& cloud_sync_tables() {
    // The names are in lower case because written_table returns them so and the comparison is
    // exact.
    static const std::vector<std::string> tables = {
        "products",         "sales",         "sale_items",      "customers",         "invoices",
        "invoice_payments", "expenses",      "purchase_orders", "po_items",          "kitchen_tickets",
        "open_tabs",        "rooms",         "suppliers",       "stock_adjustments", "product_batches",
        "cash_ups",         "debt_payments", "commissions",     "float_accounts",    "float_txns"};
    return tables;
}

bool is_cloud_sync_table(std::string_view table) {
    const auto& t = cloud_sync_tables();
    return !table.empty() && std::find(t.begin(), t.end(), table) != t.end();
}

// Finds the table from the first words alone: INSERT OR REPLACE INTO "Sales" gives sales. Any
// statement that does not begin with insert, update or delete gives empty text, a WITH in front
// included, and is then not recorded.
std::string written_table(std::string_view sql) {
    std::size_t pos = 0;
    const std::string verb = lower(next_word(sql, pos));
    std::string word;
    if (verb == "insert") {
        word = lower(next_word(sql, pos));
        if (word == "or") {
            next_word(sql, pos);
            word = lower(next_word(sql, pos));
        }
        if (word != "into")
            return {};
    } else if (verb == "update") {
        // The word after UPDATE may already be the table, so a copy of the position looks ahead,
        // and pos moves only when an OR clause was there to skip.
        std::size_t look = pos;
        if (lower(next_word(sql, look)) == "or") {
            next_word(sql, look);
            pos = look;
        }
    } else if (verb == "delete") {
        if (lower(next_word(sql, pos)) != "from")
            return {};
    } else {
        return {};
    }
    std::string name = next_word(sql, pos);
    // "main.products" names the same table; any other schema is not ours.
    if (pos < sql.size() && sql[pos] == '.') {
        if (lower(name) != "main")
            return {};
        ++pos;
        name = next_word(sql, pos);
    }
    return lower(name);
}

void ensure_cloud_tables() {
    // AUTOINCREMENT keeps a seq from being used again after the outbox is emptied, so dropping
    // events up to an old seq cannot take a newer one.
    ex("CREATE TABLE IF NOT EXISTS cloud_outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, event_id TEXT NOT NULL "
       "UNIQUE, device TEXT NOT NULL, body TEXT NOT NULL)");
    ex("CREATE TABLE IF NOT EXISTS cloud_seen (event_id TEXT PRIMARY KEY) WITHOUT ROWID");
    ex("CREATE TABLE IF NOT EXISTS cloud_refused (id INTEGER PRIMARY KEY AUTOINCREMENT, event_id TEXT, "
       "device TEXT, reason TEXT, body TEXT, refused_at TEXT)");
    ex("CREATE TABLE IF NOT EXISTS cloud_state (key TEXT PRIMARY KEY, value TEXT)");
}

void install_cloud_recorder() {
    set_write_recorder(WriteRecorder{wants, record_write});
    // After the commit: the loop pushes the new events about two seconds later.
    set_cloud_log_hook([](std::string_view sql, const Params&) {
        if (!t_replaying && cloud_signed_in() && is_cloud_sync_table(written_table(sql)))
            kick_cloud_sync();
    });
}

// The earlier value is kept and put back, so the end of an inner scope does not switch recording
// on inside an outer one.
ScopedCloudReplay::ScopedCloudReplay() : m_previous(t_replaying) {
    t_replaying = true;
}

ScopedCloudReplay::~ScopedCloudReplay() {
    t_replaying = m_previous;
}

bool ScopedCloudReplay::active() {
    return t_replaying;
}

namespace {

OutboxEvent outbox_event(const Row& r) {
    OutboxEvent e;
    e.seq = r.integer("seq");
    try {
        e.event = OJson::parse(r.text("body"));
    } catch (const std::exception&) {
        e.event = nullptr;  // never written by this program: sent on as nothing, and dropped with the rest
    }
    return e;
}

}  // namespace

std::vector<OutboxEvent> outbox_events(const std::string& device, int limit) {
    std::vector<OutboxEvent> out;
    for (const auto& r : q("SELECT seq, body FROM cloud_outbox WHERE device = ? ORDER BY seq LIMIT ?", {device, limit}))
        out.push_back(outbox_event(r));
    return out;
}

// Returns the leading events of a single other device. With the queue A, A, B, A it gives the
// first two and sets recorded_by to A; B comes first once those are dropped. If nothing was
// copied, recorded_by stays empty.
std::vector<OutboxEvent> copied_outbox_run(const std::string& device, std::string& recorded_by, int limit) {
    std::vector<OutboxEvent> out;
    recorded_by.clear();
    for (const auto& r :
         q("SELECT seq, device, body FROM cloud_outbox WHERE device <> ? ORDER BY seq LIMIT ?", {device, limit})) {
        if (out.empty())
            recorded_by = r.text("device");
        else if (r.text("device") != recorded_by)
            break;
        out.push_back(outbox_event(r));
    }
    return out;
}

void drop_outbox_through(const std::string& device, std::int64_t seq) {
    // The device is part of the condition because all devices share one seq: another device's
    // earlier events must stay.
    ex("DELETE FROM cloud_outbox WHERE device = ? AND seq <= ?", {device, seq});
}

long long cloud_events_waiting() {
    try {
        const std::string device = cloud_account().device;
        return q1("SELECT COUNT(*) AS n FROM cloud_outbox WHERE device = ?", {device})->integer("n");
    } catch (const std::exception&) {
        return 0;
    }
}

long long cloud_events_refused() {
    try {
        return q1("SELECT COUNT(*) AS n FROM cloud_refused")->integer("n");
    } catch (const std::exception&) {
        return 0;
    }
}

// The caller chooses what an unknown position looks like: otherwise is returned when the file
// names no account, names a different one, or has no position. A stored value that is no number,
// or is negative, reads as 0.
long long stored_pull_position(const std::string& account, long long otherwise) {
    try {
        const auto owner = q1("SELECT value FROM cloud_state WHERE key = 'account'");
        if (!owner || owner->text("value") != account)
            return otherwise;
        const auto seq = q1("SELECT value FROM cloud_state WHERE key = 'last_seq'");
        if (!seq)
            return otherwise;
        return std::max(0LL, static_cast<long long>(parse_number(seq->text("value")).value_or(0)));
    } catch (const std::exception&) {
        return otherwise;
    }
}

// The mark is kept in the restored database itself, so it outlasts a restart until
// own_events_recovered removes it. The tables are made first because the restored file may not
// have them.
void note_file_restored() {
    ensure_cloud_tables();
    ex("INSERT INTO cloud_state (key, value) VALUES ('with_own', '1') ON CONFLICT(key) DO UPDATE SET value = "
       "excluded.value");
}

bool file_wants_own_events() {
    try {
        const auto r = q1("SELECT value FROM cloud_state WHERE key = 'with_own'");
        return r && r->text("value") == "1";
    } catch (const std::exception&) {
        return false;
    }
}

void own_events_recovered() {
    ex("DELETE FROM cloud_state WHERE key = 'with_own'");
}

}  // namespace tarvelo
