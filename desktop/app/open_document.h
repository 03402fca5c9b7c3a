#pragma once

#include <QString>
#include <functional>

namespace tarvelo::ui {

// Opens a saved document in the system's web browser as a file address (the page's own script then opens the
// print dialog). The desktop's handler, never a shell command line; false when nothing could open it. Tests
// replace it.
std::function<bool(const QString& path)>& open_in_browser();

}  // namespace tarvelo::ui
