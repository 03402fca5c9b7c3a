#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/value.h"

namespace tarvelo {

// The fiscal e-receipting queue: completed sales waiting to reach URA's EFRIS, by a batch file for an accredited
// integrator or one by one through an integration web service.
//
// Statuses: "Pending", "Exported", "Submitted", "Fiscalised". A sale voided while its row is still Pending or
// Exported is never exported or submitted: the row shows as "Voided" (and is stored so once an export or a
// submission has passed it).
//
// On a network client every operation here runs on the main till, which holds the queue and the token.

struct EfrisConfig {
    bool enabled = false;
    std::string tin;
    std::string device_no;
    std::string api_url;
    std::string api_token;
};
EfrisConfig efris_config();

// Adds a sale as "Pending"; the new row id. Buyer "Walk-in" when empty; amounts rounded to two decimals.
std::int64_t efris_enqueue_sale(const std::string& sale_ref, const std::string& buyer, double net, double vat,
                                double total);

// Newest first; a status of "" (or none) gives every status. Columns: id, sale_ref, sale_date, buyer, buyer_tin,
// net, vat, total, status, fiscal_no, verification_code, created_at.
std::vector<Row> efris_queue_rows(const std::optional<std::string>& status = std::nullopt, int limit = 300);

// The row of a sale reference, if it is queued.
std::optional<std::int64_t> efris_queue_id(const std::string& sale_ref);

// The payload of one queue row (the columns of efris_queue_rows), as the integrator and the service read it.
nlohmann::ordered_json _efris_payload(const Row& row);

// Writes the newest 300 pending rows as one JSON array and marks them "Exported". The file is the given path
// (never overwritten) or a new "EFRIS_batch_<day>.json" in the data folder ("-2", "-3"… after the first of a
// day). The path written, or none, and the message. Never throws.
std::pair<std::optional<std::string>, std::string> efris_export_json(const std::optional<std::string>& path = {});

// Sends the pending, then the exported rows to the integration service, each claimed first so that no sale is
// ever in flight twice. Never throws.
std::pair<bool, std::string> efris_submit_api(double timeout = 20);

// Any status becomes "Fiscalised" with the fiscal number and code, trimmed. Throws UserError for an unknown row or
// an empty fiscal number.
void efris_mark_fiscalised(std::int64_t qid, const std::string& fiscal_no, const std::string& code = "");

struct EfrisStats {
    std::int64_t all_n = 0;
    double all_v = 0;
    std::int64_t pend_n = 0;
    double pend_v = 0;
    std::int64_t sent_n = 0;  // "Exported" and "Submitted"
    double sent_v = 0;
    std::int64_t fisc_n = 0;
    double fisc_v = 0;
};
EfrisStats efris_stats();

// Makes sale completion queue every sale while `efris_enabled` is "1".
void install_efris_queue();

// The main till's side of the operations a client till forwards.
nlohmann::json efris_queue_rows_json(const nlohmann::json& args);
nlohmann::json efris_queue_id_json(const nlohmann::json& args);
nlohmann::json efris_stats_json(const nlohmann::json& args);
nlohmann::json efris_export_json_json(const nlohmann::json& args);
nlohmann::json efris_mark_fiscalised_json(const nlohmann::json& args);
// A submission outlives a call between tills: the main till runs it on a thread of its own ("efris_submit_start"
// answers its run number) and the client asks for its outcome ("efris_submit_result", null while it runs).
nlohmann::json efris_submit_start_json(const nlohmann::json& args);
nlohmann::json efris_submit_result_json(const nlohmann::json& args);

// Waits for a submission still running in the background and forgets every outcome.
void reset_efris_for_tests();

}  // namespace tarvelo
