/*
 * Runs a throwaway PostgreSQL server for the tests by calling initdb and pg_ctl as child
 * processes. The shared instance is made under a lock on the first request; its start finds the
 * programs, makes a folder under /tmp and brings the server up on a socket there. Each new
 * database is then created through a short connection to the server's own "postgres" database, and
 * the caller gets a connection string for it. Stopping ends the server before its folder is
 * deleted.
 */
#include "pg_cluster.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "pg_conn.h"

namespace tarvelo::testing {
namespace fs = std::filesystem;

// Forks, switches account in the child if asked, and replaces the child with the program. An
// unknown account, a failed fork or a program ended by a signal gives -1; the child itself exits
// with 126 when it cannot change account and 127 when the program cannot be executed.
int run_program(const std::vector<std::string>& argv, const std::optional<std::string>& as_user) {
    std::optional<passwd> who;
    if (as_user) {
        passwd* p = ::getpwnam(as_user->c_str());
        if (!p)
            return -1;
        // getpwnam() answers with a pointer to storage that its next call may overwrite, so the
        // user and group ids are copied out.
        who = *p;
    }
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // What the programs print is of no interest to a test; failures show in the exit status.
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDOUT_FILENO);
        if (who) {
            // The order matters: once setuid() has given up root, the groups could no longer be
            // changed. If a step fails the child leaves without running the program. It leaves by
            // _exit(), since a normal exit would run the parent's exit handlers in the child,
            // among them the one that stops the cluster.
            if (::setgroups(0, nullptr) != 0 || ::setgid(who->pw_gid) != 0 || ::setuid(who->pw_uid) != 0)
                ::_exit(126);
        }
        // execv() wants a null-terminated array of pointers and does not search PATH, so the first
        // argument must be the program's path. The pointers borrow from argv, which outlives the
        // call.
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Looks for a version folder holding both initdb and pg_ctl. With the error code passed in, a
// missing parent folder gives an empty list instead of an exception.
std::optional<fs::path> postgres_bin() {
    std::error_code ec;
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(e.path() / "bin" / "initdb", ec) && fs::exists(e.path() / "bin" / "pg_ctl", ec))
            found.push_back(e.path() / "bin");
    if (found.empty())
        return std::nullopt;
    std::sort(found.begin(), found.end());
    return found.back();
}

// The account the server programs must run as, or nothing when the tests already run unprivileged
// and can start them directly.
std::optional<std::string> server_user() {
    if (::geteuid() != 0)
        return std::nullopt;
    return std::string("postgres");
}

}  // namespace

PgCluster* PgCluster::shared(std::string* why_not) {
    static std::mutex mutex;
    static std::unique_ptr<PgCluster> cluster;
    static std::string failure;
    static bool tried = false;
    std::lock_guard lock(mutex);
    if (!tried) {
        // Set before the attempt, so a failed start is not repeated: later callers get null and
        // the same reason at once.
        tried = true;
        // The constructor is private, which rules out std::make_unique here.
        auto c = std::unique_ptr<PgCluster>(new PgCluster);
        failure = c->start();
        if (failure.empty()) {
            cluster = std::move(c);
            // Stopped at exit, so no server outlives the test program.
            std::atexit([] { cluster.reset(); });
        }
    }
    if (why_not)
        *why_not = failure;
    return cluster.get();
}

// Returns an empty string on success and otherwise the reason, which shared() hands on to the
// caller.
std::string PgCluster::start() {
    auto bin = postgres_bin();
    if (!bin)
        return "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb); scripts/install-deps installs it";
    m_bin = *bin;
    const auto user = server_user();
    if (user && !::getpwnam(user->c_str()))
        return "running as root and there is no 'postgres' account to run the server as";
    // mkdtemp() writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tarvelo-pg-XXXXXX";
    if (!::mkdtemp(tmpl))
        return "could not make a folder for the server";
    m_dir = tmpl;
    // mkdtemp() opens the folder to its creator alone, so the server account could not write there
    // until it owns it.
    if (user) {
        const passwd* p = ::getpwnam(user->c_str());
        if (::chown(m_dir.c_str(), p->pw_uid, p->pw_gid) != 0)
            return "could not hand the folder to the postgres account";
    }
    const std::string data = (m_dir / "data").string();
    if (run_program({(m_bin / "initdb").string(), "-D", data, "-A", "trust", "-U", "postgres", "-E", "UTF8",
                     "--locale=C", "--no-sync", "--no-instructions"},
                    user) != 0)
        return "initdb failed";
    // No TCP port: the socket lives in the folder, so parallel test programs never meet.
    const std::string options =
        "-c listen_addresses='' -k " + m_dir.string() +
        " -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300";
    // With -w pg_ctl returns only once the server is ready or 60 seconds have passed, so tests can
    // connect straight after a success.
    if (run_program({(m_bin / "pg_ctl").string(), "-D", data, "-l", (m_dir / "server.log").string(), "-w", "-s", "-t",
                     "60", "-o", options, "start"},
                    user) != 0)
        return "the PostgreSQL server did not start (see " + (m_dir / "server.log").string() + ")";
    m_running = true;
    return "";
}

// The immediate mode skips the orderly shutdown, which costs nothing as the data is deleted next;
// -w holds that deletion back until the server has gone. Calling it again does no harm, and an
// empty folder name means start() never got as far as making one.
void PgCluster::stop() {
    if (m_running)
        run_program(
            {(m_bin / "pg_ctl").string(), "-D", (m_dir / "data").string(), "-m", "immediate", "-s", "-w", "stop"},
            server_user());
    m_running = false;
    std::error_code ec;
    if (!m_dir.empty())
        fs::remove_all(m_dir, ec);
}

PgCluster::~PgCluster() {
    stop();
}

// The PostgreSQL client library takes a host that begins with a slash as the folder of a Unix
// socket.
std::string PgCluster::conninfo(const std::string& dbname) const {
    return "host=" + m_dir.string() + " user=postgres dbname=" + dbname;
}

// The counter gives t1, t2 and so on, so no two databases of one cluster share a name.
std::string PgCluster::new_database() {
    const std::string name = "t" + std::to_string(++m_count);
    cloud::PgConn admin(conninfo("postgres"));
    admin.exec("CREATE DATABASE " + name);  // the name is made here, never from input
    return conninfo(name);
}

}  // namespace tarvelo::testing
