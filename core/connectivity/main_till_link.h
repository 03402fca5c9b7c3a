#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "connectivity/lan.h"
#include "foundation/errors.h"
#include "selling/sales.h"

namespace tarvelo {

// The main till could not be reached, or did not answer in time. Nothing of the request is known to be stored
// unless the error is the narrower MainTillNoAnswer.
struct MainTillUnreachable : UserError {
    using UserError::UserError;
};

// A write or a call went out but its answer never came back: the main till may have stored it. `rid` is the
// request id it went with; asking the main till about it (`remembered_answer`) tells which.
struct MainTillNoAnswer : MainTillUnreachable {
    MainTillNoAnswer(const std::string& message, std::string request_id)
        : MainTillUnreachable(message), rid(std::move(request_id)) {}
    std::string rid;
};

// The main till turned this till's network password away.
struct NetworkPasswordMismatch : UserError {
    using UserError::UserError;
};

inline constexpr std::string_view MAIN_TILL_UNREACHABLE =
    "The main till is unreachable: it did not answer. Check that it is switched on and on the shop network, then "
    "try again.";
inline constexpr std::string_view NO_ANSWER_MAY_BE_STORED =
    "The main till did not answer, so this may have been stored there or not.";
inline constexpr std::string_view PASSWORD_DIFFERS =
    "The network password on this till differs from the main till's. Type the main till's network password in "
    "Settings → \"🌐  Network & cloud\".";

// The same, as the connection test says it beside the password field.
inline constexpr std::string_view PASSWORD_DIFFERS_HERE = "The network password differs from the main till's.";

// How long a till waits for the main till: a shop network connects in well under a second and a request is
// answered in milliseconds, so these only bound how long a hung or unplugged main till can hold a cashier.
inline constexpr double CONNECT_TIMEOUT_SECONDS = 2;
inline constexpr double ANSWER_TIMEOUT_SECONDS = 5;
// After the main till failed to answer, further calls fail at once for this long instead of each waiting again.
inline constexpr double UNREACHABLE_HOLD_SECONDS = 3;

// A fresh random request id (32 hex digits).
std::string new_request_id();

// While alive on a thread, every "/call" sent from that thread carries this request id instead of a new one:
// one checkout of one cart keeps one id across presses, so the main till runs it once however often it is sent.
class ScopedRequestId {
public:
    explicit ScopedRequestId(std::string rid);
    ~ScopedRequestId();
    ScopedRequestId(const ScopedRequestId&) = delete;
    ScopedRequestId& operator=(const ScopedRequestId&) = delete;

private:
    std::string m_previous;
};

// How the window waits for a call to the main till: run() must go to another thread while the window stays
// responsive; nullopt when the person cancelled. Calls from other threads never come here.
using CallWaiter = std::function<std::optional<Json>(std::function<Json()> run)>;
void set_call_waiter(CallWaiter waiter);

// What the main till answered to the request with this id, or nullopt when it never ran it (nothing stored).
// A request still running there is waited for. Throws like any call when the main till cannot be asked.
std::optional<Json> remembered_answer(const std::string& rid);

// What became of a sale sent to the main till under request id rid whose answer was lost: its result when the
// main till stored it, nullopt when it never ran it. Throws the main till's refusal (nothing was stored), or the
// transport failure when the main till still cannot be asked.
std::optional<SaleResult> sale_outcome(const std::string& rid);

}  // namespace tarvelo
