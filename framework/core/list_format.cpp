/*
 * Parses a list-format string into one ColumnSpec per column and converts its dialog-unit sizes to
 * pixels. A small cursor, Reader, walks the text once. For each column, parse() reads, in fixed
 * order: an optional "?", the width, an optional alignment letter with "(n)", the flags "|", "M"
 * and "I", an optional "~header~" with its own alignment, and then the "@picture@" that
 * Picture::parse must accept. Any failure discards every column already read, so a ListFormat is
 * either complete or empty with an error.
 */
#include "framework/core/list_format.h"

#include <QtMath>

#include <optional>

namespace corvell {

namespace {

constexpr int kMaxDialogUnits = 99999;

class Reader {
public:
    explicit Reader(QStringView text) : text_(text) {}

    bool atEnd() const { return i_ >= text_.size(); }
    qsizetype position() const { return i_; }
    QChar peek() const { return atEnd() ? QChar() : text_[i_]; }
    QChar peekUpper() const { return peek().toUpper(); }
    void skip() { ++i_; }

    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++i_;
        return true;
    }

    std::optional<int> number()
    {
        const qsizetype start = i_;
        int value = 0;
        while (!atEnd() && text_[i_].unicode() >= u'0' && text_[i_].unicode() <= u'9') {
            value = value * 10 + (text_[i_].unicode() - u'0');
            // Checked after each digit so the int never overflows: at most 99999 * 10 + 9 is ever
            // formed. "100000" is refused at its sixth digit, with the position left on that
            // digit.
            if (value > kMaxDialogUnits)
                return std::nullopt;
            ++i_;
        }
        if (i_ == start)
            return std::nullopt;
        return value;
    }

    // The text up to the next `delimiter`, consuming the delimiter; nullopt when there is none.
    std::optional<QStringView> until(QChar delimiter)
    {
        // Searches from the current position, so the part may hold any character but the
        // delimiter. A header therefore cannot contain "~" and a picture cannot contain "@".
        const qsizetype end = text_.indexOf(delimiter, i_);
        if (end < 0)
            return std::nullopt;
        const QStringView part = text_.mid(i_, end - i_);
        i_ = end + 1;
        return part;
    }

private:
    QStringView text_;
    qsizetype i_ = 0;
};

std::optional<ColumnAlignment> alignmentLetter(QChar upper, bool decimalAllowed)
{
    switch (upper.unicode()) {
    case u'L':
        return ColumnAlignment::Left;
    case u'R':
        return ColumnAlignment::Right;
    case u'C':
        return ColumnAlignment::Center;
    case u'D':
        if (decimalAllowed)
            return ColumnAlignment::Decimal;
        break;
    default:
        break;
    }
    return std::nullopt;
}

// An alignment letter and its optional "(n)"; false when "(" is not closed by a number and ")".
bool readAlignment(Reader& in, bool decimalAllowed, ColumnAlignment& alignment, int& offset, bool& given)
{
    given = false;
    const auto letter = alignmentLetter(in.peekUpper(), decimalAllowed);
    // A missing letter is not an error, and neither is the end of text, where peek() gives a null
    // QChar. In that case the caller's alignment and offset keep their values.
    if (!letter)
        return true;
    in.skip();
    alignment = *letter;
    given = true;
    if (in.take(u'(')) {
        const auto n = in.number();
        if (!n || !in.take(u')'))
            return false;
        offset = *n;
    }
    return true;
}

}  // namespace

ListFormat ListFormat::parse(QStringView text)
{
    ListFormat format;
    Reader in(text);
    // Empties the columns and returns a copy of the format, so a refused text never yields a
    // partial list. errorAt is where the reader stood when the step failed.
    auto refuse = [&format, &in](const char* why) {
        format.columns.clear();
        format.error = QString::fromLatin1(why);
        format.errorAt = in.position();
        return format;
    };
    if (in.atEnd())
        return refuse("no columns");
    while (!in.atEnd()) {
        ColumnSpec column;
        in.take(u'?');  // the purchase-order browse has one; it means nothing here
        const auto width = in.number();
        if (!width)
            return refuse("column width expected");
        column.width = *width;
        bool given = false;
        if (!readAlignment(in, true, column.alignment, column.offset, given))
            return refuse("alignment offset must be a number in parentheses");
        for (;;) {
            const QChar c = in.peekUpper();
            // Each flag may appear at most once, in any order, and a repeat is refused. Because
            // peekUpper() is used, "m" and "i" count too.
            bool* flag = c == u'|' ? &column.separator : c == u'M' ? &column.resizable : c == u'I' ? &column.icon : nullptr;
            if (!flag)
                break;
            if (*flag)
                return refuse("column flag repeated");
            *flag = true;
            in.skip();
        }
        // The header starts with the cells' alignment, except that a decimal column's header
        // becomes right-aligned with offset 0. For "58C(1)|MI~Date~C(0)@d2@" the header starts at
        // Center 1, and the explicit "C(0)" then makes it Center 0.
        column.headerAlignment = column.alignment == ColumnAlignment::Decimal ? ColumnAlignment::Right : column.alignment;
        column.headerOffset = column.alignment == ColumnAlignment::Decimal ? 0 : column.offset;
        if (in.take(u'~')) {
            const auto header = in.until(u'~');
            if (!header)
                return refuse("header text not closed by ~");
            column.header = header->toString();
            // Decimal is not allowed here, so a "D" after the header is left unread and then fails
            // as "column picture expected".
            if (!readAlignment(in, false, column.headerAlignment, column.headerOffset, given))
                return refuse("header offset must be a number in parentheses");
        }
        if (!in.take(u'@'))
            return refuse("column picture expected");
        const auto pictureText = in.until(u'@');
        if (!pictureText)
            return refuse("column picture not closed by @");
        const auto picture = Picture::parse(*pictureText);
        if (!picture)
            return refuse("not a display picture");
        column.picture = *picture;
        format.columns.push_back(std::move(column));
    }
    return format;
}

int dialogUnitsToPixels(int dialogUnits, qreal averageCharWidth)
{
    // A quarter of the average character width, rounded. For example, 58 units at 7.0 pixels per
    // character is 58 * 7 / 4 = 101.5, which qRound makes 102.
    return qRound(dialogUnits * averageCharWidth / 4.0);
}

ColumnPixels columnPixels(const ColumnSpec& column, qreal averageCharWidth)
{
    return ColumnPixels{dialogUnitsToPixels(column.width, averageCharWidth),
                        dialogUnitsToPixels(column.offset, averageCharWidth),
                        dialogUnitsToPixels(column.headerOffset, averageCharWidth)};
}

Qt::Alignment qtAlignment(ColumnAlignment alignment)
{
    switch (alignment) {
    case ColumnAlignment::Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case ColumnAlignment::Right:
    case ColumnAlignment::Decimal:
        return Qt::AlignRight | Qt::AlignVCenter;
    case ColumnAlignment::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    }
    // Reached only for a value outside the four enumerators; it falls back to left alignment.
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace corvell
