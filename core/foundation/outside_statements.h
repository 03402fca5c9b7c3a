#pragma once

#include <chrono>
#include <cstddef>

namespace tarvelo {

// What statements this program did not write (another till's "/q" and "/x") may do.
enum class OutsideStatements { Read, Write };

struct OutsideLimits {
    std::chrono::milliseconds time{3000};         // a statement is stopped once it has run this long
    std::size_t answer_bytes = 16 * 1024 * 1024;  // a read is stopped once its rows add up to this much
    // When set, writes are allowed only to the tables it accepts (the shop's own triggers write where they
    // must): replayed events of other tills may touch the replicated tables and nothing else.
    bool (*writable)(const char* table) = nullptr;
};

// While a scope is alive on a thread, every statement that thread runs through q and ex is checked by SQLite's
// authorizer as it is prepared — reads only, or reads and plain INSERT, UPDATE and DELETE on the shop's tables;
// never transaction control, ATTACH, DETACH, PRAGMA, VACUUM or a change of the tables — and stopped past the
// limits. A refusal or a stop raises UserError saying what and why. Transactions are this program's own: open
// the scope inside one, around the outside statements only.
class ScopedOutsideStatements {
public:
    explicit ScopedOutsideStatements(OutsideStatements allowed, OutsideLimits limits = {});
    ~ScopedOutsideStatements();
    ScopedOutsideStatements(const ScopedOutsideStatements&) = delete;
    ScopedOutsideStatements& operator=(const ScopedOutsideStatements&) = delete;

    OutsideStatements allowed() const { return m_allowed; }
    const OutsideLimits& limits() const { return m_limits; }

    // The rules in force on this thread, or none.
    static const ScopedOutsideStatements* current();

    // Lifts the rules while this program runs code of its own in the middle of a scope (the write hooks).
    class Lifted {
    public:
        Lifted();
        ~Lifted();
        Lifted(const Lifted&) = delete;
        Lifted& operator=(const Lifted&) = delete;

    private:
        const ScopedOutsideStatements* m_saved;
    };

private:
    OutsideStatements m_allowed;
    OutsideLimits m_limits;
    const ScopedOutsideStatements* m_previous;
};

}  // namespace tarvelo
