#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo {

// Printers, how a text or raw bytes reach them, and the log of print failures. Nothing here touches the
// window: the desktop runs these calls off its event thread and shows the results.

// ---- Running other programs -------------------------------------------------------------------------------

struct RunOptions {
    bool hide_window = false;  // Windows: start with the window hidden and CREATE_NO_WINDOW
};
struct RunResult {
    int code = -1;  // exit code; 128 + signal number when the program was killed
    std::string out;
    std::string err;
};
// What every child process gets: a hidden window on Windows, nothing extra elsewhere.
RunOptions _proc_hide_kwargs();
// Runs a program with its arguments (never through a shell), waits for it and captures its output. Throws
// std::runtime_error when the program cannot be started.
RunResult run_hidden(const std::vector<std::string>& command, const RunOptions& options = _proc_hide_kwargs());

// ---- Printer labels ---------------------------------------------------------------------------------------

inline constexpr int SERIAL_CHUNK = 64;

struct PrinterList {
    std::vector<std::string> labels;
    std::string default_name;
};

// A serial port that the system describes: "COM5 - Standard Serial over Bluetooth link".
std::string com_port_label(std::string_view port, std::string_view description);
// A serial port known only from the registry's list of serial devices.
std::string registry_port_label(std::string_view port);
// A macOS call-out device.
std::string mac_serial_label(std::string_view path);
// The device part of a label, first word only; a plain printer name gives its first word.
std::string _port_from_label(std::string_view label);
// A serial or Bluetooth port that receipts reach as ESC/POS bytes.
bool _is_serial_port(std::string_view port);

// Call-out devices under `dev` that can be receipt printers, sorted, as labels.
std::vector<std::string> _list_mac_serial_ports(const std::filesystem::path& dev = "/dev");
// The system's serial ports as labels (Windows only; empty elsewhere).
std::vector<std::string> _list_com_ports();
// The output of `lpstat -e` and `lpstat -d` read as printers and a default.
PrinterList parse_lpstat(std::string_view printers_out, std::string_view default_out);
// Every printer and the system default, found once per process.
PrinterList _list_printers();
// Forgets the printers found, so the next call looks again (the settings screen's refresh).
void clear_printer_cache();

// ---- Print jobs -------------------------------------------------------------------------------------------

struct PrintResult {
    bool ok = false;
    std::string info;  // where it went, or the message to show
};

// How long the transports pause. The printer needs these; tests replace the sleeping to run at once.
struct PrintPacing {
    std::chrono::milliseconds chunk_pause{40};
    std::chrono::milliseconds drain{3000};        // after a receipt or labels, before closing
    std::chrono::milliseconds device_hold{4000};  // a device file held open after a receipt
    std::chrono::milliseconds retry_wait{400};
    std::chrono::milliseconds keepalive_every{45000};
};
inline constexpr PrintPacing PRINT_PACING{};
using PrintSleeper = std::function<void(std::chrono::milliseconds)>;
// nullptr restores real sleeping.
void set_print_sleeper(PrintSleeper sleeper);

// One writer at a time on a serial or Bluetooth printer. Not re-entrant.
std::mutex& printer_port_lock();

// The serial line settings every receipt printer gets.
struct SerialSettings {
    int baud = 9600;
    int data_bits = 8;
    char parity = 'N';
    int stop_bits = 1;
    bool flow_control = false;
    std::chrono::milliseconds read_timeout{3000};
    std::chrono::milliseconds write_timeout{6000};
};
// An open serial line. Errors are thrown as std::runtime_error with their text; the line closes when
// destroyed.
class SerialLine {
public:
    virtual ~SerialLine() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void flush() = 0;
};
using SerialOpener = std::function<std::unique_ptr<SerialLine>(const std::string& port, const SerialSettings&)>;
// The machine's serial-line facility (the desktop's serial ports). Without one, ports under /dev/ are written
// as device files.
void set_serial_opener(SerialOpener opener);
bool has_serial_opener();

// The system's printing services on Windows: absent on every other system, where CUPS serves.
class WindowsPrinting {
public:
    virtual ~WindowsPrinting() = default;
    // The local and connected printers and the default; nothing when the printing interface is unusable.
    virtual std::optional<PrinterList> enum_printers() = 0;
    virtual std::vector<std::string> list_com_ports() = 0;
    // Through the printer's driver: ESC/POS for thermal printers, else a page in Courier New.
    virtual PrintResult win_print_text(std::string_view text, std::string_view printer_name) = 0;
    // One RAW document; the default printer when the name is empty.
    virtual PrintResult raw_document(std::string_view bytes, std::string_view printer_name,
                                     std::string_view doc_name) = 0;
    // The shell's "print" verb on a file (the default printer).
    virtual void shell_print(const std::filesystem::path& file) = 0;
    // The whole payload in one write through \\.\COMn.
    virtual PrintResult write_com_device(std::string_view port, std::string_view payload) = 0;
};
// A printer that takes ESC/POS through its driver: the Generic / Text Only driver, or a driver or printer name
// that marks a receipt printer.
bool _is_thermal_printer(std::string_view driver_name, std::string_view printer_name);
// How a text is laid out on a printer page: margins, a 9-point Courier New shrunk until the longest line fits,
// never below 6 pixels high. Zero device figures stand for unknown.
struct PageLayout {
    int margin_x = 0;
    int margin_y = 0;
    int font_height = 0;
    int line_height = 0;
};
PageLayout _page_layout(int dpi_x, int dpi_y, int printable_width, std::size_t longest_line);

// The running system's layer, or nullptr outside Windows.
WindowsPrinting* windows_printing();
// Tests put a stand-in layer in place; nullptr restores the system's own.
void set_windows_printing(WindowsPrinting* layer);

// Where system-printer jobs are written first: tarvelo_receipt.txt in the temporary folder.
std::filesystem::path _print_temp_file();
// A PowerShell single-quoted literal.
std::string ps_quote(std::string_view text);
// Copies as typed: a whole number, at least 1; anything else is 1.
int print_copies(std::string_view typed);

// Any text to a printer label (empty: the default printer).
PrintResult _print_text_to(std::string_view text, std::string_view printer_name, int copies = 1);
// A receipt as ESC/POS bytes with a cut, to a serial or Bluetooth port.
PrintResult _print_escpos_to_com(std::string_view text, std::string_view port);
// Raw bytes (labels) to the receipt printer.
PrintResult _print_raw_payload(std::string_view bytes);
// Appends one line to print_issues.log in the data folder; never throws.
void _log_print_issue(std::string_view printer_name, std::string_view reason);

// One turn of the keep-alive: a status request to a Bluetooth receipt printer when its port is free.
void _printer_keepalive_turn();
// Starts the keep-alive thread once per process; it ends with the process.
void _start_printer_keepalive();

// ---- Reprints ---------------------------------------------------------------------------------------------

// A stored sale laid out again as a receipt marked as a reprint; nothing when there is no such sale.
std::optional<std::string> _reconstruct_receipt(std::int64_t sale_id);

}  // namespace tarvelo
