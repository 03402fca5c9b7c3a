#include "pos/barcode_wedge.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>

#include "app/app.h"
#include "pos/sell_screen.h"
#include "selling/stock.h"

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
    // Keys typed in one window never join those typed in another: a sign-in or approval window closing with
    // Return must not hand its keys to the selling screen behind it.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &BarcodeWedge::focus_window_changed);
}

// The hook holds only a guarded pointer: a wedge that is gone (its window closed) ignores the keys.
BarcodeWedge::~BarcodeWedge() = default;

void BarcodeWedge::attach(SellScreen* screen) {
    m_screen = screen;
}

SellScreen* BarcodeWedge::screen() const {
    return m_screen.data();
}

void BarcodeWedge::focus_window_changed() {
    m_buffer.clear();
    m_last_key.reset();
}

bool BarcodeWedge::may_buffer() const {
    SellScreen* screen = m_screen.data();
    if (!screen || !screen->on_screen() || !screen->isVisible())
        return false;
    if (QApplication::activeModalWidget() || QApplication::activeWindow() != screen->window())
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() != screen->window())
        return false;
    if (auto* field = qobject_cast<QLineEdit*>(focus); field && field->echoMode() != QLineEdit::Normal)
        return false;
    return true;
}

void BarcodeWedge::_wedge_key(QKeyEvent* event) {
    const TimePoint now = time_source()();
    const bool new_burst = !m_last_key || now - *m_last_key > BURST_GAP;
    m_last_key = now;
    if (!may_buffer()) {
        // The burst is spoilt, not merely paused: the keys after this one cannot make a code with those before.
        m_buffer.clear();
        m_last_key.reset();
        return;
    }
    if (new_burst)
        m_buffer.clear();
    const QString text = event->text();
    if (text.size() == 1 && text.at(0).isPrint())
        m_buffer += text;
}

void BarcodeWedge::note_scan_box_scan() {
    m_last_box_scan = time_source()();
}

// A quick typist in the search field ends a name, not a code: when the text finds products by name and no
// product carries it as a code, Return adds the highlighted product as it always does.
bool BarcodeWedge::typed_search(const QString& code, QWidget* target) const {
    SellScreen* screen = m_screen.data();
    if (!screen || !target || target != screen->search_field() || screen->listed_count() == 0)
        return false;
    try {
        return !find_product_by_code(code.trimmed().toStdString());
    } catch (const std::exception&) {
        return true;  // the code cannot be looked up: the list's own Return is the safer reading
    }
}

void BarcodeWedge::_wedge_return(QKeyEvent*) {
    QString code = may_buffer() ? m_buffer : QString();
    m_buffer.clear();
    const TimePoint at = time_source()();
    QPointer<QWidget> target = QApplication::focusWidget();
    if (code.trimmed().size() >= MIN_SCAN_LENGTH && typed_search(code, target))
        code.clear();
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
