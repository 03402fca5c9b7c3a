/*
 * Builds one report as text, keeps that text with the period it covers, and offers buttons to
 * print, save or copy it. show_report fills m_text and m_period; it runs at the end of
 * construction, on Show and on a change of kind. Each output action first asks ready() and then
 * works from the stored text, so what goes out is what the preview shows. Editing the dates alone
 * changes nothing until Show is pressed or another kind is picked.
 */
#include "dashboard/print_tab.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <exception>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "dashboard/report_widgets.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "printing/print_actions.h"
#include "reporting/report_kinds.h"

namespace tarvelo::ui {

namespace {

class PrintTab : public QWidget {
public:
    PrintTab(App& app, QWidget* parent) : QWidget(parent) {
        setObjectName("rep_printable");
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(12, 8, 12, 8);
        v->setSpacing(6);
        auto* top = new QHBoxLayout;
        top->addWidget(label(this, "Report", 10, true, DARK));
        m_kind = new QComboBox(this);
        m_kind->setObjectName("print_kind");
        // With no user signed in the role is empty, and available_reports decides what that role
        // may see.
        const std::string role = app.user ? app.user->role : std::string();
        for (const auto& k : available_reports(role))
            m_kind->addItem(qs(k.title), qs(k.key));
        top->addWidget(m_kind);
        top->addSpacing(12);
        const std::string today = today_iso();
        m_bar = date_bar(this, "print", today, today);
        top->addLayout(m_bar.row);
        bar_button(
            this, top, "print_show", "Show", [this] { show_report(); }, true);
        top->addStretch(1);
        v->addLayout(top);
        // Connected only after the kinds are added: the first addItem moves the index from -1 to
        // 0, and show_report would then run while m_preview is still null.
        connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { show_report(); });

        m_preview = new QPlainTextEdit(this);
        m_preview->setObjectName("print_preview");
        m_preview->setReadOnly(true);
        m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
        const QFont mono = ui_font(10, false, true);
        m_preview->setFont(mono);
        // The minimum width follows the font: REPORT_WIDTH characters and four to spare, because
        // lines are not wrapped and would be cut off in a narrower box.
        m_preview->setMinimumWidth(QFontMetrics(mono).horizontalAdvance(QString(REPORT_WIDTH + 4, 'M')));
        m_preview->setStyleSheet("QPlainTextEdit { background: white; }");
        auto* middle = new QHBoxLayout;
        middle->addWidget(m_preview);
        middle->addStretch(1);
        v->addLayout(middle, 1);

        auto* buttons = new QHBoxLayout;
        FlatBtnOptions bold;
        bold.bold = true;
        const auto button = [&](const QString& name, const QString& text, std::function<void()> command,
                                const QString& colour) {
            auto* b = _flat_btn(this, text, std::move(command), colour, bold);
            b->setObjectName(name);
            buttons->addWidget(b);
        };
        button(
            "print_print", "🖨  Print", [this] { print(); }, TEAL);
        button(
            "print_save_text", "💾  Save text (.txt)", [this] { save(false); }, DARK);
        button(
            "print_save_page", "📄  Save printable page (.html)", [this] { save(true); }, DARK);
        button(
            "print_share", "📤  Copy to share", [this] { share(); }, GREEN);
        buttons->addStretch(1);
        v->addLayout(buttons);
        v->addWidget(label(this,
                           "The balance sheet, the stewardship decisions and the audit trail cover all data; the "
                           "day report covers the To day.",
                           9, false, "#777"));
        show_report();
    }

private:
    void show_report() {
        // Old results go first, so each early return below leaves m_text empty and ready() refuses
        // to output a report that is no longer on screen.
        m_text.clear();
        m_preview->clear();
        m_period.reset();
        if (m_kind->count() == 0)
            return;
        // Wrong dates and failed reports are written into the preview only, so building the tab
        // opens no dialog and the message cannot be printed or saved as a report.
        QString error;
        const auto period = typed_period(m_bar, &error);
        if (!period) {
            m_preview->setPlainText(error);
            return;
        }
        try {
            m_text = qs(report_text(key(), period->first, period->second));
        } catch (const std::exception& e) {
            m_preview->setPlainText(qs(e.what()));
            return;
        }
        // Set only after report_text has succeeded, which keeps the rule save() relies on: a
        // non-empty m_text comes with a set m_period.
        m_period = period;
        m_preview->setPlainText(m_text);
    }

    std::string key() const { return m_kind->currentData().toString().toStdString(); }

    bool ready() {
        if (!m_text.isEmpty())
            return true;
        seams().warn(this, "Show a report with real dates (YYYY-MM-DD) first.");
        return false;
    }

    void print() {
        if (ready())
            _open_print_window(this, m_text);
    }

    void save(bool page) {
        if (!ready())
            return;
        // This is the period of the shown text, not of the date fields, which may have been edited
        // since.
        const auto& [from, to] = *m_period;
        // A single day gives report_KEY_DAY, a longer period report_KEY_FROM_to_TO. The key comes
        // from the combo box and still matches the text, because changing the box reruns
        // show_report.
        const QString base = qs("report_" + key() + "_" + from + (from == to ? "" : "_to_" + to));
        const auto path = page ? seams().save_file(this, "Save printable page", base + ".html", "Web page (*.html)")
                               : seams().save_file(this, "Save report", base + ".txt", "Text (*.txt)");
        if (!path)
            return;
        // The bytes are made before the file is opened: Truncate empties an existing file, so a
        // failing report_page must not get that far.
        QByteArray bytes;
        try {
            bytes = page ? qs(report_page(m_text.toStdString())).toUtf8() : m_text.toUtf8();
        } catch (const std::exception& e) {
            seams().error(this, e.what());
            return;
        }
        QFile f(*path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
            seams().error(this, "Could not save " + *path + ": " + f.errorString());
            return;
        }
        f.close();
        seams().info(this, "Saved:\n" + *path);
    }

    void share() {
        if (!ready())
            return;
        _copy_text(m_text);
        seams().info(this, "Report copied to clipboard.\n\nOpen WhatsApp (or SMS / email) and paste it to send it.");
    }

    QComboBox* m_kind = nullptr;
    DateBar m_bar;
    QPlainTextEdit* m_preview = nullptr;
    QString m_text;
    std::optional<std::pair<std::string, std::string>> m_period;
};

}  // namespace

QWidget* _rep_printable(App& app, QWidget* parent) {
    return new PrintTab(app, parent);
}

}  // namespace tarvelo::ui
