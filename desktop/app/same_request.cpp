/*
 * Remembers a single lost write; id_for reuses its id only when the description matches exactly,
 * and settled() forgets it.
 */
#include "app/same_request.h"

#include "connectivity/main_till_link.h"

namespace tarvelo::ui {

std::string SameRequest::id_for(const std::string& what) {
    return !m_rid.empty() && what == m_what ? m_rid : new_request_id();
}

void SameRequest::lost(const std::string& what, const std::string& rid) {
    m_what = what;
    m_rid = rid;
}

void SameRequest::settled() {
    m_what.clear();
    m_rid.clear();
}

}  // namespace tarvelo::ui
