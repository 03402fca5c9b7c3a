#pragma once

#include <QString>
#include <optional>
#include <string_view>

#include "inventory/csv.h"
#include "selling/money.h"

// Core speaks UTF-8 std::string; screens show QString. One spelling of the crossing for every screen.
namespace tarvelo::ui {

inline QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline QString qmoney(double x) {
    return qs(money(x));
}
inline QString qnum(double x) {
    return qs(shortest_number(x));
}
// An amount or quantity as a person types it: blanks around and thousands commas allowed ("50,000");
// nothing for an empty field or text that is no number.
inline std::optional<double> typed_amount(const QString& text) {
    return csv_number(text.toStdString());
}

}  // namespace tarvelo::ui
