/*
 * Guides the sale of antibiotics: free functions turn an antibiotic and a purchase reason into a
 * coloured verdict, and the panel displays it beside the basket. Showing an antibiotic opens an
 * undecided entry in the app's steward_pending map, keyed by product id, and choosing a reason
 * overwrites that entry with the verdict. From there a referral logs the product and takes it out
 * of the cart, or the after-sale step logs the decisions whose products were sold and empties the
 * map. The panel rebuilds its body on each of these turns, so its widget pointers are valid for
 * the current body only, while the decisions sit in the app and do not depend on the panel. Log
 * failures are swallowed so that they cannot stop a sale or a referral.
 */
#include "pos/steward_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>

#include "app/app.h"
#include "app/builders.h"
#include "app/qtext.h"
#include "app/theme.h"
#include "foundation/clock.h"
#include "pharmacy/steward.h"
#include "pos/pos_api.h"

namespace tarvelo::ui {

namespace {

// Both pointers refer to string literals, which live for the whole program, so a Shade can be
// returned and copied by value freely.
struct Shade {
    const char* bg;
    const char* fg;
};
// Amber is the fallback as well as a level of its own, so a level that is misspelt or empty gets
// the caution colours and does not pass as green.
Shade shade(const QString& level) {
    if (level == "green")
        return {"#E3F2EA", "#0D5B34"};
    if (level == "red")
        return {"#FBE3DE", "#8E2413"};
    return {"#FBF0DC", "#7A5208"};
}

// Takes the class letter, not the light's level: the chip keeps the colour of the antibiotic's
// class even when a chosen reason turns the light another colour.
const char* chip_colour(const std::string& letter) {
    if (letter == "W")
        return "#B9770E";
    if (letter == "R")
        return "#C0392B";
    return "#1B8A5A";
}

constexpr const char* AMBER_BORDER = "#E8A54B";

}  // namespace

// An antibiotic that has no entry, or an entry with no class, counts as "A". The result is
// therefore never empty, and such a name gets the green start light.
std::string steward_letter(const std::string& abx) {
    const StewardAbx* entry = steward_abx(abx);
    if (!entry || entry->aware.empty())
        return "A";
    return std::string(entry->aware);
}

// The light before a reason is known, so it rests on the class letter alone. The empty fields and
// null library mean there is no alternative, reference or library entry to offer yet; set_light
// reads just the level, headline and detail.
StewardLight steward_start_light(const std::string& abx) {
    std::string letter = steward_letter(abx);
    if (letter == "W")
        return {"amber",
                "🟡 WATCH - stewardship concern",
                "Caution class. Choose the reason above and document it.",
                {},
                {},
                {},
                nullptr};
    if (letter == "R")
        return {"red",
                "🔴 RESERVE - avoid unless clearly justified",
                "Last-resort class. Needs a specialist reason.",
                {},
                {},
                {},
                nullptr};
    return {"green", "🟢 ACCESS - appropriate first-line class", "Choose the reason above to confirm.", {}, {}, {},
            nullptr};
}

// Combines two sources: the indication found by the reason text and the class letter of the
// antibiotic. A reason with no indication gives nullopt, which choose_reason treats as no change.
std::optional<StewardLight> steward_light(const std::string& abx, const std::string& reason) {
    const StewardIndication* ind = steward_indication(reason);
    if (!ind)
        return std::nullopt;
    StewardKey key = steward_key(reason);
    StewardLight light;
    light.library = ind->library.empty() ? nullptr : steward_library(ind->library);

    // The recommendation and the avoid text are joined by a blank line when both exist. The
    // indication's general advice is used only if neither has text.
    QStringList parts;
    if (key.recommendation && !key.recommendation->empty())
        parts << QString::fromStdString(*key.recommendation);
    if (key.avoid && !key.avoid->empty())
        parts << QString::fromStdString(*key.avoid);
    QString detail = parts.isEmpty() ? qs(ind->advice) : parts.join("\n\n");
    light.detail = detail;

    // The order of the tests below is the priority. A stop or warn on the reason applies to
    // whichever antibiotic is being sold, then comes a differing first choice, and the class
    // letter decides only when neither applies.
    std::string letter = steward_letter(abx);
    light.verdict = std::string(ind->verdict);
    if (ind->verdict == "stop") {
        light.level = "red";
        light.headline = "🔴 NOT RECOMMENDED for this reason";
    } else if (ind->verdict == "warn") {
        light.level = "amber";
        light.headline = "🟡 CAUTION - stewardship concern";
    } else if (!ind->best.empty() && !steward_same_abx(ind->best, abx)) {
        // Replaces the indication's own verdict, because the mismatch lies in the antibiotic and
        // not in the reason. If the best choice is X and the basket holds Y, the verdict becomes
        // "warn" and steward_action later logs the sale as "sold_against_advice".
        light.verdict = "warn";
        light.level = "amber";
        light.headline = "🟡 A better option exists";
        light.better = QString("Norvane first choice: %1").arg(qs(ind->best));
    } else if (letter == "W") {
        light.level = "amber";
        light.headline = "🟡 Appropriate here - Watch class";
        light.detail = detail.isEmpty() ? QString("Document the reason.") : detail + "\nDocument the reason.";
    } else if (letter == "R") {
        // Only the display turns red here. The verdict is still the indication's, neither "stop"
        // nor "warn" at this point, so a sale under this light is logged as "sold_ok".
        light.level = "red";
        light.headline = "🔴 RESERVE class - justify and document";
    } else {
        light.level = "green";
        light.headline = "🟢 APPROPRIATE - Access class";
    }

    // With a library entry the full text is one click away, so the reference holds just the
    // resistance note, or nothing. Without one, the indication's counsel is listed here under a
    // heading that depends on its refer flag.
    if (light.library) {
        light.reference = key.resistance ? QString::fromStdString(*key.resistance) : QString();
    } else {
        QStringList lines{ind->refer ? "Referral criteria:" : "Counsel:"};
        for (auto c : ind->counsel)
            lines << "• " + qs(c);
        light.reference = lines.join("\n");
    }
    return light;
}

// A decision whose reason was never chosen has no verdict and counts as "sold_ok"; the missing
// reason shows in the logged indication instead.
std::string steward_action(const StewardDecision& decision) {
    if (decision.verdict && (*decision.verdict == "stop" || *decision.verdict == "warn"))
        return "sold_against_advice";
    return "sold_ok";
}

// The prescription mark is added whether or not a reason was chosen, so a ticked box with no
// reason gives "not recorded · Rx verified".
std::string steward_logged_indication(const StewardDecision& decision) {
    std::string text = decision.indication.empty() ? "not recorded" : decision.indication;
    if (decision.rx_verified)
        text += " · Rx verified";
    return text;
}

QString steward_strip_text() {
    // Read once and passed as both ends of the range, so the summary covers a single day even if
    // midnight passes during the call.
    std::string today = today_iso();
    StewardSummary s = steward_summary(today, today);
    // The percent sign after %2 has no digit behind it, so arg() leaves it as text: a share of 40
    // prints as "40%".
    return QString("📡 Today: %1 antibiotic sale(s) · Watch/Reserve %2%\n%3 referral(s) advised")
        .arg(s.sold)
        .arg(s.watch_share)
        .arg(s.referrals);
}

// Builds the page from sections that leave out their heading when they have no content. Library
// text passes through esc before it joins the markup, so characters such as < and & show as
// written.
QString steward_library_html(const StewardLibraryEntry& e) {
    auto esc = [](std::string_view s) { return qs(s).toHtmlEscaped(); };
    // pre-wrap keeps line breaks inside the library texts and the leading spaces that indent each
    // dosing line under its option; normal HTML spacing would collapse both.
    QString html = "<div style=\"white-space: pre-wrap;\">";
    // Puts a blank line before every heading but the first. It is cleared inside heading, so
    // skipped sections do not count and the page never opens with a gap.
    bool first = true;
    auto heading = [&](const char* title) {
        if (!first)
            html += "<br>";
        first = false;
        html += QString("<b style=\"color: %1;\">%2</b><br>").arg(TEAL, title);
    };
    auto text_section = [&](const char* title, std::string_view text) {
        if (text.empty())
            return;
        heading(title);
        html += esc(text) + "<br>";
    };
    auto list_section = [&](const char* title, std::span<const std::string_view> items) {
        if (items.empty())
            return;
        heading(title);
        for (auto item : items)
            html += "• " + esc(item) + "<br>";
    };
    auto option_section = [&](const char* title, std::span<const StewardOption> options) {
        if (options.empty())
            return;
        heading(title);
        for (const auto& o : options) {
            std::string_view group = aware_group(o.aware);
            // The class is added in brackets after the name, and left out entirely when the
            // option's letter has no group name.
            QString tag = group.empty() ? QString() : " (" + qs(group) + ")";
            html += "• " + esc(o.name) + tag.toHtmlEscaped() + "<br>";
            html += "   " + esc(o.dosing) + "<br>";
        }
    };
    text_section("Setting", e.setting);
    list_section("Likely pathogens", e.likely_pathogens);
    option_section("First line", e.first_line);
    option_section("Second line", e.second_line);
    text_section("Avoid", e.avoid);
    text_section("Notes", e.notes);
    list_section("Recommended tests", e.recommended_tests);
    text_section("Clinical score", e.clinical_score);
    html += "<br>Source: Norvane Data Library (author-verified), references as cited in each entry.";
    html += "</div>";
    return html;
}

// Opens without blocking and returns at once. The dialog deletes itself when closed, so a caller
// must not keep the returned pointer past that. The entry is read only while the dialog is being
// built.
QDialog* _show_steward_library(QWidget* parent, const StewardLibraryEntry& entry) {
    // Owned by the top-level window rather than by the widget passed in, so the dialog stays open
    // when the panel moves on to another antibiotic.
    auto* dlg = new QDialog(parent ? parent->window() : nullptr);
    dlg->setObjectName("steward_library_dialog");
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle("Norvane Library");
    dlg->resize(680, 600);
    dlg->setStyleSheet("QDialog { background: white; }");
    auto* v = new QVBoxLayout(dlg);
    v->setContentsMargins(0, 0, 0, 10);
    auto* bar = label(dlg, qs(entry.syndrome), 12, true, "white");
    bar->setObjectName("steward_library_title");
    bar->setWordWrap(true);
    bar->setStyleSheet(QString("background: %1; color: white; padding: 10px 14px;").arg(DARK));
    v->addWidget(bar);
    auto* text = new QTextBrowser(dlg);
    text->setObjectName("steward_library_text");
    text->setReadOnly(true);
    text->setFont(ui_font(10));
    text->setHtml(steward_library_html(entry));
    text->setStyleSheet("QTextBrowser { border: none; padding: 8px 14px; }");
    v->addWidget(text, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* close = new QPushButton("Close", dlg);
    close->setObjectName("steward_library_close");
    QObject::connect(close, &QPushButton::clicked, dlg, &QDialog::close);
    row->addWidget(close);
    row->addSpacing(14);
    v->addLayout(row);
    dlg->show();
    return dlg;
}

// The scroll area and the strip must both exist before the closing reset(), which fills the first
// through new_body and the second through refresh_strip.
StewardPanel::StewardPanel(SellScreenApi& screen, QWidget* parent) : QFrame(parent), m_screen(screen) {
    setObjectName("steward_panel");
    setStyleSheet(QString("QFrame#steward_panel { border: 2px solid %1; background: white; }").arg(AMBER_BORDER));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(0);
    v->addWidget(_sect(this, "💊  TARVELO STEWARD", "#7A5208", "#FBF0DC", AMBER_BORDER));
    // Reasons with long guidance outgrow the column on small screens: the body scrolls, the strip stays.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("steward_scroll");
    // The body takes the width of the viewport, which makes its labels wrap. With the horizontal
    // bar switched off, content that insisted on more width would be cut at the edge.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet("QScrollArea { background: white; border: none; }");
    v->addWidget(m_scroll, 1);
    m_strip = label(this, QString(), 9, false, "white");
    m_strip->setObjectName("steward_strip");
    m_strip->setWordWrap(true);
    m_strip->setStyleSheet(QString("background: %1; color: white; padding: 6px 10px;").arg(DARK));
    v->addWidget(m_strip);
    reset();
}

App& StewardPanel::app() {
    return m_screen.app();
}

// Swaps in an empty body and returns it for the caller to fill. On the first call there is no old
// body to take out.
QWidget* StewardPanel::new_body() {
    // The old body may hold the button whose click brought us here, so it goes once that click is over.
    // It stays the panel's child until then, so it never shows up as a window of its own.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->setParent(this);
        old->hide();
        old->deleteLater();
    }
    // These point into the old body, which is about to be deleted. Clearing them keeps later calls
    // off dead widgets: set_light and choose_reason both test m_light and do nothing while the
    // idle page is up. A new widget field that lives in the body must be cleared here too.
    m_light = nullptr;
    m_headline = m_detail = m_better = m_reference = nullptr;
    m_rx = nullptr;
    m_library_btn = nullptr;
    m_library = nullptr;
    auto* body = new QWidget;
    body->setObjectName("steward_body");
    body->setStyleSheet("QWidget#steward_body { background: white; }");
    m_scroll->setWidget(body);
    return body;
}

void StewardPanel::refresh_strip() {
    try {
        m_strip->setText(steward_strip_text());
    } catch (const std::exception&) {
        // The strip is a courtesy; a till that cannot read the log still sells.
    }
}

// Returns the panel to its idle page and reads the day's figures again. It leaves steward_pending
// alone, so building a new panel loses no decision; callers that finish a product remove its entry
// themselves.
void StewardPanel::reset() {
    m_product.reset();
    m_abx.clear();
    m_reason.clear();
    QWidget* body = new_body();
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(10, 8, 10, 8);
    v->setSpacing(6);
    auto* idle = label(body, "Add an antibiotic to the basket\nand guidance appears here,\nat the moment of sale.", 10,
                       false, "#55636a");
    idle->setObjectName("steward_idle");
    idle->setWordWrap(true);
    idle->setAlignment(Qt::AlignCenter);
    idle->setStyleSheet("background: #F1F3F4; color: #55636a; padding: 18px 10px; border-radius: 4px;");
    v->addWidget(idle);
    // The levels are the ones shade understands, so the legend has the same colours as the lights
    // it explains.
    struct Row {
        const char* text;
        const char* level;
    } rows[] = {{"🟢  ACCESS - appropriate", "green"},
                {"🟡  WATCH - caution", "amber"},
                {"🔴  RESERVE - avoid unless justified", "red"}};
    for (const auto& r : rows) {
        Shade s = shade(r.level);
        auto* l = label(body, r.text, 9, true);
        l->setObjectName("steward_legend");
        l->setWordWrap(true);
        l->setStyleSheet(QString("background: %1; color: %2; padding: 5px 8px;").arg(s.bg, s.fg));
        v->addWidget(l);
    }
    v->addStretch();
    refresh_strip();
}

// Starts the product afresh: the reason is forgotten and the body rebuilt, even if the same
// product was showing before.
void StewardPanel::show_antibiotic(std::int64_t product_id, const QString& abx_name) {
    std::string abx = abx_name.toStdString();
    m_product = product_id;
    m_abx = abx;
    m_reason.clear();
    // Stored before any choice is made, so an antibiotic sold without a reason still gets a log
    // row, marked "not recorded". An earlier decision for the same product is replaced.
    app().steward_pending[product_id] = StewardDecision{abx, {}, std::nullopt, false};

    const StewardAbx* entry = steward_abx(abx);
    std::string letter = steward_letter(abx);
    QWidget* body = new_body();
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(10, 8, 10, 8);
    v->setSpacing(6);

    auto* head = new QHBoxLayout;
    QString word = qs(aware_group(letter)).toUpper();
    auto* chip = label(body, " " + word + " ", 9, true, "white");
    chip->setObjectName("steward_chip");
    chip->setStyleSheet(QString("background: %1; color: white; padding: 2px 4px;").arg(chip_colour(letter)));
    // The chip keeps its natural size while the name beside it ignores its own width hint and
    // takes the rest of the row, so a long name wraps instead of widening the column.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    head->addWidget(chip);
    auto* name = label(body, abx_name, 15, true, DARK);
    name->setObjectName("steward_abx_name");
    name->setWordWrap(true);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->addWidget(name, 1);
    v->addLayout(head);

    QString cls = entry ? qs(entry->drug_class) : QString();
    QString route = entry ? qs(entry->route) : QString();
    auto* class_line = label(body, QString("%1 · %2").arg(cls, route), 9, false, "#7a8a92");
    class_line->setObjectName("steward_class_line");
    v->addWidget(class_line);

    v->addWidget(label(body, "Reason for purchase", 10, true, INK));
    auto* reasons = new QComboBox(body);
    reasons->setObjectName("steward_reason");
    reasons->setEditable(false);
    for (const auto& ind : STEWARD_INDICATIONS)
        reasons->addItem(qs(ind.reason));
    // With no item selected the placeholder shows, and the seller has to pick a reason actively; a
    // preselected first item would look like an answer that was never stored.
    reasons->setCurrentIndex(-1);
    reasons->setPlaceholderText("Choose the reason…");
    // The reasons are long; the column, not the longest reason, sets the width.
    reasons->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    reasons->setMinimumContentsLength(12);
    // textActivated fires on a user's choice and not on setCurrentIndex, so filling the list
    // stores nothing. The item text is the key for the indication lookup, so items must carry the
    // reason unaltered.
    connect(reasons, &QComboBox::textActivated, this, [this](const QString& r) { choose_reason(r); });
    v->addWidget(reasons);

    m_light = new QFrame(body);
    m_light->setObjectName("steward_light");
    auto* lv = new QVBoxLayout(m_light);
    lv->setContentsMargins(8, 6, 8, 6);
    lv->setSpacing(3);
    m_headline = label(m_light, QString(), 10, true);
    m_headline->setObjectName("steward_headline");
    m_headline->setWordWrap(true);
    lv->addWidget(m_headline);
    m_detail = label(m_light, QString(), 9);
    m_detail->setObjectName("steward_detail");
    m_detail->setWordWrap(true);
    lv->addWidget(m_detail);
    v->addWidget(m_light);
    // Must follow the creation of the headline and detail labels, since set_light writes to both.
    set_light(steward_start_light(abx));

    m_better = label(body, QString(), 10, true, GREEN);
    m_better->setObjectName("steward_better");
    m_better->setWordWrap(true);
    m_better->hide();  // shown once a reason gives it something to say
    v->addWidget(m_better);
    m_reference = label(body, QString(), 9, false, "#6b7a80");
    m_reference->setObjectName("steward_reference");
    m_reference->setWordWrap(true);
    m_reference->hide();
    v->addWidget(m_reference);

    // Depends on the antibiotic alone, so it stays the same whichever reason is chosen.
    if (auto warning = steward_warning(abx)) {
        auto* box = label(body, "⚠ " + qs(*warning), 9, false, "#7A5208");
        box->setObjectName("steward_warning");
        box->setWordWrap(true);
        box->setStyleSheet("background: #FBF0DC; color: #7A5208; padding: 6px 8px;");
        v->addWidget(box);
    }

    m_rx = new QCheckBox("Prescription seen / verified", body);
    m_rx->setObjectName("steward_rx");
    connect(m_rx, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_product)
            return;
        // Looked up with find, not operator[], so a tick made after the product's decision was
        // dropped does not create a new entry.
        auto it = app().steward_pending.find(*m_product);
        if (it != app().steward_pending.end())
            it->second.rx_verified = on;
    });
    v->addWidget(m_rx);

    auto* refer_btn = _flat_btn(body, "↪ Advise referral (remove from basket)", [this] { refer(); }, "#FBE3DE",
                                {.fg = "#8E2413", .hover = "#F6CFC7", .font_size = 10, .bold = true});
    refer_btn->setObjectName("steward_refer");
    refer_btn->setWordWrap(true);
    v->addWidget(refer_btn);

    auto* lib_btn = _flat_btn(body, "📖 Full Norvane entry",
                              [this] {
                                  // Read at the time of the click, so the button opens the entry
                                  // of the latest reason chosen.
                                  if (m_library)
                                      _show_steward_library(this, *m_library);
                              },
                              "#EAF3F5", {.fg = TEAL, .hover = "#D6EBF1", .font_size = 10, .bold = true});
    lib_btn->setObjectName("steward_library");
    lib_btn->setWordWrap(true);
    lib_btn->hide();
    m_library_btn = lib_btn;
    v->addWidget(lib_btn);
    v->addStretch();
}

// Does nothing when the idle page is showing, as there is no light frame then.
void StewardPanel::set_light(const StewardLight& light) {
    if (!m_light)
        return;
    Shade s = shade(light.level);
    // Exposes the level as a property, so it can be read from the widget without parsing colours.
    m_light->setProperty("level", light.level);
    m_light->setStyleSheet(QString("QFrame#steward_light { background: %1; } QLabel { color: %2; background: "
                                   "transparent; }")
                               .arg(s.bg, s.fg));
    m_headline->setText(light.headline);
    m_detail->setText(light.detail);
    // Without a detail the headline keeps a little air under it.
    m_detail->setMinimumHeight(light.detail.isEmpty() ? 4 : 0);
}

void StewardPanel::choose_reason(const QString& reason_text) {
    if (!m_product || !m_light)
        return;
    std::string reason = reason_text.toStdString();
    auto light = steward_light(m_abx, reason);
    // The previous light, reason and stored decision all stay as they were.
    if (!light)
        return;
    m_reason = reason;
    m_better->clear();
    set_light(*light);
    m_better->setText(light->better);
    m_better->setVisible(!light->better.isEmpty());
    m_reference->setText(light->reference);
    m_reference->setVisible(!light->reference.isEmpty());
    // A reason without a library entry sets this to null and hides the button again, so an entry
    // from an earlier reason cannot be opened by mistake.
    m_library = light->library;
    m_library_btn->setVisible(m_library != nullptr);

    // A decision belongs to a line in the basket; one that left it is not brought back by a late choice.
    std::int64_t pid = *m_product;
    // The whole decision is replaced, so the prescription tick is read back from the checkbox;
    // otherwise ticking first and choosing a reason second would lose it. The verdict comes from
    // the light, which may have raised it to "warn", and not from the indication.
    if (app().cart.holds(pid))
        app().steward_pending[pid] = StewardDecision{m_abx, reason, light->verdict, m_rx && m_rx->isChecked()};
}

void StewardPanel::refer() {
    if (!m_product)
        return;
    // Copied out because reset() clears m_product. The username is left empty when no user is set.
    std::int64_t pid = *m_product;
    std::string user = app().user ? app().user->username : std::string();
    try {
        steward_log_entry(pid, m_abx, m_reason.empty() ? "not recorded" : m_reason, "referral", user, "");
    } catch (const std::exception&) {
        // The referral still goes ahead: the customer is not sold an antibiotic because a log write failed.
    }
    // The entry goes together with the cart line, so a later sale cannot log this product as sold.
    // The cart changes before the redraw that shows it, and reset() comes last so that the strip
    // is read after the log write.
    app().steward_pending.erase(pid);
    app().cart.remove_product(pid);
    m_screen._redraw_cart();
    reset();
}

// Works from the cart that was sold, passed in separately from the app's own. The panel may be
// null, in which case the logging and clearing still take place.
void _steward_after_sale(App& app, StewardPanel* panel, const Cart& sold, const std::string& sale_ref) {
    std::string user = app.user ? app.user->username : std::string();
    for (const auto& [pid, decision] : app.steward_pending) {
        // A decision whose product was not in this sale gets no row, and is dropped with the rest
        // by the clear below.
        if (!sold.holds(pid))
            continue;
        // Caught inside the loop, so one failed row does not keep the remaining products from
        // being logged.
        try {
            steward_log_entry(pid, decision.abx, steward_logged_indication(decision), steward_action(decision), user,
                              sale_ref);
        } catch (const std::exception&) {
            // The sale is stored; a missing log row must not make the till look as if it failed.
        }
    }
    // Emptied after the loop, even when rows failed, so the next sale starts without decisions
    // from this one.
    app.steward_pending.clear();
    if (panel)
        panel->reset();
}

}  // namespace tarvelo::ui
