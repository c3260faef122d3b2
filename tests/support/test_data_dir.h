// TestDataDir: a fresh temporary data directory for one test, made the
// working directory while it lives (the data directory is the working directory).
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace corvell::test {

class TestDataDir {
public:
    TestDataDir();
    ~TestDataDir();
    TestDataDir(const TestDataDir&) = delete;
    TestDataDir& operator=(const TestDataDir&) = delete;

    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

}  // namespace corvell::test
