/*
 * Keeps one rule pointer per thread: a scope installs itself and remembers the one it displaced,
 * so scopes must end in reverse order on the thread that opened them.
 */
#include "foundation/outside_statements.h"

#include <utility>

namespace tarvelo {
namespace {
thread_local const ScopedOutsideStatements* t_rules = nullptr;
}  // namespace

ScopedOutsideStatements::ScopedOutsideStatements(OutsideStatements allowed, OutsideLimits limits)
    : m_allowed(allowed), m_limits(limits), m_previous(std::exchange(t_rules, this)) {}

ScopedOutsideStatements::~ScopedOutsideStatements() {
    t_rules = m_previous;
}

const ScopedOutsideStatements* ScopedOutsideStatements::current() {
    return t_rules;
}

// Clears the whole nest, not just the innermost scope.
ScopedOutsideStatements::Lifted::Lifted() : m_saved(std::exchange(t_rules, nullptr)) {}

ScopedOutsideStatements::Lifted::~Lifted() {
    t_rules = m_saved;
}

}  // namespace tarvelo
