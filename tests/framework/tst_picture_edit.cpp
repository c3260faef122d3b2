// Entry fields driven by keystrokes: what each picture lets the user type, what
// the field stores when the text is read back, and how a rejection is reported.
#include "framework/entry/picture_edit.h"
#include "platform/day_date.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace corvell;

namespace {

// The parse result is taken as present, since every picture used in these tests is well-formed.
Picture pic(const QString& text) { return *Picture::parse(text); }

// A stored value as the table writes it: a Decimal with its scale, or the text.
QString storedText(const PictureValue& v)
{
    if (const auto* d = std::get_if<Decimal>(&v))
        return d->toString();
    return std::get<QString>(v);
}

// The day two-digit years are read around (a function: day numbers are not
// ready while statics of other files are being set up).
long long today() { return daydate::fromYmd(2025, 6, 1); }

}  // namespace

class TestPictureEdit : public QObject {
    Q_OBJECT
private slots:
    void typing_data();
    void typing();
    void showsValues_data();
    void showsValues();
    void untouchedTextIsNotReadAgain();
    void leavingWithBadTextIsReported();
    void keyedTextOutsideTheTemplate();
};

void TestPictureEdit::typing_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("intoText");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("whileTyping");  // displayText() before the field is left
    QTest::addColumn<ParseError>("error");
    QTest::addColumn<QString>("stored");
    // Each row types keys into a fully selected field and checks the text while typing. It then
    // commits and checks the returned error, the stored value and the text shown afterwards.
    QTest::addColumn<QString>("shownAfter");

    const ParseError ok = ParseError::None;
    QTest::newRow("amount as shown") << "@n$-12.2" << false << "$-1,234.5" << "$-1,234.5" << ok << "-1234.50" << "$-1,234.50";
    // Characters a picture cannot contain are dropped as they are typed, and the width stops
    // typing: 12a3 leaves 123, and six digits under @n_4 leave four.
    QTest::newRow("letter refused") << "@n$10.2" << false << "12a3" << "123" << ok << "123.00" << "$123.00";
    QTest::newRow("comma refused without grouping") << "@n_8" << false << "1,234" << "1234" << ok << "1234" << "1234";
    QTest::newRow("currency refused") << "@n10.2" << false << "$5" << "5" << ok << "5.00" << "5.00";
    // Text made only of allowed characters can still be rejected at commit. The stored value then
    // falls back to the field's earlier value, zero here, and the shown text to that value under
    // the picture.
    QTest::newRow("second point refused") << "@n6" << false << "1.2.0" << "1.20" << ParseError::TooManyDecimals << "0" << "0";
    QTest::newRow("width limits typing") << "@n_4" << false << "123456" << "1234" << ok << "1234" << "1234";
    QTest::newRow("third decimal refused") << "@n$10.2" << false << "12.345" << "12.345" << ParseError::TooManyDecimals << "0" << "$0.00";
    QTest::newRow("zero decimals past the picture") << "@n$10.2" << false << "12.340" << "12.340" << ok << "12.34" << "$12.34";
    QTest::newRow("minus under picture without -") << "@n$10.2" << false << "-12" << "-12" << ok << "-12.00" << "$-12.00";
    QTest::newRow("misplaced comma rejected") << "@n$10.2" << false << "12,34" << "12,34" << ParseError::NotANumber << "0" << "$0.00";
    QTest::newRow("rate") << "@n7.5" << false << ".0825" << ".0825" << ok << "0.08250" << "0.08250";

    const QString march15 = QString::number(daydate::fromYmd(2025, 3, 15));
    QTest::newRow("date") << "@d1" << false << "3/15/25" << "3/15/25" << ok << march15 << "03/15/25";
    QTest::newRow("date full year") << "@d2" << false << "3/15/2025" << "3/15/2025" << ok << march15 << "03/15/2025";
    QTest::newRow("date letter refused") << "@d2" << false << "3/15/2025x" << "3/15/2025" << ok << march15 << "03/15/2025";
    // Only 12 of 12345 enters the date field, and 12 alone is NotADate. A rejected date falls back
    // to the zero date, which shows blank.
    QTest::newRow("date long month refused") << "@d1" << false << "12345" << "12" << ParseError::NotADate << "0" << "";
    QTest::newRow("no such date") << "@d2" << false << "2/30/2025" << "2/30/2025" << ParseError::NoSuchDate << "0" << "";
    QTest::newRow("date into text field") << "@d2" << true << "3/15/2025" << "3/15/2025" << ok << march15 << "03/15/2025";

    // A pattern field fills its template as digits are typed. Letters are dropped, and typed
    // spaces leave '<' positions blank.
    QTest::newRow("phone digits") << "@p(<<<)###-####pb" << true << "5551234567" << "(555)123-4567" << ok << "5551234567" << "(555)123-4567";
    QTest::newRow("phone letters refused") << "@p(<<<)###-####pb" << true << "555abc1234567" << "(555)123-4567" << ok << "5551234567" << "(555)123-4567";
    // Unfinished digits leave blanks in '#' positions, so commit reports Incomplete and the field
    // returns to an empty value shown as its bare template.
    QTest::newRow("phone left unfinished") << "@p(<<<)###-####pb" << true << "555123" << "(555)123-    " << ParseError::Incomplete << "" << "(   )   -    ";
    QTest::newRow("phone area code blank") << "@p(<<<)###-####pb" << true << "   1234567" << "(   )123-4567" << ok << "1234567" << "(   )123-4567";
    // Key-in into a text field stores the laid-out text; into a number field it stores only the
    // digits.
    QTest::newRow("key-in keeps literals") << "@K(###)###-####KB" << true << "5551234567" << "(555)123-4567" << ok << "(555)123-4567" << "(555)123-4567";
    QTest::newRow("key-in into number field") << "@K(###)###-####KB" << false << "5551234567" << "(555)123-4567" << ok << "5551234567" << "(555)123-4567";

    // A string field cuts typing at its width, and a string picture over a number field drops the
    // letter.
    QTest::newRow("text cut at width") << "@s5" << true << "Hello world" << "Hello" << ok << "Hello" << "Hello";
    QTest::newRow("string picture over number") << "@s12" << false << "42x" << "42" << ok << "42" << "42";
}

void TestPictureEdit::typing()
{
    QFETCH(QString, picture);
    QFETCH(bool, intoText);
    QFETCH(QString, keys);
    QFETCH(QString, whileTyping);
    QFETCH(ParseError, error);
    QFETCH(QString, stored);
    QFETCH(QString, shownAfter);

    PictureEdit edit(pic(picture), intoText ? Holds::Text : Holds::Number);
    edit.setToday(today());
    // The spies count what commit sends: either one rejected carrying the error or one committed,
    // never both.
    QSignalSpy rejected(&edit, &PictureEdit::rejected);
    QSignalSpy committed(&edit, &PictureEdit::committed);
    edit.selectAll();  // as when the user tabs into the field
    QTest::keyClicks(&edit, keys);
    QCOMPARE(edit.displayText(), whileTyping);

    QCOMPARE(edit.commit(), error);
    QCOMPARE(storedText(edit.value()), stored);
    QCOMPARE(edit.displayText(), shownAfter);
    QCOMPARE(rejected.size(), error == ParseError::None ? 0 : 1);
    QCOMPARE(committed.size(), error == ParseError::None ? 1 : 0);
    if (!rejected.isEmpty())
        QCOMPARE(rejected.front().front().value<ParseError>(), error);
}

void TestPictureEdit::showsValues_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("intoText");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("amount") << "@n$-12.2" << false << "-1234.5" << "$-1,234.50";
    QTest::newRow("blank zero") << "@n_8B" << false << "0" << "";
    QTest::newRow("date") << "@d2" << false << QString::number(daydate::fromYmd(2025, 3, 15)) << "03/15/2025";
    QTest::newRow("date zero") << "@d2" << false << "0" << "";
    QTest::newRow("phone") << "@p(<<<)###-####pb" << true << "5551234567" << "(555)123-4567";
    QTest::newRow("phone empty shows its template") << "@p(<<<)###-####pb" << true << "" << "(   )   -    ";
    QTest::newRow("phone in number field") << "@K(###)###-####KB" << false << "5551234567" << "(555)123-4567";
    QTest::newRow("text") << "@s5" << true << "Hello world" << "Hello";
}

void TestPictureEdit::showsValues()
{
    QFETCH(QString, picture);
    QFETCH(bool, intoText);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    PictureEdit edit(pic(picture), intoText ? Holds::Text : Holds::Number);
    const PictureValue v = intoText ? PictureValue(value) : PictureValue(*Decimal::parse(value));
    // Setting a value shows it through the picture. The untouched commit below must return that
    // exact value instead of re-reading the shown text.
    edit.setValue(v);
    QCOMPARE(edit.displayText(), shown);
    QCOMPARE(edit.value(), v);
    QCOMPARE(edit.commit(), ParseError::None);  // untouched: read back as it was
    QCOMPARE(edit.value(), v);
}

void TestPictureEdit::untouchedTextIsNotReadAgain()
{
    // 01/01/20 would read back as 2020; 12.345 as 12.35.
    PictureEdit date(pic("@d1"));
    date.setToday(today());
    const Decimal in1920 = Decimal::fromInt(daydate::fromYmd(1920, 1, 1));
    date.setValue(in1920);
    QCOMPARE(date.text(), "01/01/20");
    QCOMPARE(date.commit(), ParseError::None);
    // The commit kept 1920, although the shown text would read as 2020 under the 2025 window.
    QCOMPARE(date.value(), PictureValue(in1920));

    PictureEdit price(pic("@n$10.2"));
    const Decimal exact = *Decimal::parse("12.345");
    price.setValue(exact);
    QCOMPARE(price.text(), "$12.35");
    QCOMPARE(price.commit(), ParseError::None);
    // The unrounded 12.345 survives the untouched commit.
    QCOMPARE(price.value(), PictureValue(exact));

    // Typed over, the same text is read.
    price.selectAll();
    QTest::keyClicks(&price, "$12.35");
    QCOMPARE(price.commit(), ParseError::None);
    // Once the user types, commit parses the text and stores the rounded 12.35.
    QCOMPARE(price.value(), PictureValue(*Decimal::parse("12.35")));
}

void TestPictureEdit::leavingWithBadTextIsReported()
{
    // A real, active window is needed, because Tab moves the focus and the rejection is raised as
    // focus leaves the field.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* amount = new PictureEdit(pic("@n$10.2"), &window);
    auto* next = new PictureEdit(pic("@s10"), &window);
    layout->addWidget(amount);
    layout->addWidget(next);
    // The form's side: beep and take the focus back.
    int beeps = 0;
    connect(amount, &PictureEdit::rejected, amount, [&beeps, amount] {
        ++beeps;
        amount->setFocus(Qt::OtherFocusReason);
    });
    amount->setValue(*Decimal::parse("5"));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    amount->setFocus(Qt::TabFocusReason);
    QVERIFY(amount->hasFocus());

    // 1,23 has a misplaced comma. Tab commits, rejected fires once, and the field returns to $5.00
    // with all its text selected, so the next keys replace it.
    amount->selectAll();
    QTest::keyClicks(amount, "1,23");
    QTest::keyClick(amount, Qt::Key_Tab);
    QCOMPARE(beeps, 1);
    QVERIFY(amount->hasFocus());
    QCOMPARE(amount->text(), "$5.00");
    QCOMPARE(amount->selectedText(), "$5.00");
    QCOMPARE(amount->value(), PictureValue(*Decimal::parse("5")));

    // Typed over the selection, 1,234 is valid grouping, so Tab commits without a beep, the focus
    // moves on, and the value is stored at two decimals.
    QTest::keyClicks(amount, "1,234");
    QTest::keyClick(amount, Qt::Key_Tab);
    QCOMPARE(beeps, 1);
    QVERIFY(next->hasFocus());
    QCOMPARE(amount->text(), "$1,234.00");
    QCOMPARE(amount->value(), PictureValue(*Decimal::parse("1234.00")));
}

void TestPictureEdit::keyedTextOutsideTheTemplate()
{
    // Text kept from before the template was used shows as it is, not mangled
    // into the template's positions; it stays unless the user types over it.
    PictureEdit phone(pic("@K(###)###-####KB"), Holds::Text);
    // Text that does not fit the template is shown as it is and kept by an untouched commit.
    phone.setValue(QStringLiteral("555-1234 ext 2"));
    QCOMPARE(phone.displayText(), "555-1234 ext 2");
    QCOMPARE(phone.commit(), ParseError::None);
    QCOMPARE(phone.value(), PictureValue(QStringLiteral("555-1234 ext 2")));

    phone.selectAll();
    // Typing over it lays the digits into the template. A key-in text field stores the shown text,
    // and the field then has an input mask.
    QTest::keyClicks(&phone, "5551234567");
    QCOMPARE(phone.commit(), ParseError::None);
    QCOMPARE(phone.value(), PictureValue(QStringLiteral("(555)123-4567")));
    QCOMPARE(phone.displayText(), "(555)123-4567");
    QVERIFY(!phone.inputMask().isEmpty());
}

// QTEST_MAIN builds the application the widgets need and runs every private slot.
QTEST_MAIN(TestPictureEdit)
#include "tst_picture_edit.moc"
