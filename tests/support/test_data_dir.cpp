#include "test_data_dir.h"

#include <QDir>

namespace corvell::test {

TestDataDir::TestDataDir() : previous_(QDir::currentPath())
{
    QDir::setCurrent(dir_.path());
}

TestDataDir::~TestDataDir() { QDir::setCurrent(previous_); }

}  // namespace corvell::test
