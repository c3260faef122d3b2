// PictureEdit: a form's entry field for one display picture. It shows its value
// through the picture, lets the user type only what the picture reads (a
// pattern shows its literals in place), and reads the text back when the user
// leaves it or the form calls commit(). Text that does not fit is reported by
// rejected() so the form can beep and keep the focus. GUI thread only.
#pragma once

#include "framework/core/picture.h"
#include "framework/core/picture_format.h"
#include "framework/core/picture_parse.h"

#include <QLineEdit>

namespace corvell {

class PictureEdit : public QLineEdit {
    Q_OBJECT
public:
    // `holds` is what the field behind the entry keeps (a phone number kept in a
    // numeric field is entered with a key-in pattern and stored as its digits).
    PictureEdit(const Picture& picture, Holds holds, QWidget* parent = nullptr);
    explicit PictureEdit(const Picture& picture, QWidget* parent = nullptr);

    [[nodiscard]] const Picture& picture() const { return picture_; }
    [[nodiscard]] Holds holds() const { return holds_; }

    // Takes `value` as the field's value and shows it; the text counts as untouched.
    void setValue(const PictureValue& value);
    // The value last set or committed.
    [[nodiscard]] const PictureValue& value() const { return value_; }
    // True when the entry shows text typed over its value and not yet read back.
    [[nodiscard]] bool holdsTypedText() const { return isModified() && text() != shown_; }

    // Reads the text back when the user changed it. On success the value is taken,
    // shown again through the picture and committed() emitted. On rejection the
    // value stays, is shown again (selected, to be typed over) and rejected() is
    // emitted. Untouched text is not read again: a two-digit year or an amount
    // with more decimals than its picture shows would otherwise change.
    ParseError commit();

    // The day number around which two-digit years are read; 0 (the default) means today.
    void setToday(long long day) { today_ = day; }

    // The text last refused by commit(), as it was typed, and why.
    [[nodiscard]] const QString& refusedText() const { return refused_; }
    // The sentence a refusal shows for `error`: "2.5 is no whole number: ...".
    [[nodiscard]] QString refusal(ParseError error) const { return describeRefusal(error, picture_, refused_); }
    // Whether a refusal of `error` needs saying in words: a beep alone would
    // leave the user guessing why 2.5 is not taken as a quantity.
    [[nodiscard]] static bool refusalNeedsWords(ParseError error) { return error == ParseError::TooManyDecimals; }

signals:
    void committed();
    void rejected(corvell::ParseError error);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void display(const QString& shown);

    Picture picture_;
    Holds holds_;
    PictureValue value_;
    QString mask_;         // the pattern's input mask; empty for other pictures
    QString refused_;      // the text last refused, as typed
    QString shown_;        // the text the value was last shown as
    long long today_ = 0;
};

}  // namespace corvell
