#include "pos/barcode_wedge.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/app.h"
#include "pos/sell_screen.h"

namespace tarvelo::ui {

std::function<BarcodeWedge::TimePoint()>& BarcodeWedge::time_source() {
    static std::function<TimePoint()> source = [] { return std::chrono::steady_clock::now(); };
    return source;
}

BarcodeWedge& BarcodeWedge::of(App& app) {
    auto* wedge = app.findChild<BarcodeWedge*>("barcode_wedge", Qt::FindDirectChildrenOnly);
    if (!wedge)
        wedge = new BarcodeWedge(app);
    return *wedge;
}

BarcodeWedge::BarcodeWedge(App& app) : QObject(&app), m_app(app) {
    setObjectName("barcode_wedge");
    QPointer<BarcodeWedge> self(this);
    App::wedge_hook() = [self](QKeyEvent* e) {
        if (!self)
            return;
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            self->_wedge_return(e);
        else
            self->_wedge_key(e);
    };
}

// The hook holds only a guarded pointer: a wedge that is gone (its window closed) ignores the keys.
BarcodeWedge::~BarcodeWedge() = default;

void BarcodeWedge::attach(SellScreen* screen) {
    m_screen = screen;
}

SellScreen* BarcodeWedge::screen() const {
    return m_screen.data();
}

void BarcodeWedge::_wedge_key(QKeyEvent* event) {
    const TimePoint now = time_source()();
    const bool new_burst = !m_last_key || now - *m_last_key > BURST_GAP;
    m_last_key = now;
    if (new_burst)
        m_buffer.clear();
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).isPrint())
        m_buffer += text;
}

void BarcodeWedge::note_scan_box_scan() {
    m_last_box_scan = time_source()();
}

void BarcodeWedge::_wedge_return(QKeyEvent*) {
    const QString code = m_buffer;
    m_buffer.clear();
    const TimePoint at = time_source()();
    QPointer<QWidget> target = QApplication::focusWidget();
    const auto last_key = m_last_key;
    m_return_ends_scan = m_screen && code.trimmed().size() >= MIN_SCAN_LENGTH && last_key &&
                         at - *last_key <= RETURN_GAP && !QApplication::activeModalWidget();
    QPointer<BarcodeWedge> self(this);
    // The focused field handles its own Return first (the scan box takes its scan there).
    QMetaObject::invokeMethod(
        this,
        [self, code, last_key, at, target] {
            if (self)
                self->finish_return(code, last_key, at, target.data());
        },
        Qt::QueuedConnection);
}

void BarcodeWedge::finish_return(const QString& code, std::optional<TimePoint> last_key, TimePoint at,
                                 QWidget* target) {
    m_return_ends_scan = false;
    SellScreen* screen = m_screen.data();
    if (!screen || !screen->on_screen())
        return;
    // A scan into a window that holds the input (payment, link barcode...) belongs to that window, not to the
    // cart behind it.
    if (QApplication::activeModalWidget())
        return;
    if (m_last_box_scan && at - *m_last_box_scan < SCAN_BOX_QUIET)
        return;
    if (code.size() < MIN_SCAN_LENGTH || !last_key)
        return;
    if (at - *last_key > RETURN_GAP)
        return;  // a person typed it
    if (target && (target == screen->scan_box() || target == screen->search_field()))
        static_cast<QLineEdit*>(target)->clear();
    screen->_handle_scan(code.trimmed());
}

}  // namespace tarvelo::ui
