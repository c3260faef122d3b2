// CsvExport: one list written to a CSV file: a header row of the list's
// column headers, then every record of the list's order and range, read a
// page at a time from a row source of its own (never the whole file at once),
// each cell as csv_text.h writes it, UTF-8. The file is written through a
// QSaveFile: the chosen file appears (or is replaced) only when commit()
// succeeds, so a cancelled or failed export leaves nothing behind. It runs in
// steps, so its window can show progress and take Cancel between them. Used
// in the context whose file manager the source reads through.
#pragma once

#include "framework/browse/row_source.h"
#include "framework/core/picture.h"

#include <QSaveFile>
#include <QString>

#include <memory>
#include <vector>

namespace corvell {

// One column of the file.
struct CsvColumn {
    QString header;     // the header row's text
    int field = -1;     // the record field the cells come from
    Picture picture;    // the list's picture for the column (made plain by csvPicture)
};

class CsvExport {
public:
    enum class State {
        Writing,   // more records to come
        Done,      // every record written and the file in place
        Failed,    // a read or a write failed; the file was not written
        Cancelled, // stopped by the user; the file was not written
    };

    // `source`: the list's order and range, read forward from the start.
    CsvExport(std::unique_ptr<RowSource> source, std::vector<CsvColumn> columns, QString path);
    ~CsvExport();

    // Opens the file and writes the header row. Failed when the file cannot be opened.
    State start();
    // Writes up to `records` more records; Done once the last one is written and the file committed.
    State step(int records);
    // Stops; whatever was written is thrown away.
    void cancel();

    State state() const { return state_; }
    const QString& path() const { return path_; }
    long long written() const { return written_; }
    // How far through the list, 0 to 1 (an estimate for a key order).
    double fraction() const { return fraction_; }
    // Failed: a read failure (a storage status), or else `writeError` is the file's.
    const Status& readFailure() const { return readFailure_; }
    const QString& writeError() const { return writeError_; }

    // Records read from the source at a time.
    static constexpr int kPageRows = 2000;

private:
    State fail(const QString& why);
    bool flush();
    // The temporary file removed; the chosen file untouched.
    void discard();
    State finishFile();

    std::unique_ptr<RowSource> source_;
    std::vector<CsvColumn> columns_;
    QString path_;
    QSaveFile file_;
    State state_ = State::Writing;
    std::vector<ListRow> page_;   // read but not yet written
    size_t next_ = 0;             // next row of page_ to write
    bool atEnd_ = false;          // the source has no rows after page_
    std::unique_ptr<ListRow> last_;  // the last row read: the next page starts after it
    QString text_;                // written text not yet handed to the file
    long long written_ = 0;
    double fraction_ = 0;
    Status readFailure_;
    QString writeError_;
};

}  // namespace corvell
