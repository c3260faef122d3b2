// RecordBuffer: the values of one record of one file, held per context.
// Each field is assigned by its type's rules: strings cut to their size with
// trailing spaces dropped, decimals rounded half away from zero. A value the
// field cannot hold as itself is refused, never stored as another value.
// Memos are held beside the fields.
#pragma once

#include "platform/decimal.h"
#include "platform/record_layout.h"

#include <QVariant>
#include <memory>
#include <vector>

#ifndef NDEBUG
#include <QThread>
#include <atomic>
#endif

Q_DECLARE_METATYPE(corvell::Decimal)

namespace corvell {

class RecordBuffer {
public:
    explicit RecordBuffer(LayoutPtr layout);
    // A record none of whose cells is read yet: each reads as blank until set.
    // A list's narrow row starts so, as making and copying a blank value per
    // column costs more than reading the few columns it shows.
    // With a `cellMap` (the map that cellMapFor() made of the columns a list
    // reads) it holds cells for those columns only: a narrow row then makes,
    // copies and frees a cell per column it shows instead of one per column of
    // the file. Setting any other cell widens it to a cell per column first.
    // Reading a column the map gives no cell reads blank; debug builds warn
    // of it once per map and column, as a list's columns that forgot one show
    // a blank that is not the record's value.
    struct CellMap {
        std::vector<int> at;  // column -> its cell, -1 for a column without one
        int cells = 0;
#ifndef NDEBUG
        mutable std::vector<std::atomic<bool>> told;  // column -> warned of already
#endif
    };
    using CellMapPtr = std::shared_ptr<const CellMap>;
    static RecordBuffer unread(LayoutPtr layout, CellMapPtr cellMap = nullptr);
    // The map giving each of `columns` a cell.
    static CellMapPtr cellMapFor(const RecordLayout& layout, const std::vector<int>& columns);

    const RecordLayout& layout() const { return *layout_; }
    const LayoutPtr& layoutPtr() const { return layout_; }

    // Zeroes every number and blanks every text and memo.
    void clear();

    // The natural value of a field: qlonglong for integer and date fields,
    // double for REAL, Decimal for DECIMAL, QString for text and groups.
    QVariant value(int field, int element = 0) const;
    QVariant value(QStringView name, int element = 0) const;
    long long integer(int field, int element = 0) const;   // text is read as a number (0 if not one)
    double real(int field, int element = 0) const;
    Decimal decimal(int field, int element = 0) const;
    QString text(int field, int element = 0) const;         // numbers as plain decimal text

    // Assigns by the field's rules. Returns false, keeping the old value, when
    // the field cannot hold the value:
    // - a number outside an integer field's range (BYTE 0 to 255, SHORT and
    //   LONG/DATE their signed 16 and 32 bits; a fraction is cut toward zero),
    // - a decimal that needs more digits than its DECIMAL(d,p) after rounding
    //   (a double counts as its shortest text, rounded once, as typed text is),
    // - a number (not text) whose text is longer than a STRING or CSTRING field,
    // - text that is not a number for a number field (blank text is zero; a
    //   REAL also reads an exponent, "1.5e3"),
    // - NaN, infinity or an overflowed Decimal, for any field.
    // A group takes all its members or none. `why`, when given, receives the
    // reason of a refusal ("256 does not fit a BYTE field (0 to 255)").
    [[nodiscard]] bool setValue(int field, const QVariant& value, int element = 0, QString* why = nullptr);
    [[nodiscard]] bool setValue(QStringView name, const QVariant& value, int element = 0, QString* why = nullptr);

    // An unread record holds no memo slots until one is set: each reads as blank.
    QString memo(int memo) const { return size_t(memo) < memos_.size() ? memos_[memo] : QString(); }
    void setMemo(int memo, const QString& text);

    // Raw column values as the storage keeps them (integer units for decimals).
    const QVariant& cell(int column) const
    {
        checkThread();
        const int at = cellMap_ ? cellMap_->at[size_t(column)] : column;
        if (at < 0) {
#ifndef NDEBUG
            warnUncarried(column);
#endif
            return blankCell(column);
        }
        const QVariant& v = cells_[size_t(at)];
        if (v.isValid())
            return v;
        return stored_.isEmpty() ? blankCell(column) : storedCell(column, at);
    }
    void setCell(int column, QVariant value) { cellFor(column) = std::move(value); }
    // setCell() of a text cell, the string moved in rather than copied (a page sets many).
    void setText(int column, QString&& text)
    {
        static const QVariant emptyText{QString()};
        QVariant& cell = cellFor(column);
        if (cell.metaType() != emptyText.metaType())
            cell = emptyText;
        cell.setValue(std::move(text));
    }
    // Text cells as the storage holds them (UTF-8), each made a string only when
    // it is first read: a page read ahead of the screen costs one buffer per
    // record instead of a string per text. Pairs of a column (not yet set,
    // with a cell of its own) and its text. Refused (false, the record as it
    // was) when the record holds stored texts already or one of the columns
    // holds a value: the later texts would hide or drop what it holds.
    using StoredText = std::pair<int, QByteArrayView>;
    [[nodiscard]] bool setStoredTexts(const std::vector<StoredText>& texts);

    bool operator==(const RecordBuffer& other) const;

private:
    // A record is used by one thread: cell() makes strings in place. Debug
    // builds check it, the first thread to use a record owning it; a copy
    // belongs to the thread that first uses the copy.
#ifndef NDEBUG
    struct Owner {
        Owner() = default;
        Owner(const Owner&) {}
        Owner& operator=(const Owner&) { return *this; }
        mutable std::atomic<Qt::HANDLE> thread{nullptr};
    };
    Owner owner_;
    void checkThread() const;
    void warnUncarried(int column) const;
#else
    void checkThread() const {}
#endif
    struct Unread {};
    RecordBuffer(LayoutPtr layout, Unread, CellMapPtr cellMap = nullptr);
    int width(int field) const;  // characters a field takes in its group's text
    static QVariant blank(const FieldDecl& field);
    const QVariant& blankCell(int column) const;  // the blank an unread cell reads as
    // The cell of `column` to write, widening a mapped record first when it has none.
    QVariant& cellFor(int column)
    {
        checkThread();
        if (!stored_.isEmpty())
            decodeStored();  // a write may leave a cell invalid, which must then read blank
        if (cellMap_) {
            if (const int at = cellMap_->at[size_t(column)]; at >= 0)
                return cells_[size_t(at)];
            widen();
        }
        return cells_[size_t(column)];
    }
    void widen();  // a cell per column, each keeping its value
    // cell() of stored text not yet made a string (or blank, when cell `at` has none).
    const QVariant& storedCell(int column, int at) const;
    // Makes every stored text a string, so that cells_ holds every value.
    void decodeStored() const;

    LayoutPtr layout_;
    CellMapPtr cellMap_;  // null: cells_ holds a cell per column
    // Made strings as they are read (cell() is const; a record is used by one thread).
    mutable std::vector<QVariant> cells_;
    // Stored texts: for each cell its text's offset and length (two ints, 0
    // length for none), then the texts. Empty when there are none left.
    mutable QByteArray stored_;
    std::vector<QString> memos_;
};

// Plain decimal text of a number when the text holds nothing else; 0 otherwise
// (and for a number beyond a long long).
long long numberFromText(QStringView text);

}  // namespace corvell
