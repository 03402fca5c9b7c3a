#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvelo {

// The main till's answers to the writes of client tills, kept in the database by request id. An answer is stored
// in the transaction of the write it answers, so a main till stopped or restarted between a write and the
// client's retry (or its question whether the write ran) still knows it: a sale is never run twice.
void ensure_answer_store();

std::optional<std::string> stored_answer(const std::string& rid);

// Inside the write's transaction. Only the most recent answers are kept: a retry comes within minutes.
void store_answer(const std::string& rid, const std::string& answer);

// Rows inserted, changed or deleted on this thread's connection so far (rolled-back ones too): two readings tell
// whether a piece of work wrote anything.
std::int64_t rows_changed_so_far();

inline constexpr long long STORED_ANSWERS_KEPT = 20000;

}  // namespace tarvelo
