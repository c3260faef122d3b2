// Makes a data directory's user list look as a list made before the named
// tasks did: nothing records that the tasks were given, so the next open of
// the list gives them to everyone who had "Access". On either engine.
#pragma once

#include "platform/login_store.h"
#include "platform/pg_session.h"
#include "tests/support/test_data_dir.h"

#include <QDir>
#include <QTest>
#include <sqlite3.h>

namespace corvell::test {

inline void forgetTasksGiven(const TestDataDir& dir)
{
    if (TestDataDir::serverRun()) {
        Status s;
        pg::Session db = pg::Session::connect(dir.server(), &s);
        QVERIFY2(s.ok(), qPrintable(s.text()));
        QVERIFY(db.exec(QStringLiteral("DROP TABLE \"_login_conversions\"")).ok());
        return;
    }
    sqlite3* db = nullptr;
    const QByteArray path = QDir(dir.path()).filePath(LoginStore::kFileName).toUtf8();
    QCOMPARE(sqlite3_open(path.constData(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, "DROP TABLE conversions", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

}  // namespace corvell::test
