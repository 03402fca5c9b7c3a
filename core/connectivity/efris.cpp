/*
 * Keeps a queue of sales to be reported to EFRIS and moves them out of it, either into a JSON
 * batch file or by posting them one at a time to an integration service. A row starts as Pending
 * and becomes Exported, Submitted, Fiscalised or Voided; the status change is made only after the
 * file is written or the service has accepted. The queue lives in the main till's database, so on
 * a client till the public functions that read, export, submit or mark forward to the main till,
 * whose `_json` functions answer them. A submission holds the database write lock only for short
 * steps and uses the claimed_until column to keep two runs off the same row. For client tills it
 * runs on its own thread, and the caller polls for the outcome by id.
 */
#include "connectivity/efris.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "connectivity/lan.h"
#include "connectivity/net_config.h"
#include "connectivity/remote_ops.h"
#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/errors.h"
#include "foundation/paths.h"
#include "foundation/rounding.h"
#include "foundation/routing.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "selling/doc_totals.h"
#include "selling/sales.h"

namespace tarvelo {
namespace {

using OJson = nlohmann::ordered_json;

constexpr const char* NOT_CONFIGURED =
    "EFRIS API not configured. Enter your URA integration URL and token in EFRIS settings, or use 'Export batch' "
    "with a licensed integrator.";
constexpr const char* NOTHING_PENDING = "Nothing pending - every sale is already exported/submitted.";
constexpr const char* QUEUE_CLEAR = "Queue is clear - nothing to submit.";
// Applies to each stored status separately, so one submission can take up to 300 Pending and 300
// Exported rows. An export takes Pending rows only: 700 waiting sales need three exports, of 300,
// 300 and 100.
constexpr int BATCH_LIMIT = 300;
// How long a claimed row stays out of every other run beyond its request's own time-out: long enough for any
// answer to arrive, short enough that a till that crashed mid-send holds nothing for long.
constexpr int CLAIM_MARGIN_SECONDS = 60;

// A row whose sale was voided before it left the queue shows, and is kept, as "Voided".
constexpr const char* SHOWN_STATUS =
    "CASE WHEN e.status IN ('Pending', 'Exported') AND EXISTS (SELECT 1 FROM sales s WHERE s.sale_ref = e.sale_ref "
    "AND s.voided = 1) THEN 'Voided' ELSE e.status END";

// SHOWN_STATUS refers to the queue as `e`, so any query built on these columns must give
// efris_queue that alias. The status returned is the shown one, which can differ from the stored
// one until settle_voided has run.
std::string row_columns() {
    return std::string("e.id, e.sale_ref, e.sale_date, e.buyer, e.buyer_tin, e.net, e.vat, e.total, ") + SHOWN_STATUS +
           " AS status, e.fiscal_no, e.verification_code, e.created_at";
}

// The pattern must hold exactly one %lld, since n is the only argument passed. Text beyond 159
// characters would be cut, so long details such as failure reasons are appended by the caller and
// not formatted here.
std::string format_count(const char* pattern, long long n) {
    char buf[160];
    std::snprintf(buf, sizeof buf, pattern, n);
    return buf;
}

// Called at the start of each path that reads or writes the queue, so no separate set-up step is
// needed. CREATE TABLE IF NOT EXISTS leaves an existing table as it is, which is why the column is
// looked for separately.
void ensure_table() {
    ex("CREATE TABLE IF NOT EXISTS efris_queue (id INTEGER PRIMARY KEY, sale_ref TEXT, sale_date TEXT, buyer TEXT, "
       "buyer_tin TEXT, net REAL, vat REAL, total REAL, status TEXT DEFAULT 'Pending', fiscal_no TEXT, "
       "verification_code TEXT, created_at TEXT, claimed_until TEXT)");
    // A queue made before rows were claimed for sending gets the column it needs.
    for (const auto& c : q("PRAGMA table_info(efris_queue)"))
        if (c.text("name") == "claimed_until")
            return;
    ex("ALTER TABLE efris_queue ADD COLUMN claimed_until TEXT");
}

// Rows voided before they left are stored as such, so no export or submission can pick them up afterwards.
void settle_voided() {
    // A row under a live claim is left alone because its invoice may already be on the way; the
    // run holding the claim decides its status. Submitted and Fiscalised rows are not touched, so
    // voiding a sale later doesn't hide that it was reported.
    ex("UPDATE efris_queue SET status = 'Voided' WHERE status IN ('Pending', 'Exported') AND (claimed_until IS NULL "
       "OR claimed_until <= ?) AND sale_ref IN (SELECT sale_ref FROM sales WHERE voided = 1)",
       {now_iso()});
}

// Newest first, of one stored status, leaving out voided sales and rows another run is sending.
std::vector<Row> sendable(const std::string& status) {
    // Filters on the stored status, unlike rows_local, which filters on the shown one. Claims are
    // compared as text, so claimed_until and now_iso() must keep one format that sorts in time
    // order.
    return q("SELECT " + row_columns() + " FROM efris_queue e WHERE e.status = ? AND (e.claimed_until IS NULL OR " +
                 "e.claimed_until <= ?) AND NOT EXISTS (SELECT 1 FROM sales s WHERE s.sale_ref = e.sale_ref AND " +
                 "s.voided = 1) ORDER BY e.id DESC LIMIT ?",
             {status, now_iso(), BATCH_LIMIT});
}

// The filter uses the shown status: asking for "Pending" leaves out a sale voided a moment ago,
// and asking for "Voided" finds it, even though its stored status is still Pending. An empty
// status means no filter, the same as none.
std::vector<Row> rows_local(const std::optional<std::string>& status, int limit) {
    ensure_table();
    if (status && !status->empty())
        return q(
            "SELECT " + row_columns() + " FROM efris_queue e WHERE " + SHOWN_STATUS + " = ? ORDER BY e.id DESC LIMIT ?",
            {*status, limit});
    return q("SELECT " + row_columns() + " FROM efris_queue e ORDER BY e.id DESC LIMIT ?", {limit});
}

// --- batch file ------------------------------------------------------------------------------------------

// Created only where no file is: a batch already handed to an integrator is never overwritten.
bool write_new_file(const std::string& path, const std::string& text, std::string& error) {
    // The "x" makes fopen fail when the file exists, so the check and the creation are one step
    // and no other process can slip a file in between.
    FILE* f = std::fopen(path.c_str(), "wx");
    if (!f) {
        // "exists" is a marker, not a message: write_default_batch, export_local and
        // efris_export_json compare against this exact word to tell a taken name from a real write
        // error.
        error = errno == EEXIST ? "exists" : std::string(std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered data may reach the disk only on close, so a full disk can show up here after fwrite
    // has reported success. The file is closed whether or not the write succeeded.
    const bool closed = std::fclose(f) == 0;
    if (written && closed)
        return true;
    error = "the disk did not take the whole file";
    // The partial file was created by this call, so removing it destroys nothing older and frees
    // the name for another attempt.
    std::remove(path.c_str());
    return false;
}

// The day's batch file, or the next free "-2", "-3"… beside it.
bool write_default_batch(const std::string& text, std::string& written, std::string& error) {
    const auto dir = data_dir();
    // Only a taken name moves on to the next number. Any other error, such as a folder that can't
    // be written, would meet every name alike and ends the search at once.
    for (int n = 1; n < 10000; ++n) {
        const std::string name =
            "EFRIS_batch_" + today_iso() + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".json";
        written = (dir / name).string();
        if (write_new_file(written, text, error))
            return true;
        if (error != "exists")
            return false;
    }
    error = "too many batch files today";
    return false;
}

// Returns the path written, or no path when nothing was exported, with a message for the user in
// both cases. `batch_text`, when given, receives the file's contents so that they can be sent to a
// client till.
std::pair<std::optional<std::string>, std::string> export_local(const std::optional<std::string>& path,
                                                                std::string* batch_text) {
    // Held from choosing the rows to marking them, so two exports in this process can't put the
    // same sale in two files.
    std::lock_guard lock(db_write_lock());
    std::optional<std::string> written;
    std::string message;
    in_transaction([&] {
        ensure_table();
        // The early returns below leave only the lambda and not by an exception, so the voided
        // rows settled here stay settled even when no file is written.
        settle_voided();
        const auto rows = sendable("Pending");
        if (rows.empty()) {
            message = NOTHING_PENDING;
            return;
        }
        OJson batch = OJson::array();
        for (const auto& r : rows)
            batch.push_back(_efris_payload(r));
        // With the replace handler, invalid UTF-8 in a buyer or company name becomes a replacement
        // character; the default handler would throw and stop the whole batch.
        const std::string text = batch.dump(2, ' ', false, OJson::error_handler_t::replace);
        std::string file, error;
        bool ok = false;
        if (path && !trim(*path).empty()) {
            file = trim(*path);
            ok = write_new_file(file, text, error);
            if (!ok && error == "exists") {
                message = "A file is already at " + file + "; nothing was exported. Choose another name.";
                return;
            }
        } else {
            ok = write_default_batch(text, file, error);
        }
        if (!ok) {
            message = "Could not write the batch file " + file + ": " + error;
            return;
        }
        // The file is written before the rows are marked, so a failed write leaves them Pending.
        // If marking fails, the file is removed and the exception passed on, so the transaction is
        // not completed and no file is left listing sales that are still Pending.
        try {
            for (const auto& r : rows)
                ex("UPDATE efris_queue SET status = 'Exported' WHERE id = ? AND status = 'Pending'", {r.integer("id")});
        } catch (...) {
            std::remove(file.c_str());
            throw;
        }
        written = file;
        if (batch_text)
            *batch_text = text;
        message = format_count("Exported %lld sale(s) for EFRIS.", static_cast<long long>(rows.size()));
    });
    return {written, message};
}

// --- submission ------------------------------------------------------------------------------------------

struct Endpoint {
    std::string origin;  // "scheme://host[:port]"
    std::string path;    // the base path + "/invoice"
};

// Splits the configured base address into what httplib's client wants and the path to post to. For
// https with "host:8443/api/" after the scheme, the origin keeps the scheme and "host:8443" and
// the path becomes "/api/invoice"; without a base path it is just "/invoice". The scheme must be
// lower case, and an address with no host gives nothing.
std::optional<Endpoint> endpoint_of(std::string url) {
    url = trim(url);
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    const auto p = url.find("://");
    if (p == std::string::npos)
        return std::nullopt;
    const std::string scheme = url.substr(0, p);
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    std::string rest = url.substr(p + 3);
    std::string base;
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        base = rest.substr(slash);
        rest = rest.substr(0, slash);
    }
    if (rest.empty())
        return std::nullopt;
    return Endpoint{scheme + "://" + rest, base + "/invoice"};
}

// One guarded update under the write lock: a row is sent only by the run that moved its claim.
bool claim(std::int64_t id, double timeout) {
    // Whole seconds of the time-out plus the margin: a time-out of 20 claims the row for 80
    // seconds. The fraction is dropped, which the margin more than covers.
    const auto until = clock_now() + std::chrono::seconds(static_cast<long long>(timeout) + CLAIM_MARGIN_SECONDS);
    std::lock_guard lock(db_write_lock());
    bool claimed = false;
    in_transaction([&] {
        // The conditions of sendable are checked again here because the list was read before
        // earlier rows were sent, and meanwhile a row may have been claimed, marked or voided.
        ex("UPDATE efris_queue SET claimed_until = ? WHERE id = ? AND status IN ('Pending', 'Exported') AND "
           "(claimed_until IS NULL OR claimed_until <= ?) AND sale_ref NOT IN (SELECT sale_ref FROM sales WHERE "
           "voided = 1)",
           {iso_moment(until), id, now_iso()});
        // changes() reports on the connection's latest write, so it has to be read directly after
        // the UPDATE, inside the same lock. One means this run holds the row; zero means a
        // condition no longer held.
        claimed = q1("SELECT changes() AS n")->integer("n") == 1;
    });
    return claimed;
}

// Makes the row available again at once. Without it, a refused or failed sale would stay out of
// every run until its claim ran out.
void release(std::int64_t id) {
    std::lock_guard lock(db_write_lock());
    ex("UPDATE efris_queue SET claimed_until = NULL WHERE id = ?", {id});
}

// Strings are returned bare, because dump() would put quotes around them; a number such as 12345
// becomes "12345". A missing or null field gives an empty text.
std::string answer_text(const nlohmann::json& answer, const char* key) {
    auto it = answer.find(key);
    if (it == answer.end() || it->is_null())
        return "";
    if (it->is_string())
        return it->get<std::string>();
    return it->dump();
}

// Refused means the service gave a readable answer without accepting; Failed means there was no
// usable answer. submit_local goes on to the next row after the first and ends the run after the
// second.
enum class Outcome { Accepted, Refused, Failed };
struct Sent {
    // Failed from the start, so each early return in send_one, and an exception caught around it,
    // counts as a failure without setting this.
    Outcome outcome = Outcome::Failed;
    std::string fiscal_no;
    std::string code;
    std::string failure;
};

// The words complete the sentence "Submitted 3, then failed: ...", hence no capital and no full
// stop.
std::string failure_words(httplib::Error error) {
    switch (error) {
        case httplib::Error::Connection:
            return "the integration service cannot be reached";
        case httplib::Error::ConnectionTimeout:
            return "no connection to the integration service within the time allowed";
        case httplib::Error::Read:
        case httplib::Error::Write:
            return "the integration service did not answer in time";
        case httplib::Error::SSLConnection:
        case httplib::Error::SSLServerVerification:
            return "the integration service's secure certificate was not accepted";
        default:
            return "the connection to the integration service failed";
    }
}

// Posts one invoice and reads the reply without touching the database, so it can wait on the
// network with no lock held. The result is decided in order: transport error, HTTP status,
// readable JSON object, then acceptance.
Sent send_one(httplib::Client& client, const Endpoint& at, const std::string& token, const Row& row) {
    OJson body = {{"token", token}, {"invoice", _efris_payload(row)}};
    const httplib::Headers headers = {{"User-Agent", std::string(HTTP_UA)}};
    auto res =
        client.Post(at.path, headers, body.dump(-1, ' ', false, OJson::error_handler_t::replace), "application/json");
    Sent s;
    if (!res) {
        s.failure = failure_words(res.error());
        return s;
    }
    if (res->status < 200 || res->status >= 300) {
        s.failure = "the integration service answered HTTP " + std::to_string(res->status);
        return s;
    }
    // Stays null when parsing throws, so the object check below covers broken JSON as well as a
    // valid reply of another type.
    nlohmann::json answer;
    try {
        answer = nlohmann::json::parse(res->body);
    } catch (const nlohmann::json::exception&) {
    }
    if (!answer.is_object()) {
        s.failure = "the integration service's answer could not be read";
        return s;
    }
    // Either form of reply is enough: `ok` as a true boolean, or a returnCode of the text "00"
    // inside returnStateInfo. A text "true" or a number 0 does not count, and the sale is then
    // Refused.
    bool accepted = false;
    if (auto ok = answer.find("ok"); ok != answer.end() && ok->is_boolean() && ok->get<bool>())
        accepted = true;
    if (auto info = answer.find("returnStateInfo"); info != answer.end() && info->is_object())
        if (auto code = info->find("returnCode"); code != info->end() && code->is_string() && *code == "00")
            accepted = true;
    s.outcome = accepted ? Outcome::Accepted : Outcome::Refused;
    s.fiscal_no = answer_text(answer, "fiscal_no");
    s.code = answer_text(answer, "verification_code");
    return s;
}

// Sends Pending rows first, then Exported ones, newest first within each. Returns true once the
// list has been worked through, even if some sales were refused, and false when settings are
// missing or a request fails. Sales accepted before a failure stay Submitted, and the message
// gives their number.
std::pair<bool, std::string> submit_local(double timeout) {
    // Declared outside the try so that the handler at the end can still report how many sales had
    // gone through.
    int accepted = 0;
    try {
        const EfrisConfig cfg = efris_config();
        if (cfg.api_url.empty() || cfg.api_token.empty())
            return {false, NOT_CONFIGURED};
        const auto at = endpoint_of(cfg.api_url);
        if (!at)
            return {false, "The EFRIS API URL is not a web address (it must begin with http:// or https://)."};
        std::vector<Row> rows;
        {
            // The lock covers only the choice of rows. Keeping it during the requests would stop
            // every other write on this till for as long as the service takes to answer.
            std::lock_guard lock(db_write_lock());
            ensure_table();
            settle_voided();
            rows = sendable("Pending");
            for (auto& r : sendable("Exported"))
                rows.push_back(std::move(r));
        }
        if (rows.empty())
            return {true, QUEUE_CLEAR};

        httplib::Client client(at->origin);
        // Keeps fractions of a second: 20.5 becomes 20,500,000 microseconds. The same limit
        // applies separately to connecting, reading and writing, so one request can last longer
        // than `timeout`.
        const auto limit =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(timeout));
        client.set_connection_timeout(limit);
        client.set_read_timeout(limit);
        client.set_write_timeout(limit);
        // Lets the requests of a run share one connection where the service allows it, instead of
        // connecting anew for each sale.
        client.set_keep_alive(true);
        // This test relies on endpoint_of having accepted only lower-case schemes. When no bundle
        // path is known the library's own certificate store is used, and verification stays on
        // either way.
        if (at->origin.starts_with("https://")) {
            const std::string bundle = ca_bundle_path();
            if (!bundle.empty())
                client.set_ca_cert_path(bundle);
            client.enable_server_certificate_verification(true);
        }
        for (const auto& row : rows) {
            const std::int64_t id = row.integer("id");
            if (!claim(id, timeout))
                continue;  // another run has it in flight, or it was voided or marked meanwhile
            Sent s;
            try {
                s = send_one(client, *at, cfg.api_token, row);
            } catch (const std::exception& e) {
                // An exception while building or sending one invoice becomes a Failed result, so
                // the claim is still released below before the run ends.
                s.failure = e.what();
            }
            if (s.outcome == Outcome::Accepted) {
                std::lock_guard lock(db_write_lock());
                // The status condition keeps a number entered by hand through
                // efris_mark_fiscalised while the request was under way: that row is Fiscalised by
                // now and is not overwritten.
                ex("UPDATE efris_queue SET status = 'Submitted', fiscal_no = ?, verification_code = ?, "
                   "claimed_until = NULL WHERE id = ? AND status IN ('Pending', 'Exported')",
                   {s.fiscal_no, s.code, id});
                // Clears the claim whatever the status is, for the case where the update above
                // matched no row.
                ex("UPDATE efris_queue SET claimed_until = NULL WHERE id = ?", {id});
                ++accepted;
                continue;
            }
            release(id);
            // A refusal concerns one invoice, so the loop goes on with the row back in the queue.
            // A failure would probably meet the remaining rows too, each after a full time-out, so
            // it ends the run.
            if (s.outcome == Outcome::Failed)
                return {false, format_count("Submitted %lld, then failed: ", accepted) + s.failure};
        }
        return {true, format_count("Submitted %lld sale(s) to EFRIS.", accepted)};
    } catch (const std::exception& e) {
        return {false, format_count("Submitted %lld, then failed: ", accepted) + e.what()};
    }
}

// --- submissions run for client tills ---------------------------------------------------------------------

struct SubmitRuns {
    // Guards every member below. It is not held while a submission runs, so polls are answered
    // meanwhile.
    std::mutex m;
    std::condition_variable cv;
    std::int64_t last_id = 0;
    // Submission threads not yet finished; reset_efris_for_tests waits for this to reach zero.
    int running = 0;
    // Three states by id: present but empty while the run is under way, filled once it has ended,
    // and absent when the id is unknown or its outcome was dropped.
    std::map<std::int64_t, std::optional<std::pair<bool, std::string>>> outcomes;
};

SubmitRuns& runs() {
    static SubmitRuns r;
    return r;
}

constexpr std::size_t KEPT_OUTCOMES = 32;

// --- forwarding from a client till ------------------------------------------------------------------------

std::pair<bool, std::string> submit_from_client(double timeout) {
    // The work is split into a start and short polls, so no single call to the main till has to
    // last as long as the submission. A null answer means still running and leads to another poll.
    // An id the main till has forgotten gets a false result with a message, which also ends the
    // loop.
    try {
        const auto id = call_main_till("efris_submit_start", nlohmann::json::array({timeout}));
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const auto r = call_main_till("efris_submit_result", nlohmann::json::array({id}));
            if (r.is_array() && r.size() == 2 && r[0].is_boolean() && r[1].is_string())
                return {r[0].get<bool>(), r[1].get<std::string>()};
            if (!r.is_null())
                return {false, "The main till answered the submission with something this till cannot read."};
        }
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

}  // namespace

// Read afresh from the settings on each call, so a change takes effect at the next submission or
// payload. Text values are trimmed because a pasted space would spoil the address or token; only
// an exact "1" counts as enabled.
EfrisConfig efris_config() {
    EfrisConfig c;
    c.enabled = get_setting("efris_enabled", "0") == "1";
    c.tin = trim(get_setting("efris_tin", ""));
    c.device_no = trim(get_setting("efris_device_no", ""));
    c.api_url = trim(get_setting("efris_api_url", ""));
    c.api_token = trim(get_setting("efris_api_token", ""));
    return c;
}

// Adds a Pending row dated today and returns its id. A blank buyer becomes "Walk-in", while any
// other name is stored exactly as given. There is no check for an existing row, so a second call
// with the same sale_ref adds a second one.
std::int64_t efris_enqueue_sale(const std::string& sale_ref, const std::string& buyer, double net, double vat,
                                double total) {
    ensure_table();
    const std::string who = trim(buyer).empty() ? std::string("Walk-in") : buyer;
    return *ex(
        "INSERT INTO efris_queue (sale_ref, sale_date, buyer, buyer_tin, net, vat, total, status, created_at) "
        "VALUES (?, ?, ?, '', ?, ?, ?, 'Pending', ?)",
        {sale_ref, today_iso(), who, round2(net), round2(vat), round2(total), now_iso()});
}

// On a client till a missing status is sent as null. Entries that are not objects are skipped, and
// an answer that is not a list gives an empty result, not an error.
std::vector<Row> efris_queue_rows(const std::optional<std::string>& status, int limit) {
    if (is_client()) {
        std::vector<Row> out;
        const auto rows = call_main_till(
            "efris_queue_rows", nlohmann::json::array({status ? nlohmann::json(*status) : nlohmann::json(), limit}));
        if (rows.is_array())
            for (const auto& r : rows)
                if (r.is_object())
                    out.push_back(Row::from_json(OJson(r)));
        return out;
    }
    return rows_local(status, limit);
}

std::optional<std::int64_t> efris_queue_id(const std::string& sale_ref) {
    if (is_client()) {
        const auto id = call_main_till("efris_queue_id", nlohmann::json::array({sale_ref}));
        return id.is_number_integer() ? std::optional<std::int64_t>(id.get<std::int64_t>()) : std::nullopt;
    }
    ensure_table();
    // A sale_ref may be queued more than once; the highest id is the latest entry.
    auto row = q1("SELECT id FROM efris_queue WHERE sale_ref = ? ORDER BY id DESC LIMIT 1", {sale_ref});
    return row ? std::optional<std::int64_t>(row->integer("id")) : std::nullopt;
}

// Builds the invoice from the stored row plus the current company settings, for both the batch
// file and the direct submission, so the two carry the same fields. The sale goes out as a single
// line of quantity 1, which makes the unit price equal to the net.
OJson _efris_payload(const Row& row) {
    const double rate = vat_rate();
    const double net = row.num("net");
    const double vat = row.num("vat");
    const double total = row.num("total");
    // The VAT the sale actually carried: a sale mixing taxed and exempt lines is not net × rate.
    const bool carries_vat = vat != 0;
    // A row with net 200, VAT 18 and total 218 goes out as "Standard" with tax 18 and gross 218,
    // copied and not recomputed. With VAT 0 the category is "Zero" and the rate 0, whatever rate
    // is set.
    const double tax_rate = carries_vat ? rate : 0.0;
    std::string address = get_setting("company_address", "");
    if (trim(address).empty())
        address = get_setting("address", "");
    std::string currency = get_setting("currency", "UGX");
    // The default above serves only a setting that is absent; one stored as blank needs this
    // second check.
    if (trim(currency).empty())
        currency = "UGX";
    const EfrisConfig cfg = efris_config();
    OJson p;
    p["sellerDetails"] = {{"tin", cfg.tin},
                          {"legalName", get_setting("company_name", "")},
                          {"address", address},
                          {"deviceNo", cfg.device_no}};
    p["buyerDetails"] = {
        {"buyerTin", row.text("buyer_tin")}, {"buyerLegalName", row.text("buyer")}, {"buyerType", "1"}};
    p["basicInformation"] = {{"invoiceNo", row.text("sale_ref")},
                             {"issuedDate", row.text("sale_date")},
                             {"currency", currency},
                             {"invoiceType", "1"},
                             {"invoiceKind", "2"}};
    p["goodsDetails"] = OJson::array({OJson{{"item", "Goods/Services"},
                                            {"qty", 1},
                                            {"unitPrice", net},
                                            {"total", net},
                                            {"taxRate", tax_rate},
                                            {"tax", vat}}});
    p["taxDetails"] = OJson::array({OJson{{"taxCategory", carries_vat ? "Standard" : "Zero"},
                                          {"netAmount", net},
                                          {"taxRate", tax_rate},
                                          {"taxAmount", vat},
                                          {"grossAmount", total}}});
    p["summary"] = {{"netAmount", net}, {"taxAmount", vat}, {"grossAmount", total}, {"itemCount", 1}};
    return p;
}

// Turns any exception into a message with no path. On a client till the returned path is the local
// copy if one was written, otherwise the file on the main till. A failed copy undoes nothing: the
// sales are already Exported there, so the message says where the batch is.
std::pair<std::optional<std::string>, std::string> efris_export_json(const std::optional<std::string>& path) {
    try {
        if (!is_client())
            return export_local(path, nullptr);
        // The requested path is not sent. The answer has three parts: the main till's path or
        // null, the message, and the batch text or null.
        const auto r = call_main_till("efris_export_json", nlohmann::json::array());
        if (!r.is_array() || r.size() != 3 || !r[1].is_string())
            return {std::nullopt, "The main till answered the export with something this till cannot read."};
        std::string message = r[1].get<std::string>();
        if (!r[0].is_string())
            return {std::nullopt, message};
        const std::string there = r[0].get<std::string>();
        // The batch stays on the main till; this till keeps a copy where it was asked to.
        if (path && !trim(*path).empty() && r[2].is_string()) {
            std::string error;
            if (write_new_file(trim(*path), r[2].get<std::string>(), error))
                return {trim(*path), message};
            message += "\nThe copy for this till could not be written (" +
                       (error == "exists" ? std::string("a file is already there") : error) +
                       "); the batch is on the main till at " + there + ".";
        } else {
            message += "\nThe batch file is on the main till.";
        }
        return {there, message};
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    }
}

std::pair<bool, std::string> efris_submit_api(double timeout) {
    // Written as a negation so that NaN, for which every comparison is false, also falls back to
    // 20 seconds.
    if (!(timeout > 0))
        timeout = 20;
    if (is_client())
        return submit_from_client(timeout);
    return submit_local(timeout);
}

// Records a fiscal number entered by hand. On a client till the values go to the main till as
// typed, and the checks are made there.
void efris_mark_fiscalised(std::int64_t qid, const std::string& fiscal_no, const std::string& code) {
    if (is_client()) {
        call_main_till("efris_mark_fiscalised", nlohmann::json::array({qid, fiscal_no, code}));
        return;
    }
    const std::string number = trim(fiscal_no);
    if (number.empty())
        throw UserError("Enter the fiscal document number.");
    std::lock_guard lock(db_write_lock());
    ensure_table();
    if (!q1("SELECT id FROM efris_queue WHERE id = ?", {qid}))
        throw UserError("That sale is not in the EFRIS queue.");
    // Applies from any status, Voided included. Clearing the claim and leaving the Pending and
    // Exported states keeps later exports and submissions away from the row.
    ex("UPDATE efris_queue SET status = 'Fiscalised', fiscal_no = ?, verification_code = ?, claimed_until = NULL "
       "WHERE id = ?",
       {number, trim(code), qid});
}

// Counts and values by shown status. Voided sales appear only in the overall figures: with 100
// Pending, 50 Exported and 30 voided, all_n is 3 and all_v 180, pending is 1 and 100, sent is 1
// and 50. In a client till's answer, missing fields count as zero.
EfrisStats efris_stats() {
    EfrisStats s;
    if (is_client()) {
        const auto j = call_main_till("efris_stats", nlohmann::json::array());
        if (!j.is_object())
            return s;
        s.all_n = j.value("all_n", 0LL);
        s.all_v = j.value("all_v", 0.0);
        s.pend_n = j.value("pend_n", 0LL);
        s.pend_v = j.value("pend_v", 0.0);
        s.sent_n = j.value("sent_n", 0LL);
        s.sent_v = j.value("sent_v", 0.0);
        s.fisc_n = j.value("fisc_n", 0LL);
        s.fisc_v = j.value("fisc_v", 0.0);
        return s;
    }
    ensure_table();
    // In SQLite a comparison yields 0 or 1, so summing it counts the matches. SUM over an empty
    // queue is NULL, hence the COALESCE; an aggregate without GROUP BY still returns one row, so
    // `r` can be read directly.
    const auto r =
        q1(std::string("SELECT COUNT(*) AS all_n, COALESCE(SUM(total), 0) AS all_v, ") +
           "COALESCE(SUM(shown = 'Pending'), 0) AS pend_n, " +
           "COALESCE(SUM(CASE WHEN shown = 'Pending' THEN total ELSE 0 END), 0) AS pend_v, " +
           "COALESCE(SUM(shown IN ('Exported', 'Submitted')), 0) AS sent_n, " +
           "COALESCE(SUM(CASE WHEN shown IN ('Exported', 'Submitted') THEN total ELSE 0 END), 0) AS sent_v, " +
           "COALESCE(SUM(shown = 'Fiscalised'), 0) AS fisc_n, " +
           "COALESCE(SUM(CASE WHEN shown = 'Fiscalised' THEN total ELSE 0 END), 0) AS fisc_v " +
           "FROM (SELECT e.total AS total, " + SHOWN_STATUS + " AS shown FROM efris_queue e)");
    s.all_n = r->integer("all_n");
    s.all_v = r->num("all_v");
    s.pend_n = r->integer("pend_n");
    s.pend_v = r->num("pend_v");
    s.sent_n = r->integer("sent_n");
    s.sent_v = r->num("sent_v");
    s.fisc_n = r->integer("fisc_n");
    s.fisc_v = r->num("fisc_v");
    return s;
}

void install_efris_queue() {
    // Connects the selling code to the queue through a hook; the new row's id is not passed back.
    set_efris_queue_hook([](const std::string& ref, const std::string& buyer, double net, double vat, double total) {
        efris_enqueue_sale(ref, buyer, net, vat, total);
    });
}

nlohmann::json efris_queue_rows_json(const nlohmann::json& args) {
    const std::string status = arg_text(args, 0);
    const int limit = static_cast<int>(arg_num(args, 1, BATCH_LIMIT));
    nlohmann::json out = nlohmann::json::array();
    // Reads this till's own queue directly, without the client check in efris_queue_rows, so
    // answering a client can't lead to another forwarded call.
    for (const auto& r : rows_local(status.empty() ? std::nullopt : std::optional<std::string>(status), limit))
        out.push_back(nlohmann::json(r.to_json()));
    return out;
}

nlohmann::json efris_queue_id_json(const nlohmann::json& args) {
    const auto id = efris_queue_id(arg_text(args, 0));
    return id ? nlohmann::json(*id) : nlohmann::json();
}

nlohmann::json efris_stats_json(const nlohmann::json&) {
    const EfrisStats s = efris_stats();
    return {{"all_n", s.all_n},   {"all_v", s.all_v},   {"pend_n", s.pend_n}, {"pend_v", s.pend_v},
            {"sent_n", s.sent_n}, {"sent_v", s.sent_v}, {"fisc_n", s.fisc_n}, {"fisc_v", s.fisc_v}};
}

// Always into the main till's data folder: a client till never chooses where the main till writes.
nlohmann::json efris_export_json_json(const nlohmann::json&) {
    std::string text;
    // The text goes back with the path because a client till can't open a file on the main till's
    // disk.
    const auto [path, message] = export_local(std::nullopt, &text);
    return nlohmann::json::array(
        {path ? nlohmann::json(*path) : nlohmann::json(), message, path ? nlohmann::json(text) : nlohmann::json()});
}

nlohmann::json efris_mark_fiscalised_json(const nlohmann::json& args) {
    efris_mark_fiscalised(static_cast<std::int64_t>(arg_num(args, 0)), arg_text(args, 1), arg_text(args, 2));
    return nullptr;
}

// Starts a submission in the background and returns its id at once; efris_submit_result_json gives
// the outcome later.
nlohmann::json efris_submit_start_json(const nlohmann::json& args) {
    const double timeout = arg_num(args, 0, 20);
    SubmitRuns& r = runs();
    std::int64_t id = 0;
    {
        std::lock_guard lock(r.m);
        id = ++r.last_id;
        // The empty entry is made before the thread starts, so even the first poll finds the id
        // and is told to wait, not that it is unknown.
        r.outcomes[id] = std::nullopt;
        // Ids only grow and the map is ordered by them, so the first entry is the oldest: adding
        // id 33 to ids 1 to 32 drops id 1. The new id is the highest and can't be the one dropped.
        while (r.outcomes.size() > KEPT_OUTCOMES)
            r.outcomes.erase(r.outcomes.begin());
        ++r.running;
    }
    std::thread([id, timeout] {
        ScopedLocalExecution main_till;  // the main till's own work, whatever a test's process says it is
        auto outcome = submit_local(timeout);
        SubmitRuns& s = runs();
        std::lock_guard lock(s.m);
        // Assigning by id also puts back an entry dropped while its run was still going; the next
        // start trims the map again.
        s.outcomes[id] = std::move(outcome);
        --s.running;
        s.cv.notify_all();
    }).detach();
    return id;
}

nlohmann::json efris_submit_result_json(const nlohmann::json& args) {
    const auto id = static_cast<std::int64_t>(arg_num(args, 0));
    SubmitRuns& r = runs();
    // Reading leaves the outcome in place, so a client that missed the answer can ask again and
    // get the same one.
    std::lock_guard lock(r.m);
    auto it = r.outcomes.find(id);
    if (it == r.outcomes.end())
        return nlohmann::json::array(
            {false, "The main till no longer knows this submission; look at the queue and submit again."});
    if (!it->second)
        return nullptr;
    return nlohmann::json::array({it->second->first, it->second->second});
}

void reset_efris_for_tests() {
    SubmitRuns& r = runs();
    std::unique_lock lock(r.m);
    // The wait releases the mutex, which a finishing thread needs to store its outcome. Clearing
    // only after that keeps a late result out of the next test. last_id is not reset, so old ids
    // are not reused.
    r.cv.wait(lock, [&] { return r.running == 0; });
    r.outcomes.clear();
}

}  // namespace tarvelo
