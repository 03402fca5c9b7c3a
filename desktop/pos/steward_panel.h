#pragma once

#include <QFrame>
#include <QPointer>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "selling/cart.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tarvelo {
struct StewardLibraryEntry;
}

namespace tarvelo::ui {

class App;
class SellScreenApi;
struct StewardDecision;

// What the panel shows for an antibiotic and a reason for purchase.
struct StewardLight {
    QString level;  // "green", "amber" or "red"
    QString headline;
    QString detail;
    QString better;     // the better-option line, empty when there is none
    QString reference;  // resistance line, or the counsel / referral lines
    std::string verdict;
    const StewardLibraryEntry* library = nullptr;
};

// The light for antibiotic `abx` (a catalogue name) sold for `reason`; nothing for an unknown reason.
std::optional<StewardLight> steward_light(const std::string& abx, const std::string& reason);
// The light an antibiotic shows before a reason is chosen: its class's starting state.
StewardLight steward_start_light(const std::string& abx);
// "A", "W" or "R"; "A" for a name missing from the catalogue.
std::string steward_letter(const std::string& abx);

// What a decision is logged as when its sale completes.
std::string steward_action(const StewardDecision& decision);
std::string steward_logged_indication(const StewardDecision& decision);

// The day strip's text for today.
QString steward_strip_text();

// The "Norvane Library" window's text as HTML, and the window itself (attached to `parent`'s window).
QString steward_library_html(const StewardLibraryEntry& entry);
QDialog* _show_steward_library(QWidget* parent, const StewardLibraryEntry& entry);

// The stewardship column of the selling screen; the pending decisions live on the window (App).
class StewardPanel : public QFrame {
public:
    StewardPanel(SellScreenApi& screen, QWidget* parent);
    // The basket's call when an antibiotic of the stewardship library goes in.
    void show_antibiotic(std::int64_t product_id, const QString& abx);
    // Back to the idle body with a fresh day strip (Clear, after a sale, after a referral).
    void reset();

    // The reason drop-down's choice; also what the drop-down calls.
    void choose_reason(const QString& reason);
    // "↪ Advise referral (remove from basket)".
    void refer();
    // The product whose antibiotic is on show, if any.
    std::optional<std::int64_t> shown_product() const { return m_product; }

private:
    QWidget* new_body();
    void refresh_strip();
    void set_light(const StewardLight& light);
    App& app();

    SellScreenApi& m_screen;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_strip = nullptr;
    std::optional<std::int64_t> m_product;
    std::string m_abx;
    std::string m_reason;
    // Widgets of the antibiotic body.
    QPointer<QFrame> m_light;
    QPointer<QLabel> m_headline, m_detail, m_better, m_reference;
    QPointer<QCheckBox> m_rx;
    QPointer<QWidget> m_library_btn;
    const StewardLibraryEntry* m_library = nullptr;
};

// After a completed sale (the cart already emptied): logs the pending decision of every product that was in
// `sold` with the sale's reference, empties the pending decisions and resets the panel when there is one.
void _steward_after_sale(App& app, StewardPanel* panel, const Cart& sold, const std::string& sale_ref);

}  // namespace tarvelo::ui
