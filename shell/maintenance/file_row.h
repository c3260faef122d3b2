// FileRow: one row of the maintenance window's file list, one per data file
// plus the plain text import file, and the rules for filling the list. Plain
// data owned by the window; GUI thread only.
#pragma once

#include "dictionary/catalog.h"

#include <QList>
#include <QString>

namespace corvell {

struct FileRow {
    static constexpr auto kKeyedDriver = "KEYFILE";
    static constexpr auto kTextDriver = "ASCII";

    bool tagged = false;          // LQ:TAGGED: the row takes part in the next action
    int tagIcon = 0;              // LQ:TAGICON: 1 shows the tick, 0 nothing
    QString fileDesc;             // LQ:FILEDESC: the file's label, shown in "File"
    QString fileRecords = QStringLiteral("?");  // LQ:FILERECORDS: the record count; "?" when unknown
    QString diskName;             // LQ:DISKNAME: the disk name, or the text of the last failed open
    QString fileName;             // LQ:FILENAME: the label the file is found by
    QString owner;                // LQ:OWNER: blank; no file has an owner password
    bool tag = false;             // LQ:TAG: set and cleared by Tag All / Untag All only
    QString oem = QStringLiteral("  ");  // LQ:OEM: the repair utility's last argument, two blanks
    bool notFixable = false;      // LQ:NOTFIXABLE: Fix passes over the file
    bool notFreshenable = false;  // LQ:NOTFRESHENABLE: Freshen passes over the file
    LayoutPtr file;               // LQ:FILEHANDLE: the file's declaration; null for the import file
    QString driver = QString::fromLatin1(kKeyedDriver);  // LQ:FILEDRIVER

    void setTagged(bool on)
    {
        tagged = on;
        tagIcon = on ? 1 : 0;
    }
};

// One row for every record file of `catalog` (alias files share their base
// file's table and are left out) and one for `importFile`, the text import
// file with the text driver; sorted by label in ascending byte order.
QList<FileRow> fileRows(const Catalog& catalog, const QString& importFile);

// A disk name as the list shows it: a name holding a table suffix ("file" + one
// separator + "!" + table) loses it from the character before the first "!" on.
QString withoutTableSuffix(const QString& diskName);

}  // namespace corvell
