// A connection that met a fault of the file keeps no memory of it once the fault is gone.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/db.h"
#include "support/test_support.h"

namespace tarvelo {
namespace {

constexpr uid_t NOBODY = 65534;

class DbFaults : public testing::InitDbTest {
protected:
    // Runs body in a child process that holds no right to write a file it may not (root ignores file modes,
    // as a shop's own account does not). The child owns the test's folder; body's result is its exit code.
    int as_plain_user(int (*body)(const std::filesystem::path& db)) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::geteuid() == 0) {
                for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir))
                    if (::chown(entry.path().c_str(), NOBODY, NOBODY) != 0)
                        ::_exit(90);
                if (::chown(m_dir.c_str(), NOBODY, NOBODY) != 0 || ::setgroups(0, nullptr) != 0 ||
                    ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
                    ::_exit(91);
            }
            ::_exit(body(m_db));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }
};

int read_only_for_a_moment(const std::filesystem::path& db) {
    const auto insert = [] { ex("INSERT INTO expenses (category, total) VALUES ('Fuel', 100)"); };
    ::chmod(db.c_str(), 0444);
    try {
        q("SELECT COUNT(*) AS n FROM expenses");  // this thread's connection is opened now, on a read-only file
    } catch (const std::exception& e) {
        std::fprintf(stderr, "read failed: %s\n", e.what());
        return 1;
    }
    try {
        insert();
        std::fprintf(stderr, "a write to a read-only file went through\n");
        return 2;
    } catch (const std::exception&) {
    }
    ::chmod(db.c_str(), 0644);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            insert();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "write %d after the file was writable again failed: %s\n", attempt + 1, e.what());
            return 3;
        }
    }
    return q1("SELECT COUNT(*) AS n FROM expenses")->integer("n") == 2 ? 0 : 4;
}

TEST_F(DbFaults, WritesWorkAgainOnceAReadOnlyFileIsWritableAgain) {
    EXPECT_EQ(as_plain_user(read_only_for_a_moment), 0);
}

}  // namespace
}  // namespace tarvelo
