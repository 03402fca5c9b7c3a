#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace tarvelo::ui {

// One running copy of the program per database file: two copies on one file would each keep their own basket
// and settings cache and write over each other's work. The copy that holds the file listens for later ones,
// which ask it to come to the front and then end.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& db_path, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this copy now holds the file. False when another running copy holds it; that copy has been
    // asked to come to the front.
    bool claim();
    // Lets go of the file, as before a relaunch replaces this program with a fresh start of itself.
    void release();
    bool holds() const { return m_server != nullptr; }

    // The same file reached by another spelling of its path gives the same key.
    static QString key_for(const QString& db_path);
    // The copy this process holds, if any.
    static SingleInstance*& current();

signals:
    void raise_requested();

private:
    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

}  // namespace tarvelo::ui
