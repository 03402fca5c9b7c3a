#pragma once

#include <string>

namespace tarvelo::ui {

// A write to the main till whose answer was lost may have been stored there. Sent again unchanged, it keeps its
// request id, so the main till answers it from memory instead of running it a second time (a stock change made
// relative to what is on hand would otherwise land twice). Anything else sent takes a fresh id.
class SameRequest {
public:
    // The id to send the write described by `what` under.
    std::string id_for(const std::string& what);
    // The answer to `what`, sent under `rid`, was lost.
    void lost(const std::string& what, const std::string& rid);
    // The main till answered: the next write is a new one.
    void settled();

private:
    std::string m_what, m_rid;
};

}  // namespace tarvelo::ui
