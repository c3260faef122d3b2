// KeyedSource: a browse's rows in the order of one key of its file (or in
// storage order), optionally limited to the records whose leading key
// components hold given values (a child list in a form). Reads keyset pages
// through the file manager: never more than the rows asked for, and of each row
// only the columns the list needs when it names them. Its locator
// compares text without regard to case even where the key does not.
#pragma once

#include "framework/browse/row_source.h"

namespace corvell {

class FileManager;

class KeyedSource final : public RowSource {
public:
    // `key` -1 is storage order. `range`: raw cells the key's first components must hold.
    // `columns`: the layout columns each row carries (the key's always); empty: whole records.
    KeyedSource(FileManager& file, int key, std::vector<QVariant> range = {}, std::vector<int> columns = {});

    Status read(Direction direction, const ListRow* from, int n, std::vector<ListRow>* rows) override;
    Status seekText(const QString& text, int n, std::vector<ListRow>* rows) override;
    Status seekRecord(const RecordBuffer& record, long long id, int n, std::vector<ListRow>* rows) override;
    Status seekFraction(double fraction, int n, std::vector<ListRow>* rows) override;
    double fractionOf(const ListRow& row) override;
    Status prepare() override;

    int key() const { return key_; }
    const std::vector<QVariant>& range() const { return range_; }

private:
    // A place in the order: the range, `first` for the first free component, and the
    // lowest (or highest) value for every component after it.
    KeyPosition place(const QVariant* first, bool high) const;
    double freeValueOf(const ListRow& row) const;
    Status readFrom(Direction direction, const KeyPosition* from, bool inclusive, int n, std::vector<ListRow>* rows);
    bool inRange(const RecordBuffer& record) const;

    FileManager& file_;
    int key_;
    std::vector<QVariant> range_;
    std::vector<int> columns_;
    int freeColumn_ = -1;         // column of the first component after the range; -1: the identity
    bool freeNocase_ = false;
    bool freeText_ = false;
    double low_ = 0, high_ = 0;   // values of the first free component at both ends
};

}  // namespace corvell
