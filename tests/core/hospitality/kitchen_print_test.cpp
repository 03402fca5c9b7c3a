#include <gtest/gtest.h>

#include <future>
#include <string>

#include "core/printing/printers_fixture.h"
#include "foundation/settings.h"
#include "hospitality/kitchen.h"
#include "hospitality/tabs.h"

namespace tarvelo::testing {
namespace {

using KitchenPrintTest = PrintersTest;

// The kitchen printer's serial line, opened on the program's side of the pseudo-terminal.
struct PtyPort : SerialLine {
    explicit PtyPort(const std::string& path) : fd(::open(path.c_str(), O_WRONLY | O_NOCTTY)) {
        if (fd < 0)
            throw std::runtime_error("Cannot open " + path);
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    ~PtyPort() override { ::close(fd); }
    void write(std::string_view bytes) override {
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("short write");
    }
    void flush() override {}
    int fd;
};

// A kitchen ticket sent to a Bluetooth kitchen printer, read off the printer's side of a pseudo-terminal.
TEST_F(KitchenPrintTest, ATicketReachesASerialKitchenPrinterAsEscPos) {
    FakeSerialPrinter printer;
    set_serial_opener([&](const std::string& port, const SerialSettings&) {
        EXPECT_EQ(port, "COM5");
        return std::make_unique<PtyPort>(printer.slave);
    });
    set_setting("kitchen_printer", "COM5 - Standard Serial over Bluetooth link");
    CartLine chips;
    chips.product_name = "Chips";
    chips.qty = 2;
    CartLine tea;
    tea.product_name = "Chai (spiced)";
    tea.qty = 0.5;
    const auto tab = open_tab("Table 4", {chips, tea});
    ASSERT_TRUE(send_to_kitchen(tab, "amina", "no onions").first);
    const BoardTicket ticket = kitchen_board()["New"].at(0);

    auto job = std::async(std::launch::async, [&] {
        return _print_text_to(kitchen_ticket_text(ticket), get_setting("kitchen_printer", ""));
    });
    std::string bytes = printer.read_bytes(64);
    const auto r = job.get();
    ASSERT_TRUE(r.ok) << r.info;
    EXPECT_EQ(r.info, "COM5");
    while (!printer.idle())
        bytes += printer.read_bytes(1);

    // The printer is reset first and the paper cut last; every line of the ticket is there, in order.
    EXPECT_EQ(bytes.substr(0, 2), "\x1b@");
    EXPECT_NE(bytes.find("\x1dV"), std::string::npos);
    std::size_t at = 0;
    for (const char* line :
         {"********************************", "KITCHEN  K250131-01", "Table : Table 4", "Waiter: amina",
          "Time  : 14:05", "  2 x Chips", "  0.5 x Chai (spiced)", "NOTE: no onions"}) {
        const auto found = bytes.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << bytes;
        at = found;
    }
    RecordProperty("ticket_bytes", static_cast<int>(bytes.size()));
}

}  // namespace
}  // namespace tarvelo::testing
