#pragma once

#include <QString>
#include <string_view>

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

}  // namespace tarvelo::ui
