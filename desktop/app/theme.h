#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>
#include <string>

namespace tarvelo::ui {

inline const QString APP_TITLE = QStringLiteral("Tarvelo Pharmacy Manager");
inline const QString APP_VERSION = QStringLiteral("3.5");
inline const QString BUILD_TAG = QStringLiteral("2026-08-08 (POS readability + no-scroll checkout)");

inline constexpr const char* TEAL = "#10657A";
inline constexpr const char* DARK = "#0e3d4d";
inline constexpr const char* GREEN = "#1b8a5a";
inline constexpr const char* RED = "#b00020";
inline constexpr const char* BG = "#f4f4f2";
inline constexpr const char* SIDEBAR = "#0e3d4d";
inline constexpr const char* INK = "#1a1a1a";

inline constexpr double MIN_FONT_SCALE = 0.8;
inline constexpr double MAX_FONT_SCALE = 1.6;

// True on Windows, or anywhere with TARVELO_WIN_PREVIEW=1: the compact layout.
bool win_layout();

// The scale a till starts at until someone zooms; Control-0 comes back to it.
inline constexpr double DEFAULT_FONT_SCALE = 1.2;
inline constexpr const char* DEFAULT_FONT_SCALE_TEXT = "1.2";

// The font scale in force for every font the screens build.
double font_scale();
void set_font_scale(double scale);
// The setting's text as a scale: default 1.2, clamped to 0.8..1.6, 1.0 when it is no number.
double font_scale_from_setting(const std::optional<std::string>& text);
// A nominal size at a scale: the product rounded half to even, never below 7.
int scaled_size(double nominal, double scale);
// The next scale after a zoom step; delta 0 goes back to the starting scale.
double zoomed_scale(double old_scale, double delta);

// "Segoe UI" / "Courier New" where installed, else the platform's own sans and monospace.
QString sans_family();
QString mono_family();
// The proportional (or fixed-width) font at a nominal size under the current scale.
QFont ui_font(double nominal, bool bold = false, bool mono = false);

// The whole application's look: light whatever the system's dark mode, rebuilt at every zoom.
void apply_light_appearance();
QString build_stylesheet(double scale);

}  // namespace tarvelo::ui
