/*
 * Finds printers and delivers receipts, labels and plain text to them. Discovery yields labels
 * such as "COM3 - serial"; when printing, _port_from_label cuts the port back out of the chosen
 * label, and that port decides between writing straight to a device and a spooler job through the
 * Windows layer or lpr. Direct writes and the keep-alive share one mutex, so two jobs don't mix
 * their bytes. The printing functions turn standard exceptions into a failed PrintResult, while
 * run_hidden and write_temp_file throw. The sleeper, serial opener and Windows layer can be
 * replaced at run time.
 */
#include "printing/printers.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "foundation/clock.h"
#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "printing/escpos.h"
#include "printing/receipt.h"
#include "selling/cart.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
extern char** environ;
#endif

namespace tarvelo {

namespace {

// The cast to unsigned char is required: tolower is undefined for negative values, which bytes
// above 0x7F become where char is signed.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

std::vector<std::string> nonblank_lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // A text ending in a line feed makes one more pass with start equal to the size; that pass
    // sees an empty line, which is dropped.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = trim(text.substr(start, end - start));
        if (!line.empty())
            out.push_back(std::move(line));
        start = end + 1;
    }
    return out;
}

std::mutex& sleeper_mutex() {
    static std::mutex m;
    return m;
}
PrintSleeper& sleeper_slot() {
    static PrintSleeper s;
    return s;
}

// Copies the sleeper under the lock and calls it after releasing, so a long pause doesn't block
// set_print_sleeper and the sleeper may itself call that function without deadlock.
void pause_for(std::chrono::milliseconds ms) {
    PrintSleeper s;
    {
        std::lock_guard lock(sleeper_mutex());
        s = sleeper_slot();
    }
    if (s)
        s(ms);
    else
        std::this_thread::sleep_for(ms);
}

std::mutex& opener_mutex() {
    static std::mutex m;
    return m;
}
SerialOpener& opener_slot() {
    static SerialOpener o;
    return o;
}

std::atomic<WindowsPrinting*>& windows_slot();

// An unset list means no search has been made yet. An empty list is a finished search that found
// nothing or failed, and it's kept like any other result.
struct CacheState {
    std::mutex m;
    std::optional<PrinterList> list;
};
CacheState& cache() {
    static CacheState c;
    return c;
}

}  // namespace

// ---- Running other programs -------------------------------------------------------------------------------

#ifndef _WIN32
RunOptions _proc_hide_kwargs() {
    return {};
}

// Starts the program through the PATH without a shell, so arguments need no quoting, and gathers
// both output streams until they close. It throws when the program can't be started; a program
// that ran and failed is reported through the result's code, which callers must check. The options
// are ignored here.
RunResult run_hidden(const std::vector<std::string>& command, const RunOptions&) {
    if (command.empty())
        throw std::runtime_error("No program to run.");
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    if (pipe2(err, O_CLOEXEC) != 0) {
        // The closes below may change errno, so the pipe's error is saved first.
        const int e = errno;
        ::close(out[0]);
        ::close(out[1]);
        throw std::system_error(e, std::generic_category(), "pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as its input, a program that asks a question gets end of file instead of
    // waiting forever.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made at 1 and 2 survive the start of the program, while the original pipe ends
    // close by themselves because of O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    for (const auto& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent's write ends are closed straight after the spawn, whether it worked or not. While
    // one stayed open, read would not reach end of file and the loop below would not finish.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // posix_spawnp returns the error number itself, so the message is made from rc and not from
    // errno.
    if (rc != 0) {
        ::close(out[0]);
        ::close(err[0]);
        throw std::runtime_error(command[0] + ": " + std::strerror(rc));
    }
    RunResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    char buf[4096];
    // Both pipes are watched together: reading one to its end first could leave the child stuck on
    // the other once that pipe is full, with each side waiting for the other.
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // A hang-up can arrive with data still in the pipe, so the stream is read until read
            // returns 0 and isn't closed on POLLHUP alone.
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so a finished stream no longer wakes the loop.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal gets 128 plus the signal number, as shells report it: signal 9
    // gives 137. It therefore can't pass for success.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return result;
}

WindowsPrinting* platform_windows_printing() {
    return nullptr;
}
#else
WindowsPrinting* platform_windows_printing();  // in windows/windows_printing.cpp
#endif

// ---- Printer labels ---------------------------------------------------------------------------------------

std::string com_port_label(std::string_view port, std::string_view description) {
    // The description is cut at its first bracket, which drops a repeated port name: "COM3" with
    // "USB Serial (COM3)" gives "COM3 - USB Serial". With nothing left it reads "COM3 - serial".
    // The " - " must stay, because _port_from_label splits there.
    auto desc = trim(description.substr(0, description.find('(')));
    return std::string(port) + " - " + (desc.empty() ? std::string("serial") : desc);
}

std::string registry_port_label(std::string_view port) {
    return std::string(port) + " - Bluetooth/serial";
}

std::string mac_serial_label(std::string_view path) {
    return std::string(path) + " - Bluetooth receipt printer";
}

// Reverses the port label functions: "COM3 - serial" gives "COM3". A label without " - " gives its
// first word, so "Front Desk" gives "Front"; callers must test the result for a port prefix before
// using it as one, and pass the whole label on as the queue name otherwise.
std::string _port_from_label(std::string_view label) {
    const auto cut = label.find(" - ");
    const auto head = trim(cut == std::string_view::npos ? label : label.substr(0, cut));
    const auto end = head.find_first_of(" \t\r\n\v\f");
    return head.substr(0, end);
}

// COM names match in either case, while device paths must match exactly.
bool _is_serial_port(std::string_view port) {
    return starts_with(upper(port), "COM") || starts_with(port, "/dev/cu.");
}

std::vector<std::string> _list_mac_serial_ports(const std::filesystem::path& dev) {
    std::vector<std::string> paths;
    std::error_code ec;
    // Errors go into ec and don't throw: a folder that can't be opened gives an empty list, and a
    // failure midway keeps the names found so far.
    for (std::filesystem::directory_iterator it(dev, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (!starts_with(name, "cu."))
            continue;
        const auto low = lower(name);
        if (low.find("bluetooth-incoming") != std::string::npos || low.find("debug-console") != std::string::npos ||
            low.find("wlan-debug") != std::string::npos || low.find("firefly") != std::string::npos)
            continue;
        paths.push_back(it->path().string());
    }
    // Directory order is unspecified, so sorting keeps the list the same from one search to the
    // next.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> labels;
    for (const auto& p : paths)
        labels.push_back(mac_serial_label(p));
    return labels;
}

std::vector<std::string> _list_com_ports() {
    if (auto* win = windows_printing()) {
        try {
            return win->list_com_ports();
        } catch (...) {
        }
    }
    return {};
}

// The default is what follows the colon: "system default destination: Front" gives "Front". An
// answer without a colon, or one saying there is no system default, leaves the default name as it
// was constructed.
PrinterList parse_lpstat(std::string_view printers_out, std::string_view default_out) {
    PrinterList list;
    list.labels = nonblank_lines(printers_out);
    const auto d = trim(default_out);
    const auto colon = d.find(':');
    if (colon != std::string::npos && lower(d).find("no system default") == std::string::npos)
        list.default_name = trim(std::string_view(d).substr(colon + 1));
    return list;
}

namespace {
// Spooler queues come first and serial ports are appended after them. On Windows, PowerShell is
// asked only when the layer can't enumerate; elsewhere lpstat supplies the queues and the default.
// Any failure, such as a missing lpstat, gives an empty list rather than an exception.
PrinterList discover_printers() {
    try {
        if (auto* win = windows_printing()) {
            PrinterList list;
            if (auto found = win->enum_printers()) {
                list = *found;
            } else {
                const auto r = run_hidden(
                    {"powershell", "-NoProfile", "-Command", "Get-Printer | Select-Object -ExpandProperty Name"});
                list.labels = nonblank_lines(r.out);
            }
            for (auto& label : _list_com_ports())
                list.labels.push_back(std::move(label));
            return list;
        }
        const auto printers = run_hidden({"lpstat", "-e"});
        const auto def = run_hidden({"lpstat", "-d"});
        auto list = parse_lpstat(printers.out, def.out);
        for (auto& label : _list_mac_serial_ports())
            list.labels.push_back(std::move(label));
        return list;
    } catch (...) {
        return {};
    }
}
}  // namespace

// The lock is held during the search, so callers arriving together wait for one search and share
// its result. The caller gets a copy, which clear_printer_cache can't invalidate.
PrinterList _list_printers() {
    auto& c = cache();
    std::lock_guard lock(c.m);
    if (!c.list)
        c.list = discover_printers();
    return *c.list;
}

void clear_printer_cache() {
    auto& c = cache();
    std::lock_guard lock(c.m);
    c.list.reset();
}

// ---- Plumbing ---------------------------------------------------------------------------------------------

void set_print_sleeper(PrintSleeper sleeper) {
    std::lock_guard lock(sleeper_mutex());
    sleeper_slot() = std::move(sleeper);
}

// One mutex covers all ports. It isn't recursive, so code that holds it must not call
// serial_write, which takes it again.
std::mutex& printer_port_lock() {
    static std::mutex m;
    return m;
}

void set_serial_opener(SerialOpener opener) {
    std::lock_guard lock(opener_mutex());
    opener_slot() = std::move(opener);
}

bool has_serial_opener() {
    std::lock_guard lock(opener_mutex());
    return static_cast<bool>(opener_slot());
}

namespace {
std::atomic<WindowsPrinting*>& windows_slot() {
    static std::atomic<WindowsPrinting*> slot{platform_windows_printing()};
    return slot;
}
}  // namespace

WindowsPrinting* windows_printing() {
    return windows_slot().load();
}

void set_windows_printing(WindowsPrinting* layer) {
    // Null restores the platform's own layer, which is itself null outside Windows, so users of
    // windows_printing must test for null. The slot doesn't own the object: a replacement must
    // outlive its use.
    windows_slot().store(layer ? layer : platform_windows_printing());
}

// "generic" and "text" must both occur in the driver name, while the other marks may occur in
// either name. The comparison ignores case, so a queue called "POS-80" counts as thermal whatever
// its driver.
bool _is_thermal_printer(std::string_view driver_name, std::string_view printer_name) {
    const auto d = lower(driver_name);
    if (d.find("generic") != std::string::npos && d.find("text") != std::string::npos)
        return true;
    const auto both = lower(std::string(driver_name) + " " + std::string(printer_name));
    for (const char* mark : {"xprinter", "xp-", "rpp", "thermal", "receipt", "80mm", "58mm", "tm-t", "gprinter",
                             "pos-80", "pos-58", "pos80", "pos58"})
        if (both.find(mark) != std::string::npos)
            return true;
    return false;
}

// Picks the largest font that fits the longest line, taking a character to be 0.6 of the font
// height wide, capped at 9 points and never below 6 units. At 300 dpi with no known width, the
// width is 945 and the margin 36, leaving 873. A line of 42 characters then fits at 873 / 25.2, so
// 34, with a line height of 42; 32 characters would allow 45 and are capped at 37.
PageLayout _page_layout(int dpi_x, int dpi_y, int printable_width, std::size_t longest_line) {
    // The vertical resolution is settled first, because a missing horizontal one is copied from
    // it.
    if (dpi_y <= 0)
        dpi_y = 300;
    if (dpi_x <= 0)
        dpi_x = dpi_y;
    PageLayout p;
    p.margin_x = static_cast<int>(0.12 * dpi_x);
    p.margin_y = static_cast<int>(0.12 * dpi_y);
    const int cols = static_cast<int>(std::max<std::size_t>(24, longest_line));
    if (printable_width <= 0)
        printable_width = static_cast<int>(3.15 * dpi_x);
    const int fit = static_cast<int>((printable_width - 2 * p.margin_x) / (0.6 * cols));
    p.font_height = std::max(6, std::min(static_cast<int>(9.0 * dpi_y / 72), fit));
    p.line_height = static_cast<int>(1.25 * p.font_height);
    return p;
}

std::filesystem::path _print_temp_file() {
    return std::filesystem::temp_directory_path() / "tarvelo_receipt.txt";
}

// Inside a single-quoted PowerShell string a doubled quote stands for one quote: Till's becomes
// 'Till''s'.
std::string ps_quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// The whole text must be a number: "3" and "+3" give 3, while "3x", "0", "-2" and an empty text
// give 1. The plus is skipped by hand because from_chars rejects it. Counts above a million are
// cut to a million, but one too long for the integer type fails to parse and gives 1.
int print_copies(std::string_view typed) {
    const auto t = trim(typed);
    long long n = 0;
    const auto* first = t.data();
    const auto* last = t.data() + t.size();
    if (!t.empty() && *first == '+')
        ++first;
    const auto [ptr, ec] = std::from_chars(first, last, n);
    if (t.empty() || ec != std::errc() || ptr != last || n < 1)
        return 1;
    return n > 1000000 ? 1000000 : static_cast<int>(n);
}

// Runs where a print has already failed, so its own errors are swallowed and can't hide the print
// result.
void _log_print_issue(std::string_view printer_name, std::string_view reason) {
    try {
        auto stamp = now_iso();
        std::replace(stamp.begin(), stamp.end(), 'T', ' ');
        // One failure, one line: a reason that spans lines is joined.
        std::string why(reason);
        std::replace(why.begin(), why.end(), '\n', ' ');
        std::replace(why.begin(), why.end(), '\r', ' ');
        std::ofstream log(data_dir() / "print_issues.log", std::ios::app | std::ios::binary);
        log << stamp << "  printer='" << printer_name << "'  " << why << '\n';
    } catch (...) {
    }
}

// ---- Writing to ports -------------------------------------------------------------------------------------

namespace {

#ifndef _WIN32
// A device file opened for unbuffered writing. A terminal is put into raw mode at 9600 baud first: its
// default output processing would turn every line feed into CR LF and corrupt barcodes and cuts.
class DeviceFile {
public:
    explicit DeviceFile(const std::string& path) {
        // O_NOCTTY stops the port from becoming the program's controlling terminal, and O_CLOEXEC
        // keeps the descriptor out of programs that run_hidden starts meanwhile.
        m_fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            throw std::system_error(errno, std::generic_category(), path);
        termios tio{};
        if (::isatty(m_fd) && ::tcgetattr(m_fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::cfsetispeed(&tio, B9600);
            ::cfsetospeed(&tio, B9600);
            // CLOCAL makes the port ignore modem control lines, so a missing carrier signal
            // doesn't matter.
            tio.c_cflag |= CLOCAL;
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
        m_path = path;
    }
    ~DeviceFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    // write may accept just part of the bytes, so the rest is offered again until none is left; an
    // interrupted call is repeated.
    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw std::system_error(errno, std::generic_category(), m_path);
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

private:
    int m_fd = -1;
    std::string m_path;
};
#else
class DeviceFile {
public:
    explicit DeviceFile(const std::string& path) { throw std::runtime_error("Cannot open " + path + "."); }
    void write(std::string_view) {}
};
#endif

template <class Sink>
void write_chunks(Sink& sink, std::string_view payload) {
    // The pause follows each piece, the last one included, so the time a payload takes grows with
    // its length. An empty payload writes nothing and doesn't pause.
    for (std::size_t at = 0; at < payload.size(); at += SERIAL_CHUNK) {
        sink.write(payload.substr(at, SERIAL_CHUNK));
        pause_for(PRINT_PACING.chunk_pause);
    }
}

// Tries the routes in order: an installed opener, a device path, then the Windows layer. The port
// lock is held through the closing pauses, so the next job can't start while this one drains.
// Exceptions from the opener pass through to _print_escpos_to_com.
PrintResult serial_write(const std::string& port, std::string_view payload) {
    SerialOpener opener;
    {
        std::lock_guard lock(opener_mutex());
        opener = opener_slot();
    }
    std::lock_guard port_lock(printer_port_lock());
    if (opener) {
        auto line = opener(port, SerialSettings{});
        write_chunks(*line, payload);
        line->flush();
        // The printer drains its buffer before the link closes.
        pause_for(PRINT_PACING.drain);
        return {true, port};
    }
    if (starts_with(port, "/dev/")) {
        // Two attempts at most: the first failure waits and opens the device afresh, sending the
        // payload from its first byte, and the second returns its error text.
        for (int attempt = 0;; ++attempt) {
            try {
                DeviceFile dev(port);
                write_chunks(dev, payload);
                pause_for(PRINT_PACING.device_hold);
                return {true, port};
            } catch (const std::exception& e) {
                if (attempt > 0)
                    return {false, e.what()};
            }
            pause_for(PRINT_PACING.retry_wait);
        }
    }
    if (auto* win = windows_printing())
        return win->write_com_device(port, payload);
    return {false, "Couldn't open " + port + ". Is the printer paired and on?"};
}

}  // namespace

PrintResult _print_escpos_to_com(std::string_view text, std::string_view port) {
    try {
        std::string payload = escpos_payload(text);
        payload += ESCPOS_CUT;
        return serial_write(std::string(port), payload);
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

namespace {

#ifndef _WIN32
// The temporary folder is shared with every user of the machine: a file (or link) someone else left under
// our name is never written through. Ours is replaced; a stranger's makes us use a name of our own.
std::filesystem::path write_temp_file(std::string_view text) {
    auto path = _print_temp_file();
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Reached when the unlink couldn't remove a file under the usual name. mkstemps replaces
        // the six X's in place, so unique holds the real name afterwards; the 4 is the length of
        // ".txt", which must stay last.
        std::string unique = (path.parent_path() / "tarvelo_receipt-XXXXXX.txt").string();
        fd = ::mkstemps(unique.data(), 4);
        path = unique;
    }
    if (fd < 0)
        throw std::runtime_error("Couldn't write " + path.string() + ".");
    std::string body(text);
    // The blank lines feed the end of the text out past the print head.
    body += "\n\n\n";
    std::string_view rest = body;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("Couldn't write " + path.string() + ".");
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
    return path;
}
#else
std::filesystem::path write_temp_file(std::string_view text) {
    const auto path = _print_temp_file();
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text << "\n\n\n";
    if (!f.flush())
        throw std::runtime_error("Couldn't write " + path.string() + ".");
    return path;
}
#endif

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Works down three routes: the layer's own text printing, PowerShell's Out-Printer, then the
// shell's print action on the default printer. An empty name goes straight to the last. The file
// is written first because both fallbacks read it, so a failed write ends the job before anything
// prints.
PrintResult windows_text_job(WindowsPrinting& win, std::string_view text, const std::string& printer_name, int copies) {
    const auto file = write_temp_file(text);
    if (!printer_name.empty()) {
        bool all = true;
        try {
            for (int i = 0; i < copies; ++i) {
                auto r = win.win_print_text(text, printer_name);
                if (!r.ok) {
                    _log_print_issue(printer_name, r.info);
                    all = false;
                    break;
                }
            }
        } catch (const std::exception& e) {
            _log_print_issue(printer_name, e.what());
            all = false;
        }
        if (all) {
            remove_quietly(file);
            return {true, printer_name};
        }
        try {
            const std::string script =
                "Get-Content -Path " + ps_quote(file.string()) + " | Out-Printer -Name " + ps_quote(printer_name);
            bool sent = true;
            for (int i = 0; i < copies && sent; ++i)
                sent = run_hidden({"powershell", "-NoProfile", "-Command", script}).code == 0;
            if (sent) {
                remove_quietly(file);
                return {true, printer_name};
            }
        } catch (...) {
        }
    }
    // This route leaves the file in place; the next job overwrites it. Its result is ok once the
    // job is handed over, so it doesn't prove that paper came out.
    for (int i = 0; i < copies; ++i)
        win.shell_print(file);
    return {true, "default printer"};
}

// lpr takes the copies as its own option, so one call covers them all. The file can be removed
// once lpr has returned, since lpr copies it into the spool, and it's removed before an exception
// is passed on. A failure without error text is reported as no printer being set.
PrintResult lpr_job(std::string_view text, const std::string& printer_name, int copies) {
    const auto file = write_temp_file(text);
    std::vector<std::string> cmd = {"lpr"};
    if (!printer_name.empty()) {
        cmd.push_back("-P");
        cmd.push_back(printer_name);
    }
    cmd.push_back("-#");
    cmd.push_back(std::to_string(copies));
    cmd.push_back(file.string());
    RunResult r;
    try {
        r = run_hidden(cmd);
    } catch (...) {
        remove_quietly(file);
        throw;
    }
    remove_quietly(file);
    if (r.code == 0)
        return {true, printer_name.empty() ? std::string("default printer") : printer_name};
    auto why = trim(r.err);
    return {false, why.empty() ? std::string("No printer is set.") : why};
}

}  // namespace

// The label decides the form as well as the route: a serial port gets an ESC/POS stream, with its
// own cut for each copy, and other printers get plain text. Serial copies stop at the first
// failure, so earlier copies may already be on paper when the result says false. A count below one
// prints one copy.
PrintResult _print_text_to(std::string_view text, std::string_view printer_name, int copies) {
    try {
        copies = std::max(1, copies);
        const std::string name(printer_name);
        const auto port = _port_from_label(name);
        if (_is_serial_port(port)) {
            PrintResult last;
            for (int i = 0; i < copies; ++i) {
                last = _print_escpos_to_com(text, port);
                if (!last.ok)
                    return last;
            }
            return last;
        }
        if (auto* win = windows_printing())
            return windows_text_job(*win, text, name, copies);
        return lpr_job(text, name, copies);
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

// Accepts any path under /dev/, which is wider than _is_serial_port. It takes the port lock itself
// and so writes to the device directly instead of calling serial_write. Queue names go whole to
// the Windows layer as a raw document, because the bytes are printer commands and not text.
PrintResult _print_raw_payload(std::string_view bytes) {
    try {
        const auto label = get_setting("receipt_printer", "");
        const auto port = _port_from_label(label);
        auto* win = windows_printing();
        if (starts_with(upper(port), "COM") || starts_with(port, "/dev/")) {
            std::lock_guard lock(printer_port_lock());
            if (win && !starts_with(port, "/dev/")) {
                auto r = win->write_com_device(port, bytes);
                if (r.ok)
                    pause_for(PRINT_PACING.drain);
                return r;
            }
            DeviceFile dev(port);
            write_chunks(dev, bytes);
            pause_for(PRINT_PACING.drain);
            return {true, port};
        }
        if (win)
            return win->raw_document(bytes, label, "TRV labels");
        return {false, "Labels need a thermal receipt printer (Bluetooth or USB)."};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

// ---- Keep-alive -------------------------------------------------------------------------------------------

void _printer_keepalive_turn() {
    try {
        const auto port = _port_from_label(get_setting("receipt_printer", ""));
        if (!starts_with(port, "/dev/cu."))
            return;
        // A busy lock means a job is using the port, so this turn is skipped: waiting would gain
        // nothing, and a status request inside a receipt could land in the middle of a command.
        std::unique_lock lock(printer_port_lock(), std::try_to_lock);
        if (!lock.owns_lock())
            return;
        DeviceFile dev(port);
        dev.write(ESCPOS_STATUS_REQUEST);
    } catch (...) {
    }
}

// Repeated calls start a single thread. It sleeps before its first turn and is never joined, so it
// runs until the program ends.
void _start_printer_keepalive() {
    static std::once_flag once;
    std::call_once(once, [] {
        printer_port_lock();
        std::thread([] {
            while (true) {
                std::this_thread::sleep_for(PRINT_PACING.keepalive_every);
                _printer_keepalive_turn();
            }
        }).detach();
    });
}

// ---- Reprints ---------------------------------------------------------------------------------------------

std::optional<std::string> _reconstruct_receipt(std::int64_t sale_id) {
    const auto sale = q1("SELECT * FROM sales WHERE id = ?", {sale_id});
    if (!sale)
        return std::nullopt;
    // Fields the row doesn't have read as empty text or zero, so an older or partial sale can
    // still be laid out.
    const auto text_of = [&](std::string_view c) { return sale->has(c) ? sale->text(c) : std::string(); };
    const auto num_of = [&](std::string_view c) { return sale->has(c) ? sale->num(c) : 0.0; };
    std::vector<CartLine> lines;
    for (const auto& row :
         q("SELECT product_name, qty, unit_price, line_total FROM sale_items WHERE sale_id = ? ORDER BY id",
           {sale_id})) {
        CartLine line;
        line.product_name = row.text("product_name");
        line.qty = row.num("qty");
        line.unit_price = row.num("unit_price");
        line.line_total = row.num("line_total");
        lines.push_back(std::move(line));
    }
    const double total = num_of("total");
    const double paid = num_of("paid_amount");
    // Only a credit sale shows a balance: a total of 100 with 40 paid leaves 60. Paying more than
    // the total gives 0, not a negative figure.
    const double balance = text_of("status") == "Credit" ? std::max(0.0, total - paid) : 0.0;
    const auto ref = text_of("sale_ref");
    const auto method = text_of("payment_method");
    const auto customer = text_of("customer_name");
    auto text = build_receipt_text(ref, lines, num_of("subtotal"), num_of("vat"), total, num_of("discount"),
                                   method.empty() ? "Cash" : method, paid, num_of("change_given"),
                                   customer.empty() ? "Walk-in" : customer, text_of("served_by"), balance,
                                   text_of("prescriber_name"), text_of("prescription_no"));
    // The text was laid out now; a receipt never states a day other than the sale's own.
    const std::string dated = "Date: ";
    // The match must begin a line, so "Due Date: " inside a line is passed over. Just the first
    // such line is rewritten, up to but not including its line feed.
    for (std::size_t at = text.find(dated); at != std::string::npos; at = text.find(dated, at + 1))
        if (at == 0 || text[at - 1] == '\n') {
            const std::size_t end = text.find('\n', at);
            text.replace(at, (end == std::string::npos ? text.size() : end) - at, dated + text_of("sale_date"));
            break;
        }
    // The notice starts with "*", which lets escpos_payload skip it and still magnify the shop
    // name below.
    return "*** REPRINT ***  (original sale " + ref + " on " + text_of("sale_date") + ")\n" + text;
}

}  // namespace tarvelo
