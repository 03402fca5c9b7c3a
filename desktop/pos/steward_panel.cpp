#include "pos/steward_panel.h"

// Placeholder until the stewardship panel lands: the selling screen builds against it.
namespace tarvelo::ui {

StewardPanel::StewardPanel(SellScreenApi& screen, QWidget* parent) : QFrame(parent), m_screen(screen) {}

void StewardPanel::show_antibiotic(std::int64_t, const QString&) {}

void StewardPanel::reset() {}

}  // namespace tarvelo::ui
