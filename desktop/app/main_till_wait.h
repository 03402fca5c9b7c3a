#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "connectivity/main_till_link.h"

namespace tarvelo::ui {

// Every call to the main till made on the window's thread runs on a thread of its own while the window keeps
// drawing; after a moment a small window says the till is waiting for the main till and offers Cancel.
// Calls from other threads run as they are.
void install_main_till_wait();

// The waiting itself (what install_main_till_wait installs); nullopt when the person pressed Cancel.
std::optional<Json> wait_for_main_till(std::function<Json()> run);

// What the start-up connection test said when it failed (the main till's words or the transport's), for the
// warning the window gives before it opens.
QString& startup_ping_words();

// How long a call runs before the waiting window shows (tests shorten it).
int& main_till_wait_delay_ms();

}  // namespace tarvelo::ui
