/*
 * Takes the key presses that land in one text field and judges from their number and speed whether
 * a scanner or a person sent them. The event filter sees a press before the field does: ordinary
 * keys go to key(), which logs them and keeps the count and times, while Return or Enter goes to
 * enter(), which gives the verdict and starts the count again. A one-shot timer started with the
 * dialog runs check_silence() to report that no key has come at all.
 */
#include "settings/scanner_test_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/builders.h"
#include "app/theme.h"
#include "pos/barcode_wedge.h"

namespace tarvelo::ui {

namespace {
constexpr const char* ORANGE = "#b26a00";
}

ScannerTestDialog::ScannerTestDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("scanner_test");
    setWindowTitle("Test barcode scanner");
    // Held above the window, and holding the input: a test scan must never reach a cart behind it.
    setModal(true);
    resize(520, 400);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(18, 14, 18, 14);
    v->setSpacing(8);
    v->addWidget(label(this, "🔍  Scanner test", 14, true, DARK));
    v->addWidget(label(this, "Click the white box, then scan any barcode.", 10, false, INK));
    m_field = new QLineEdit(this);
    m_field->setObjectName("scanner_field");
    m_field->setFont(ui_font(13, false, true));
    m_field->setStyleSheet("QLineEdit { background: white; }");
    m_field->installEventFilter(this);
    v->addWidget(m_field);
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName("scanner_log");
    m_log->setReadOnly(true);
    m_log->setFont(ui_font(9, false, true));
    v->addWidget(m_log, 1);
    m_verdict = label(this, {}, 10, true);
    m_verdict->setObjectName("scanner_verdict");
    m_verdict->setWordWrap(true);
    verdict("Waiting for a scan…", ORANGE);
    v->addWidget(m_verdict);
    auto* close_btn = new QPushButton("Close", this);
    close_btn->setObjectName("scanner_close");
    // A push button in a QDialog is auto-default unless told otherwise, and an Enter that reached
    // the dialog could then press Close in the middle of a test.
    close_btn->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close_btn);
    v->addLayout(row);
    connect(close_btn, &QPushButton::clicked, this, &QDialog::close);
    m_silence.setSingleShot(true);
    m_silence.setInterval(SILENCE);
    connect(&m_silence, &QTimer::timeout, this, &ScannerTestDialog::check_silence);
    m_silence.start();
    m_field->setFocus();
}

void ScannerTestDialog::verdict(const QString& text, const QString& colour) {
    m_verdict->setText(text);
    m_verdict->setStyleSheet(QString("color: %1; background: transparent;").arg(colour));
}

bool ScannerTestDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            enter();
            return true;  // never typed into the field, and never the dialog's default button
        }
        key(k);
    }
    return QDialog::eventFilter(watched, event);
}

void ScannerTestDialog::key(QKeyEvent* event) {
    const TimePoint now = BarcodeWedge::time_source()();
    m_any_key = true;
    // The pause is measured from the previous key, not from the start of the scan: keys at 0, 20
    // and 40 ms stay together, and one at 700 ms opens a new scan. A pause of exactly 500 ms still
    // continues the old one.
    if (!m_last || now - *m_last > NEW_SCAN_GAP) {
        if (!m_log->toPlainText().isEmpty() && !m_log->toPlainText().endsWith('\n'))
            m_log->insertPlainText("\n");
        m_log->moveCursor(QTextCursor::End);
        m_log->insertPlainText("--- new scan ---\n");
        m_count = 0;
        m_first = now;
    }
    if (!m_first)
        m_first = now;  // the first key after an Enter
    // Updated after the gap test above, which needs the previous key's time.
    m_last = now;
    ++m_count;
    const QString text = event->text();
    // A printable character is shown in quotes, so a space stays visible; a key without one, such
    // as Tab, is shown by its name.
    const QString shown = text.size() == 1 && text.at(0).isPrint()
                              ? "'" + text + "'"
                              : QKeySequence(event->key()).toString(QKeySequence::PortableText);
    m_log->moveCursor(QTextCursor::End);
    m_log->insertPlainText(shown + " ");
}

void ScannerTestDialog::enter() {
    const TimePoint now = BarcodeWedge::time_source()();
    // Fewer than four keys leave the verdict as it was, though the Enter is still logged.
    if (m_first && m_count > 0) {
        // The span runs from the first key to this Enter: thirteen keys in 120 ms pass as a
        // scanner, the same thirteen in 2400 ms get the slow message with 2.4 s.
        const double ms = std::chrono::duration<double, std::milli>(now - *m_first).count();
        if (m_count >= MIN_KEYS && ms <= static_cast<double>(SCANNER_TIME.count()))
            verdict(QString("✅ Scanner works - %1 characters in %2 ms, with an Enter at the end. It will ring up "
                            "sales.")
                        .arg(m_count)
                        .arg(ms, 0, 'f', 0),
                    GREEN);
        else if (m_count >= MIN_KEYS)
            verdict(QString("⚠️ Characters arrived but slowly (%1 s). If you typed that yourself it's fine; if the "
                            "scanner sent it, the app may treat it as typing.")
                        .arg(ms / 1000.0, 0, 'f', 1),
                    ORANGE);
        m_log->moveCursor(QTextCursor::End);
        m_log->insertPlainText("⏎\n");
    }
    // m_last is kept, so a key soon after the Enter adds no new heading; the empty m_first makes
    // key() restart the timing.
    m_count = 0;
    m_first.reset();
    m_field->selectAll();  // the next scan replaces this one
}

void ScannerTestDialog::check_silence() {
    // Arriving keys do not stop the timer, so this flag is what keeps a verdict already shown from
    // being overwritten.
    if (m_any_key)
        return;
    verdict(
        "❌ Nothing received yet. If you have scanned and this stays empty, the computer isn't seeing the scanner "
        "at all - check the cable/pairing, or try the scanner in TextEdit. It is not an app problem.",
        RED);
}

}  // namespace tarvelo::ui
