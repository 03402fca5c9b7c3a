/*
 * Gives the report tabs their date row, period check, money text and table reading. A tab makes a
 * DateBar, adds buttons to its row, and later passes the bar to typed_period or period_or_warn,
 * which read the entries afresh on each call. shown_rows and headings use the same column order,
 * so their results fit together in one CSV.
 */
#include "dashboard/report_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "foundation/errors.h"
#include "foundation/settings.h"
#include "reporting/report_dates.h"
#include "selling/money.h"

namespace tarvelo::ui {

DateBar date_bar(QWidget* parent, const QString& prefix, const std::string& from, const std::string& to) {
    DateBar bar;
    // The row is made without a parent, so the caller must add it to a layout; the labels and
    // fields belong to `parent` from the start.
    bar.row = new QHBoxLayout;
    bar.row->setSpacing(6);
    const auto field = [&](const QString& title, const QString& name, const std::string& day) {
        bar.row->addWidget(label(parent, title, 10, true, DARK));
        auto [holder, entry] = _date_field(parent, 11);
        entry->setObjectName(prefix + "_" + name);
        entry->setText(qs(day));
        bar.row->addWidget(holder);
        return entry;
    };
    bar.from = field("From", "from", from);
    bar.to = field("To", "to", to);
    return bar;
}

void bar_button(QWidget* parent, QHBoxLayout* row, const QString& name, const QString& text,
                std::function<void()> command, bool primary) {
    QPushButton* b = primary ? primary_button(parent, text) : new QPushButton(text, parent);
    b->setObjectName(name);
    // `parent` is the context object, so the command is disconnected once that widget is
    // destroyed.
    QObject::connect(b, &QPushButton::clicked, parent, std::move(command));
    row->addWidget(b);
}

std::optional<std::pair<std::string, std::string>> typed_period(const DateBar& bar, QString* error) {
    const std::string from = bar.from->text().trimmed().toStdString();
    const std::string to = bar.to->text().trimmed().toStdString();
    try {
        check_report_period(from, to);
    } catch (const UserError& e) {
        if (error)
            *error = qs(e.what());
        return std::nullopt;
    }
    return std::make_pair(from, to);
}

std::optional<std::pair<std::string, std::string>> period_or_warn(QWidget* parent, const DateBar& bar) {
    QString error;
    auto period = typed_period(bar, &error);
    if (!period)
        seams().warn(parent, error);
    return period;
}

std::function<QString(double)> money_format() {
    // The prefix is copied into the returned function, so a later change of currency shows only
    // after money_format is called again.
    const QString prefix = qs(get_setting("currency", "UGX")) + " ";
    return [prefix](double x) { return prefix + qs(whole_amount(x)); };
}

void clear_layout(QLayout* layout) {
    // takeAt hands over the item but not its widget, so both need deleting. deleteLater lets a
    // widget whose own signal led here finish first. A nested layout is itself the item: it is
    // emptied, then deleted below.
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget())
            w->deleteLater();
        else if (auto* inner = item->layout())
            clear_layout(inner);
        delete item;
    }
}

std::vector<QStringList> shown_rows(QTreeWidget* tree) {
    std::vector<QStringList> rows;
    rows.reserve(static_cast<std::size_t>(tree->topLevelItemCount()));
    // Only top-level items are read; child rows are left out.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QStringList r;
        for (int c = 0; c < tree->columnCount(); ++c)
            r << tree->topLevelItem(i)->text(c);
        rows.push_back(r);
    }
    return rows;
}

QStringList headings(QTreeWidget* tree) {
    QStringList out;
    for (int c = 0; c < tree->columnCount(); ++c)
        out << tree->headerItem()->text(c);
    return out;
}

QLabel* banner(QWidget* parent, const QString& name, const QString& text) {
    auto* l = label(parent, text, 11, true, DARK);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

}  // namespace tarvelo::ui
