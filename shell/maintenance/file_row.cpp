/*
 * Builds the maintenance list's rows from the catalog's non-alias layouts plus the text import
 * file, sorts them by label bytes, and trims the table suffix from disk names.
 */
#include "shell/maintenance/file_row.h"

#include <algorithm>

namespace corvell {

QList<FileRow> fileRows(const Catalog& catalog, const QString& importFile)
{
    QList<FileRow> rows;
    const auto add = [&rows](const QString& label, LayoutPtr file, const char* driver) {
        FileRow row;
        row.fileDesc = label;
        row.fileName = label;
        row.file = std::move(file);
        row.driver = QString::fromLatin1(driver);
        rows << row;
    };
    for (const LayoutPtr& layout : catalog.files())
        if (layout->decl().aliasOf.isEmpty())
            add(layout->label(), layout, FileRow::kKeyedDriver);
    add(importFile, nullptr, FileRow::kTextDriver);
    // Byte order: upper-case labels before lower-case ones, as the labels' bytes compare.
    std::stable_sort(rows.begin(), rows.end(), [](const FileRow& a, const FileRow& b) {
        return a.fileDesc.toUtf8() < b.fileDesc.toUtf8();
    });
    return rows;
}

QString withoutTableSuffix(const QString& diskName)
{
    const qsizetype bang = diskName.indexOf(u'!');
    // One character before the first '!' is cut as well: for "ab_!t", bang is 3 and left(2) gives
    // "ab". A leading '!' gives an empty name.
    return bang < 0 ? diskName : diskName.left(std::max<qsizetype>(0, bang - 1));
}

}  // namespace corvell
