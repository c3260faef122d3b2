// RecordCheck: whether a record read from a damaged file can be trusted. Its
// text must be UTF-8, each value must fit its field as the file's layout
// declares it (ranges of numbers, lengths of text), each case-folded key
// column must agree with its field, and every key of the file that could be
// read whole must hold the record's entry. Damage that garbles a record
// without breaking the page's structure is caught here. Read-only once built.
#pragma once

#include "page_salvage.h"
#include "platform/record_decl.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace corvell::datafix {

class RecordCheck {
public:
    // `columns`: the table's columns as the records hold them; `layout`: the
    // file's declared fields and memos, when the example file books them.
    RecordCheck(const QStringList& columns, const std::optional<FileDecl>& layout);

    // A key read whole: `keyColumns` are its columns (places in `columns`), and
    // `entries` every entry it holds, made with entryOf().
    void addKey(const QString& name, const std::vector<int>& keyColumns, QSet<QByteArray> entries);

    // Why the record is not to be trusted; empty when it is sound.
    QString doubt(const PageRecord& record) const;

    // A key entry: the values at `keyColumns`, then the identity.
    static QByteArray entryOf(const std::vector<StoredValue>& values, const std::vector<int>& keyColumns, long long id);

private:
    struct Rule {
        int column = -1;
        QString field;              // the field or memo, as messages name it
        FieldType type = FieldType::Long;
        int size = 0;               // text: most characters; decimal: digits in all
        bool memo = false;
    };
    struct Key {
        QString name;
        std::vector<int> columns;
        QSet<QByteArray> entries;
    };
    QStringList columns_;
    std::vector<Rule> rules_;
    std::vector<std::pair<int, int>> folds_;  // (folded column, its field's column)
    std::vector<Key> keys_;
};

}  // namespace corvell::datafix
