#pragma once

#include <QFrame>
#include <cstdint>

namespace tarvelo::ui {

class SellScreenApi;

// The stewardship column of the selling screen; the pending decisions live on the window (App).
class StewardPanel : public QFrame {
public:
    StewardPanel(SellScreenApi& screen, QWidget* parent);
    // The basket's call when an antibiotic of the stewardship library goes in.
    void show_antibiotic(std::int64_t product_id, const QString& abx);
    // Back to the idle body with a fresh day strip (Clear, after a sale, after a referral).
    void reset();

private:
    SellScreenApi& m_screen;
};

}  // namespace tarvelo::ui
