// Prepares a data directory the way an installation ships it: the translations
// file exists, empty (the program itself never creates it). Safe to run again.
//
//   corvell-install-data [DATA_DIR]
#include "dictionary/catalog.h"
#include "dictionary/declarations.h"
#include "platform/data_permissions.h"
#include "platform/sqlite_connection.h"
#include "platform/storage_open.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath()).absolutePath();
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "Cannot create the data directory %s\n", qPrintable(dir));
        return 1;
    }
    // The data is readable only by the directory's owner (or its group, when it is group-shared).
    (void)corvell::restrictNewFiles(dir);
    corvell::Status s;
    // On the embedded engine the database file is made here, private to the directory's owner.
    if (corvell::serverSetting(dir).isEmpty())
        s = corvell::createPrivateFile(QDir(dir).filePath(QString::fromLatin1(corvell::SqliteConnection::kDatabaseName)), dir);
    if (!s.ok()) {
        std::fprintf(stderr, "Cannot create the data in %s: %s\n", qPrintable(dir), qPrintable(s.driverText()));
        return 1;
    }
    corvell::Catalog catalog;
    corvell::declareRecords(catalog);
    auto connection = corvell::openStorage(dir, &s);
    if (!connection) {
        std::fprintf(stderr, "Cannot open the data in %s: %s\n", qPrintable(dir), qPrintable(s.driverText()));
        return 1;
    }
    for (const corvell::LayoutPtr& layout : catalog.files()) {
        if (layout->decl().createIfMissing)
            continue;  // the program creates these on first use
        bool exists = false;
        if (!connection->tableExists(*layout, &exists).ok() || (!exists && !connection->createTable(*layout).ok())) {
            std::fprintf(stderr, "Cannot create %s in %s\n", qPrintable(layout->label()), qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
