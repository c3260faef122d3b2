#include "tools/install/data_preparation.h"

#include "dictionary/catalog.h"
#include "dictionary/declarations.h"
#include "platform/data_permissions.h"
#include "platform/sqlite_connection.h"
#include "platform/storage_open.h"

#include <QDir>

namespace corvell {

bool prepareDataDirectory(const QString& dirPath, QString* why)
{
    const QString dir = QDir(dirPath).absolutePath();
    if (!QDir().mkpath(dir)) {
        *why = QStringLiteral("Cannot create the data directory %1").arg(dir);
        return false;
    }
    // The data is readable only by the directory's owner (or its group, when it is group-shared).
    (void)restrictNewFiles(dir);
    Status s;
    // On the embedded engine the database file is made here, private to the directory's owner.
    if (serverSetting(dir).isEmpty())
        s = createPrivateFile(QDir(dir).filePath(QString::fromLatin1(SqliteConnection::kDatabaseName)), dir);
    if (!s.ok()) {
        *why = QStringLiteral("Cannot create the data in %1: %2").arg(dir, s.driverText());
        return false;
    }
    Catalog catalog;
    declareRecords(catalog);
    auto connection = openStorage(dir, &s);
    if (!connection) {
        *why = QStringLiteral("Cannot open the data in %1: %2").arg(dir, s.driverText());
        return false;
    }
    for (const LayoutPtr& layout : catalog.files()) {
        if (layout->decl().createIfMissing)
            continue;  // the program creates these on first use
        bool exists = false;
        if (!connection->tableExists(*layout, &exists).ok() || (!exists && !connection->createTable(*layout).ok())) {
            *why = QStringLiteral("Cannot create %1 in %2").arg(layout->label(), dir);
            return false;
        }
    }
    return true;
}

}  // namespace corvell
