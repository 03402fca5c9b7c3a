/*
 * Stacks a heading, a wrapped reason and a retry button at the top of an otherwise empty page. It
 * decides nothing itself: pressing the button runs the caller's function, which also has to swap
 * the page out.
 */
#include "app/unreachable_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/builders.h"
#include "app/theme.h"

namespace tarvelo::ui {

UnreachablePage::UnreachablePage(const QString& title, const QString& reason, std::function<void()> retry,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName("unreachable_page");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 18, 24, 18);
    v->setSpacing(12);
    v->addWidget(_header(this, title));
    auto* why = label(this, reason, 11, false, DARK);
    why->setObjectName("unreachable_reason");
    why->setWordWrap(true);
    v->addWidget(why);
    auto* row = new QHBoxLayout;
    // The callback moves into the button, so whatever it captures must outlive this page.
    auto* again = _flat_btn(this, "🔄  Try again", std::move(retry), TEAL,
                            {.fg = "white", .hover = DARK, .font_size = 11, .bold = true, .padx = 16, .pady = 8});
    again->setObjectName("unreachable_retry");
    row->addWidget(again);
    row->addStretch(1);
    v->addLayout(row);
    // Takes up the spare height, so the content stays at the top.
    v->addStretch(1);
}

}  // namespace tarvelo::ui
