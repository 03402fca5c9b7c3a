#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace tarvelo::testing {

// Fake CUPS programs on the PATH: lpstat answers from files, lpr records its arguments and the text it was
// given, and fails for the queue "broken".
struct FakeCups {
    explicit FakeCups(const std::filesystem::path& folder);
    ~FakeCups();
    FakeCups(const FakeCups&) = delete;
    FakeCups& operator=(const FakeCups&) = delete;
    void script(const std::string& name, const std::string& body) const;
    void printers(const std::string& list, const std::string& def) const;
    QString lpr_args() const;
    // Everything lpr was asked to print, in order.
    QString printed() const;
    std::filesystem::path dir;
    std::optional<ScopedEnv> path, fake, tmp;
};

// The print window once its printer list has arrived.
QDialog* print_window();
void close_print_windows();

}  // namespace tarvelo::testing
