#include "database_header.h"

#include "page_file.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <vector>

namespace corvell::datafix {

namespace {

constexpr char kMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes
constexpr int kHeaderSize = 100;

unsigned be16(const uchar* p) { return (unsigned(p[0]) << 8) | p[1]; }
unsigned long be32(const uchar* p) { return (static_cast<unsigned long>(be16(p)) << 16) | be16(p + 2); }

void put16(QByteArray* h, int at, unsigned v)
{
    (*h)[at] = char(v >> 8);
    (*h)[at + 1] = char(v);
}

void put32(QByteArray* h, int at, unsigned long v)
{
    put16(h, at, unsigned(v >> 16));
    put16(h, at + 2, unsigned(v & 0xffff));
}

// The fields the engine needs to read the database at all.
bool readable(const uchar* h)
{
    if (std::memcmp(h, kMagic, sizeof kMagic) != 0)
        return false;
    const unsigned raw = be16(h + 16);
    const unsigned pageSize = raw == 1 ? 65536 : raw;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return false;
    if (h[18] < 1 || h[18] > 2 || h[19] < 1 || h[19] > 2 || h[21] != 64 || h[22] != 32 || h[23] != 32)
        return false;
    const unsigned long format = be32(h + 44), encoding = be32(h + 56);
    if (format < 1 || format > 4 || encoding < 1 || encoding > 3)
        return false;
    for (int i = 72; i < 92; ++i)
        if (h[i] != 0)
            return false;
    return true;
}

struct Schema {
    std::vector<long long> roots;
    bool hasTable = false;
};

// The database's list of files read at the file's page size: every row
// whole, every table's and key's first page of its kind. nullopt when not.
std::optional<Schema> readSchema(const PageFile& file, const QString& table)
{
    static const std::vector<long long> none;
    Schema schema;
    std::vector<long long> pending{1};
    std::set<long long> seen;
    while (!pending.empty()) {
        const long long page = pending.back();
        pending.pop_back();
        if (!seen.insert(page).second)
            return std::nullopt;
        if (const auto children = file.tableChildren(page)) {
            for (const PageFile::Child& c : *children)
                pending.push_back(c.page);
            continue;
        }
        const auto cells = file.leafCells(page, 5);
        if (!cells)
            return std::nullopt;
        for (const LeafCell& cell : *cells) {
            const auto& v = cell.values;
            using K = StoredValue::Kind;
            if (!cell.whole || v.size() != 5 || v[0].kind != K::Text || v[1].kind != K::Text || v[3].kind != K::Integer)
                return std::nullopt;
            const QByteArray type = v[0].bytes;
            const long long root = v[3].integer;
            if (type == "table" || type == "index") {
                if (root == 0)
                    continue;  // a virtual table
                const auto kind = file.kind(root);
                const bool isTable = kind == PageKind::TableLeaf || kind == PageKind::TableInterior;
                const bool isIndex = kind == PageKind::IndexLeaf || kind == PageKind::IndexInterior;
                if (type == "table" ? !isTable : !isIndex)
                    return std::nullopt;
                schema.roots.push_back(root);
                if (type == "table" && QString::fromUtf8(v[1].bytes).compare(table, Qt::CaseInsensitive) == 0)
                    schema.hasTable = true;
            } else if (type != "view" && type != "trigger") {
                return std::nullopt;
            }
        }
    }
    return schema;
}

// Whether page 2 is the page map of a database whose files start at `roots`.
bool hasPageMap(const QString& path, int pageSize, const std::vector<long long>& roots)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(pageSize))
        return false;
    const QByteArray map = f.read(pageSize);
    if (map.size() != pageSize)
        return false;
    const auto* m = reinterpret_cast<const uchar*>(map.constData());
    int checked = 0;
    for (long long root : roots) {
        if (root == 2)
            return false;  // a file's first page is never the map
        const long long at = (root - 3) * 5;
        if (root < 3 || at + 5 > pageSize)
            continue;
        if (m[at] != 1 || be32(m + at + 1) != 0)  // a first page, with no parent
            return false;
        ++checked;
    }
    return checked > 0;
}

}  // namespace

HeaderExam examineHeader(const QString& path, const QString& table)
{
    HeaderExam exam;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return exam;  // the engine will say why it cannot be read
    const QByteArray head = f.read(kHeaderSize);
    const qint64 size = f.size();
    f.close();
    if (head.size() < kHeaderSize || readable(reinterpret_cast<const uchar*>(head.constData())))
        return exam;

    exam.state = HeaderExam::State::Lost;
    exam.why = QStringLiteral("no page size makes its list of files readable");
    // The smallest size that reads: a larger one would also put the first
    // page's cells inside it.
    for (int pageSize = 512; pageSize <= 65536; pageSize *= 2) {
        if (size < pageSize || size % pageSize != 0)
            continue;
        QString why;
        const std::optional<PageFile> file = PageFile::open(path, &why, pageSize);
        if (!file)
            continue;
        const std::optional<Schema> schema = readSchema(*file, table);
        if (!schema || schema->roots.empty())
            continue;
        if (!schema->hasTable) {
            exam.why = QStringLiteral("its list of files reads, but does not hold %1").arg(table);
            return exam;
        }
        const bool mapped = hasPageMap(path, pageSize, schema->roots);
        const long long largestRoot = *std::max_element(schema->roots.begin(), schema->roots.end());
        const auto* old = reinterpret_cast<const uchar*>(head.constData());
        QByteArray h(kHeaderSize, '\0');
        std::memcpy(h.data(), kMagic, sizeof kMagic);
        put16(&h, 16, pageSize == 65536 ? 1 : unsigned(pageSize));
        // The log's kind as it was when that can be read; Corvell's databases keep a write-ahead log.
        h[18] = char(old[18] == 1 || old[18] == 2 ? old[18] : 2);
        h[19] = char(old[19] == 1 || old[19] == 2 ? old[19] : 2);
        h[21] = 64;
        h[22] = 32;
        h[23] = 32;
        put32(&h, 24, 1);                                  // change counter
        put32(&h, 28, static_cast<unsigned long>(size / pageSize));  // pages, valid for change 1
        put32(&h, 40, 1);                                  // schema cookie
        put32(&h, 44, 4);                                  // schema format
        put32(&h, 52, mapped ? static_cast<unsigned long>(largestRoot) : 0);
        put32(&h, 56, 1);                                  // UTF-8
        put32(&h, 64, mapped ? 1 : 0);                     // incremental page giving-back
        put32(&h, 92, 1);
        put32(&h, 96, static_cast<unsigned long>(sqlite3_libversion_number()));
        exam.state = HeaderExam::State::Rebuilt;
        exam.header = h;
        exam.pageSize = pageSize;
        exam.why.clear();
        return exam;
    }
    return exam;
}

}  // namespace corvell::datafix
