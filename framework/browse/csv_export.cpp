/*
 * Writes a list to CSV a little at a time. start() opens the QSaveFile and writes the header row.
 * Each step() then reads pages of kPageRows rows from the source, formats each record into text_,
 * and hands text_ to the file whenever it grows past kFlushChars. When a short or empty page shows
 * the source has no more rows, finishFile() flushes and commits. A failure or a cancel goes
 * through discard(), which abandons the save file; once state_ has left Writing, step() just
 * returns it.
 */
#include "framework/browse/csv_export.h"

#include "framework/browse/csv_text.h"
#include "framework/core/picture_format.h"

#include <algorithm>

namespace corvell {

namespace {

// Text gathered before it goes to the file: a few pages' worth.
constexpr qsizetype kFlushChars = 256 * 1024;

}  // namespace

CsvExport::CsvExport(std::unique_ptr<RowSource> source, std::vector<CsvColumn> columns, QString path)
    : source_(std::move(source)), columns_(std::move(columns)), path_(std::move(path)), file_(path_)
{
    // Each column's picture is made plain once here, so step() formats with the CSV picture rather
    // than the list's.
    for (CsvColumn& c : columns_)
        c.picture = csvPicture(c.picture);
}

CsvExport::~CsvExport() { discard(); }

void CsvExport::discard()
{
    if (!file_.isOpen())
        return;
    // A cancelled save file removes its temporary file on commit and leaves the chosen one alone.
    file_.cancelWriting();
    (void)file_.commit();
}

CsvExport::State CsvExport::fail(const QString& why)
{
    writeError_ = why;
    discard();
    // Once Failed, later step() and cancel() calls do nothing.
    return state_ = State::Failed;
}

CsvExport::State CsvExport::start()
{
    if (!file_.open(QIODevice::WriteOnly))
        return fail(file_.errorString());
    // Reserving a quarter above the flush threshold leaves room for the record that crosses it, so
    // the buffer seldom has to grow.
    text_.reserve(kFlushChars + kFlushChars / 4);
    QStringList header;
    for (const CsvColumn& c : columns_)
        header << c.header;
    appendCsvRecord(header, &text_);
    return state_ = State::Writing;
}

bool CsvExport::flush()
{
    if (text_.isEmpty())
        return true;
    const QByteArray bytes = text_.toUtf8();
    text_.resize(0);  // keeps its room for the next pages
    // A short write counts as a failure; the caller takes the reason from file_.errorString().
    return file_.write(bytes) == bytes.size();
}

CsvExport::State CsvExport::finishFile()
{
    if (!flush())
        return fail(file_.errorString());
    if (!file_.commit())
        return fail(file_.errorString());
    fraction_ = 1;
    return state_ = State::Done;
}

CsvExport::State CsvExport::step(int records)
{
    if (state_ != State::Writing)
        return state_;
    // n counts records written, so reading a new page does not use up the slice.
    for (int n = 0; n < records;) {
        if (next_ >= page_.size()) {
            if (atEnd_)
                return finishFile();
            std::vector<ListRow> rows;
            const Status read = source_->read(Direction::Forward, last_.get(), kPageRows, &rows);
            if (!read.ok()) {
                readFailure_ = read;
                return fail(read.text());
            }
            // A short page means nothing follows it. For example, 4500 rows come as pages of 2000,
            // 2000 and 500, and the 500-row page sets atEnd_. With exactly 4000 rows, the third
            // read returns an empty page and the check below finishes the file.
            atEnd_ = int(rows.size()) < kPageRows;
            page_ = std::move(rows);
            next_ = 0;
            if (page_.empty())
                return finishFile();
            last_ = std::make_unique<ListRow>(page_.back());
            // The lower bound is the fraction already reached, so the estimate never moves
            // backward between pages.
            fraction_ = std::clamp(source_->fractionOf(*last_), fraction_, 1.0);
        }
        const RecordBuffer& record = page_[next_++].row.record;
        for (size_t c = 0; c < columns_.size(); ++c) {
            if (c > 0)
                text_ += u',';
            const CsvColumn& column = columns_[c];
            // Numbers straight from their fields: no variant between the record and the picture.
            switch (record.layout().field(column.field).type) {
            case FieldType::Decimal:
                appendCsvFormatted(format(PictureValue(record.decimal(column.field)), column.picture), column.picture,
                                   false, &text_);
                break;
            case FieldType::Real:
                appendCsvFormatted(format(record.real(column.field), column.picture), column.picture, false, &text_);
                break;
            default:
                appendCsvCell(record.value(column.field), column.picture, &text_);
                break;
            }
        }
        text_ += QStringLiteral("\r\n");
        ++written_;
        ++n;
        // The size is checked after every whole record, so a record is never split between two
        // writes.
        if (text_.size() >= kFlushChars && !flush())
            return fail(file_.errorString());
    }
    return state_;
}

void CsvExport::cancel()
{
    if (state_ != State::Writing)
        return;
    discard();
    state_ = State::Cancelled;
}

}  // namespace corvell
