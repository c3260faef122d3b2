// A report's view as data: the primary file whose records the report reads,
// the files joined to each record through their keys, the order (a key of the
// primary file, or its record order) and the filter a record must pass. Plain
// data: any context may read it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace corvell {

// One file joined to the view's records: for each record, the record of `file`
// whose leading components of `key` equal the view fields in `from`. When there
// is none the file's buffer is cleared, so whatever it shows prints blank.
struct ViewJoin {
    QString file;                // label of the joined file ("Invoice_Alias")
    QString key;                 // the key it is found by ("INVA:NOKEY")
    QStringList from;            // per leading key component, the field that supplies it ("ITM:INVNO");
                                 // a text holding a number supplies that number to a numeric component
};

struct ReportView {
    QString primary;             // label of the file read record by record ("InvItem")
    QList<ViewJoin> joins;       // fetched in this order; a join may use fields of the files joined before it
    QString order;               // a key of the primary file; empty: the file's record order
    // Which records are processed, as an expression over fields of any file of the
    // context ("ITM:INVNO = INV:NO"); empty: every record. See view_filter.h.
    QString filter;
};

}  // namespace corvell
