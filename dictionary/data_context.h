// DataContext: everything one execution context owns of the data: its own
// storage connection and, for every file of the catalog, its own file manager
// (buffer, open count, position) and relation manager. Nothing here is shared
// with another context; only the data on disk is. Use it from its own context only.
#pragma once

#include "dictionary/catalog.h"
#include "dictionary/level.h"
#include "platform/message_sink.h"
#include "platform/storage_connection.h"

#include <QHash>
#include <functional>
#include <memory>

namespace corvell {

class FileManager;
class RelationManager;

class DataContext {
public:
    // Opens storage connections for this context; the default is openStorage(), the
    // engine the data directory's settings name.
    using ConnectionFactory = std::function<std::unique_ptr<StorageConnection>(const QString& dataDir, Status*)>;

    DataContext(const Catalog& catalog, QString dataDir, MessageSink& messages,
                ConnectionFactory factory = {});
    ~DataContext();
    DataContext(const DataContext&) = delete;
    DataContext& operator=(const DataContext&) = delete;

    const Catalog& catalog() const { return catalog_; }
    const QString& dataDir() const { return dataDir_; }
    MessageSink& messages() { return messages_; }

    // The connection, opened on first use; nullptr (status set) when the storage cannot be opened.
    StorageConnection* connection(Status* status);
    // A further connection of the same kind, owned by the caller, for work done off
    // this context's thread (a list's whole-file sort); nullptr (status set) on failure.
    std::unique_ptr<StorageConnection> openConnection(Status* status) const;

    // This context's managers of a file. requires: the label is in the catalog.
    FileManager& file(QStringView label);
    RelationManager& relation(QStringView label);
    RecordBuffer& buffer(QStringView label);
    bool has(QStringView label) const;

    // Closes every file this context opened, directly or on first use through a
    // relation, and gives back their locks (when the context ends).
    void closeAll();

private:
    struct Managers;
    Managers& managers(QStringView label);

    const Catalog& catalog_;
    QString dataDir_;
    MessageSink& messages_;
    ConnectionFactory factory_;
    std::unique_ptr<StorageConnection> connection_;
    QHash<QString, std::shared_ptr<Managers>> managers_;  // upper-case label
};

}  // namespace corvell
