#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace tarvelo::ui {

class App;
class SellScreen;

// Tells a barcode scanner acting as a keyboard from a person by typing speed, wherever the focus is.
// It belongs to the window: one per App, created the first time the selling screen is built.
class BarcodeWedge : public QObject {
    Q_OBJECT
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // Where key-press moments come from; tests replace it to type at scanner or human speed without waiting.
    static std::function<TimePoint()>& time_source();

    // A gap longer than this between two keys starts a new burst.
    static constexpr std::chrono::milliseconds BURST_GAP{120};
    // A Return ends a scan only this soon after the last key.
    static constexpr std::chrono::milliseconds RETURN_GAP{400};
    // After a scan taken by the scan box, Returns are not scans for this long.
    static constexpr std::chrono::milliseconds SCAN_BOX_QUIET{500};
    // A burst shorter than this is never a scan.
    static constexpr int MIN_SCAN_LENGTH = 4;

    // The window's wedge, created and bound to the application's key presses on first use.
    static BarcodeWedge& of(App& app);

    explicit BarcodeWedge(App& app);
    ~BarcodeWedge() override;

    // The selling screen that scans go to while it is on screen.
    void attach(SellScreen* screen);
    SellScreen* screen() const;

    void _wedge_key(QKeyEvent* event);
    // Returns and keypad Enter. The decision waits until the focused field has handled the key itself, so a
    // scan the scan box has already taken is not taken twice.
    void _wedge_return(QKeyEvent* event);
    // The scan box took a code just now.
    void note_scan_box_scan();

    // True when a key arriving now may be part of a scan: the selling screen is what the cashier looks at, its
    // window is the active one with no modal window over it, and the key is not going into a password field.
    // Keys that fail this never enter the buffer, so a password typed anywhere can never come back as a code.
    bool may_buffer() const;

    QString buffer() const { return m_buffer; }
    // While a Return is being handled: it ends a scan the wedge will take, so the focused widget's own action
    // for Return (adding the highlighted product) must not run as well.
    bool return_ends_scan() const { return m_return_ends_scan; }

private:
    void finish_return(const QString& code, std::optional<TimePoint> last_key, TimePoint at, QWidget* target);

    void focus_window_changed();
    bool typed_search(const QString& code, QWidget* target) const;

    App& m_app;
    QPointer<SellScreen> m_screen;
    QString m_buffer;
    std::optional<TimePoint> m_last_key;
    std::optional<TimePoint> m_last_box_scan;
    bool m_return_ends_scan = false;
};

}  // namespace tarvelo::ui
