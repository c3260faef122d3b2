#include "framework/entry/picture_edit.h"

#include "framework/entry/picture_validator.h"

#include <QFocusEvent>

namespace corvell {

namespace {

// The input mask of a template: every digit position takes one digit or stays
// blank (a '<' may be blank; a '#' left blank is reported when the text is read),
// literals are shown in place.
QString maskFor(const Picture& p)
{
    static const QString kMaskMeta = QStringLiteral("AaNnXx90DdHhBb#><![]{}\\;");
    QString mask;
    for (QChar c : p.pattern) {
        if (Picture::isDigitPosition(c)) {
            mask += u'0';
        } else {
            if (kMaskMeta.contains(c))
                mask += u'\\';
            mask += c;
        }
    }
    return mask + QStringLiteral("; ");
}

// A shown pattern text the mask can hold: empty, or in the template's layout.
bool fitsMask(const QString& shown, const Picture& p)
{
    if (shown.isEmpty())
        return true;
    if (shown.size() != p.pattern.size())
        return false;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = p.pattern[i];
        const QChar x = shown[i];
        if (Picture::isDigitPosition(c) ? !(x == u' ' || (x >= u'0' && x <= u'9')) : x != c)
            return false;
    }
    return true;
}

}  // namespace

PictureEdit::PictureEdit(const Picture& picture, Holds holds, QWidget* parent)
    : QLineEdit(parent), picture_(picture), holds_(holds)
{
    if (picture_.isPattern()) {
        mask_ = maskFor(picture_);
        setInputMask(mask_);
    } else if (PictureValidator::needed(picture_, holds_)) {
        // The validator refuses a pasted number or date that is too long as a
        // whole; a length limit would cut it into another value.
        setValidator(new PictureValidator(picture_, holds_, this));
    } else {
        setMaxLength(picture_.width);
    }
    if (picture_.kind == Picture::Kind::Numeric)
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_ = holds_ == Holds::Number ? PictureValue(Decimal()) : PictureValue(QString());
    display(format(value_, picture_));
}

PictureEdit::PictureEdit(const Picture& picture, QWidget* parent)
    : PictureEdit(picture, picture.naturalHolds(), parent)
{
}

void PictureEdit::setValue(const PictureValue& value)
{
    value_ = value;
    display(format(value_, picture_));
}

ParseError PictureEdit::commit()
{
    if (!isModified())
        return ParseError::None;
    // displayText keeps a pattern's blank positions where text() drops them.
    const QString typed = inputMask().isEmpty() ? text() : displayText();
    const ParseResult read = parse(typed, picture_, holds_, today_);
    if (!read.ok()) {
        refused_ = typed;
        display(format(value_, picture_));
        selectAll();
        emit rejected(read.error);
        return read.error;
    }
    setValue(read.value);
    emit committed();
    return ParseError::None;
}

void PictureEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A popup menu or a switch to another window is no leaving of the field.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        commit();
}

void PictureEdit::display(const QString& shown)
{
    if (!mask_.isEmpty()) {
        // A stored text that is not in the template's layout is shown as it is.
        const bool masked = fitsMask(shown, picture_);
        if (masked != !inputMask().isEmpty())
            setInputMask(masked ? mask_ : QString());
    }
    // Numbers are right-aligned by the entry itself, not by the picture's padding.
    setText(picture_.kind == Picture::Kind::Numeric ? shown.trimmed() : shown);
    shown_ = text();
}

}  // namespace corvell
