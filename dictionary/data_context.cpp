/*
 * Gives each execution context its own pair of managers for every catalog file, keyed by the
 * upper-case label, and one storage connection that is opened lazily. Relation rules are attached
 * in a second pass, after every file's managers exist. closeAll unwinds the opens through the
 * relation managers, then forces the files shut, and the destructor runs it.
 */
#include "data_context.h"

#include "dictionary/file_manager.h"
#include "dictionary/file_relations.h"
#include "dictionary/relation_manager.h"
#include "platform/storage_open.h"

namespace corvell {

struct DataContext::Managers {
    // The relation manager is constructed from `file`, so `file` must be declared before
    // `relation`: members are built in declaration order.
    Managers(DataContext& context, LayoutPtr layout) : file(context, std::move(layout)), relation(context, file) {}
    FileManager file;
    RelationManager relation;
};

DataContext::DataContext(const Catalog& catalog, QString dataDir, MessageSink& messages, ConnectionFactory factory)
    : catalog_(catalog), dataDir_(std::move(dataDir)), messages_(messages), factory_(std::move(factory))
{
    // Every file's managers exist from the start; alias files share their base's table.
    for (const LayoutPtr& layout : catalog_.files())
        managers_.insert(layout->label().toUpper(), std::make_shared<Managers>(*this, layout));
    // Each relation manager carries its file's relations, in the catalog's order.
    for (const LayoutPtr& layout : catalog_.files())
        if (!catalog_.relationOrder(layout->label()).isEmpty())
            relation(layout->label()).setRules(std::make_shared<FileRelations>(*this, layout->label()));
}

DataContext::~DataContext() { closeAll(); }

std::unique_ptr<StorageConnection> DataContext::openConnection(Status* status) const
{
    // The factory is chosen the same way as in connection(), but the caller owns this connection;
    // it is never stored in connection_.
    if (factory_)
        return factory_(dataDir_, status);
    return openStorage(dataDir_, status);
}

StorageConnection* DataContext::connection(Status* status)
{
    // Only the first call takes its status from the opener. If opening fails, connection_ stays
    // null and the next call tries again.
    if (!connection_) {
        connection_ = factory_ ? factory_(dataDir_, status) : openStorage(dataDir_, status);
        return connection_.get();
    }
    *status = Status::good();
    return connection_.get();
}

DataContext::Managers& DataContext::managers(QStringView label)
{
    auto it = managers_.find(label.toString().toUpper());
    // With assertions active, a label outside the catalog stops here.
    Q_ASSERT_X(it != managers_.end(), "DataContext", qPrintable(label.toString()));
    return **it;
}

FileManager& DataContext::file(QStringView label) { return managers(label).file; }

RelationManager& DataContext::relation(QStringView label) { return managers(label).relation; }

RecordBuffer& DataContext::buffer(QStringView label) { return managers(label).file.buffer(); }

bool DataContext::has(QStringView label) const { return managers_.contains(label.toString().toUpper()); }

void DataContext::closeAll()
{
    // The loop relies on each relation close lowering the file's open count, so nested opens are
    // undone one by one.
    for (auto& m : managers_)
        while (m->file.openCount() > 0)
            m->relation.close();
    // What is left was opened through a declaration of use alone; its lock goes too.
    for (auto& m : managers_)
        m->file.closeFully();
}

}  // namespace corvell
