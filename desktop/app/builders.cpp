/*
 * Builds the small widgets that screens are put together from, and turns rows of data into CSV
 * text or a saved file. The builders hang what they make under the parent passed in, so Qt frees
 * it together with that parent. label() supplies the text of page headers, section bars and figure
 * tiles, while FlatButton keeps its own colours and rewrites its style sheet whenever one of them,
 * the padding or the hover state changes. The save prompt and the messages after an export go
 * through seams().
 */
#include "app/builders.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/calendar_popup.h"
#include "app/seams.h"
#include "app/theme.h"
#include "app/tile_row.h"

namespace tarvelo::ui {

// No style sheet is set here: the button looks like a plain label until one of the setters calls
// restyle().
FlatButton::FlatButton(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void FlatButton::set_colors(const QString& bg, const QString& fg, const QString& hover) {
    m_bg = bg;
    m_fg = fg;
    // An empty hover falls back to the background, so the button does not change under the
    // pointer.
    m_hover = hover.isEmpty() ? bg : hover;
    restyle();
}

// Keeps the text colour. Here hover is stored as given, without the fallback of set_colors, so
// pass a real colour.
void FlatButton::set_resting(const QString& bg, const QString& hover) {
    m_bg = bg;
    m_hover = hover;
    restyle();
}

void FlatButton::set_padding(int padx, int pady) {
    m_padx = padx;
    m_pady = pady;
    restyle();
}

void FlatButton::restyle() {
    // The two-string arg() fills %1 and %2 in one go, then the numbers follow. CSS lists vertical
    // padding first, so m_pady goes to %3 and m_padx to %4: the defaults give "padding: 8px 14px".
    setStyleSheet(QString("QLabel { background: %1; color: %2; padding: %3px %4px; border: none; }")
                      .arg(m_in ? m_hover : m_bg, m_fg)
                      .arg(m_pady)
                      .arg(m_padx));
}

void FlatButton::mouseReleaseEvent(QMouseEvent* e) {
    // Dragging off the button before letting go cancels the click, as on a native button.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(e);
}

void FlatButton::enterEvent(QEnterEvent* e) {
    // m_in must change before restyle(), which reads it to choose between the two backgrounds.
    m_in = true;
    restyle();
    QLabel::enterEvent(e);
}

void FlatButton::leaveEvent(QEvent* e) {
    m_in = false;
    restyle();
    QLabel::leaveEvent(e);
}

// Without a command nothing is connected, but clicked() is still emitted, so the caller can
// connect it later. A width of 0 leaves the size to the text and padding.
FlatButton* _flat_btn(QWidget* parent, const QString& text, std::function<void()> command, const QString& bg,
                      const FlatBtnOptions& o) {
    auto* b = new FlatButton(text, parent);
    b->setFont(ui_font(o.font_size, o.bold));
    b->setAlignment(o.anchor | Qt::AlignVCenter);
    b->set_padding(o.padx, o.pady);
    b->set_colors(bg, o.fg, o.hover);
    if (o.width > 0)
        b->setFixedWidth(o.width);
    if (command)
        QObject::connect(b, &FlatButton::clicked, b, [command = std::move(command)] { command(); });
    return b;
}

// Returns the holder, which goes into the layout, and the entry, which carries the text. The width
// counts characters: 14 gives room for 16 zeros in the current font, the extra two covering frame
// and margins.
std::pair<QWidget*, QLineEdit*> _date_field(QWidget* parent, int width) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto* entry = new QLineEdit(holder);
    entry->setObjectName("date_entry");
    entry->setFixedWidth(entry->fontMetrics().horizontalAdvance('0') * (width + 2));
    auto* pick = new QPushButton("📅", holder);
    pick->setObjectName("date_pick");
    pick->setFixedWidth(pick->fontMetrics().horizontalAdvance("📅") + 18);
    QObject::connect(pick, &QPushButton::clicked, holder, [holder, entry] {
        // The popup is shown without blocking, so it has to free itself on closing. Its parent is
        // the whole window rather than the small holder.
        auto* pop = new CalendarPopup(holder->window(), entry);
        pop->setAttribute(Qt::WA_DeleteOnClose);
        pop->show();
    });
    row->addWidget(entry);
    row->addWidget(pick);
    row->addStretch();
    return {holder, entry};
}

QTreeWidget* _mktree(QWidget* parent, const std::vector<TreeColumn>& columns, int height) {
    auto* tree = new QTreeWidget(parent);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setColumnCount(static_cast<int>(columns.size()));
    QStringList titles;
    for (const auto& c : columns)
        titles << c.title.toUpper();
    tree->setHeaderLabels(titles);
    tree->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tree->header()->setStretchLastSection(true);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        tree->setColumnWidth(i, columns[static_cast<std::size_t>(i)].width);
    // Height is a number of rows, not pixels: at a font scale of 1, 12 rows ask for 360 pixels
    // plus the heading and 4 more. It is a minimum, so a layout may still stretch the table.
    const int row_h = static_cast<int>(30 * font_scale());
    tree->setMinimumHeight(row_h * height + tree->header()->sizeHint().height() + 4);
    return tree;
}

QTreeWidgetItem* tree_insert(QTreeWidget* tree, const QStringList& values, const QString& id) {
    auto* item = new QTreeWidgetItem(values);
    // The id travels unseen in the first column's UserRole data, where a selection handler can
    // read it back.
    item->setData(0, Qt::UserRole, id);
    for (int c = 0; c < values.size(); ++c)
        item->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    // The count is taken before the row is added: the first row sees 0 and stays plain, the second
    // sees 1 and is tinted. The tint is fixed at that moment and does not follow later removals or
    // sorting.
    if (tree->topLevelItemCount() % 2 == 1)
        for (int c = 0; c < tree->columnCount(); ++c)
            item->setBackground(c, QColor(ZEBRA));
    tree->addTopLevelItem(item);
    return item;
}

// Returns the inner widget, not the scroll area, so the caller puts its layout and content on the
// result. The area itself is an ancestor of that widget.
QWidget* _scrollable(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setObjectName("scrollable");
    area->setWidgetResizable(true);
    // Sideways only when the page cannot be narrower (figure tiles on a 1024-pixel screen): cut off, the last tile
    // and a list's money column were simply missing.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(area);
    inner->setObjectName("scroll_inner");
    inner->setAutoFillBackground(false);
    area->setWidget(inner);
    return inner;
}

QWidget* _kpi_row(QWidget* parent, const std::vector<Tile>& tiles) {
    auto* row = new TileRow(parent);
    for (const auto& t : tiles) {
        auto* tile = new QFrame(row);
        tile->setObjectName("kpi_tile");
        // The selector names the tile because QLabel is itself a QFrame: a bare "QFrame" rule
        // would draw the border around the title and the value as well.
        tile->setStyleSheet("QFrame#kpi_tile { background: white; border: 1px solid #E2EBEE; }");
        auto* v = new QVBoxLayout(tile);
        v->setContentsMargins(14, 10, 14, 10);
        auto* title = label(tile, t.title.toUpper(), 9, true, "#4A5B66");
        auto* value = label(tile, t.value, 21, true, t.colour);
        value->setObjectName("kpi_value");
        v->addWidget(title);
        v->addWidget(value);
        row->add_tile(tile);
    }
    return row;
}

// Lines end in CR LF, the last one included. A cell is quoted only when it holds a comma, a quote
// or a line break.
QString csv_text(const QStringList& headers, const std::vector<QStringList>& rows) {
    auto line = [](const QStringList& cells) {
        QStringList out;
        for (QString c : cells) {
            // Inner quotes are doubled before the outer pair goes on: 5" pipe, blue becomes "5""
            // pipe, blue". The loop takes each cell by value because replace() changes it in
            // place.
            if (c.contains(',') || c.contains('"') || c.contains('\n') || c.contains('\r'))
                c = '"' + c.replace("\"", "\"\"") + '"';
            out << c;
        }
        return out.join(',') + "\r\n";
    };
    QString text = line(headers);
    for (const auto& r : rows)
        text += line(r);
    return text;
}

void _export_csv(QWidget* parent, const QStringList& headers, const std::vector<QStringList>& rows,
                 const QString& default_name) {
    auto path = seams().save_file(parent, "Export CSV", default_name, "CSV (*.csv)");
    // No path means the user cancelled, so it ends without a message.
    if (!path)
        return;
    QFile f(*path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(csv_text(headers, rows).toUtf8()) < 0) {
        seams().error(parent, "Could not save " + *path + ": " + f.errorString());
        return;
    }
    f.close();
    seams().info(parent, "Saved:\n" + *path);
}

void _copy_text(const QString& text) {
    QApplication::clipboard()->setText(text);
}

QLabel* _header(QWidget* parent, const QString& text) {
    auto* l = label(parent, text, 19, true, DARK);
    l->setObjectName("page_header");
    return l;
}

QWidget* _sect(QWidget* parent, const QString& title, const QString& fg, const QString& bg, const QString& line) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 6, 0, 2);
    v->setSpacing(0);
    auto* bar = label(w, title, 11, true, fg);
    // This replaces the sheet that label() set, so the text colour has to be given again along
    // with the background.
    bar->setStyleSheet(QString("background: %1; color: %2; padding: 5px 8px;").arg(bg, fg));
    auto* rule = new QFrame(w);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QString("background: %1;").arg(line));
    v->addWidget(bar);
    v->addWidget(rule);
    return w;
}

// The cursor belongs to the area alone and is not stacked, so repeated calls with text need just
// one empty call to undo them.
void show_busy(QWidget* area, QLabel* line, const QString& doing) {
    const bool on = !doing.isEmpty();
    line->setText(on ? "⏳  " + doing : QString());
    line->setVisible(on);
    if (on)
        area->setCursor(Qt::BusyCursor);
    else
        area->unsetCursor();
}

QLabel* label(QWidget* parent, const QString& text, double size, bool bold, const QString& fg) {
    auto* l = new QLabel(text, parent);
    l->setFont(ui_font(size, bold));
    // Without a colour no sheet is set, and the label follows whatever style its parents give it.
    if (!fg.isEmpty())
        l->setStyleSheet(QString("color: %1; background: transparent;").arg(fg));
    return l;
}

QPushButton* primary_button(QWidget* parent, const QString& text) {
    auto* b = new QPushButton(text, parent);
    // A dynamic property that style sheets can select on. It is set before the button is first
    // shown, so no re-polish is needed.
    b->setProperty("primary", true);
    b->setFont(ui_font(10, true));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace tarvelo::ui
