/*
 * Holds one font scale for the whole process and turns it into fonts, a palette and a stylesheet.
 * ui_font and px both size through scaled_size with that shared scale, so widgets and sheet round
 * alike. Setting the scale changes only the number: fonts already handed out and a sheet already
 * built keep their sizes until they are made again.
 */
#include "app/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/rounding.h"
#include "foundation/value.h"

namespace tarvelo::ui {

namespace {
// Read by ui_font and px, set by set_font_scale, and swapped for a moment by build_stylesheet. It
// has no lock, so all of these belong on the GUI thread.
double g_scale = DEFAULT_FONT_SCALE;

// Gives a stylesheet size in points: 11 at scale 1.2 is 13.2, so "13pt".
QString px(double nominal) {
    return QString::number(scaled_size(nominal, g_scale)) + "pt";
}
}  // namespace

bool win_layout() {
#ifdef _WIN32
    return true;
#else
    const char* v = std::getenv("TARVELO_WIN_PREVIEW");
    // The null test must come first, as a string_view cannot be built from the null that getenv
    // returns for an unset variable.
    return v && std::string_view(v) == "1";
#endif
}

double font_scale() {
    return g_scale;
}

void set_font_scale(double scale) {
    g_scale = std::clamp(scale, MIN_FONT_SCALE, MAX_FONT_SCALE);
}

// A missing setting and an unreadable one end differently: no text takes the default 1.2, while
// text that is no finite number gives 1.0. A number out of range is pulled in, so "3" gives 1.6.
// The finite test matters because clamp would let a NaN through.
double font_scale_from_setting(const std::optional<std::string>& text) {
    auto n = parse_number(text ? *text : std::string(DEFAULT_FONT_SCALE_TEXT));
    if (!n || !std::isfinite(*n))
        return 1.0;
    return std::clamp(*n, MIN_FONT_SCALE, MAX_FONT_SCALE);
}

int scaled_size(double nominal, double scale) {
    return std::max(7, static_cast<int>(round_half_even(nominal * scale, 0)));
}

double zoomed_scale(double old_scale, double delta) {
    if (delta == 0)
        return DEFAULT_FONT_SCALE;
    // Rounding to two decimals keeps binary fractions from piling up over repeated steps: 1.1 +
    // 0.1 is stored as slightly more than 1.2 and comes back as 1.2. Clamping comes last, so 1.55
    // + 0.1 ends at 1.6.
    return std::clamp(round_half_even(old_scale + delta, 2), MIN_FONT_SCALE, MAX_FONT_SCALE);
}

QString sans_family() {
    // The lookup runs once, on the first call, and its answer is kept for the life of the process.
    // The font database needs the application object, so the first call must come after that
    // exists.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        if (installed.contains("Segoe UI"))
            return QString("Segoe UI");
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QString mono_family() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        if (installed.contains("Courier New"))
            return QString("Courier New");
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

QFont ui_font(double nominal, bool bold, bool mono) {
    QFont f(mono ? mono_family() : sans_family());
    f.setPointSize(scaled_size(nominal, g_scale));
    f.setBold(bold);
    return f;
}

void apply_light_appearance() {
    // The style is set before the palette so that the colours below have the last word. Qt takes
    // ownership of the created style.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QPalette p;
    const QColor ink(INK), bg(BG), teal(TEAL), white(Qt::white);
    p.setColor(QPalette::Window, bg);
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Base, white);
    p.setColor(QPalette::AlternateBase, QColor("#EEF6F4"));
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::Button, white);  // Fusion draws drop-downs with it: white fields
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::Highlight, teal);
    p.setColor(QPalette::HighlightedText, white);
    p.setColor(QPalette::ToolTipBase, white);
    p.setColor(QPalette::ToolTipText, ink);
    p.setColor(QPalette::PlaceholderText, QColor("#888888"));
    // Setting a role without a group sets it for every group, so the disabled greys have to come
    // after the general colours or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor("#999999"));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#999999"));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#999999"));
    QApplication::setPalette(p);
}

QString build_stylesheet(double scale) {
    // px reads the shared scale, so the requested one is put in its place while the sheet is built
    // and the old one is restored before returning. Building a sheet therefore leaves the scale in
    // force unchanged; a return added in between would have to restore it too.
    const double old = g_scale;
    g_scale = scale;
    // Row height in pixels follows the scale: 30 at 1.2 gives 36, at 0.8 it gives 24.
    const QString row = QString::number(static_cast<int>(std::lround(30 * scale)));
    QString s;
    // Fonts come from the application font and each widget's own; the sheet sets only what styles own.
    s += QString("QWidget { color: ") + INK + "; }\n";
    s += QString("QMainWindow, QDialog { background: ") + BG + "; }\n";
    s += QString("QFrame#card, QWidget#card { background: white; border: 1px solid #E2EBEE; }\n");
    s += "QPushButton { padding: 6px 12px; color: " + QString(INK) +
         "; background: #ffffff; border: 1px solid #c9d3d6; border-radius: 3px; }\n";
    s += "QPushButton:hover { background: #eef4f6; }\n";
    s += "QPushButton:pressed { background: #dfe7e9; }\n";
    // Matches buttons whose dynamic property "primary" is true. Qt does not restyle a widget by
    // itself when such a property changes later, so it should be set before the button is first
    // shown.
    s += QString("QPushButton[primary=\"true\"] { font-weight: bold; background: ") + TEAL +
         "; color: white; border: 1px solid " + TEAL + "; }\n";
    s += "QPushButton[primary=\"true\"]:hover { background: #0d5566; }\n";
    // A button held while its work runs must look it, or it is pressed again and again.
    s += "QPushButton:disabled { color: #9aa7ab; background: #f1f3f3; border: 1px solid #dde3e5; }\n";
    // More specific than the plain disabled rule, so a disabled primary button fades to pale teal
    // instead of turning grey.
    s += "QPushButton[primary=\"true\"]:disabled { color: #e8f0f2; background: #8fb3bd; border: 1px solid #8fb3bd; }\n";
    s += QString("QLineEdit, QSpinBox, QDoubleSpinBox, QPlainTextEdit, QTextEdit { background: white; color: ") + INK +
         "; border: 1px solid #c9d3d6; padding: 4px; selection-background-color: " + TEAL +
         "; selection-color: white; }\n";
    s += QString("QLineEdit:focus { border: 1px solid ") + TEAL + "; }\n";
    s += QString("QComboBox QAbstractItemView { background: white; color: ") + INK +
         "; selection-background-color: " + TEAL + "; selection-color: white; }\n";
    s += QString("QMenu { background: white; color: ") + INK + "; } QMenu::item:selected { background: " + TEAL +
         "; color: white; }\n";
    s += "QTreeView, QTableView { font-family: \"" + sans_family() + "\"; font-size: " + px(11) +
         "; background: white; border: none; }\n";
    s += "QTreeView::item { height: " + row + "px; }\n";
    s += QString("QTreeView::item:selected { background: ") + TEAL + "; color: white; }\n";
    s += "QHeaderView::section { font-size: " + px(9) +
         "; font-weight: bold; color: #4A5B66; background: #F1F6F7; border: none; padding: 6px; }\n";
    s += QString("QTabWidget::pane { background: ") + BG + "; border: none; }\n";
    s += "QTabBar::tab { font-size: " + px(11) +
         "; font-weight: bold; padding: 8px 16px; background: #dfe7e9; color: #33555f; margin-right: 2px; }\n";
    s += QString("QTabBar::tab:selected { background: white; color: ") + TEAL + "; }\n";
    s += QString("QCheckBox, QRadioButton { background: transparent; color: ") + INK + "; spacing: 6px; }\n";
    s += "QCheckBox::indicator, QRadioButton::indicator { width: 13px; height: 13px; border: 1px solid #7f9399; "
         "background: white; }\n";
    // A radius of 7 is just over half of the 13-pixel side, which rounds the square into a circle.
    s += "QRadioButton::indicator { border-radius: 7px; }\n";
    s += QString("QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: ") + TEAL +
         "; border: 1px solid " + TEAL + "; }\n";
    s += QString("QScrollArea { background: ") + BG + "; border: none; }\n";
    g_scale = old;
    return s;
}

}  // namespace tarvelo::ui
