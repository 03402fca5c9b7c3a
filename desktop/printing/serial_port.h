#pragma once

namespace tarvelo::ui {

// Makes the desktop's serial ports the serial-line facility of the print transports.
void install_qt_serial_port();

}  // namespace tarvelo::ui
