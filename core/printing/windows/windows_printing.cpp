// The Windows printing layer: the print spooler, serial devices and hidden child processes. Built only on
// Windows; every other system prints through CUPS and the device files.

#include <windows.h>
// windows.h first: the headers below rely on its types.
#include <devguid.h>
#include <setupapi.h>
#include <shellapi.h>
#include <winspool.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "printing/escpos.h"
#include "printing/printers.h"

#pragma comment(lib, "winspool.lib")
#pragma comment(lib, "setupapi.lib")
#pragma comment(lib, "shell32.lib")
#pragma comment(lib, "gdi32.lib")
#pragma comment(lib, "advapi32.lib")

namespace tarvelo {

namespace {

// The first call only measures, the second fills. Because the length is passed explicitly, n
// counts no terminating null. Empty text returns early since the API rejects a length of 0.
// Invalid UTF-8 does not fail: with flags 0 it turns into U+FFFD.
std::wstring wide(std::string_view s) {
    if (s.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// The reverse of wide, with the same measure-then-fill calls and the same early return for empty
// input.
std::string narrow(std::wstring_view s) {
    if (s.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Reads the calling thread's last error, so it has to run before another API call can overwrite
// that value. A code of 5 gives "StartDocPrinter failed (error 5)".
std::string last_error_text(const std::string& what) {
    return what + " (error " + std::to_string(GetLastError()) + ")";
}

// One argument of a command line as the C runtime reads it back: quoted when needed, with backslashes
// before a quote doubled.
std::wstring quote_arg(const std::wstring& arg) {
    // An empty argument must still be quoted, or it would vanish from the command line.
    // Backslashes alone need no quoting, so C:\tmp\x passes unchanged.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    for (auto it = arg.begin();; ++it) {
        // Backslashes are special only in front of a quote, so each run is counted first and
        // written once the next character is known.
        std::size_t slashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++slashes;
        }
        if (it == arg.end()) {
            out.append(slashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            // Doubling keeps the run literal and the extra backslash escapes the quote: one
            // backslash before a quote becomes three.
            out.append(slashes * 2 + 1, L'\\');
            out.push_back(L'"');
        } else {
            out.append(slashes, L'\\');
            out.push_back(*it);
        }
    }
    out.push_back(L'"');
    return out;
}

// Owns a spooler handle for its lifetime. The constructor throws when the printer cannot be
// opened, so an existing object has a handle to work with. Copying is deleted because two owners
// would close the same handle twice.
class Printer {
public:
    explicit Printer(const std::wstring& name) {
        if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &m_handle, nullptr))
            throw std::runtime_error(last_error_text("Couldn't open the printer"));
    }
    ~Printer() {
        if (m_handle)
            ClosePrinter(m_handle);
    }
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    HANDLE get() const { return m_handle; }

    std::string driver_name() const {
        DWORD needed = 0;
        // This call is expected to fail; it is made to learn the buffer size. A size still at 0
        // means the printer could not be queried at all.
        GetPrinterW(m_handle, 2, nullptr, 0, &needed);
        if (!needed)
            throw std::runtime_error(last_error_text("Couldn't read the printer driver"));
        std::vector<BYTE> buf(needed);
        if (!GetPrinterW(m_handle, 2, buf.data(), needed, &needed))
            throw std::runtime_error(last_error_text("Couldn't read the printer driver"));
        // pDriverName points into buf, so the name is converted to a string of its own before buf
        // is destroyed.
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
        return info->pDriverName ? narrow(info->pDriverName) : std::string();
    }

    // Sends the bytes as one spooler job without rendering, which the RAW data type asks for.
    // Document and page are opened in that order and closed in reverse. A short write counts as a
    // failure just like a refused one.
    void send_raw(std::string_view bytes, const wchar_t* doc_name) const {
        DOC_INFO_1W doc{};
        doc.pDocName = const_cast<LPWSTR>(doc_name);
        doc.pDatatype = const_cast<LPWSTR>(L"RAW");
        if (!StartDocPrinterW(m_handle, 1, reinterpret_cast<LPBYTE>(&doc)))
            throw std::runtime_error(last_error_text("StartDocPrinter failed"));
        bool ok = StartPagePrinter(m_handle);
        DWORD written = 0;
        ok = ok &&
             WritePrinter(m_handle, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written) &&
             written == bytes.size();
        // Taken before the two End calls, which could replace the last error. They run on failure
        // too, so that the job is closed before the exception leaves.
        const std::string why = ok ? "" : last_error_text("WritePrinter failed");
        EndPagePrinter(m_handle);
        EndDocPrinter(m_handle);
        if (!ok)
            throw std::runtime_error(why);
    }

private:
    HANDLE m_handle = nullptr;
};

// Returns an empty name when Windows has no default printer; the print methods turn that into
// their "No printer chosen" result.
std::wstring default_printer() {
    DWORD size = 0;
    GetDefaultPrinterW(nullptr, &size);
    if (!size)
        return {};
    std::wstring name(size, L'\0');
    if (!GetDefaultPrinterW(name.data(), &size))
        return {};
    // size includes the terminating null, so a name of 3 characters reports 4 and is cut back to
    // 3.
    name.resize(size ? size - 1 : 0);
    return name;
}

// Accepts both LF and CRLF. A final line feed yields one more, empty line: "a\r\nb\n" gives "a",
// "b" and "". Empty text gives one empty line.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        auto end = text.find('\n', start);
        auto line =
            std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

// A page in Courier New, small enough for the longest line to fit, never below 6 pixels.
void print_page(std::string_view text, const std::wstring& name) {
    HDC dc = CreateDCW(L"WINSPOOL", name.c_str(), nullptr, nullptr);
    if (!dc)
        throw std::runtime_error(last_error_text("Couldn't reach the printer"));
    HFONT font = nullptr;
    try {
        const auto lines = split_lines(text);
        std::size_t longest = 0;
        std::vector<std::wstring> wlines;
        for (const auto& l : lines) {
            wlines.push_back(wide(l));
            // Lines are measured after conversion, in UTF-16 units, the same units TextOutW takes
            // as its length.
            longest = std::max(longest, wlines.back().size());
        }
        // Margins, font size and line step come from the device's own resolution and printable
        // width in pixels, so all positions below are device pixels.
        const auto layout = _page_layout(GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY),
                                         GetDeviceCaps(dc, HORZRES), longest);
        const int mx = layout.margin_x;
        const int my = layout.margin_y;
        const int height = layout.font_height;
        const int line_height = layout.line_height;
        // A negative height asks for the character height without internal leading; a positive one
        // would mean the whole cell.
        font = CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
        DOCINFOW doc{};
        doc.cbSize = sizeof doc;
        doc.lpszDocName = L"Tarvelo Receipt";
        if (StartDocW(dc, &doc) <= 0)
            throw std::runtime_error(last_error_text("StartDoc failed"));
        StartPage(dc);
        // Without the font the text is still drawn, in the font the device context starts with.
        if (font)
            SelectObject(dc, font);
        int y = my;
        for (const auto& l : wlines) {
            TextOutW(dc, mx, y, l.c_str(), static_cast<int>(l.size()));
            y += line_height;
        }
        EndPage(dc);
        EndDoc(dc);
    } catch (...) {
        if (font)
            DeleteObject(font);
        DeleteDC(dc);
        throw;
    }
    if (font)
        DeleteObject(font);
    DeleteDC(dc);
}

// Collects the data of the string values under this key, not the value names. A key that cannot be
// opened gives an empty list.
std::vector<std::string> registry_ports() {
    std::vector<std::string> ports;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        wchar_t value_name[256];
        // Both lengths are in-out parameters that the call overwrites with the sizes found, so
        // they are set afresh on each pass. name_len counts characters, data_len bytes.
        DWORD name_len = 256;
        wchar_t data[256];
        DWORD data_len = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(key, i, value_name, &name_len, nullptr, &type, reinterpret_cast<LPBYTE>(data), &data_len) !=
            ERROR_SUCCESS)
            break;
        // Registry strings may lack a terminating null, so the length is bounded by the data
        // received. "COM3" with its null is 10 bytes, or 5 units, and wcsnlen stops at 4.
        if (type == REG_SZ)
            ports.push_back(narrow(std::wstring(data, wcsnlen(data, data_len / sizeof(wchar_t)))));
    }
    RegCloseKey(key);
    return ports;
}

class SpoolerPrinting : public WindowsPrinting {
public:
    // Nothing is returned when the enumeration fails, while a system without printers gives an
    // empty list. Level 4 is used because it yields the names without opening each printer.
    std::optional<PrinterList> enum_printers() override {
        DWORD needed = 0, count = 0;
        const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
        EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
        // At least one byte, so that buf.data() is a real address even when no size was reported.
        std::vector<BYTE> buf(needed ? needed : 1);
        if (!EnumPrintersW(flags, nullptr, 4, buf.data(), needed, &needed, &count))
            return std::nullopt;
        PrinterList list;
        const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buf.data());
        for (DWORD i = 0; i < count; ++i)
            if (info[i].pPrinterName)
                list.labels.push_back(narrow(info[i].pPrinterName));
        list.default_name = narrow(default_printer());
        return list;
    }

    // Asks the device database first, as it can supply a friendly name for the label. The plain
    // registry list is used only when that yields no COM port.
    std::vector<std::string> list_com_ports() override {
        std::vector<std::string> labels;
        HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
        if (set != INVALID_HANDLE_VALUE) {
            SP_DEVINFO_DATA dev{};
            // SetupAPI checks cbSize to recognise the structure and fails if it is unset.
            dev.cbSize = sizeof dev;
            for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
                HKEY key = SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
                if (key == INVALID_HANDLE_VALUE)
                    continue;
                wchar_t port[64] = {};
                DWORD len = sizeof port;
                DWORD type = 0;
                const bool named = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<LPBYTE>(port),
                                                    &len) == ERROR_SUCCESS &&
                                   type == REG_SZ;
                RegCloseKey(key);
                // The ports device class also covers parallel ports, so an LPT1 is dropped here.
                // The comparison ignores case.
                if (!named || _wcsnicmp(port, L"COM", 3) != 0)
                    continue;
                // Zeroed first, so a device without a friendly name leaves an empty string for
                // com_port_label.
                wchar_t friendly[512] = {};
                SetupDiGetDeviceRegistryPropertyW(set, &dev, SPDRP_FRIENDLYNAME, nullptr,
                                                  reinterpret_cast<PBYTE>(friendly), sizeof friendly, nullptr);
                labels.push_back(com_port_label(narrow(port), narrow(friendly)));
            }
            SetupDiDestroyDeviceInfoList(set);
            if (!labels.empty())
                return labels;
        }
        for (const auto& p : registry_ports())
            labels.push_back(registry_port_label(p));
        return labels;
    }

    // The driver and printer names decide the route: a thermal printer gets ESC/POS bytes, any
    // other a drawn page. Failures in page printing come back as a result with the reason, and
    // success carries the name of the printer used, which matters when the default was taken.
    PrintResult win_print_text(std::string_view text, std::string_view printer_name) override {
        std::wstring name = printer_name.empty() ? default_printer() : wide(printer_name);
        if (name.empty())
            return {false, "No printer chosen and no Windows default printer is set."};
        const std::string shown = narrow(name);
        try {
            Printer p(name);
            if (_is_thermal_printer(p.driver_name(), shown)) {
                std::string bytes = escpos_payload(text);
                // The line end comes before the cut so that the last line is printed first and not
                // left in the printer's line buffer.
                bytes += "\r\n";
                bytes += ESCPOS_CUT;
                p.send_raw(bytes, L"TRV receipt");
                return {true, shown};
            }
        } catch (...) {
            // Falls through to page printing.
        }
        try {
            print_page(text, name);
        } catch (const std::exception& e) {
            return {false, e.what()};
        }
        return {true, shown};
    }

    // Sends the bytes as they are, with no thermal check and no page fallback. Only a missing
    // printer is reported in the result; a printer that cannot be opened or written to throws, so
    // callers must expect both.
    PrintResult raw_document(std::string_view bytes, std::string_view printer_name,
                             std::string_view doc_name) override {
        std::wstring name = printer_name.empty() ? default_printer() : wide(printer_name);
        if (name.empty())
            return {false, "No printer chosen and no Windows default printer is set."};
        Printer p(name);
        p.send_raw(bytes, wide(doc_name).c_str());
        return {true, narrow(name)};
    }

    // Hands the file to the program registered to print its type, which also picks the printer. No
    // outcome is reported to the caller.
    void shell_print(const std::filesystem::path& file) override {
        ShellExecuteW(nullptr, L"print", file.wstring().c_str(), nullptr, nullptr, SW_HIDE);
    }

    PrintResult write_com_device(std::string_view port, std::string_view payload) override {
        const std::wstring path = L"\\\\.\\" + wide(port);
        // Share mode 0 makes the open exclusive, so it fails while another program holds the port.
        // No line settings are changed here.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return {false, "Couldn't open " + std::string(port) + ". Is the printer paired and on?"};
        DWORD written = 0;
        const bool ok = WriteFile(h, payload.data(), static_cast<DWORD>(payload.size()), &written, nullptr) &&
                        written == payload.size();
        CloseHandle(h);
        if (!ok)
            return {false, "Windows refused to write to " + std::string(port) + "."};
        return {true, std::string(port)};
    }
};

}  // namespace

// The layer is created on the first call and lives until the program ends. The caller gets a
// pointer it does not own and must not delete.
WindowsPrinting* platform_windows_printing() {
    static SpoolerPrinting layer;
    return &layer;
}

// Options for run_hidden that keep the child's window from showing; the other fields keep their
// defaults.
RunOptions _proc_hide_kwargs() {
    return {.hide_window = true};
}

// Runs the program, waits for it to end, and returns its exit code with the two output streams
// kept apart. Throws when the command is empty or the process cannot be started; a failing program
// is reported only through the code.
RunResult run_hidden(const std::vector<std::string>& command, const RunOptions& options) {
    if (command.empty())
        throw std::runtime_error("No program to run.");
    std::wstring line;
    for (const auto& a : command)
        line += (line.empty() ? L"" : L" ") + quote_arg(wide(a));

    // TRUE makes both ends of each pipe inheritable, which the child needs for its write ends. The
    // read ends are taken out again below, so the child does not hold them.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out_r = nullptr, out_w = nullptr, err_r = nullptr, err_w = nullptr;
    if (!CreatePipe(&out_r, &out_w, &sa, 0) || !CreatePipe(&err_r, &err_w, &sa, 0))
        throw std::runtime_error(last_error_text("Couldn't start " + command[0]));
    SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    // wShowWindow counts only with STARTF_USESHOWWINDOW, so SW_HIDE has no effect when hide_window
    // is off. CREATE_NO_WINDOW below does the same job for console programs.
    si.dwFlags = STARTF_USESTDHANDLES | (options.hide_window ? STARTF_USESHOWWINDOW : 0);
    si.wShowWindow = SW_HIDE;
    si.hStdInput = nullptr;
    si.hStdOutput = out_w;
    si.hStdError = err_w;
    PROCESS_INFORMATION pi{};
    const DWORD flags = options.hide_window ? CREATE_NO_WINDOW : 0;
    // CreateProcessW may write into the command line, hence the mutable buffer. With no
    // application name given, the program is the first item of the line, so its path relies on
    // quote_arg too.
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si, &pi);
    // Our copies of the write ends must go before reading starts: ReadFile reports the end of a
    // pipe only once no write handle is left, and drain would otherwise wait forever.
    CloseHandle(out_w);
    CloseHandle(err_w);
    if (!started) {
        const auto why = last_error_text("Couldn't start " + command[0]);
        CloseHandle(out_r);
        CloseHandle(err_r);
        throw std::runtime_error(why);
    }
    RunResult result;
    // Both pipes are drained at once so a child filling one of them never waits on us.
    auto drain = [](HANDLE h, std::string* sink) {
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
            sink->append(buf, n);
    };
    // Each thread appends to its own string, so no lock is needed. The join has to come before
    // result is returned.
    std::thread err_reader(drain, err_r, &result.err);
    drain(out_r, &result.out);
    err_reader.join();
    // Waiting comes after the pipes are drained, and the exit code after the wait, because a
    // running process reports STILL_ACTIVE instead.
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    // Codes above the int range turn negative: 0xC0000005 becomes -1073741819.
    result.code = static_cast<int>(code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(out_r);
    CloseHandle(err_r);
    return result;
}

}  // namespace tarvelo
