// RecordLayout: a FileDecl compiled for fast access: columns (one per field,
// one per array element), name lookup without regard to case, key component
// columns, memo columns. Built once per declaration and shared, read-only, by
// every context and connection.
#pragma once

#include "platform/record_decl.h"

#include <QHash>
#include <memory>
#include <vector>

namespace corvell {

struct ColumnInfo {
    int field = -1;           // index into FileDecl::fields
    int element = 0;          // array element (0 for a plain field)
    QString sqlName;          // column name in the table, unique within it
};

struct KeyInfo {
    std::vector<int> columns; // columns of the components in key order
    std::vector<bool> nocase; // per component: compared without regard to case
};

class RecordLayout : public std::enable_shared_from_this<RecordLayout> {
public:
    explicit RecordLayout(FileDecl decl);
    static std::shared_ptr<const RecordLayout> make(FileDecl decl);

    const FileDecl& decl() const { return decl_; }
    const QString& label() const { return decl_.label; }
    QString tableName() const { return decl_.tableName(); }

    int fieldCount() const { return int(decl_.fields.size()); }
    const FieldDecl& field(int index) const { return decl_.fields[index]; }
    // -1 when there is no such field; "cst:no" finds "CST:NO".
    int fieldIndex(QStringView name) const;
    // The first column of a field (its element 0); -1 for a group.
    int columnOf(int field, int element = 0) const;
    // Group members: [first, last) field indexes.
    std::pair<int, int> groupRange(int field) const;

    int columnCount() const { return int(columns_.size()); }
    const ColumnInfo& column(int index) const { return columns_[index]; }

    int memoCount() const { return int(decl_.memos.size()); }
    int memoIndex(QStringView name) const;
    QString memoSqlName(int memo) const;

    int keyCount() const { return int(decl_.keys.size()); }
    int keyIndex(QStringView name) const;
    const KeyInfo& key(int index) const { return keys_[index]; }
    int primaryKey() const { return primaryKey_; }   // -1 when the file has none
    int numberedKey() const { return numberedKey_; } // -1 when the file numbers nothing

private:
    FileDecl decl_;
    std::vector<ColumnInfo> columns_;
    std::vector<int> firstColumn_;      // per field; -1 for groups
    std::vector<KeyInfo> keys_;
    QHash<QString, int> fieldByName_;   // upper-case name -> field
    int primaryKey_ = -1;
    int numberedKey_ = -1;
};

using LayoutPtr = std::shared_ptr<const RecordLayout>;

// The bare name of a field, memo or key without its prefix: "CST:NO" -> "NO".
QString bareName(QStringView name);

}  // namespace corvell
