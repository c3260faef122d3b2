// RecordCheck: whether a record read from a damaged file can be trusted. Its
// text must be UTF-8, each value must fit its field as the file's layout
// declares it (ranges of numbers, lengths of text), each case-folded key
// column must agree with its field, and every key of the file that could be
// read whole must hold the record's entry. Damage that garbles a record
// without breaking the page's structure is caught here. Read-only once built.
#pragma once

#include "page_salvage.h"
#include "platform/record_decl.h"

#include <functional>
#include <optional>

namespace corvell::datafix {

class RecordCheck {
public:
    // `columns`: the table's columns as the records hold them; `layout`: the
    // file's declared fields and memos, when the example file books them.
    RecordCheck(const QStringList& columns, const std::optional<FileDecl>& layout);

    // Whether a key holds the record's entry; nullopt when it cannot tell.
    using KeyProbe = std::function<std::optional<bool>(const PageRecord& record)>;
    // A key that could be read whole, asked about every record.
    void addKey(const QString& name, KeyProbe holds);

    // Why the record is not to be trusted; empty when it is sound.
    QString doubt(const PageRecord& record) const;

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
        KeyProbe holds;
    };
    QStringList columns_;
    std::vector<Rule> rules_;
    std::vector<std::pair<int, int>> folds_;  // (folded column, its field's column)
    std::vector<Key> keys_;
};

}  // namespace corvell::datafix
