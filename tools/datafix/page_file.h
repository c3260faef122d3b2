// PageFile: a database file read page by page, by the file's own layout
// rather than through the database engine, so that the records of a table
// can be read from its leaf pages when the pages above them are damaged.
// Every read is bounds-checked: a damaged page yields "not readable", never a
// read outside it. Read-only; one thread at a time.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace corvell::datafix {

// One stored value of a record, as the file holds it.
struct StoredValue {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    long long integer = 0;
    double real = 0;
    QByteArray bytes;  // Text (as stored, not yet checked as UTF-8) and Blob
};

// One cell of a table's leaf page.
struct LeafCell {
    long long rowid = 0;
    bool whole = false;               // the payload was read in full and decoded as a record
    std::vector<StoredValue> values;  // the record's columns, when whole
};

// A b-tree page's kind (its first header byte).
enum class PageKind : uint8_t { IndexInterior = 2, TableInterior = 5, IndexLeaf = 10, TableLeaf = 13 };

class PageFile {
public:
    // Opens `path` and reads its header; nullopt (with `why`) when the file is
    // too short or its page size cannot be read. With `pageSize` the header is
    // not read: the pages are taken to be that size, with no reserved bytes.
    static std::optional<PageFile> open(const QString& path, QString* why, int pageSize = 0);

    int pageSize() const { return pageSize_; }
    long long pageCount() const { return pageCount_; }
    bool valid(long long page) const { return page >= 1 && page <= pageCount_; }

    // The b-tree kind of `page`; nullopt when the page is no b-tree page.
    std::optional<PageKind> kind(long long page) const;

    // An interior table page's children with the largest identity each holds
    // (the right-most child's is nullopt); nullopt when the page is not a
    // readable interior table page (its keys must rise).
    struct Child {
        long long page = 0;
        std::optional<long long> upTo;
    };
    std::optional<std::vector<Child>> tableChildren(long long page) const;
    // The children of an interior index page; nullopt when it is not one.
    std::optional<std::vector<long long>> indexChildren(long long page) const;

    // The cells of a table leaf page, each decoded when it can be; nullopt
    // when the page is not a table leaf or its cell list leaves the page.
    // `columns` is the most columns a record may have.
    std::optional<std::vector<LeafCell>> leafCells(long long page, int columns) const;

    // The pages on the free list, as far as it can be followed.
    std::vector<long long> freePages() const;

private:
    PageFile() = default;
    const uchar* page(long long page) const;  // null when out of the file
    int headerOffset(long long page) const { return page == 1 ? 100 : 0; }
    bool readPayload(long long page, int cellAt, long long payloadSize, QByteArray* payload) const;

    std::shared_ptr<QFile> file_;  // mapped whole while the object lives
    const uchar* data_ = nullptr;
    int pageSize_ = 0;
    int usable_ = 0;
    long long pageCount_ = 0;
};

// Decodes a record's payload into at most `columns` values; false when it is
// not a well-formed record.
bool decodeRecord(const QByteArray& payload, int columns, std::vector<StoredValue>* values);

}  // namespace corvell::datafix
