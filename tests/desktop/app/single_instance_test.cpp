#include <QDir>
#include <QSignalSpy>

#include "app/single_instance.h"
#include "desktop/desktop_test.h"

namespace tarvelo::testing {

using namespace tarvelo::ui;

// Two copies of the program on one database file would each keep their own basket and write over each other's
// work: the second start asks the first to come to the front and ends.
class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void one_copy_per_database_file() {
        DesktopDb env;
        const QString db = QString::fromStdString(env.db.string());
        const QString other_db = QString::fromStdString((env.dir / "other.db").string());

        SingleInstance first(db);
        QVERIFY(first.claim());
        QVERIFY(first.holds());
        QSignalSpy raised(&first, &SingleInstance::raise_requested);

        // The same file, spelt another way.
        const QString same = QString::fromStdString((env.dir / "app" / ".." / "shop.db").string());
        QCOMPARE(SingleInstance::key_for(same), SingleInstance::key_for(db));
        SingleInstance second(same);
        QVERIFY(!second.claim());
        QVERIFY(!second.holds());
        QTRY_COMPARE_WITH_TIMEOUT(raised.size(), 1, 10000);

        // Another business's file runs a copy of its own.
        QVERIFY(SingleInstance::key_for(other_db) != SingleInstance::key_for(db));
        SingleInstance other(other_db);
        QVERIFY(other.claim());

        // Once the first lets go (a relaunch), a new start holds the file.
        first.release();
        SingleInstance third(db);
        QVERIFY(third.claim());
        SingleInstance fourth(db);
        QVERIFY(!fourth.claim());
    }
};

TARVELO_DESKTOP_TEST(SingleInstanceTest);

}  // namespace tarvelo::testing

#include "single_instance_test.moc"
