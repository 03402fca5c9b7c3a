#pragma once

#include <QWidget>
#include <functional>

namespace tarvelo::ui {

// What a page shows instead of itself when the main till cannot give it its data: the reason in words and a way
// to try again, so the window stays usable and nothing ends the program.
class UnreachablePage : public QWidget {
    Q_OBJECT
public:
    UnreachablePage(const QString& title, const QString& reason, std::function<void()> retry,
                    QWidget* parent = nullptr);
};

// The heading shown when the main till did not answer.
inline constexpr const char* MAIN_TILL_UNREACHABLE_TITLE = "📡  Main till unreachable";

}  // namespace tarvelo::ui
