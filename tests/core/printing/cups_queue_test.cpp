/*
 * Prints through a real CUPS scheduler and compares the bytes that arrive. The set-up writes a
 * private configuration, a filter and a printer description, starts cupsd on them and points
 * CUPS_SERVER at its socket, so that the client programs talk to it and not to the machine's own
 * scheduler. The tests then add queues that write to files and read these files back. Where CUPS
 * is absent or will not start, the tests are skipped and do not fail.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "printing/printers.h"
#include "support/test_support.h"

// POSIX leaves this declaration to the program; it is handed to posix_spawn so that cupsd inherits
// the environment.
extern char** environ;

namespace tarvelo {
namespace {

namespace fs = std::filesystem;

// A file that does not exist gives an empty string, which lets the wait for a device file begin
// before CUPS has created it.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Looks in fixed folders and not in PATH, because the PATH of an ordinary user often lacks the
// sbin folders where cupsd and lpadmin are installed. The first executable hit wins.
std::optional<fs::path> find_program(const std::string& name) {
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin"}) {
        const fs::path p = fs::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0)
            return p;
    }
    return std::nullopt;
}

// Waits for something to appear in a folder, woken by the folder's own change events rather than by polling
// on a timer; false when it has not happened within the limit.
bool wait_in(const fs::path& dir, const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    // Non-blocking, so that the loop emptying the events below ends when none are left instead of
    // hanging.
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // Without inotify there is no waiting at all, just a single check.
    if (fd < 0)
        return ready();
    ::inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The first check comes after the watch is set. A change that falls between the two is then
    // already queued as an event and cannot be missed.
    bool ok = ready();
    while (!ok) {
        // Each round waits only for the time that remains, so a stream of unrelated events cannot
        // stretch the limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
            // The contents of the events do not matter, but they must be read, or the next poll
            // would return at once and the loop would spin.
            char buf[4096];
            while (::read(fd, buf, sizeof buf) > 0) {
            }
        }
        // Checked after a timeout as well, so a change that raised no event still counts at the
        // end of the limit.
        ok = ready();
    }
    ::close(fd);
    return ok;
}

// A CUPS scheduler of the test's own, listening only on a socket in the test's folder, with one queue whose
// device is a file. The queue's filter passes text through unchanged, once per copy, as a text printer does.
class CupsQueueTest : public testing::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        const auto cupsd = find_program("cupsd");
        // Skipping returns from here with m_pid still -1, so TearDown, which runs all the same,
        // has no process to stop.
        if (!cupsd || !find_program("lpr") || !find_program("lpadmin") || !find_program("lpstat"))
            GTEST_SKIP() << "CUPS is not installed (packages cups-daemon, cups-bsd): the real-queue test is skipped";
        m_root = m_dir / "cups";
        for (const char* sub : {"spool", "cache", "state", "log", "run", "out", "filter"})
            fs::create_directories(m_root / sub);
        fs::permissions(m_root / "out", fs::perms::all);
        // Linux limits the path of a Unix socket to 108 bytes, so the test's folder must not lie
        // too deep.
        m_socket = m_root / "run" / "cups.sock";
        // The policy asks for no authentication, so lpadmin can add queues without a password. The
        // temporary stream closes at the end of the statement, and the file is complete before
        // cupsd reads it.
        std::ofstream(m_root / "cupsd.conf") << "Listen " << m_socket.string()
                                             << "\nBrowsing No\nWebInterface No\nLogLevel warn\n"
                                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                                "  </Limit>\n</Policy>\n";
        // The folders CUPS writes to lie inside the test's folder. FileDevice is needed because
        // CUPS refuses file: devices by default.
        std::ofstream(m_root / "cups-files.conf")
            << "ServerRoot " << m_root.string() << "\nRequestRoot " << (m_root / "spool").string() << "\nCacheDir "
            << (m_root / "cache").string() << "\nStateDir " << (m_root / "state").string() << "\nTempDir "
            << (m_root / "spool").string() << "\nErrorLog " << (m_root / "log" / "error_log").string() << "\nAccessLog "
            << (m_root / "log" / "access_log").string() << "\nPageLog " << (m_root / "log" / "page_log").string()
            << "\nFileDevice Yes\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n";
        const auto filter = m_root / "filter" / "passthru";
        // CUPS passes the number of copies as the fourth argument and the job's file as the sixth;
        // without a file the data come on standard input.
        std::ofstream(filter) << "#!/bin/sh\nn=$4; i=0\nwhile [ \"$i\" -lt \"$n\" ]; do\n"
                                 "  if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi; i=$((i+1))\ndone\n";
        // The scheduler may run the filter under another account, so others need read and execute
        // rights. They get no write right, because CUPS rejects a filter that others can change.
        fs::permissions(filter, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        std::ofstream(m_root / "queue.ppd")
            << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
               "*LanguageEncoding: ISOLatin1\n*PCFileName: \"TARVELO.PPD\"\n*Manufacturer: \"Tarvelo\"\n"
               "*Product: \"(Test)\"\n*ModelName: \"Tarvelo text\"\n*ShortNickName: \"Tarvelo text\"\n"
               "*NickName: \"Tarvelo text\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
               "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
               "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n*cupsVersion: 2.4\n"
               "*cupsManualCopies: False\n"
               "*cupsFilter2: \"text/plain application/vnd.cups-raw 0 "
            << filter.string()
            << "\"\n*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
               "*PageSize A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
               "*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n*DefaultPaperDimension: A4\n"
               "*PaperDimension A4: \"595 842\"\n";

        const std::string conf = (m_root / "cupsd.conf").string();
        const std::string files = (m_root / "cups-files.conf").string();
        const std::string out = (m_root / "log" / "cupsd.out").string();
        const std::string exe = cupsd->string();
        posix_spawn_file_actions_t actions;
        // The actions run in the order they are added: standard error can join the log only after
        // descriptor 1 has been opened on it.
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // -f keeps cupsd in the foreground. Otherwise it would detach, and m_pid would name a
        // process that has already ended.
        const char* argv[] = {exe.c_str(), "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
        const int rc = ::posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            // After a failed spawn the pid is unspecified, and TearDown must not send a signal to
            // it.
            m_pid = -1;
            GTEST_SKIP() << "cupsd could not be started here: the real-queue test is skipped";
        }
        m_server.emplace("CUPS_SERVER", m_socket.string());
        m_tmp.emplace("TMPDIR", m_dir.string());
        // The condition also holds once cupsd has exited, so the result alone does not prove
        // success; the next test therefore asks again.
        const bool up = wait_in(
            m_root / "run", [&] { return fs::exists(m_socket) || !running(); }, std::chrono::seconds(20));
        // The socket can exist before the scheduler answers, so lpstat has to confirm that it is
        // running.
        if (!up || !running() || run_hidden({"lpstat", "-r"}).out.find("is running") == std::string::npos)
            GTEST_SKIP() << "cupsd did not come up here (" << slurp(out) << slurp(m_root / "log" / "error_log")
                         << "): the real-queue test is skipped";
        // A list remembered from before would show the printers of another server.
        clear_printer_cache();
    }

    void TearDown() override {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            // Waits for cupsd to end, so that it no longer writes to the folder when the base
            // class cleans up.
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        // The variables go back before the cache is cleared, so that the next listing asks the
        // usual server.
        m_server.reset();
        m_tmp.reset();
        clear_printer_cache();
        DbTest::TearDown();
    }

    // waitpid gives 0 while the child lives. Once it has ended, the first call collects it and
    // later calls fail, so the answer stays false.
    bool running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

    // A skip in here leaves only this function, so a test must look at IsSkipped afterwards and
    // return by itself. -E makes the new queue accept and process jobs.
    void add_queue(const std::string& name) {
        const auto r = run_hidden({"lpadmin", "-p", name, "-E", "-v", "file://" + (m_root / "out" / name).string(),
                                   "-P", (m_root / "queue.ppd").string()});
        if (r.code != 0)
            GTEST_SKIP() << "this cupsd refuses to add a queue (" << r.err << "): the real-queue test is skipped";
    }

    fs::path m_root, m_socket;
    pid_t m_pid = -1;
    // Optional, so that the variables can be set after cupsd has started and restored before the
    // fixture is destroyed.
    std::optional<testing::ScopedEnv> m_server, m_tmp;
};

TEST_F(CupsQueueTest, APrintJobReachesTheQueuesDeviceFile) {
    add_queue("Tarvelo_Front");
    if (IsSkipped())
        return;
    add_queue("Kitchen");
    ASSERT_EQ(run_hidden({"lpadmin", "-d", "Tarvelo_Front"}).code, 0);

    const auto list = _list_printers();
    // Kitchen was added second but comes first: the list is in order of name.
    EXPECT_EQ(list.labels, (std::vector<std::string>{"Kitchen", "Tarvelo_Front"}));
    EXPECT_EQ(list.default_name, "Tarvelo_Front");

    const std::string text = "      Kato Family Pharmacy      \nTOTAL UGX 104,000 ✓";
    const auto r = _print_text_to(text, "Tarvelo_Front", 2);
    ASSERT_TRUE(r.ok) << r.info;
    EXPECT_EQ(r.info, "Tarvelo_Front");
    EXPECT_FALSE(fs::exists(_print_temp_file()));

    // The printing code adds three line feeds after the text, and the filter repeats the whole for
    // each copy.
    const std::string one = text + "\n\n\n";
    const auto device = m_root / "out" / "Tarvelo_Front";
    // A successful print only means that the job was accepted; CUPS writes the device file later.
    // Waiting for the size of two copies and then comparing exactly also reveals anything extra.
    EXPECT_TRUE(wait_in(
        m_root / "out", [&] { return slurp(device).size() >= 2 * one.size(); }, std::chrono::seconds(30)))
        << slurp(m_root / "log" / "error_log");
    EXPECT_EQ(slurp(device), one + one);
}

TEST_F(CupsQueueTest, AnUnknownQueueGivesCupsOwnMessageAndNoDefaultIsEmpty) {
    add_queue("Kitchen");
    if (IsSkipped())
        return;
    const auto list = _list_printers();
    EXPECT_EQ(list.labels, (std::vector<std::string>{"Kitchen"}));
    // CUPS was given no default here, and a sole queue is not taken for one.
    EXPECT_EQ(list.default_name, "");

    const auto r = _print_text_to("x", "No_Such_Queue", 1);
    EXPECT_FALSE(r.ok);
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the program's name.
    EXPECT_EQ(r.info.rfind("lpr: ", 0), 0u) << r.info;
    EXPECT_NE(r.info.find("does not exist"), std::string::npos) << r.info;
}

}  // namespace
}  // namespace tarvelo
