/*
 * Turns a chosen period into the inspection document, either as a page for the browser or as a
 * text file. Both buttons read the two date fields at the moment of the click and pass them on as
 * text, so the dates are judged by the builders and not here. A UserError from them appears as a
 * warning, another exception as an error, and either one ends the action.
 */
#include "pharmacy/inspection_pack_tab.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <exception>

#include "app/builders.h"
#include "app/open_document.h"
#include "app/qtext.h"
#include "app/seams.h"
#include "app/theme.h"
#include "documents/doc_html.h"
#include "documents/doc_widgets.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "pharmacy/inspection_pack.h"
#include "reporting/report_dates.h"

namespace tarvelo::ui {

InspectionPackTab::InspectionPackTab(QWidget* parent) : QWidget(parent) {
    setObjectName("pharm_pack_tab");
    auto* v = tab_column(this);
    auto* title = label(this, "Inspection pack - everything a drug inspector asks for, one document", 12, true, DARK);
    title->setWordWrap(true);
    v->addWidget(title);
    auto* covers = label(this,
                         "Covers: POM/controlled dispensing register · batch & expiry status · write-offs · stock "
                         "received · purchase orders · cold-chain items · staff - with signature lines. Print it, or "
                         "keep a copy filed monthly.",
                         10, false, "#4A5B66");
    covers->setWordWrap(true);
    v->addWidget(covers);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(3);
    // _date_field() gives back two widgets: the holder goes into the grid, while the member keeps
    // the line edit whose text is read later.
    auto [from_holder, from] = _date_field(this, 12);
    m_from = from;
    m_from->setObjectName("pharm_pack_from");
    // The period starts out as the current month so far: on 2024-05-17 it runs from 2024-05-01 to
    // 2024-05-17.
    m_from->setText(qs(first_of_month(today_iso())));
    auto [to_holder, to] = _date_field(this, 12);
    m_to = to;
    m_to->setObjectName("pharm_pack_to");
    m_to->setText(qs(today_iso()));
    grid_field(grid, 0, 0, "From", from_holder);
    grid_field(grid, 0, 1, "To", to_holder);
    // The empty third column takes the spare width, which keeps both dates together at the left.
    grid->setColumnStretch(2, 1);
    v->addLayout(grid);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    FlatBtnOptions bold;
    bold.bold = true;
    auto* print = _flat_btn(
        this, "🖨  Open & print (A4)", [this] { _open_print(); }, TEAL, bold);
    print->setObjectName("pharm_pack_print");
    auto* save = _flat_btn(
        this, "💾  Save as text file", [this] { _save_text(); }, DARK, bold);
    save->setObjectName("pharm_pack_save");
    bar->addWidget(print);
    bar->addWidget(save);
    bar->addStretch(1);
    v->addLayout(bar);
    v->addStretch(1);
}

// The page is saved to disk first and the browser is given its path. If no browser opens, the
// document still exists, so the user gets a warning with the path and not an error.
void InspectionPackTab::_open_print() {
    QString path;
    try {
        const std::string page =
            inspection_pack_html(m_from->text().trimmed().toStdString(), m_to->text().trimmed().toStdString());
        path = qs(save_document_html(page, "inspection-pack").string());
    } catch (const UserError& e) {
        seams().warn(this, e.what());
        return;
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    if (!open_in_browser()(path))
        seams().warn(this, "The inspection pack was saved as\n" + path +
                               "\nbut no web browser could open it. Open that file in a browser to print it.");
}

void InspectionPackTab::_save_text() {
    std::string text;
    try {
        // Built before the file dialog opens, so a refused period is reported before the user has
        // chosen a name.
        text = inspection_pack_text(m_from->text().trimmed().toStdString(), m_to->text().trimmed().toStdString());
    } catch (const UserError& e) {
        seams().warn(this, e.what());
        return;
    } catch (const std::exception& e) {
        seams().error(this, e.what());
        return;
    }
    const auto path = seams().save_file(this, "Save the inspection pack", "Inspection pack " + qs(today_iso()) + ".txt",
                                        "Text (*.txt)");
    // No path means the dialog was cancelled: nothing is written and no message follows.
    if (!path)
        return;
    QFile file(*path);
    // Opened without the Text flag, so line ends are written just as the builder made them. The
    // count compared is in bytes, and a short write is treated like a file that would not open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        seams().error(this, "Could not save the inspection pack:\n" + file.errorString());
        return;
    }
    file.close();
    seams().info(this, "Saved.");
}

}  // namespace tarvelo::ui
