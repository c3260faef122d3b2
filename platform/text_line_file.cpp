/*
 * Reads and writes a plain text file one line per record, putting each line's text into the
 * record's first field. next() reads from a remembered offset rather than the current file
 * position, because append() and count() move that position. Each line is checked for length,
 * stray carriage returns, NUL bytes, a misplaced byte-order mark and UTF-8 before it reaches the
 * record. close(), rewind() and clear() reset the read offset and the line number together.
 */
#include "text_line_file.h"

#include "platform/data_permissions.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace corvell {

namespace {

constexpr qint64 kChunk = 64 * 1024;
// The UTF-8 byte-order mark, dropped only from the start of the first line and refused at the
// start of any other.
const QByteArray kByteOrderMark("\xEF\xBB\xBF");

Status ioError(const QString& text) { return Status::make(Status::Kind::Io, 0, text); }

}  // namespace

TextLineFile::TextLineFile(LayoutPtr layout) : layout_(std::move(layout))
{
    Q_ASSERT_X(layout_->fieldCount() > 0 && (layout_->field(0).type == FieldType::String ||
                                             layout_->field(0).type == FieldType::CString),
               "TextLineFile", "the record's first field must hold text");
}

int TextLineFile::capacity() const
{
    const FieldDecl& f = layout_->field(0);
    // A CSTRING gives up one byte to its terminator: a CSTRING of size 256 holds 255 characters,
    // while a STRING of size 256 holds 256.
    return f.type == FieldType::CString ? f.size - 1 : f.size;
}

Status TextLineFile::notOpen() const
{
    return Status::make(Status::Kind::Io, 0, QStringLiteral("The file %1 is not open").arg(name_));
}

Status TextLineFile::open()
{
    // Closing first resets the read offset and line number, so reopening always starts again at
    // the first line.
    close();
    if (name_.isEmpty())
        return Status::make(Status::Kind::NoFile, 0, QStringLiteral("No name is set for the file %1").arg(layout_->label()));
    if (!QFileInfo(name_).isFile())
        return Status::make(Status::Kind::NoFile, 0, QStringLiteral("The file %1 does not exist").arg(name_));
    file_.setFileName(name_);
    // A file that cannot be opened for writing is still opened for reading; append() and clear()
    // then return ReadOnly through isWritable().
    if (!file_.open(QIODevice::ReadWrite) && !file_.open(QIODevice::ReadOnly))
        return ioError(QStringLiteral("The file %1 cannot be opened: %2").arg(name_, file_.errorString()));
    rewind();
    return Status::good();
}

void TextLineFile::close()
{
    if (file_.isOpen())
        file_.close();
    readAt_ = 0;
    line_ = 0;
}

Status TextLineFile::create()
{
    if (name_.isEmpty())
        return Status::make(Status::Kind::NoFile, 0, QStringLiteral("No name is set for the file %1").arg(layout_->label()));
    return createPrivateFile(name_, QFileInfo(name_).absolutePath());
}

void TextLineFile::rewind()
{
    readAt_ = 0;
    line_ = 0;
}

Status TextLineFile::next(RecordBuffer* record)
{
    if (!file_.isOpen())
        return notOpen();
    // The read always starts at readAt_, since append() and count() leave the file positioned
    // elsewhere.
    if (!file_.seek(readAt_))
        return ioError(QStringLiteral("The file %1 cannot be read: %2").arg(name_, file_.errorString()));
    // A line is read whole up to its end; beyond what a record could hold it is only passed over.
    const qint64 keepAtMost = qint64(capacity()) * 3 + 8;  // UTF-8 takes at most 3 bytes per UTF-16 unit
    // For a field of 100 characters keepAtMost is 308 bytes; the 8 spare bytes leave room for a
    // "\r\n" and a leading byte-order mark, which are stripped before the character count is
    // checked.
    QByteArray bytes;
    bool ended = false, tooLong = false, any = false;
    while (!ended) {
        const QByteArray part = file_.readLine(kChunk);
        if (part.isEmpty()) {
            if (file_.error() != QFileDevice::NoError)
                return ioError(QStringLiteral("The file %1 cannot be read: %2").arg(name_, file_.errorString()));
            break;
        }
        any = true;
        // The offset moves past every piece, kept or not, so a refused line is still consumed and
        // the next call starts at the line after it.
        readAt_ += part.size();
        // Only a piece ending in "\n" finishes the line; a last line without one ends the loop at
        // the empty read instead.
        ended = part.endsWith('\n');
        if (!tooLong && bytes.size() + part.size() <= keepAtMost)
            bytes += part;
        else
            tooLong = true;
    }
    if (!any)
        return Status::make(Status::Kind::NotFound, 0, QStringLiteral("End of the file %1").arg(name_));
    // Refused lines are counted too, so the error messages and lineNumber() keep matching the
    // file's own line numbers.
    ++line_;
    if (tooLong)
        return ioError(QStringLiteral("Line %1 of %2 is longer than the %3 characters a record holds; it was not read")
                           .arg(line_)
                           .arg(name_)
                           .arg(capacity()));
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    // Only one mark is removed: a first line starting with two marks, or any later line starting
    // with one, is refused by the check below.
    if (line_ == 1 && bytes.startsWith(kByteOrderMark))
        bytes.remove(0, kByteOrderMark.size());
    // What a record could not give back as it is read is refused, not altered:
    // a carriage return inside a line (a file whose lines end with it alone
    // reads as one line), a NUL byte, a byte-order mark anywhere but before the first line.
    if (bytes.contains('\r'))
        return ioError(QStringLiteral("Line %1 of %2 holds a carriage return that does not end it "
                                      "(lines end with a line feed); it was not read")
                           .arg(line_)
                           .arg(name_));
    if (bytes.contains('\0'))
        return ioError(QStringLiteral("Line %1 of %2 holds a NUL byte; it was not read").arg(line_).arg(name_));
    if (bytes.startsWith(kByteOrderMark))
        return ioError(QStringLiteral("Line %1 of %2 begins with a byte-order mark, which only the first line may have; "
                                      "it was not read")
                           .arg(line_)
                           .arg(name_));
    // The decoder keeps a byte-order mark as the character it is, never dropping it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Stateless decoding treats each line on its own, so a UTF-8 sequence cut off at the end of
    // the line is not held over for a later call.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return ioError(QStringLiteral("Line %1 of %2 is not UTF-8 text; it was not read").arg(line_).arg(name_));
    // The decoded text is measured in UTF-16 units, so a character taking several UTF-8 bytes
    // counts only once against the field.
    if (text.size() > capacity())
        return ioError(QStringLiteral("Line %1 of %2 is longer than the %3 characters a record holds; it was not read")
                           .arg(line_)
                           .arg(name_)
                           .arg(capacity()));
    // The record is cleared only after every check has passed, which keeps a refused line from
    // touching it.
    record->clear();
    if (!record->setValue(0, text))
        return ioError(QStringLiteral("Line %1 of %2 cannot be held by the record").arg(line_).arg(name_));
    return Status::good();
}

Status TextLineFile::append(const RecordBuffer& record)
{
    if (!file_.isOpen())
        return notOpen();
    if (!file_.isWritable())
        return Status::make(Status::Kind::ReadOnly, 0, QStringLiteral("The file %1 may only be read").arg(name_));
    const QString text = record.text(0);
    if (text.contains(u'\n') || text.contains(u'\r'))
        return ioError(QStringLiteral("A record whose text holds a line break cannot be written to %1 as one line").arg(name_));
    // Refused as a line holding them would be when read back.
    if (text.contains(QChar(0)))
        return ioError(QStringLiteral("A record whose text holds a NUL character cannot be written to %1").arg(name_));
    // U+FEFF at the start would be written as the three-byte mark, then dropped from a first line
    // or refused on any later one when read back.
    if (text.startsWith(QChar(0xFEFF)))
        return ioError(QStringLiteral("A record whose text begins with a byte-order mark cannot be written to %1").arg(name_));
    QByteArray bytes = text.toUtf8() + '\n';
    const qint64 size = file_.size();
    // A file holding "a" with no line end, given the record "b", receives "\nb\n" and then holds
    // the two lines "a" and "b".
    if (size > 0) {
        // A last line without its end gets one, so that the new record stays a line of its own.
        char last = 0;
        if (!file_.seek(size - 1) || !file_.getChar(&last))
            return ioError(QStringLiteral("The file %1 cannot be read: %2").arg(name_, file_.errorString()));
        if (last != '\n')
            bytes.prepend('\n');
    }
    // Seeking to the size also positions an empty file, where no last byte was read; a short write
    // or a failed flush is reported as Io.
    if (!file_.seek(size) || file_.write(bytes) != bytes.size() || !file_.flush())
        return ioError(QStringLiteral("The file %1 cannot be written: %2").arg(name_, file_.errorString()));
    return Status::good();
}

Status TextLineFile::count(long long* records)
{
    if (!file_.isOpen())
        return notOpen();
    if (!file_.seek(0))
        return ioError(QStringLiteral("The file %1 cannot be read: %2").arg(name_, file_.errorString()));
    long long lines = 0;
    // Starting from '\n' makes an empty file count 0; a last line without a line end adds one, so
    // "a\nb" and "a\nb\n" both count 2.
    char last = '\n';
    for (;;) {
        const QByteArray chunk = file_.read(kChunk);
        if (chunk.isEmpty()) {
            if (file_.error() != QFileDevice::NoError)
                return ioError(QStringLiteral("The file %1 cannot be read: %2").arg(name_, file_.errorString()));
            break;
        }
        lines += chunk.count('\n');
        last = chunk.back();
    }
    *records = lines + (last != '\n' ? 1 : 0);
    return Status::good();
}

Status TextLineFile::clear()
{
    if (!file_.isOpen())
        return notOpen();
    if (!file_.isWritable())
        return Status::make(Status::Kind::ReadOnly, 0, QStringLiteral("The file %1 may only be read").arg(name_));
    // The file stays open; after rewind() the next call to next() finds nothing and returns
    // NotFound.
    if (!file_.resize(0))
        return ioError(QStringLiteral("The file %1 cannot be emptied: %2").arg(name_, file_.errorString()));
    rewind();
    return Status::good();
}

}  // namespace corvell
