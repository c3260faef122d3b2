// A small reader of the CSV files the program writes, for tests that read
// an export back: RFC 4180 records, UTF-8 text already decoded.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace corvell::test {

// Reads CSV text as RFC 4180 writes it: quoted fields may hold commas, doubled
// quotes and line breaks; records end with CR LF.
inline QList<QStringList> readCsv(const QString& text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            record << field;
            field.clear();
            records << record;
            record.clear();
            ++i;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !record.isEmpty())
        records << (record << field);  // a last record without its CR LF
    return records;
}

}  // namespace corvell::test
