// TextLineFile: the text driver. A plain text file read and written a line
// per record, in file order, with a record of the file's declaration: its
// first field (a STRING or CSTRING, RRIMA:DATA of the import file
// RRIMPORTASCII) holds the line. Text is UTF-8; a line ends with "\n" ("\r\n"
// is read too) and a UTF-8 byte-order mark before the first line is passed
// over. A line longer than the field holds, not UTF-8, holding a NUL byte or
// a carriage return other than the one before its "\n", or starting with a
// byte-order mark after the first line, is reported with its number and
// passed over, never cut or altered (a file whose lines end with "\r" alone
// is one such line); a record whose text holds a line break, a NUL or a
// leading byte-order mark is refused, since it would not come back as it was. As in any STRING field,
// trailing spaces do not count: a line "abc  " reads as "abc".
//
// The file's name is held in a variable that may be empty (not set): it is
// taken when the file is opened or created. One object per context; used by
// one thread at a time.
#pragma once

#include "platform/record_buffer.h"
#include "platform/status.h"

#include <QFile>
#include <QString>

namespace corvell {

class TextLineFile {
public:
    // requires: the layout's first field is a STRING or CSTRING.
    explicit TextLineFile(LayoutPtr layout);

    // The name variable: the file's path; empty when not set.
    void setName(const QString& path) { name_ = path; }
    const QString& name() const { return name_; }

    // Opens the named file for reading and appending (for reading only when
    // it may not be written), positioned before its first line. NoFile when no
    // name is set or the file does not exist.
    Status open();
    bool isOpen() const { return file_.isOpen(); }
    void close();
    // Makes the named file, empty, when it does not exist (readable as the
    // data directory's files are); an existing file is left as it is.
    Status create();

    // The next line, in file order, into `record` (cleared first): NotFound
    // after the last line. A line refused as above gives Io naming the line
    // and leaves `record` as it was; the next call reads the line after it.
    // requires: open.
    Status next(RecordBuffer* record);
    // The line number (1 for the first) of the line the last next() read.
    long long lineNumber() const { return line_; }
    // The next next() reads the first line again. requires: open.
    void rewind();

    // Adds `record` as the file's last line. Io when its text holds a line
    // break or a NUL, or begins with a byte-order mark. requires: open for writing.
    Status append(const RecordBuffer& record);
    // How many lines (records) the file holds. requires: open.
    Status count(long long* records);
    // Empties the file. requires: open for writing.
    Status clear();

private:
    // The most characters a line may have: what the record's field holds.
    int capacity() const;
    Status notOpen() const;

    LayoutPtr layout_;
    QString name_;
    QFile file_;
    qint64 readAt_ = 0;   // where the next line starts
    long long line_ = 0;  // the number of the line last read
};

}  // namespace corvell
