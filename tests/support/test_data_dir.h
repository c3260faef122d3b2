// TestDataDir: a fresh temporary data directory for one test, made the
// working directory while it lives (the data directory is the working directory).
// In a server run (CORVELL_TEST_ENGINE=postgres, the CTest label "postgres") it
// also gets a fresh database of its own on the test cluster (cluster() below),
// named in the directory's Corvell.INI, and dropped again when the directory goes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace corvell::test {

class TestDataDir {
public:
    // In a server run without a cluster, or when the database cannot be
    // made, the test process stops with a message (a server test never passes
    // on the embedded engine by accident).
    TestDataDir();
    ~TestDataDir();
    TestDataDir(const TestDataDir&) = delete;
    TestDataDir& operator=(const TestDataDir&) = delete;

    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    // The connection string of this directory's server database, as written in
    // its Corvell.INI; empty on the embedded engine.
    QString server() const { return server_; }
    // The name of this directory's server database; empty on the embedded engine.
    QString databaseName() const { return database_; }

    // True when this test process runs on the server (CORVELL_TEST_ENGINE=postgres).
    static bool serverRun();
    // The test cluster's connection string: CORVELL_TEST_PG when set, else the
    // line of the file CORVELL_TEST_PG_FILE names (written by CTest's fixture);
    // empty when neither names one.
    static QByteArray cluster();

private:
    QTemporaryDir dir_;
    QString previous_;
    QString database_;
    QString server_;
};

}  // namespace corvell::test
