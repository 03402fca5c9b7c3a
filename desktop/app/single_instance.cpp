#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace tarvelo::ui {

namespace {

constexpr const char* RAISE = "raise\n";
constexpr int ASK_MS = 1000;

}  // namespace

SingleInstance::SingleInstance(const QString& db_path, QObject* parent) : QObject(parent), m_key(key_for(db_path)) {}

SingleInstance::~SingleInstance() {
    release();
}

SingleInstance*& SingleInstance::current() {
    static SingleInstance* one = nullptr;
    return one;
}

QString SingleInstance::key_for(const QString& db_path) {
    const QFileInfo file(db_path);
    // The file may not exist yet on a first start; its folder does once the data location is settled.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    const QString where = (folder.isEmpty() ? file.absolutePath() : folder) + "/" + file.fileName();
    const QByteArray digest = QCryptographicHash::hash(where.toUtf8(), QCryptographicHash::Sha256).toHex();
    return "tarvelo-" + QString::fromLatin1(digest.left(24));
}

bool SingleInstance::claim() {
    if (m_server)
        return true;
    auto lock = std::make_unique<QLockFile>(QDir(QDir::tempPath()).filePath(m_key + ".lock"));
    lock->setStaleLockTime(0);  // a running holder is never taken over because its lock is old
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) {
            QLocalSocket other;
            other.connectToServer(m_key);
            if (other.waitForConnected(ASK_MS)) {
                other.write(RAISE);
                other.waitForBytesWritten(ASK_MS);
                other.disconnectFromServer();
            }
            return false;
        }
        // The lock cannot be made at all (no temporary folder): run rather than refuse to start.
    }
    auto* server = new QLocalServer(this);
    QLocalServer::removeServer(m_key);  // a socket left behind by a copy that crashed
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_key)) {
        delete server;
        server = nullptr;
    }
    if (server)
        connect(server, &QLocalServer::newConnection, this, [this, server] {
            while (QLocalSocket* peer = server->nextPendingConnection()) {
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    if (peer->readAll().contains("raise"))
                        emit raise_requested();
                });
            }
        });
    m_lock = std::move(lock);
    m_server = server ? server : new QLocalServer(this);
    if (!current())
        current() = this;
    return true;
}

void SingleInstance::release() {
    if (current() == this)
        current() = nullptr;
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

}  // namespace tarvelo::ui
