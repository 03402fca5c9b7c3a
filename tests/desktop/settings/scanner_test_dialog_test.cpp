/*
 * Types into the scanner test dialog with simulated keys and checks its verdict, its key log and
 * its warning about silence. Time comes from a fake clock that type() moves forward before each
 * key, so the durations in the verdicts are exact and no test has to wait. Window installs that
 * clock for one dialog and puts the real one back at the end.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "desktop/desktop_test.h"
#include "pos/barcode_wedge.h"
#include "settings/scanner_test_dialog.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;
using std::chrono::milliseconds;

namespace {

// A global, so that the capture-free function given to the time source can read it.
std::chrono::steady_clock::time_point g_now;

// Types text into the field one key at a time, `gap` apart on the fake clock, then Enter.
void type(QLineEdit* field, const QString& text, milliseconds gap, bool enter = true) {
    // The clock moves before each key, the first included. From first key to Enter is therefore
    // the number of characters times the gap: 5 characters at 120 ms make 600 ms.
    for (QChar ch : text) {
        g_now += gap;
        QTest::keyClick(field, ch.toLatin1());
    }
    if (enter) {
        g_now += gap;
        QTest::keyClick(field, Qt::Key_Return);
    }
}

}  // namespace

class ScannerTestDialogTest : public QObject {
    Q_OBJECT

    struct Window {
        DesktopDb env;
        ScannerTestDialog dialog{nullptr};
        QLineEdit* field;
        Window() {
            // Every window starts from the same instant, whatever the previous one added to the
            // clock.
            g_now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
            BarcodeWedge::time_source() = [] { return g_now; };
            field = child<QLineEdit>(&dialog, "scanner_field");
        }
        ~Window() {
            // The time source outlives this window, so leaving the fake one in place would freeze
            // the clock for whatever runs next.
            BarcodeWedge::time_source() = [] { return std::chrono::steady_clock::now(); };
        }
        QString verdict() { return child<QLabel>(&dialog, "scanner_verdict")->text(); }
        QString log() { return child<QPlainTextEdit>(&dialog, "scanner_log")->toPlainText(); }
    };

private slots:
    void window() {
        Window w;
        QCOMPARE(w.dialog.windowTitle(), QString("Test barcode scanner"));
        QCOMPARE(w.dialog.size(), QSize(520, 400));
        QCOMPARE(w.verdict(), QString("Waiting for a scan…"));
        QVERIFY(w.dialog.isModal());
        // Only the interval is checked here; the tests on silence call the timer's check directly
        // instead of waiting 12 seconds.
        QCOMPARE(w.dialog.silence_timer()->interval(), 12000);
    }

    void verdicts() {
        const QString green13 =
            "✅ Scanner works - 13 characters in 65 ms, with an Enter at the end. It will ring up sales.";
        struct Case {
            QString typed;
            int gap_ms;
            QString verdict;
        };
        // The limit lies between 120 and 121 ms per character: 5 x 120 = 600 ms passes, 5 x 121 =
        // 605 ms is slow and shown rounded as 0.6 s. Four characters are enough for a verdict;
        // three leave the waiting text as it was.
        const Case cases[] = {
            // 13 keys 5 ms apart and the Enter 5 ms later: 65 ms from the first key to the Enter.
            {"5000000000123", 5, green13},
            {"12345", 120,
             "✅ Scanner works - 5 characters in 600 ms, with an Enter at the end. It will ring up sales."},
            {"1234", 500,
             "⚠️ Characters arrived but slowly (2.0 s). If you typed that yourself it's fine; if the scanner sent "
             "it, "
             "the app may treat it as typing."},
            {"12345", 121,
             "⚠️ Characters arrived but slowly (0.6 s). If you typed that yourself it's fine; if the scanner sent "
             "it, "
             "the app may treat it as typing."},
            {"123", 5, "Waiting for a scan…"},
        };
        for (const auto& c : cases) {
            // A new window for each row, since a verdict stays until another scan replaces it.
            Window w;
            type(w.field, c.typed, milliseconds(c.gap_ms));
            QCOMPARE(w.verdict(), c.verdict);
        }
    }

    void the_log_and_a_new_scan() {
        Window w;
        type(w.field, "ab", milliseconds(10), false);
        g_now += milliseconds(10);
        // Shift is logged as a key but adds no text, which is why the field still reads "ab"
        // afterwards.
        QTest::keyClick(w.field, Qt::Key_Shift);
        g_now += milliseconds(10);
        QTest::keyClick(w.field, Qt::Key_Return);
        QCOMPARE(w.log(), QString("--- new scan ---\n'a' 'b' Shift ⏎\n"));
        QVERIFY(w.field->text() == "ab");
        // Within half a second of the last key: the same scan's line, the count starting again.
        type(w.field, "1234", milliseconds(100));
        QCOMPARE(w.log(), QString("--- new scan ---\n'a' 'b' Shift ⏎\n'1' '2' '3' '4' ⏎\n"));
        // 4 x 100 = 400 ms: the keys before the previous Enter are counted neither in the number
        // nor in the time.
        QVERIFY(w.verdict().startsWith("✅ Scanner works - 4 characters in 400 ms"));
        // Later: a new scan.
        g_now += milliseconds(2000);
        type(w.field, "9", milliseconds(1));
        QVERIFY(w.log().endsWith("⏎\n--- new scan ---\n'9' ⏎\n"));
        QVERIFY(w.verdict().startsWith("✅ Scanner works - 4 characters"));  // fewer than 4 keys change nothing
    }

    void nothing_received_in_twelve_seconds() {
        const QString red =
            "❌ Nothing received yet. If you have scanned and this stays empty, the computer isn't "
            "seeing the scanner at all - check the cable/pairing, or try the scanner in TextEdit. It "
            "is not an app problem.";
        {
            Window w;
            w.dialog.check_silence();
            QCOMPARE(w.verdict(), red);
        }
        {
            Window w;
            type(w.field, "5000000000123", milliseconds(5));
            // Once keys have arrived, the check on silence must leave the verdict alone.
            w.dialog.check_silence();
            QVERIFY(w.verdict().startsWith("✅ Scanner works - 13 characters"));
        }
    }
};

TARVELO_DESKTOP_TEST(ScannerTestDialogTest);

}  // namespace tarvelo::testing

#include "scanner_test_dialog_test.moc"
