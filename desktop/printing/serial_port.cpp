/*
 * Lets the print transports talk to serial printers through QSerialPort. install_qt_serial_port
 * registers an opener, and each call to it returns a new line that is open already, or throws.
 * Every write then blocks until the port has taken the bytes or a wait times out, and failures
 * travel as exceptions with the port's name in them.
 */
#include "printing/serial_port.h"

#include <QSerialPort>
#include <memory>
#include <stdexcept>
#include <string>

#include "printing/printers.h"

namespace tarvelo::ui {

namespace {

// One open serial line. It is made, used and destroyed on the print worker's thread, which has no event
// loop: every write waits for the bytes to leave.
class QtSerialLine : public SerialLine {
public:
    // The settings are applied before the port opens. Values outside the expected ones fall back
    // to 8 data bits, no parity and one stop bit. A failed open throws, so a line that exists is
    // an open one.
    QtSerialLine(const std::string& port, const SerialSettings& s) : m_name(port), m_timeout(s.write_timeout) {
        m_port.setPortName(QString::fromStdString(port));
        m_port.setBaudRate(s.baud);
        m_port.setDataBits(s.data_bits == 7 ? QSerialPort::Data7 : QSerialPort::Data8);
        m_port.setParity(s.parity == 'E'   ? QSerialPort::EvenParity
                         : s.parity == 'O' ? QSerialPort::OddParity
                                           : QSerialPort::NoParity);
        m_port.setStopBits(s.stop_bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
        m_port.setFlowControl(s.flow_control ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
        if (!m_port.open(QIODevice::ReadWrite))
            throw std::runtime_error("Couldn't open " + port + ": " + m_port.errorString().toStdString());
    }
    ~QtSerialLine() override { m_port.close(); }

    // The port only queues the bytes, and fewer accepted than given counts as a failure; drain
    // then waits for them to go out.
    void write(std::string_view bytes) override {
        const auto n = m_port.write(bytes.data(), static_cast<qint64>(bytes.size()));
        if (n != static_cast<qint64>(bytes.size()))
            throw std::runtime_error("Couldn't write to " + m_name + ": " + m_port.errorString().toStdString());
        drain();
    }
    void flush() override {
        m_port.flush();
        drain();
    }

private:
    // The timeout covers each wait, not the whole write. A wait ends as soon as some bytes have
    // gone, so a slow printer that keeps taking data can go on longer than one timeout.
    void drain() {
        while (m_port.bytesToWrite() > 0)
            if (!m_port.waitForBytesWritten(static_cast<int>(m_timeout.count())))
                throw std::runtime_error("Writing to " + m_name + " timed out.");
    }

    QSerialPort m_port;
    std::string m_name;
    std::chrono::milliseconds m_timeout;
};

}  // namespace

void install_qt_serial_port() {
    set_serial_opener([](const std::string& port, const SerialSettings& s) -> std::unique_ptr<SerialLine> {
        return std::make_unique<QtSerialLine>(port, s);
    });
}

}  // namespace tarvelo::ui
