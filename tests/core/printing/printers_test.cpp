#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/db.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "printers_fixture.h"
#include "printing/escpos.h"
#include "printing/printers.h"
#include "printing/receipt.h"
#include "selling/sales.h"

namespace tarvelo {
namespace {

using testing::FakeSerialPrinter;
using testing::PrintersTest;

// ---- Labels -----------------------------------------------------------------------------------------------

TEST(PrinterLabels, PortOfEachLabelForm) {
    // The port is the first word of whatever stands before " - ". The separator needs its spaces:
    // "Office-2nd - floor" gives "Office-2nd", while "COM3 extra words - serial" is cut to "COM3".
    // A label with nothing before the separator gives an empty port.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"COM7 - Standard Serial over Bluetooth link", "COM7"},
        {"/dev/cu.RPP02N-SerialPort - Bluetooth receipt printer", "/dev/cu.RPP02N-SerialPort"},
        {"HP-LaserJet", "HP-LaserJet"},
        {"COM9 - Bluetooth/serial", "COM9"},
        {"", ""},
        {"   ", ""},
        {"  COM3 extra words - serial", "COM3"},
        {"HP LaserJet Pro", "HP"},
        {"Office-2nd - floor", "Office-2nd"},
        {" - nothing before", ""},
    };
    for (const auto& [label, port] : cases)
        EXPECT_EQ(_port_from_label(label), port) << label;
}

TEST(PrinterLabels, SerialPortsAreComPortsAndMacCallOutDevices) {
    // COM names match in either case. On the device side the `/dev/cu.` prefix decides, so another
    // device path such as `/dev/ttyUSB0` is not a serial port here.
    EXPECT_TRUE(_is_serial_port("COM7"));
    EXPECT_TRUE(_is_serial_port("com3"));
    EXPECT_TRUE(_is_serial_port("/dev/cu.RPP02N-SerialPort"));
    EXPECT_FALSE(_is_serial_port("/dev/ttyUSB0"));
    EXPECT_FALSE(_is_serial_port("HP-LaserJet"));
    EXPECT_FALSE(_is_serial_port(""));
}

TEST(PrinterLabels, WindowsSerialPortLabels) {
    // The port number Windows repeats at the end of the description is dropped, and the rest is
    // trimmed. In the "(COM6)" case that leaves nothing, so the label falls back to "serial", just
    // as it does for an empty description.
    EXPECT_EQ(com_port_label("COM5", "Standard Serial over Bluetooth link (COM5)"),
              "COM5 - Standard Serial over Bluetooth link");
    EXPECT_EQ(com_port_label("COM3", "  USB-SERIAL CH340  "), "COM3 - USB-SERIAL CH340");
    EXPECT_EQ(com_port_label("COM4", ""), "COM4 - serial");
    EXPECT_EQ(com_port_label("COM6", "(COM6)"), "COM6 - serial");
    EXPECT_EQ(registry_port_label("COM9"), "COM9 - Bluetooth/serial");
    // A label must survive the round trip: what is built here for the user to pick is later parsed
    // back into the port to open.
    EXPECT_EQ(_port_from_label(com_port_label("COM5", "Standard Serial (COM5)")), "COM5");
}

TEST(PrinterLabels, MacCallOutDevicesSortedWithoutTheSystemOnes) {
    // The process id in the name keeps two test runs on one machine out of each other's directory.
    const auto dev = std::filesystem::temp_directory_path() / ("trv-dev-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dev);
    // Of the seven names two should survive. The `tty.` twin and the four system or debug devices
    // are filtered out, and `cu.A-Printer`, created last, must come first in the result, which
    // shows the sorting.
    for (const char* name : {"cu.RPP02N-SerialPort", "cu.Bluetooth-Incoming-Port", "cu.debug-console", "cu.WLAN-debug",
                             "cu.FireFly-1234", "tty.RPP02N-SerialPort", "cu.A-Printer"})
        std::ofstream(dev / name) << "";
    const auto labels = _list_mac_serial_ports(dev);
    // Removed before the checks, so a failed expectation leaves nothing behind. The labels are
    // plain strings by now and don't need the files.
    std::filesystem::remove_all(dev);
    EXPECT_EQ(labels,
              (std::vector<std::string>{(dev / "cu.A-Printer").string() + " - Bluetooth receipt printer",
                                        (dev / "cu.RPP02N-SerialPort").string() + " - Bluetooth receipt printer"}));
    // A device directory that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(_list_mac_serial_ports(dev / "missing").empty());
}

TEST(PrinterLabels, CopiesAsTyped) {
    // The whole text must be a number, apart from surrounding spaces and a plus sign. "2.5" and
    // "2x" therefore give 1 rather than 2, and anything below 1 is raised to 1.
    const std::vector<std::pair<std::string, int>> cases = {
        {"2", 2}, {" 3 ", 3}, {"+4", 4}, {"abc", 1}, {"0", 1}, {"-3", 1}, {"", 1}, {"2.5", 1}, {"2x", 1},
    };
    for (const auto& [typed, copies] : cases)
        EXPECT_EQ(print_copies(typed), copies) << typed;
}

TEST(PrinterLabels, PowerShellLiteralsDoubleTheirQuotes) {
    // PowerShell reads two quotes inside a single-quoted string as one. The second case has two
    // quotes, which double to four and gain the outer pair, making six. Single quotes also stop
    // PowerShell from expanding `$(...)`, so the third case needs no change inside.
    EXPECT_EQ(ps_quote("Bob's printer"), "'Bob''s printer'");
    EXPECT_EQ(ps_quote("''"), "''''''");
    EXPECT_EQ(ps_quote("$(Stop-Computer)"), "'$(Stop-Computer)'");
}

TEST(WindowsDriverPrinting, WhichPrintersGetEscposBytes) {
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"Generic / Text Only", "Front counter", true},
        {"Some driver", "POS-80", true},
        {"EPSON TM-T20II Receipt", "Till 1", true},
        {"Brother HL-L2350DW series", "XP-58 by the door", true},
        {"HP Universal Printing PCL 6", "HP LaserJet", false},
        {"Generic PCL", "Office", false},
        {"Microsoft Print to PDF", "Microsoft Print to PDF", false},
    };
    for (const auto& [driver, name, thermal] : cases)
        EXPECT_EQ(_is_thermal_printer(driver, name), thermal) << driver << " / " << name;
}

TEST(WindowsDriverPrinting, PageFontShrinksToFitButNeverBelowSixPixels) {
    struct Case {
        int dpi_x, dpi_y, printable;
        std::size_t longest;
        PageLayout expected;
    };
    // The expected numbers are truncated to whole pixels. At 300 dpi a 9-point font is 300 * 9 /
    // 72 = 37.5, so 37; the margin is 12% of the resolution, 36; the line is 1.25 times the font,
    // 46.25, so 46. With no resolution reported the result equals the 300 dpi one. In the last row
    // only the horizontal value is missing, and its margin of 72 follows the vertical 600 dpi.
    const std::vector<Case> cases = {
        {300, 300, 2480, 32, {36, 36, 37, 46}},  // an office printer: a 9-point font
        {203, 203, 576, 64, {24, 24, 13, 16}},   // 80 mm paper, a wide receipt: smaller
        {203, 203, 384, 200, {24, 24, 6, 7}},    // far too wide: 6 pixels, no less
        {0, 0, 0, 10, {36, 36, 37, 46}},         // a device that reports nothing
        {0, 600, 0, 24, {72, 72, 75, 93}},
    };
    for (const auto& c : cases) {
        const auto got = _page_layout(c.dpi_x, c.dpi_y, c.printable, c.longest);
        EXPECT_EQ(got.margin_x, c.expected.margin_x) << c.dpi_x << " " << c.longest;
        EXPECT_EQ(got.margin_y, c.expected.margin_y) << c.dpi_x << " " << c.longest;
        EXPECT_EQ(got.font_height, c.expected.font_height) << c.dpi_x << " " << c.longest;
        EXPECT_EQ(got.line_height, c.expected.line_height) << c.dpi_x << " " << c.longest;
    }
}

// ---- Running programs -------------------------------------------------------------------------------------

TEST(RunHidden, CapturesOutputErrorsAndExitCode) {
    // Both streams and a non-zero exit are used at once, so mixing up the streams or losing the
    // code would show. A non-zero exit is reported in the result, not thrown.
    const auto r = run_hidden({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
}

TEST(RunHidden, ArgumentsAreNeverReadByAShell) {
    // `printf` reuses its format for each remaining argument, so the bars mark where one argument
    // ends. "a b" must stay one argument, and the shell syntax must come out as plain text.
    const auto r = run_hidden({"printf", "%s|", "a b", "$(echo no)", "; rm -rf x", "'q'"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "a b|$(echo no)|; rm -rf x|'q'|");
}

TEST(RunHidden, AMissingProgramIsAnError) {
    // A program that cannot be started throws, unlike one that starts and fails, which returns its
    // exit code.
    EXPECT_THROW(run_hidden({"/nonexistent/tarvelo-no-such-program"}), std::runtime_error);
}

TEST(RunHidden, LargeOutputOnBothStreamsDoesNotDeadlock) {
    // Each round writes 32 bytes to one stream and 31 to the other, line feeds included: 96,000
    // and 93,000 bytes in total. That is more than a default Linux pipe of 64 KiB holds, so
    // reading one stream to its end before the other would leave both processes waiting.
    const auto r = run_hidden({"sh", "-c",
                               "i=0; while [ $i -lt 3000 ]; do echo 0123456789012345678901234567890; "
                               "echo abcdefghijabcdefghijabcdefghij >&2; i=$((i+1)); done"});
    EXPECT_EQ(r.out.size(), 3000u * 32);
    EXPECT_EQ(r.err.size(), 3000u * 31);
}

// ---- Discovery --------------------------------------------------------------------------------------------

TEST(PrinterDiscovery, ParsesLpstat) {
    // Queue names are trimmed and blank lines dropped.
    auto list = parse_lpstat("Office_Laser\n\n  Kitchen  \n", "system default destination: Office_Laser\n");
    EXPECT_EQ(list.labels, (std::vector<std::string>{"Office_Laser", "Kitchen"}));
    EXPECT_EQ(list.default_name, "Office_Laser");
    // The default is the text after the first colon, unless the output says there is no system
    // default, in any letter case. The next case has a colon and still gives an empty name.
    EXPECT_EQ(parse_lpstat("A\n", "no system default destination\n").default_name, "");
    EXPECT_EQ(parse_lpstat("A\n", "No System Default destination: x\n").default_name, "");
    // No wording is required before the colon, so even an error line yields a name. In the last
    // case only the first colon splits, leaving "b: c".
    EXPECT_EQ(parse_lpstat("", "lpstat: error\n").default_name, "error");
    EXPECT_EQ(parse_lpstat("", "nothing here").default_name, "");
    EXPECT_EQ(parse_lpstat("", "a: b: c").default_name, "b: c");
}

TEST_F(PrintersTest, ListsCupsPrintersOnceUntilTheCacheIsCleared) {
    write("printers", "Office_Laser\nKitchen\n\n");
    write("default", "system default destination: Kitchen\n");
    auto list = _list_printers();
    EXPECT_EQ(list.labels, (std::vector<std::string>{"Office_Laser", "Kitchen"}));
    EXPECT_EQ(list.default_name, "Kitchen");

    // The fake `lpstat` now answers differently, but the second listing must still give the old
    // labels, which shows that it came from the cache. After clearing, both the labels and the
    // default must change.
    write("printers", "Front_Desk\n");
    write("default", "no system default destination\n");
    EXPECT_EQ(_list_printers().labels, list.labels);
    clear_printer_cache();
    list = _list_printers();
    EXPECT_EQ(list.labels, (std::vector<std::string>{"Front_Desk"}));
    EXPECT_EQ(list.default_name, "");
}

TEST_F(PrintersTest, NoCupsToolsGiveNoPrinters) {
    // The scratch directory becomes the whole PATH. It holds no programs, so neither the fakes nor
    // real CUPS tools can be found.
    testing::ScopedEnv path("PATH", m_tmp.string());
    const auto list = _list_printers();
    EXPECT_TRUE(list.labels.empty());
    EXPECT_EQ(list.default_name, "");
}

// ---- System printers through CUPS -------------------------------------------------------------------------

TEST_F(PrintersTest, LprGetsTheQueueCopiesAndTheTextWithThreeFeeds) {
    // The fake `lpr` copies the file named by its last argument while it runs, so the text can
    // still be checked after the job has deleted that file. Copies go to `lpr` as a number in a
    // single call, not as repeated calls.
    const auto r = _print_text_to("Receipt ✓\nline 2", "Office_Laser", 2);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.info, "Office_Laser");
    const auto tmp = _print_temp_file();
    EXPECT_EQ(calls("lpr.args"),
              (std::vector<std::vector<std::string>>{{"-P", "Office_Laser", "-#", "2", tmp.string()}}));
    // The file must land in the directory TMPDIR names, which the fixture points at its own
    // scratch directory.
    EXPECT_EQ(tmp, m_tmp / "tarvelo_receipt.txt");
    EXPECT_EQ(read("lpr.data"), "Receipt ✓\nline 2\n\n\n");
    EXPECT_FALSE(std::filesystem::exists(tmp));
}

TEST_F(PrintersTest, NoPrinterNameGoesToTheDefaultPrinter) {
    // An empty name leaves out `-P` altogether instead of passing an empty queue, and a count of 0
    // becomes 1.
    const auto r = _print_text_to("x", "", 0);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.info, "default printer");
    EXPECT_EQ(calls("lpr.args"), (std::vector<std::vector<std::string>>{{"-#", "1", _print_temp_file().string()}}));
}

TEST_F(PrintersTest, CopiesTypedAsTextPrintOneCopy) {
    EXPECT_TRUE(_print_text_to("x", "Office_Laser", print_copies("two")).ok);
    // Index 3 is the copy count, after "-P", the queue name and "-#".
    EXPECT_EQ(calls("lpr.args").at(0).at(3), "1");
}

TEST_F(PrintersTest, AFailingQueueGivesCupsOwnMessage) {
    // The fake fails for the queue "broken" with a message padded by spaces, which must arrive
    // trimmed.
    const auto r = _print_text_to("x", "broken", 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.info, "lpr: The printer or class does not exist.");
    EXPECT_FALSE(std::filesystem::exists(_print_temp_file()));

    // The queue "silent" fails without writing an error, so the job supplies its own text.
    const auto silent = _print_text_to("x", "silent", 1);
    EXPECT_FALSE(silent.ok);
    EXPECT_EQ(silent.info, "No printer is set.");
}

TEST_F(PrintersTest, APrinterNameNeverReachesAShell) {
    // The name tries three kinds of shell syntax: a command separator, `$(...)` and backticks.
    // Each would create its own file if a shell read it, so a leftover file shows which one ran.
    const std::string name = "Office; touch pwned $(touch pwned2) `touch pwned3`";
    EXPECT_TRUE(_print_text_to("x", name, 1).ok);
    EXPECT_EQ(calls("lpr.args").at(0).at(1), name);
    for (const char* f : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(std::filesystem::exists(m_dir / f));
        // A command started by a shell would normally run in the current directory, so that is
        // checked as well as the fixture's directory.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / f));
    }
}

TEST_F(PrintersTest, ALinkLeftUnderTheTemporaryNameIsNeverWrittenThrough) {
    write("victim", "precious");
    // The link sits at the exact path the job writes its text to. Opening it for writing in place
    // would replace the contents of "victim"; the job must put a file of its own there instead.
    std::filesystem::create_symlink(m_dir / "victim", _print_temp_file());
    EXPECT_TRUE(_print_text_to("receipt", "Office_Laser", 1).ok);
    EXPECT_EQ(read("victim"), "precious");
    EXPECT_EQ(read("lpr.data"), "receipt\n\n\n");
    // `symlink_status` looks at the link itself. A plain `exists` on the path would follow it and
    // miss a link whose target is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(_print_temp_file())));
}

TEST_F(PrintersTest, WithoutLprTheErrorIsShown) {
    testing::ScopedEnv path("PATH", m_tmp.string());
    const auto r = _print_text_to("x", "Office_Laser", 1);
    EXPECT_FALSE(r.ok);
    // The wording of the error is left open; it only has to name the program. The temporary file
    // must be removed on this path too.
    EXPECT_NE(r.info.find("lpr"), std::string::npos) << r.info;
    EXPECT_FALSE(std::filesystem::exists(_print_temp_file()));
}

// ---- Serial and Bluetooth receipts ------------------------------------------------------------------------

std::string receipt_bytes(const std::string& text) {
    // Receipts end with the cut command. Raw labels are sent without it, so the label tests
    // compare against their bytes alone.
    return escpos_payload(text) + std::string(ESCPOS_CUT);
}

TEST_F(PrintersTest, ADeviceFileGetsExactlyTheEscposBytesAndTheCut) {
    FakeSerialPrinter printer;
    const auto text = example_receipt();
    const auto expected = receipt_bytes(text);
    // The job needs its own thread because a pseudo-terminal holds a limited amount of unread
    // data. If this thread did not read while the job writes, a long receipt could block the
    // writer.
    auto job = std::async(std::launch::async, [&] { return _print_escpos_to_com(text, printer.slave); });
    // Raw mode matters: a terminal's own line handling would turn each line feed into CR LF.
    EXPECT_EQ(printer.read_bytes(expected.size()), expected);
    const auto r = job.get();
    EXPECT_TRUE(r.ok) << r.info;
    EXPECT_EQ(r.info, printer.slave);
    // `read_bytes` stops at the expected length, so this check is what catches extra bytes sent
    // after the cut.
    EXPECT_TRUE(printer.idle());
    // The 40 ms pauses depend on the payload: 150 bytes would make three, for chunks of 64, 64 and
    // 22. The final wait is 4000 ms here, against 3000 ms for raw labels and for lines from a
    // serial opener.
    EXPECT_EQ(pauses(), paced(expected.size(), 4000));
}

TEST_F(PrintersTest, AMissingDeviceIsTriedTwiceThenItsErrorShown) {
    const auto r = _print_escpos_to_com("x", "/dev/cu.tarvelo-missing");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.info.find("/dev/cu.tarvelo-missing"), std::string::npos) << r.info;
    // One pause of 400 ms means two attempts with a wait between them and none after the last.
    EXPECT_EQ(pauses(), (std::vector<long long>{400}));
}

TEST_F(PrintersTest, AComPortWithoutASerialFacilityCannotBeOpened) {
    // The fixture installs no serial opener, so a COM name has nothing to open it here.
    const auto r = _print_escpos_to_com("x", "COM7");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.info, "Couldn't open COM7. Is the printer paired and on?");
}

// A serial line over a pseudo-terminal, recording what it was asked to do.
struct PtyLine : SerialLine {
    PtyLine(const std::string& path, std::vector<std::string>* record) : log(record) {
        // `O_NOCTTY` keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY);
        if (fd < 0)
            throw std::runtime_error("Cannot open " + path);
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
        // Recorded after the open and the raw-mode setup, so a failed open leaves no entry.
        log->push_back("open");
    }
    ~PtyLine() override {
        ::close(fd);
        // Recording the close lets the test see that a line is released before the next copy opens
        // it again.
        log->push_back("close");
    }
    void write(std::string_view bytes) override {
        // Every write to the port happens under the printer-port lock.
        if (printer_port_lock().try_lock()) {
            printer_port_lock().unlock();
            log->push_back("write without the lock");
        }
        log->push_back("write " + std::to_string(bytes.size()));
        // A partial write counts as a failure, because the missing bytes would otherwise show up
        // later as a shorter payload.
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("short write");
    }
    void flush() override { log->push_back("flush"); }
    int fd = -1;
    // Borrowed from the test, which must keep the vector alive longer than the line: the
    // destructor still writes to it.
    std::vector<std::string>* log;
};

TEST_F(PrintersTest, TwoCopiesToABluetoothPrinterSendTwoWholePayloads) {
    FakeSerialPrinter printer;
    std::vector<std::string> log;
    SerialSettings seen;
    std::vector<std::string> ports;
    // Called once per copy, on the job's thread, and it borrows the test's local variables. They
    // are read after `job.get()`, when the job has finished writing to them.
    set_serial_opener([&](const std::string& port, const SerialSettings& s) {
        ports.push_back(port);
        seen = s;
        return std::make_unique<PtyLine>(printer.slave, &log);
    });
    const auto text = example_receipt();
    const auto one = receipt_bytes(text);
    auto job = std::async(std::launch::async,
                          [&] { return _print_text_to(text, "COM7 - Standard Serial over Bluetooth link", 2); });
    EXPECT_EQ(printer.read_bytes(2 * one.size()), one + one);
    const auto r = job.get();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.info, "COM7");
    EXPECT_EQ(ports, (std::vector<std::string>{"COM7", "COM7"}));
    EXPECT_EQ(seen.baud, 9600);
    EXPECT_EQ(seen.data_bits, 8);
    EXPECT_EQ(seen.parity, 'N');
    EXPECT_EQ(seen.stop_bits, 1);
    EXPECT_FALSE(seen.flow_control);
    EXPECT_EQ(seen.read_timeout.count(), 3000);
    EXPECT_EQ(seen.write_timeout.count(), 6000);

    std::vector<std::string> one_copy = {"open"};
    // Rebuilds the expected chunks from the payload size: full chunks of 64 bytes, then whatever
    // is left. The flush must come before the close.
    for (std::size_t at = 0; at < one.size(); at += 64)
        one_copy.push_back("write " + std::to_string(std::min<std::size_t>(64, one.size() - at)));
    one_copy.insert(one_copy.end(), {"flush", "close"});
    auto both = one_copy;
    both.insert(both.end(), one_copy.begin(), one_copy.end());
    EXPECT_EQ(log, both);
    // Each copy has its own final wait of 3000 ms, so the second copy starts after the first has
    // had time to print. The expected list is therefore one copy's pauses written twice.
    auto pace = paced(one.size(), 3000);
    auto twice = pace;
    twice.insert(twice.end(), pace.begin(), pace.end());
    EXPECT_EQ(pauses(), twice);
}

TEST_F(PrintersTest, AFailedCopyStopsTheRest) {
    int opens = 0;
    set_serial_opener([&](const std::string& port, const SerialSettings&) -> std::unique_ptr<SerialLine> {
        // The first copy succeeds and the second cannot open its port. Five copies are asked for,
        // so a final count of 2 shows both that the failed open is not tried again and that copies
        // three to five are dropped.
        if (++opens == 2)
            throw std::runtime_error("Could not open " + port + ": device busy");
        struct Quiet : SerialLine {
            void write(std::string_view) override {}
            void flush() override {}
        };
        return std::make_unique<Quiet>();
    });
    const auto r = _print_text_to("x", "/dev/cu.RPP02N-SerialPort - Bluetooth receipt printer", 5);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.info, "Could not open /dev/cu.RPP02N-SerialPort: device busy");
    EXPECT_EQ(opens, 2);
    ASSERT_TRUE(printer_port_lock().try_lock());  // released after the failure
    // Given back at once, since the lock is shared by the whole process and later tests print
    // through it.
    printer_port_lock().unlock();
}

// ---- Labels as raw bytes ----------------------------------------------------------------------------------

TEST_F(PrintersTest, RawLabelsGoToTheReceiptPrintersDeviceUnchanged) {
    FakeSerialPrinter printer;
    // The setting holds a full label, so the job has to cut it down to the device path before
    // opening it.
    set_setting("receipt_printer", printer.slave + " - Bluetooth receipt printer");
    const auto bytes = escpos_label("Paracetamol", "6001234567890", "UGX 3,500", 2);
    auto job = std::async(std::launch::async, [&] { return _print_raw_payload(bytes); });
    EXPECT_EQ(printer.read_bytes(bytes.size()), bytes);
    const auto r = job.get();
    EXPECT_TRUE(r.ok) << r.info;
    EXPECT_EQ(r.info, printer.slave);
    // Labels are paced in the same 64-byte chunks as receipts.
    EXPECT_EQ(pauses(), paced(bytes.size(), 3000));
}

TEST_F(PrintersTest, RawLabelsNeedAThermalPrinterOutsideWindows) {
    // Having no printer and having an ordinary CUPS queue are refused with the same message.
    for (const char* label : {"", "Office_Laser"}) {
        set_setting("receipt_printer", label);
        const auto r = _print_raw_payload("x");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.info, "Labels need a thermal receipt printer (Bluetooth or USB).");
    }
    // The fake creates this file on its first call, so an empty read means `lpr` was not run.
    EXPECT_FALSE(read("lpr.args").size());
}

// ---- Keep-alive -------------------------------------------------------------------------------------------

TEST_F(PrintersTest, KeepAliveLeavesOtherPrintersAndABusyPortAlone) {
    FakeSerialPrinter printer;
    // Not a call-out device: never touched.
    set_setting("receipt_printer", printer.slave + " - serial");
    _printer_keepalive_turn();
    EXPECT_TRUE(printer.idle());
    // A busy port is skipped without waiting (this would hang if the turn waited for the lock).
    set_setting("receipt_printer", "/dev/cu.tarvelo-missing - Bluetooth receipt printer");
    {
        std::lock_guard lock(printer_port_lock());
        _printer_keepalive_turn();
    }
    _printer_keepalive_turn();  // a missing device is ignored
    // A print to the same missing device would pause for 400 ms and try again; a keep-alive turn
    // does not.
    EXPECT_TRUE(pauses().empty());
}

// ---- The log of print failures ----------------------------------------------------------------------------

TEST_F(PrintersTest, PrintIssuesAreAppendedOneLineEach) {
    set_test_clock("2025-01-31T14:05:09");
    _log_print_issue("POS-80", "StartDocPrinter failed");
    // The line feed inside the message must become a space, or one issue would spread over two
    // lines of the log.
    _log_print_issue("Bob's", "two\nlines");
    std::ifstream f(data_dir() / "print_issues.log", std::ios::binary);
    // Read as a whole, so the comparison also shows that the second call appended to the file
    // rather than replacing it. The quote in the printer name is written as it is.
    const std::string all{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    EXPECT_EQ(all,
              "2025-01-31 14:05:09  printer='POS-80'  StartDocPrinter failed\n"
              "2025-01-31 14:05:09  printer='Bob's'  two lines\n");
}

// ---- The Windows job order, through a stand-in for the spooler --------------------------------------------

struct FakeWindows : WindowsPrinting {
    // Left empty, it stands for a spooler that cannot be asked, which sends discovery to
    // PowerShell.
    std::optional<PrinterList> printers;
    std::vector<std::string> com_ports;
    std::vector<PrintResult> driver_answers;  // one per call, then the last again
    // Shared by all kinds of call, so a test can check the order in which the routes were tried.
    std::vector<std::string> log;

    std::optional<PrinterList> enum_printers() override { return printers; }
    std::vector<std::string> list_com_ports() override { return com_ports; }
    PrintResult win_print_text(std::string_view text, std::string_view name) override {
        log.push_back("driver " + std::string(name) + " " + std::string(text));
        // The call is already in the log, so the first one gets index 0. With two answers the
        // third call gives min(3, 2) - 1 = 1, the last answer again. With no answers the
        // subtraction wraps around and `at` throws, so a test that reaches the driver must set at
        // least one.
        const auto i = std::min(log.size(), driver_answers.size()) - 1;
        return driver_answers.at(i);
    }
    PrintResult raw_document(std::string_view bytes, std::string_view name, std::string_view doc) override {
        log.push_back("raw " + std::string(name) + " " + std::string(doc) + " " + std::to_string(bytes.size()));
        return {true, std::string(name)};
    }
    void shell_print(const std::filesystem::path& file) override {
        // The contents are read during the call, so the log shows what the shell would have
        // printed, whatever happens to the file later.
        std::ifstream f(file, std::ios::binary);
        log.push_back("shell " + std::string{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()});
    }
    PrintResult write_com_device(std::string_view port, std::string_view payload) override {
        log.push_back("com " + std::string(port) + " " + std::to_string(payload.size()));
        return {true, std::string(port)};
    }
};

class WindowsJobTest : public PrintersTest {
protected:
    void SetUp() override {
        PrintersTest::SetUp();
        // Must follow the base SetUp. The job code gets a plain pointer to a member of this
        // fixture; the base TearDown takes it back before the fixture is destroyed.
        set_windows_printing(&win);
        set_test_clock("2025-01-31T14:05:09");
    }
    FakeWindows win;
};

TEST_F(WindowsJobTest, DriverPrintingEveryCopyRemovesTheFile) {
    win.driver_answers = {{true, "POS-80"}};
    const auto r = _print_text_to("hi", "POS-80", 2);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.info, "POS-80");
    // The driver receives the text without the three line feeds that the temporary file gets, and
    // one call is made per copy.
    EXPECT_EQ(win.log, (std::vector<std::string>{"driver POS-80 hi", "driver POS-80 hi"}));
    EXPECT_FALSE(std::filesystem::exists(_print_temp_file()));
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "print_issues.log"));
    EXPECT_TRUE(read("lpr.args").empty());
}

TEST_F(WindowsJobTest, ADriverFailureIsLoggedThenPowerShellPrints) {
    // The first copy goes through and the second fails, so the driver is called twice and the
    // third copy is not tried there.
    win.driver_answers = {{true, "x"}, {false, "OpenPrinter failed"}};
    const auto r = _print_text_to("hi", "Bob's printer", 3);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.info, "Bob's printer");
    EXPECT_EQ(win.log.size(), 2u);
    const std::string script =
        "Get-Content -Path '" + _print_temp_file().string() + "' | Out-Printer -Name 'Bob''s printer'";
    const std::vector<std::string> call = {"-NoProfile", "-Command", script};
    // One PowerShell call per copy, for the full count of three.
    EXPECT_EQ(calls("ps.args"), (std::vector<std::vector<std::string>>{call, call, call}));
    EXPECT_FALSE(std::filesystem::exists(_print_temp_file()));
    std::ifstream f(data_dir() / "print_issues.log");
    std::string line;
    std::getline(f, line);
    EXPECT_EQ(line, "2025-01-31 14:05:09  printer='Bob's printer'  OpenPrinter failed");
}

TEST_F(WindowsJobTest, WhenPowerShellFailsTooTheShellPrintsTheFile) {
    win.driver_answers = {{false, "no driver"}};
    write("ps.exit", "1");
    const auto r = _print_text_to("hi", "Office", 2);
    EXPECT_TRUE(r.ok);
    // The shell is handed a file and no printer name, so the result cannot claim that "Office"
    // printed it.
    EXPECT_EQ(r.info, "default printer");
    EXPECT_EQ(calls("ps.args").size(), 1u);  // stopped at the first failure
    EXPECT_EQ(win.log, (std::vector<std::string>{"driver Office hi", "shell hi\n\n\n", "shell hi\n\n\n"}));
    // On this route the file stays in place, while the driver and PowerShell routes remove it.
    EXPECT_TRUE(std::filesystem::exists(_print_temp_file()));
}

TEST_F(WindowsJobTest, NoPrinterNameGoesStraightToTheShell) {
    // Without a name neither the driver nor PowerShell is tried, so no driver answer has to be
    // set.
    const auto r = _print_text_to("hi", "", 1);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.info, "default printer");
    EXPECT_EQ(win.log, (std::vector<std::string>{"shell hi\n\n\n"}));
    EXPECT_TRUE(read("ps.args").empty());
}

TEST_F(WindowsJobTest, SerialLabelsStillGoToThePort) {
    const auto r = _print_text_to("hi", "COM5 - Standard Serial over Bluetooth link", 2);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.info, "COM5");
    // The port gets the same payload as on other systems, cut included, in one call per copy.
    const auto size = std::to_string(receipt_bytes("hi").size());
    EXPECT_EQ(win.log, (std::vector<std::string>{"com COM5 " + size, "com COM5 " + size}));
}

TEST_F(WindowsJobTest, DiscoveryAppendsTheSerialPorts) {
    win.printers = PrinterList{{"HP LaserJet", "POS-80"}, "POS-80"};
    win.com_ports = {com_port_label("COM5", "Standard Serial over Bluetooth link (COM5)")};
    const auto list = _list_printers();
    // Spooler printers come first and the serial ports after them, already in label form.
    EXPECT_EQ(list.labels,
              (std::vector<std::string>{"HP LaserJet", "POS-80", "COM5 - Standard Serial over Bluetooth link"}));
    EXPECT_EQ(list.default_name, "POS-80");
}

TEST_F(WindowsJobTest, WithoutTheSpoolerPowerShellListsThePrinters) {
    // Replaces the fixture's fake with one that prints a list. Names are trimmed and the blank
    // line is dropped; this route gives no default printer.
    script("powershell", "printf 'HP LaserJet\\n\\n  POS-80  \\n'\n");
    const auto list = _list_printers();
    EXPECT_EQ(list.labels, (std::vector<std::string>{"HP LaserJet", "POS-80"}));
    EXPECT_EQ(list.default_name, "");
}

TEST_F(WindowsJobTest, LabelsGoAsOneRawDocument) {
    set_setting("receipt_printer", "POS-80");
    EXPECT_TRUE(_print_raw_payload("abc").ok);
    set_setting("receipt_printer", "COM5 - serial");
    EXPECT_TRUE(_print_raw_payload("abcd").ok);
    // The sizes 3 and 4 match the strings passed in, so nothing is added to a label on either
    // route.
    EXPECT_EQ(win.log, (std::vector<std::string>{"raw POS-80 TRV labels 3", "com COM5 4"}));
}

// ---- Reprints ---------------------------------------------------------------------------------------------

TEST_F(PrintersTest, AReprintIsTheReceiptRebuiltFromTheStoredSale) {
    const auto cart = example_cart();
    const auto sale = complete_sale(cart, "Amina", "Cash", 150000, "Pharmacist", 500.0, "", "Dr Okello", "RX-9");
    const auto id = q1("SELECT id FROM sales WHERE sale_ref = ?", {sale.sale_ref})->integer("id");
    // Moves the clock past the day of the sale, so a reprint dated by the clock would be noticed.
    set_test_clock("2025-02-03T09:00:00");
    const auto text = _reconstruct_receipt(id);
    // Stops the test here, since the text is dereferenced below.
    ASSERT_TRUE(text);

    // The expected receipt is built from the name, quantity and amounts alone; the other fields of
    // the cart lines keep their defaults.
    std::vector<CartLine> plain;
    for (const auto& l : cart) {
        CartLine p;
        p.product_name = l.product_name;
        p.qty = l.qty;
        p.unit_price = l.unit_price;
        p.line_total = l.line_total;
        plain.push_back(p);
    }
    const auto stored = *q1("SELECT * FROM sales WHERE id = ?", {id});
    std::string expected =
        "*** REPRINT ***  (original sale " + sale.sale_ref + " on " + stored.text("sale_date") + ")\n" +
        build_receipt_text(sale.sale_ref, plain, stored.num("subtotal"), stored.num("vat"), stored.num("total"), 500,
                           "Cash", 150000, stored.num("change_given"), "Amina", "Pharmacist", 0, "Dr Okello", "RX-9");
    // `build_receipt_text` dates its text by the clock, with a time. The 22 characters of "Date:
    // 2025-02-03 09:00" are swapped for the day of the sale alone. If the text were not found,
    // `replace` would throw instead of comparing the wrong thing.
    expected.replace(expected.find("Date: 2025-02-03 09:00"), 22, "Date: 2025-01-31");
    EXPECT_EQ(*text, expected);
    // Dated as the sale was, not when it was printed again.
    EXPECT_NE(text->find("Date: 2025-01-31\n"), std::string::npos);
    EXPECT_EQ(text->find("2025-02-03"), std::string::npos);
    EXPECT_EQ(text->find("(Paracetamol 500 mg)"), std::string::npos);  // no pharmacy extras on a reprint
    // An id with no stored sale gives no text.
    EXPECT_FALSE(_reconstruct_receipt(id + 100));
}

TEST_F(PrintersTest, AReprintedCreditSaleShowsWhatIsStillOwed) {
    const auto cart = example_cart();
    const auto sale = complete_sale(cart, "Amina", "Cash", 150000, "Pharmacist");
    const auto id = q1("SELECT id FROM sales WHERE sale_ref = ?", {sale.sale_ref})->integer("id");
    // Turns a finished cash sale into a credit sale with gaps. The empty columns must fall back to
    // the values expected below: "Cash", "Walk-in", no server name and no change.
    ex("UPDATE sales SET status = 'Credit', paid_amount = 4000, payment_method = NULL, customer_name = NULL, "
       "served_by = NULL, change_given = NULL WHERE id = ?",
       {id});
    const auto stored = *q1("SELECT * FROM sales WHERE id = ?", {id});
    std::vector<CartLine> plain;
    for (const auto& l : cart) {
        CartLine p;
        p.product_name = l.product_name;
        p.qty = l.qty;
        p.unit_price = l.unit_price;
        p.line_total = l.line_total;
        plain.push_back(p);
    }
    // The last argument is what is still owed, the stored total less the 4000 paid.
    auto body =
        build_receipt_text(sale.sale_ref, plain, stored.num("subtotal"), stored.num("vat"), stored.num("total"),
                           stored.num("discount"), "Cash", 4000, 0, "Walk-in", "", stored.num("total") - 4000);
    body.replace(body.find("Date: 2025-01-31 14:05"), 22, "Date: 2025-01-31");  // the sale's day, no made-up time
    // Skips the first line, the reprint heading, which the first reprint test already compares.
    EXPECT_EQ(_reconstruct_receipt(id)->substr(_reconstruct_receipt(id)->find('\n') + 1), body);
}

}  // namespace
}  // namespace tarvelo
