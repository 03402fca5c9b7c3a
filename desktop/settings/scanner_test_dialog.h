#pragma once

#include <QDialog>
#include <QTimer>
#include <chrono>
#include <optional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tarvelo::ui {

// "Test barcode scanner": tells a scanner that types a code and an Enter within a blink from a person typing.
class ScannerTestDialog : public QDialog {
    Q_OBJECT
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // A key this long after the one before starts a new scan.
    static constexpr std::chrono::milliseconds NEW_SCAN_GAP{500};
    // A scan of at least this many keys, ended by Enter within this time, is a scanner.
    static constexpr int MIN_KEYS = 4;
    static constexpr std::chrono::milliseconds SCANNER_TIME{600};
    // Without any key this long after opening, the scanner is not reaching the computer.
    static constexpr std::chrono::milliseconds SILENCE{12000};

    explicit ScannerTestDialog(QWidget* parent);

    // What the 12-second check does when it fires.
    void check_silence();
    QTimer* silence_timer() { return &m_silence; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void key(QKeyEvent* event);
    void enter();
    void verdict(const QString& text, const QString& colour);

    QLineEdit* m_field;
    QPlainTextEdit* m_log;
    QLabel* m_verdict;
    QTimer m_silence;
    bool m_any_key = false;
    int m_count = 0;
    std::optional<TimePoint> m_first;
    std::optional<TimePoint> m_last;
};

}  // namespace tarvelo::ui
