#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarvelo::ui {

// A label dressed as a button: coloured buttons keep their colours on every platform, which native
// buttons do not. Left click runs the command; the hover colour shows while the pointer is over it.
class FlatButton : public QLabel {
    Q_OBJECT
public:
    FlatButton(const QString& text, QWidget* parent = nullptr);
    void set_colors(const QString& bg, const QString& fg, const QString& hover);
    // Resting and hover colour together, as screens do when they highlight such a button.
    void set_resting(const QString& bg, const QString& hover);
    void set_padding(int padx, int pady);
    QString bg() const { return m_bg; }
    QString hover() const { return m_hover; }
    bool hovered() const { return m_in; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void restyle();
    QString m_bg, m_fg, m_hover;
    int m_padx = 14, m_pady = 8;
    bool m_in = false;
};

struct FlatBtnOptions {
    QString fg = "white";
    QString hover;  // empty: the background colour
    double font_size = 11;
    bool bold = false;
    Qt::Alignment anchor = Qt::AlignCenter;
    int padx = 14;
    int pady = 8;
    int width = 0;  // 0: no fixed width
};

FlatButton* _flat_btn(QWidget* parent, const QString& text, std::function<void()> command, const QString& bg,
                      const FlatBtnOptions& options = {});

// An entry followed by a small "📅" button that opens the month calendar on it.
std::pair<QWidget*, QLineEdit*> _date_field(QWidget* parent, int width = 14);

struct TreeColumn {
    QString key;
    QString title;
    int width;
};
// A table showing headings only; rows added with tree_insert get the zebra tint on odd positions.
QTreeWidget* _mktree(QWidget* parent, const std::vector<TreeColumn>& columns, int height = 12);
QTreeWidgetItem* tree_insert(QTreeWidget* tree, const QStringList& values, const QString& id = {});
inline constexpr const char* ZEBRA = "#EEF6F4";

// A vertically scrolling area whose inner frame always takes the area's width.
QWidget* _scrollable(QWidget* parent);

struct Tile {
    QString title;
    QString value;
    QString colour;
};
QWidget* _kpi_row(QWidget* parent, const std::vector<Tile>& tiles);

// Asks where to save, writes UTF-8 CSV with the headers and rows, then says where it went.
void _export_csv(QWidget* parent, const QStringList& headers, const std::vector<QStringList>& rows,
                 const QString& default_name);
QString csv_text(const QStringList& headers, const std::vector<QStringList>& rows);

void _copy_text(const QString& text);

QLabel* _header(QWidget* parent, const QString& text);
QWidget* _sect(QWidget* parent, const QString& title, const QString& fg = "#33505C", const QString& bg = "#EEF4F6",
               const QString& line = "#D9E4E8");

// While work runs in the background: the busy line says what is being done ("⏳  " + doing) and the pointer over
// the area turns busy; an empty `doing` hides the line and gives the pointer back.
void show_busy(QWidget* area, QLabel* line, const QString& doing);

// A plain label in a colour at a nominal size.
QLabel* label(QWidget* parent, const QString& text, double size = 10, bool bold = false, const QString& fg = {});
QPushButton* primary_button(QWidget* parent, const QString& text);

}  // namespace tarvelo::ui
