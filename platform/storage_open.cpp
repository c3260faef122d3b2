/*
 * Reads the data directory's trimmed server setting and opens the server database when it is set,
 * or the embedded database when it is empty.
 */
#include "storage_open.h"

#include "platform/pg_connection.h"
#include "platform/settings_store.h"
#include "platform/sqlite_connection.h"

#include <QDir>

namespace corvell {

QString serverSetting(const QString& dataDir)
{
    const SettingsStore settings(QDir(dataDir).filePath(QString::fromLatin1(SettingsStore::kDefaultPath)));
    return settings.value(QString::fromLatin1(kStorageSection), QString::fromLatin1(kServerKey)).trimmed();
}

QString serverPlace(const QString& dataDir)
{
    const QString setting = serverSetting(dataDir);
    // Only a non-empty setting is handed to placeOf; the embedded database has no place.
    return setting.isEmpty() ? QString() : pg::Session::placeOf(setting);
}

std::unique_ptr<StorageConnection> openStorage(const QString& dataDir, Status* status)
{
    const QString setting = serverSetting(dataDir);
    if (setting.isEmpty())
        return SqliteConnection::open(dataDir, status);
    return PgConnection::open(setting, dataDir, status);
}

}  // namespace corvell
