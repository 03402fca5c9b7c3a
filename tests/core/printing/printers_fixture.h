#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "printing/printers.h"
#include "printing_fixture.h"
#include "support/test_support.h"

namespace tarvelo::testing {

// A pseudo-terminal standing in for a serial receipt printer: the program writes to `slave`, the test reads
// what the printer would have received from the master side.
class FakeSerialPrinter {
public:
    FakeSerialPrinter() {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        slave = name;
    }
    ~FakeSerialPrinter() {
        ::close(m_master);
        ::close(m_slave);
    }
    FakeSerialPrinter(const FakeSerialPrinter&) = delete;
    FakeSerialPrinter& operator=(const FakeSerialPrinter&) = delete;

    // Reads until `count` bytes have arrived, or nothing more comes for 10 s (a hung writer, not a pace).
    std::string read_bytes(std::size_t count) const {
        std::string got;
        char buf[4096];
        while (got.size() < count) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                break;
            const ssize_t n = ::read(m_master, buf, std::min(sizeof buf, count - got.size()));
            if (n <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // True when nothing is waiting to be read.
    bool idle() const {
        pollfd p{m_master, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

    std::string slave;

private:
    int m_master = -1;
    int m_slave = -1;
};

// Fake CUPS and PowerShell programs on the PATH; they record their arguments and answer as told.
class PrintersTest : public ReceiptTest {
protected:
    void SetUp() override {
        ReceiptTest::SetUp();
        m_bin = m_dir / "bin";
        m_tmp = m_dir / "tmp";
        std::filesystem::create_directories(m_bin);
        std::filesystem::create_directories(m_tmp);
        m_fake.emplace("FAKE_DIR", m_dir.string());
        m_tmpdir.emplace("TMPDIR", m_tmp.string());
        const char* path = std::getenv("PATH");
        m_path.emplace("PATH", m_bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
        script("lpstat",
               "case \"$1\" in -e) cat \"$FAKE_DIR/printers\" 2>/dev/null;; -d) cat \"$FAKE_DIR/default\" "
               "2>/dev/null;; esac\nexit 0\n");
        script("lpr",
               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_DIR/lpr.args\"; last=$a; done\n"
               "echo -- >> \"$FAKE_DIR/lpr.args\"\n"
               "cat \"$last\" >> \"$FAKE_DIR/lpr.data\"\n"
               "case \"$2\" in broken) echo ' lpr: The printer or class does not exist. ' >&2; exit 1;; "
               "silent) exit 1;; esac\nexit 0\n");
        script("powershell",
               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_DIR/ps.args\"; done\n"
               "echo -- >> \"$FAKE_DIR/ps.args\"\n"
               "exit $(cat \"$FAKE_DIR/ps.exit\" 2>/dev/null || echo 0)\n");
        clear_printer_cache();
        set_print_sleeper([this](std::chrono::milliseconds ms) {
            std::lock_guard lock(m_pause_mutex);
            m_pauses.push_back(ms.count());
        });
    }
    void TearDown() override {
        set_print_sleeper(nullptr);
        set_serial_opener(nullptr);
        set_windows_printing(nullptr);
        clear_printer_cache();
        m_path.reset();
        m_tmpdir.reset();
        m_fake.reset();
        ReceiptTest::TearDown();
    }

    void script(const std::string& name, const std::string& body) {
        const auto p = m_bin / name;
        std::ofstream(p) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(m_dir / name) << text; }
    std::string read(const std::string& name) const {
        std::ifstream f(m_dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    // The recorded calls of a fake program, each as its list of arguments.
    std::vector<std::vector<std::string>> calls(const std::string& name) const {
        std::vector<std::vector<std::string>> out(1);
        std::string all = read(name), line;
        for (std::size_t at = 0; at < all.size();) {
            auto end = all.find('\n', at);
            line = all.substr(at, end - at);
            at = end + 1;
            if (line == "--")
                out.emplace_back();
            else
                out.back().push_back(line);
        }
        out.pop_back();
        return out;
    }
    std::vector<long long> pauses() {
        std::lock_guard lock(m_pause_mutex);
        return m_pauses;
    }
    // The pauses one serial write of `bytes` makes: one per 64-byte chunk, then the final wait.
    static std::vector<long long> paced(std::size_t bytes, long long final_wait) {
        std::vector<long long> out((bytes + SERIAL_CHUNK - 1) / SERIAL_CHUNK, 40);
        out.push_back(final_wait);
        return out;
    }

    std::filesystem::path m_bin, m_tmp;
    std::optional<ScopedEnv> m_fake, m_tmpdir, m_path;
    std::mutex m_pause_mutex;
    std::vector<long long> m_pauses;
};

}  // namespace tarvelo::testing
