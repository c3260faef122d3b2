/*
 * Reads a database file by its own on-disk layout rather than through the engine: open maps the
 * whole file and takes the page size and usable size from header bytes 16 and 20, and every other
 * method then reads pages from that mapping. kind classifies a page by its b-tree header byte;
 * tableChildren and indexChildren turn interior cells into child lists; leafCells takes each
 * cell's rowid and payload, following overflow pages, and decodeRecord splits the payload into
 * values. freePages follows the free-list trunks. Each offset is checked against usable_ and each
 * page number against pageCount_ before it is read.
 */
#include "page_file.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <set>

namespace corvell::datafix {

namespace {

constexpr int kLeafHeader = 8;       // a leaf page's header
constexpr int kInteriorHeader = 12;  // an interior page's, with its right-most child

// Big-endian reads; be32 joins two 16-bit halves.
unsigned be16(const uchar* p) { return (unsigned(p[0]) << 8) | p[1]; }
unsigned long be32(const uchar* p) { return (static_cast<unsigned long>(be16(p)) << 16) | be16(p + 2); }

// A variable-length integer at `p`; the bytes it takes, 0 when it runs past `end`.
int varint(const uchar* p, const uchar* end, long long* value)
{
    unsigned long long v = 0;
    // The first eight bytes give seven bits each while their high bit is set; a ninth byte gives
    // all eight. For example, 0x81 0x00 gives (1 << 7) | 0 = 128 in 2 bytes.
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end)
            return 0;
        if (i == 8) {
            v = (v << 8) | p[i];
            *value = static_cast<long long>(v);
            return 9;
        }
        v = (v << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) {
            *value = static_cast<long long>(v);
            return i + 1;
        }
    }
    return 0;
}

// The bytes a value of `serialType` takes; -1 for the reserved types.
long long valueSize(long long serialType)
{
    // Sizes for serial types 0 to 11; 8 and 9 take no bytes, and 10 and 11 are reserved.
    static constexpr int kFixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
    if (serialType < 0)
        return -1;
    if (serialType < 12)
        return kFixed[serialType];
    // From 12 up, even types are blobs and odd types are text, with (type - 12) / 2 bytes: type 19
    // is 3 bytes of text, and type 13 is empty text.
    return (serialType - 12) / 2;
}

long long signedBigEndian(const uchar* p, int n)
{
    // The first byte is taken as signed so the value is sign-extended: 0xFF 0x00 gives -1 * 256 +
    // 0 = -256.
    long long v = static_cast<signed char>(p[0]);
    for (int i = 1; i < n; ++i)
        v = v * 256 + p[i];
    return v;
}

}  // namespace

bool decodeRecord(const QByteArray& payload, int columns, std::vector<StoredValue>* values)
{
    values->clear();
    const auto* begin = reinterpret_cast<const uchar*>(payload.constData());
    const uchar* end = begin + payload.size();
    long long headerSize = 0;
    int n = varint(begin, end, &headerSize);
    // The header size counts its own varint, so it cannot be smaller than that varint or run past
    // the payload.
    if (n == 0 || headerSize < n || headerSize > payload.size())
        return false;
    std::vector<long long> types;
    const uchar* p = begin + n;
    const uchar* headerEnd = begin + headerSize;
    while (p < headerEnd) {
        long long type = 0;
        n = varint(p, headerEnd, &type);
        // A header listing more types than `columns` is rejected.
        if (n == 0 || valueSize(type) < 0 || int(types.size()) == columns)
            return false;
        types.push_back(type);
        p += n;
    }
    const uchar* body = headerEnd;
    for (long long type : types) {
        const long long size = valueSize(type);
        if (size > end - body)
            return false;
        StoredValue v;
        if (type == 0) {
            v.kind = StoredValue::Kind::Null;
        } else if (type <= 6) {
            v.kind = StoredValue::Kind::Integer;
            v.integer = signedBigEndian(body, int(size));
        } else if (type == 7) {
            v.kind = StoredValue::Kind::Real;
            // An eight-byte big-endian IEEE double, copied bit for bit into `real`.
            const unsigned long long bits = (static_cast<unsigned long long>(be32(body)) << 32) | be32(body + 4);
            static_assert(sizeof(double) == sizeof(bits));
            std::memcpy(&v.real, &bits, sizeof bits);
        } else if (type == 8 || type == 9) {
            v.kind = StoredValue::Kind::Integer;
            // Types 8 and 9 stand for the integers 0 and 1 and take no body bytes.
            v.integer = type - 8;
        } else {
            v.kind = type % 2 ? StoredValue::Kind::Text : StoredValue::Kind::Blob;
            v.bytes = QByteArray(reinterpret_cast<const char*>(body), qsizetype(size));
        }
        body += size;
        values->push_back(std::move(v));
    }
    // The values must use up the payload exactly; bytes left over mean the record is malformed.
    return body == end;
}

std::optional<PageFile> PageFile::open(const QString& path, QString* why, int forcedPageSize)
{
    PageFile f;
    f.file_ = std::make_shared<QFile>(path);
    if (!f.file_->open(QIODevice::ReadOnly)) {
        *why = f.file_->errorString();
        return std::nullopt;
    }
    const qint64 size = f.file_->size();
    if (size < 512) {
        *why = QStringLiteral("the file is too short to be a database");
        return std::nullopt;
    }
    f.data_ = f.file_->map(0, size);
    if (!f.data_) {
        *why = f.file_->errorString();
        return std::nullopt;
    }
    const unsigned raw = be16(f.data_ + 16);
    // A 16-bit field cannot hold 65536, so the value 1 stands for it.
    const int pageSize = forcedPageSize ? forcedPageSize : raw == 1 ? 65536 : int(raw);
    // Page sizes must be powers of two from 512 to 65536.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        *why = QStringLiteral("the database's header does not give a page size");
        return std::nullopt;
    }
    f.pageSize_ = pageSize;
    // Byte 20 counts bytes reserved at the end of each page, which no cell may use; with a forced
    // size none are assumed.
    f.usable_ = pageSize - (forcedPageSize ? 0 : f.data_[20]);
    if (f.usable_ < 480) {
        *why = QStringLiteral("the database's header does not give a page size");
        return std::nullopt;
    }
    // A partial page at the end is not counted: 10000 bytes at 4096 a page gives 2 pages.
    f.pageCount_ = size / pageSize;
    return f;
}

const uchar* PageFile::page(long long number) const
{
    // Pages are numbered from 1.
    return valid(number) ? data_ + (number - 1) * pageSize_ : nullptr;
}

std::optional<PageKind> PageFile::kind(long long number) const
{
    const uchar* p = page(number);
    if (!p)
        return std::nullopt;
    // On page 1 the b-tree header follows the 100-byte file header.
    switch (p[headerOffset(number)]) {
    case 2: return PageKind::IndexInterior;
    case 5: return PageKind::TableInterior;
    case 10: return PageKind::IndexLeaf;
    case 13: return PageKind::TableLeaf;
    default: return std::nullopt;
    }
}

namespace {

// The cell offsets of a b-tree page whose header starts at `header`; false
// when the list or a cell leaves the usable part of the page.
bool cellOffsets(const uchar* page, int header, int headerSize, int usable, std::vector<int>* offsets)
{
    // The cell count sits at header offset 3, and the two-byte cell pointers follow the header.
    const int count = int(be16(page + header + 3));
    const int listEnd = header + headerSize + 2 * count;
    if (listEnd > usable)
        return false;
    offsets->clear();
    for (int i = 0; i < count; ++i) {
        const int at = int(be16(page + header + headerSize + 2 * i));
        // A cell must start after the pointer array and inside the usable part of the page.
        if (at < listEnd || at >= usable)
            return false;
        offsets->push_back(at);
    }
    return true;
}

}  // namespace

std::optional<std::vector<PageFile::Child>> PageFile::tableChildren(long long number) const
{
    if (kind(number) != PageKind::TableInterior)
        return std::nullopt;
    const uchar* p = page(number);
    const int header = headerOffset(number);
    std::vector<int> offsets;
    if (!cellOffsets(p, header, kInteriorHeader, usable_, &offsets))
        return std::nullopt;
    std::vector<Child> children;
    for (int at : offsets) {
        // An interior table cell is a four-byte child page followed by a varint key.
        if (at + 4 >= usable_)
            return std::nullopt;
        long long key = 0;
        if (varint(p + at + 4, p + usable_, &key) == 0)
            return std::nullopt;
        const long long child = static_cast<long long>(be32(p + at));
        // Keys must rise strictly from cell to cell, or the page is not treated as readable.
        if (!valid(child) || (!children.empty() && *children.back().upTo >= key))
            return std::nullopt;
        children.push_back({child, key});
    }
    // The right-most child sits at header offset 8 and takes every key above the last cell's key.
    const long long right = static_cast<long long>(be32(p + header + 8));
    if (!valid(right))
        return std::nullopt;
    children.push_back({right, std::nullopt});
    return children;
}

std::optional<std::vector<long long>> PageFile::indexChildren(long long number) const
{
    if (kind(number) != PageKind::IndexInterior)
        return std::nullopt;
    const uchar* p = page(number);
    const int header = headerOffset(number);
    std::vector<int> offsets;
    if (!cellOffsets(p, header, kInteriorHeader, usable_, &offsets))
        return std::nullopt;
    std::vector<long long> children;
    for (int at : offsets) {
        if (at + 4 > usable_)
            return std::nullopt;
        children.push_back(static_cast<long long>(be32(p + at)));
    }
    children.push_back(static_cast<long long>(be32(p + header + 8)));
    for (long long child : children)
        if (!valid(child))
            return std::nullopt;
    return children;
}

bool PageFile::readPayload(long long number, int at, long long payloadSize, QByteArray* payload) const
{
    const uchar* p = page(number);
    // How much of the payload the cell holds itself; the rest is on overflow pages.
    const long long most = usable_ - 35;
    long long local = payloadSize;
    if (payloadSize > most) {
        const long long least = ((usable_ - 12) * 32 / 255) - 23;
        const long long k = least + ((payloadSize - least) % (usable_ - 4));
        local = k <= most ? k : least;
    }
    const bool overflows = local < payloadSize;
    // The local bytes, plus the four-byte first overflow page number when there is one, must end
    // within the usable part.
    if (at + local + (overflows ? 4 : 0) > usable_)
        return false;
    // No record is larger than the file.
    if (payloadSize > pageCount_ * usable_)
        return false;
    payload->clear();
    payload->reserve(qsizetype(payloadSize));
    payload->append(reinterpret_cast<const char*>(p + at), qsizetype(local));
    if (!overflows)
        return true;
    // Each overflow page starts with the next page's number, followed by up to usable - 4 bytes of
    // payload.
    long long next = static_cast<long long>(be32(p + at + local));
    std::set<long long> seen;
    while (payload->size() < payloadSize) {
        const uchar* o = page(next);
        // A page number seen twice means the chain loops, and reading stops with false.
        if (!o || !seen.insert(next).second)
            return false;
        const long long take = std::min<long long>(usable_ - 4, payloadSize - payload->size());
        payload->append(reinterpret_cast<const char*>(o + 4), qsizetype(take));
        next = static_cast<long long>(be32(o));
    }
    return true;
}

std::optional<std::vector<LeafCell>> PageFile::leafCells(long long number, int columns) const
{
    if (kind(number) != PageKind::TableLeaf)
        return std::nullopt;
    const uchar* p = page(number);
    std::vector<int> offsets;
    if (!cellOffsets(p, headerOffset(number), kLeafHeader, usable_, &offsets))
        return std::nullopt;
    std::vector<LeafCell> cells;
    const uchar* end = p + usable_;
    for (int at : offsets) {
        LeafCell cell;
        long long size = 0;
        // A table leaf cell holds the payload size as a varint, then the rowid as a varint, then
        // the payload.
        int n = varint(p + at, end, &size);
        if (n == 0)
            return std::nullopt;
        int used = n;
        n = varint(p + at + used, end, &cell.rowid);
        if (n == 0)
            return std::nullopt;
        used += n;
        QByteArray payload;
        // A cell that cannot be read is still returned with its rowid, so callers can report it by
        // identity.
        cell.whole = size >= 0 && readPayload(number, at + used, size, &payload) &&
                     decodeRecord(payload, columns, &cell.values);
        cells.push_back(std::move(cell));
    }
    return cells;
}

std::vector<long long> PageFile::freePages() const
{
    std::vector<long long> pages;
    std::set<long long> seen;
    // The first free-list trunk page is at file header offset 32; the loop ends when page() gives
    // null for 0 or an out-of-range number.
    long long trunk = static_cast<long long>(be32(data_ + 32));
    while (const uchar* t = page(trunk)) {
        if (!seen.insert(trunk).second)
            break;
        pages.push_back(trunk);
        // After the next-trunk number, a trunk holds a leaf count and then four-byte leaf numbers;
        // a count too large for one page ends the walk.
        const unsigned long leaves = be32(t + 4);
        if (leaves > static_cast<unsigned long>(usable_ / 4 - 2))
            break;
        for (unsigned long i = 0; i < leaves; ++i)
            if (const long long leaf = static_cast<long long>(be32(t + 8 + 4 * i)); valid(leaf))
                pages.push_back(leaf);
        trunk = static_cast<long long>(be32(t));
    }
    return pages;
}

}  // namespace corvell::datafix
