// Display pictures in both directions: every picture the windows and reports
// use, the edge cases of each kind, and rejections of text that does not fit.
#include "framework/core/picture.h"
#include "framework/core/picture_format.h"
#include "framework/core/picture_parse.h"
#include "platform/day_date.h"
#include "platform/decimal.h"

#include <QTest>

using namespace corvell;

namespace {

Decimal dec(const char* text) { return *Decimal::parse(text); }
QVariant num(const char* text) { return QVariant::fromValue(dec(text)); }
// A date value is a Decimal holding the day number from daydate::fromYmd, the form the table
// keeps. dayText gives the same number as text, which is what a date parse stores.
QVariant day(int y, int m, int d) { return QVariant::fromValue(Decimal::fromInt(daydate::fromYmd(y, m, d))); }
QString dayText(int y, int m, int d) { return QString::number(daydate::fromYmd(y, m, d)); }

// qFatal stops the whole run, so a mistyped picture in a data row fails at once instead of passing
// an empty optional into a test.
Picture pic(const QString& text)
{
    const auto p = Picture::parse(text);
    if (!p)
        qFatal("test picture does not parse: %s", qPrintable(text));
    return *p;
}

// A table value is a Decimal, a double (a REAL field) or a QString.
QString formatted(const QVariant& value, const Picture& p)
{
    // The checks run in this order: the Decimal meta type first, then Double, and anything else,
    // QString included, goes through toString to the text overload. That is how a number held as
    // text is formatted from its text.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return format(value.value<Decimal>(), p);
    if (value.typeId() == QMetaType::Double)
        return format(value.toDouble(), p);
    return format(value.toString(), p);
}

// Every picture the windows, lists and reports carry, as they are written there.
const QStringList kSystemPictures = {
    "@n$-12.2", "@n$-8.2", "@N$-10.2", "@N$-10.2B", "@N$10.2", "@n$10.2", "@n10.2", "@n-10.2",
    "@n6", "@n_4", "@n_8", "@n_8B", "@n-14", "@n6.2", "@n7.5", "@n3", "@n4", "@n5", "@N2",
    "@s2", "@s5", "@s6", "@s8", "@s10", "@s11", "@s12", "@s15", "@s20", "@s25", "@s30", "@s35",
    "@s40", "@s50", "@s100", "@s144", "@S12", "@S16", "@S35",
    "@d1", "@d2",
    "@P(###)###-####P", "@P(<<<)###-####PB", "@p(<<<)###-####pb", "@K(###)###-####KB",
    // entry pictures as window definitions store them, without the "@"
    "n$-12.2", "s30", "d1", "p(<<<)###-####pb", "K(###)###-####KB",
};

}  // namespace

class TestPicture : public QObject {
    Q_OBJECT
private slots:
    void readsPictures_data();
    void readsPictures();
    void refusesPictures_data();
    void refusesPictures();
    void formats_data();
    void formats();
    void formatsModelValues();
    void parses_data();
    void parses();
    void rejects_data();
    void rejects();
    void twoDigitYearWindow_data();
    void twoDigitYearWindow();
    void shownTextReadsBack_data();
    void shownTextReadsBack();
};

void TestPicture::readsPictures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical");
    QTest::addColumn<int>("width");
    // Each system picture is checked only against itself, because its expected canonical text and
    // width come from parsing it here. Those rows prove that parse and toString agree, while the
    // named rows below pin exact results.
    for (const QString& p : kSystemPictures) {
        const int width = pic(p).width;
        QTest::newRow(qPrintable(p)) << p << pic(p).toString() << width;
    }
    // Canonical text lower-cases the kind and flag letters, trims surrounding blanks and adds a
    // missing '@', so D2 becomes @d2.
    QTest::newRow("upper kind") << "@N$-10.2B" << "@n$-10.2B" << 10;
    QTest::newRow("minus before currency") << "@n-$10.2" << "@n-$10.2" << 10;
    QTest::newRow("string") << "@S35" << "@s35" << 35;
    // A d1 date is MM/DD/YY, 8 characters, and d2 is 10. A pattern's width is the characters
    // between its kind letters, 13 for (<<<)###-####.
    QTest::newRow("date 1") << "@d1" << "@d1" << 8;
    QTest::newRow("date 2") << "D2" << "@d2" << 10;
    QTest::newRow("pattern") << "@P(<<<)###-####PB" << "@p(<<<)###-####pb" << 13;
    QTest::newRow("key-in") << "@K(###)###-####KB" << "@k(###)###-####kb" << 13;
    QTest::newRow("pattern no blank") << "@P(###)###-####P" << "@p(###)###-####p" << 13;
    QTest::newRow("blanks around") << "  @n6 " << "@n6" << 6;
}

void TestPicture::readsPictures()
{
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    QFETCH(int, width);
    const auto p = Picture::parse(text);
    QVERIFY(p);
    QCOMPARE(p->toString(), canonical);
    QCOMPARE(p->width, width);
    // Parsing the canonical text must give an equal picture, so toString loses nothing that the
    // comparison sees.
    QCOMPARE(Picture::parse(canonical), p);
}

void TestPicture::refusesPictures_data()
{
    QTest::addColumn<QString>("text");
    // Each row is text that Picture::parse must return empty for. The rows cover a missing or
    // unknown kind, a numeric or string picture without a positive width, anything trailing, a
    // point with no decimal count, a repeated minus, date style 3, and a pattern that is unclosed,
    // closed by another kind letter, empty or lacking digit positions.
    QTest::newRow("empty") << "";
    QTest::newRow("at only") << "@";
    QTest::newRow("unknown kind") << "@x5";
    QTest::newRow("numeric no width") << "@n$";
    QTest::newRow("numeric zero width") << "@n0";
    QTest::newRow("numeric trailing") << "@n10.2x";
    QTest::newRow("numeric no decimals after point") << "@n10.";
    QTest::newRow("numeric twice minus") << "@n--10";
    QTest::newRow("string no width") << "@s";
    QTest::newRow("string trailing") << "@s10x";
    QTest::newRow("date style") << "@d3";
    QTest::newRow("pattern not closed") << "@p(###)###-####";
    QTest::newRow("pattern closed by other letter") << "@p###k";
    QTest::newRow("pattern without digits") << "@p()-p";
    QTest::newRow("pattern empty") << "@ppb";
}

void TestPicture::refusesPictures()
{
    QFETCH(QString, text);
    QVERIFY(!Picture::parse(text));
}

void TestPicture::formats_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");

    // Numeric
    QTest::newRow("currency minus negative") << "@n$-12.2" << num("-1234.5") << "  $-1,234.50";
    QTest::newRow("currency minus positive") << "@n$-12.2" << num("1234.5") << "   $1,234.50";
    QTest::newRow("currency zero") << "@n$-12.2" << num("0") << "       $0.00";
    QTest::newRow("minus first") << "@n-$10.2" << num("-5") << "    -$5.00";
    QTest::newRow("credit") << "@n$-8.2" << num("12.5") << "  $12.50";
    // Rounding is half away from zero at the picture's decimals, so 99.995 becomes 100.00 and
    // -0.005 becomes -0.01. A value such as -0.004 rounds to zero and is shown without a minus.
    QTest::newRow("round half away up") << "@n$10.2" << num("99.995") << "   $100.00";
    QTest::newRow("round half away negative") << "@N$-10.2" << num("-0.005") << "    $-0.01";
    QTest::newRow("rounds to zero, no minus") << "@N$-10.2" << num("-0.004") << "     $0.00";
    // The B flag blanks the field whenever the value rounds to zero, so 0.004 at two decimals is
    // empty too. Any other value is shown as it would be without B.
    QTest::newRow("blank zero") << "@N$-10.2B" << num("0") << "";
    QTest::newRow("blank rounds to zero") << "@N$-10.2B" << num("0.004") << "";
    QTest::newRow("blank non-zero") << "@N$-10.2B" << num("20") << "    $20.00";
    // A negative value shows its minus even when the picture has no '-'. Under @n6, -2.5 rounds
    // half away to -3.
    QTest::newRow("no minus in picture still shows it") << "@n$10.2" << num("-12.5") << "   $-12.50";
    QTest::newRow("no minus, no currency") << "@n6" << num("-2.5") << "    -3";
    QTest::newRow("grouped millions") << "@n-14" << num("-1234567") << "    -1,234,567";
    QTest::newRow("whole rounds") << "@n6" << num("2.5") << "     3";
    // The underscore turns off comma grouping.
    QTest::newRow("no grouping") << "@n_8" << num("1234") << "    1234";
    QTest::newRow("no grouping blank zero") << "@n_8B" << num("0") << "";
    QTest::newRow("rate five places") << "@n7.5" << num("0.0825") << "0.08250";
    QTest::newRow("rate rounds") << "@n7.5" << num("0.123456") << "0.12346";
    QTest::newRow("rate two places") << "@n6.2" << num("0.1") << "  0.10";
    QTest::newRow("fits exactly") << "@n_4" << num("9999") << "9999";
    // A value that does not fit fills the whole width with '#' and is never cut. At @N$10.2,
    // 1234567.891 would be $1,234,567.89, 13 characters against 10, and -1234 needs 5 of @n_4's 4.
    QTest::newRow("too wide") << "@n_4" << num("12345") << "####";
    QTest::newRow("too wide with grouping") << "@N$10.2" << num("1234567.891") << "##########";
    QTest::newRow("minus makes it too wide") << "@n_4" << num("-1234") << "####";
    QTest::newRow("beyond any field") << "@n$-12.2" << num("123456789012345678901") << "############";
    // The double nearest 2.675 lies a little below it, so its binary value would round to $2.67.
    // The expected $2.68 requires the real to be rounded once, as 2.675.
    QTest::newRow("real rounds once") << "@n$10.2" << QVariant(2.675) << "     $2.68";
    QTest::newRow("real negative") << "@n$-12.2" << QVariant(-1234.5) << "  $-1,234.50";
    // A real that is not finite shows as all '#'. Text is read as a number, empty text counts as
    // zero, and text that is not a number fills the width with '#'.
    QTest::newRow("real not finite") << "@n6" << QVariant(qInf()) << "######";
    QTest::newRow("number held as text") << "@n_8" << QVariant("123") << "     123";
    QTest::newRow("empty text is zero") << "@n_8" << QVariant("") << "       0";
    QTest::newRow("text not a number") << "@n_8" << QVariant("12b") << "########";

    // String
    QTest::newRow("string cut") << "@s5" << QVariant("Hello world") << "Hello";
    QTest::newRow("string short") << "@S35" << QVariant("Acme Tools") << "Acme Tools";
    QTest::newRow("string number") << "@s5" << num("12") << "12";
    QTest::newRow("string number plain") << "@s5" << num("12.50") << "12.5";
    QTest::newRow("string negative") << "@s5" << num("-3") << "-3";
    QTest::newRow("string real") << "@s5" << QVariant(3.0) << "3";
    QTest::newRow("string number too long") << "@s5" << num("123456") << "#####";

    // Date
    QTest::newRow("d1") << "@d1" << day(2025, 3, 15) << "03/15/25";
    QTest::newRow("d2") << "@d2" << day(2025, 3, 15) << "03/15/2025";
    QTest::newRow("d1 old century") << "@d1" << day(1999, 12, 31) << "12/31/99";
    QTest::newRow("d2 first day") << "@d2" << day(1801, 1, 1) << "01/01/1801";
    // Zero means no date and shows empty, whether it arrives as a number, as empty text or as the
    // text 0. A day number written as text is read as that number.
    QTest::newRow("d2 zero") << "@d2" << num("0") << "";
    QTest::newRow("d1 zero") << "@d1" << num("0") << "";
    QTest::newRow("d2 day number as text") << "@d2" << QVariant(dayText(2025, 3, 15)) << "03/15/2025";
    QTest::newRow("d2 empty text") << "@d2" << QVariant("") << "";
    QTest::newRow("d2 text zero") << "@d2" << QVariant("0") << "";
    // Each of these shows as '#', 8 for d1 and 10 for d2: text that is not a whole day number, a
    // number below the earliest day the format shows, a negative number, and a fraction.
    QTest::newRow("d2 not a day number") << "@d2" << QVariant("3/15/2025") << "##########";
    QTest::newRow("d1 before first day") << "@d1" << num("2") << "########";
    QTest::newRow("d1 negative") << "@d1" << num("-5") << "########";
    QTest::newRow("d2 fraction") << "@d2" << num("80000.5") << "##########";

    // Patterns
    QTest::newRow("phone digits") << "@p(<<<)###-####pb" << QVariant("5551234567") << "(555)123-4567";
    QTest::newRow("phone empty") << "@p(<<<)###-####pb" << QVariant("") << "";
    QTest::newRow("phone zeros") << "@p(<<<)###-####pb" << QVariant("0000000000") << "";
    QTest::newRow("phone no area code") << "@P(<<<)###-####PB" << QVariant("1234567") << "(   )123-4567";
    QTest::newRow("phone leading zero blank") << "@p(<<<)###-####pb" << QVariant("0551234567") << "( 55)123-4567";
    // Without the b flag, an empty value shows the template with every '#' as 0. Eleven digits do
    // not fit 10 positions and give 13 '#', one per character of the pattern.
    QTest::newRow("phone without b, empty") << "@P(###)###-####P" << QVariant("") << "(000)000-0000";
    QTest::newRow("phone without b, digits") << "@P(###)###-####P" << QVariant("5551234567") << "(555)123-4567";
    QTest::newRow("phone too many digits") << "@P(###)###-####P" << QVariant("15551234567") << "#############";
    // Text already laid out as the pattern shows it is kept as it is.
    QTest::newRow("phone shown text kept") << "@P(###)###-####P" << QVariant("(555)123-4567") << "(555)123-4567";
    QTest::newRow("key-in text") << "@K(###)###-####KB" << QVariant("(555)123-4567") << "(555)123-4567";
    QTest::newRow("key-in empty") << "@K(###)###-####KB" << QVariant("") << "";
    // A key-in picture places a number field's digits in its template, and zero is blank under its
    // b flag. A negative number under a pattern shows '#'.
    QTest::newRow("key-in number field") << "@K(###)###-####KB" << num("5551234567") << "(555)123-4567";
    QTest::newRow("key-in number zero") << "@K(###)###-####KB" << num("0") << "";
    QTest::newRow("pattern negative number") << "@P(###)###-####P" << num("-5") << "#############";
    // An entry picture stored without '@' formats the same way.
    QTest::newRow("entry picture without @") << "p(<<<)###-####pb" << QVariant("5551234567") << "(555)123-4567";
}

void TestPicture::formats()
{
    QFETCH(QString, picture);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    QCOMPARE(formatted(value, pic(picture)), shown);
}

void TestPicture::formatsModelValues()
{
    // The list delegate hands over whatever the row's model role holds.
    const Picture amount = pic("@n$-12.2");
    QCOMPARE(formatVariant(QVariant::fromValue(dec("-1234.5")), amount), "  $-1,234.50");
    QCOMPARE(formatVariant(QVariant(-1234.5), amount), "  $-1,234.50");
    // Beyond Decimal and double, an int is read as a number: 12 gives $12.00, six characters
    // padded to 12.
    QCOMPARE(formatVariant(QVariant(12), amount), "      $12.00");
    // A qint64 fills a key-in template, a QDate formats as a date, and text is cut to an @s width.
    QCOMPARE(formatVariant(QVariant(qint64(5551234567)), pic("@K(###)###-####KB")), "(555)123-4567");
    QCOMPARE(formatVariant(QVariant(QDate(2025, 3, 15)), pic("@d2")), "03/15/2025");
    QCOMPARE(formatVariant(QVariant("Acme"), pic("@s2")), "Ac");
    // An invalid QVariant, as for a role with no data, gives empty text instead of $0.00.
    QCOMPARE(formatVariant(QVariant(), amount), "");
}

void TestPicture::parses_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("intoText");  // the field holds text rather than a number
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // a Decimal's text with its scale, or the text

    // Numeric: what the picture writes is accepted; zeros past the decimals are no fraction.
    QTest::newRow("shown amount") << "@n$-12.2" << false << "$-1,234.50" << "-1234.50";
    // Surrounding blanks are ignored, and the minus may stand before the currency sign even though
    // the picture writes it after.
    QTest::newRow("minus before currency") << "@n$-12.2" << false << " -$1234.5  " << "-1234.50";
    QTest::newRow("empty is zero") << "@n$-12.2" << false << "" << "0.00";
    QTest::newRow("blanks only") << "@n$-12.2" << false << "   " << "0.00";
    QTest::newRow("zeros past the decimals") << "@n$10.2" << false << "1,234.5600" << "1234.56";
    QTest::newRow("minus under picture without -") << "@n$10.2" << false << "-12" << "-12.00";
    QTest::newRow("whole number with a zero fraction") << "@n6" << false << "3.0" << "3";
    QTest::newRow("rate") << "@n7.5" << false << ".0825" << "0.08250";
    QTest::newRow("point without fraction") << "@n6" << false << "12." << "12";
    QTest::newRow("account number") << "@n_8" << false << "1234" << "1234";
    QTest::newRow("blank-zero empty") << "@n_8B" << false << "" << "0";
    QTest::newRow("minus zero") << "@n6" << false << "-0" << "0";
    // Under Holds::Text, a numeric picture stores the number's text without its leading zeros.
    QTest::newRow("number into text field") << "@n_8" << true << "00123" << "123";
    QTest::newRow("millions") << "@n-14" << false << "-1,234,567" << "-1234567";

    // String
    QTest::newRow("text as typed") << "@s5" << true << "Hello" << "Hello";
    QTest::newRow("text keeps blanks") << "@s5" << true << " a b " << " a b ";
    // A string picture over a number field trims blanks and stores the number, with empty text
    // stored as 0.
    QTest::newRow("string picture, number field") << "@s12" << false << " 42 " << "42";
    QTest::newRow("string picture, empty number") << "@s12" << false << "" << "0";

    // Date, typed in 2025 for the two-digit years
    QTest::newRow("d1 short") << "@d1" << false << "3/15/25" << dayText(2025, 3, 15);
    QTest::newRow("d1 as shown") << "@d1" << false << "03/15/25" << dayText(2025, 3, 15);
    QTest::newRow("d2 full year") << "@d2" << false << "03/15/2025" << dayText(2025, 3, 15);
    QTest::newRow("d1 full year") << "@d1" << false << "3/15/1999" << dayText(1999, 3, 15);
    // With today in 2025, 45 lands in 1945 and 44 in 2044, as twoDigitYearWindow checks directly.
    QTest::newRow("d1 window past") << "@d1" << false << "1/2/45" << dayText(1945, 1, 2);
    QTest::newRow("d1 window future") << "@d1" << false << "1/2/44" << dayText(2044, 1, 2);
    QTest::newRow("d1 leap day") << "@d1" << false << "2/29/24" << dayText(2024, 2, 29);
    // Empty text stores 0, the no-date value, in number and text fields alike.
    QTest::newRow("date empty") << "@d1" << false << "" << "0";
    QTest::newRow("date into text field") << "@d2" << true << "3/15/2025" << dayText(2025, 3, 15);
    QTest::newRow("date empty into text field") << "@d2" << true << " " << "0";

    // Pattern: the field keeps the digits; key-in: the text as shown.
    QTest::newRow("pattern as shown") << "@p(<<<)###-####pb" << true << "(555)123-4567" << "5551234567";
    QTest::newRow("pattern digits") << "@p(<<<)###-####pb" << true << "5551234567" << "5551234567";
    QTest::newRow("pattern blank area code") << "@p(<<<)###-####pb" << true << "(   )123-4567" << "1234567";
    QTest::newRow("pattern seven digits") << "@p(<<<)###-####pb" << true << "1234567" << "1234567";
    QTest::newRow("pattern empty") << "@p(<<<)###-####pb" << true << "" << "";
    QTest::newRow("pattern empty template") << "@p(<<<)###-####pb" << true << "(   )   -    " << "";
    QTest::newRow("pattern literals only") << "@p(<<<)###-####pb" << true << "()-" << "";
    // Into a text field, key-in stores the laid-out text whether digits or the shown form were
    // typed. Into a number field it stores only the digits, with empty text stored as 0.
    QTest::newRow("key-in digits") << "@K(###)###-####KB" << true << "5551234567" << "(555)123-4567";
    QTest::newRow("key-in as shown") << "@K(###)###-####KB" << true << "(555)123-4567" << "(555)123-4567";
    QTest::newRow("key-in empty") << "@K(###)###-####KB" << true << "" << "";
    QTest::newRow("key-in number field") << "@K(###)###-####KB" << false << "(555)123-4567" << "5551234567";
    QTest::newRow("key-in number field digits") << "@K(###)###-####KB" << false << "5551234567" << "5551234567";
    QTest::newRow("key-in number field empty") << "@K(###)###-####KB" << false << "" << "0";
    QTest::newRow("pattern number field") << "@P(<<<)###-####PB" << false << "(   )123-4567" << "1234567";
}

void TestPicture::parses()
{
    QFETCH(QString, picture);
    QFETCH(bool, intoText);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // A fixed today keeps the two-digit-year rows stable whenever the test runs.
    const long long today = daydate::fromYmd(2025, 6, 1);
    // Holds decides the result's alternative: QString for Text and Decimal for Number. A date
    // parsed into a text field is still stored as the day number, as text.
    const ParseResult r = parse(typed, pic(picture), intoText ? Holds::Text : Holds::Number, today);
    QVERIFY2(r.ok(), qPrintable(describe(r.error)));
    if (intoText) {
        QVERIFY(std::holds_alternative<QString>(r.value));
        QCOMPARE(std::get<QString>(r.value), stored);
    } else {
        QVERIFY(std::holds_alternative<Decimal>(r.value));
        QCOMPARE(std::get<Decimal>(r.value).toString(), stored);
    }
}

void TestPicture::rejects_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("intoText");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<ParseError>("error");

    // A comma is accepted only as a group mark in a grouping picture, with groups of three after
    // the leading group. Under @n_8 no comma is allowed, and 12,34, 1,2345 and ,123 are refused.
    QTest::newRow("comma without grouping") << "@n_8" << false << "1,234" << ParseError::NotANumber;
    QTest::newRow("comma may be a point") << "@n$10.2" << false << "12,34" << ParseError::NotANumber;
    QTest::newRow("comma misplaced") << "@n$10.2" << false << "1,2345" << ParseError::NotANumber;
    QTest::newRow("comma leading") << "@n$10.2" << false << ",123" << ParseError::NotANumber;
    // The currency sign is allowed once and only when the picture has one. The minus is allowed
    // once before the digits, and a plus never.
    QTest::newRow("currency not in picture") << "@n10.2" << false << "$5" << ParseError::NotANumber;
    QTest::newRow("currency twice") << "@n$10.2" << false << "$$5" << ParseError::NotANumber;
    QTest::newRow("minus twice") << "@n$-10.2" << false << "--5" << ParseError::NotANumber;
    QTest::newRow("trailing minus") << "@n$-10.2" << false << "5-" << ParseError::NotANumber;
    QTest::newRow("letter") << "@n$10.2" << false << "12a" << ParseError::NotANumber;
    QTest::newRow("inner blank") << "@n$10.2" << false << "1 2" << ParseError::NotANumber;
    // A sign, currency sign or point alone is not a number, unlike empty text, which is zero.
    QTest::newRow("sign only") << "@n$-10.2" << false << "-" << ParseError::NotANumber;
    QTest::newRow("currency only") << "@n$-10.2" << false << "$" << ParseError::NotANumber;
    QTest::newRow("point only") << "@n$-10.2" << false << "." << ParseError::NotANumber;
    QTest::newRow("two points") << "@n$-10.2" << false << "1.2.3" << ParseError::NotANumber;
    QTest::newRow("plus") << "@n6" << false << "+5" << ParseError::NotANumber;
    // Width is measured on the text the value would be shown as. 1234567 is typed in 7 characters
    // but shows as $1,234,567.00, which is 13 against 10.
    QTest::newRow("too wide") << "@n_4" << false << "12345" << ParseError::TooWide;
    QTest::newRow("too wide once grouped") << "@n$10.2" << false << "1234567" << ParseError::TooWide;
    // A fraction the picture would round away is refused, never stored as another number.
    QTest::newRow("fraction of a whole quantity") << "@n6" << false << "2.5" << ParseError::TooManyDecimals;
    QTest::newRow("third decimal of an amount") << "@n$10.2" << false << "1,234.565" << ParseError::TooManyDecimals;
    QTest::newRow("small fraction") << "@n6" << false << "-0.4" << ParseError::TooManyDecimals;
    QTest::newRow("sixth decimal of a rate") << "@n7.5" << false << "0.072501" << ParseError::TooManyDecimals;
    // When a fraction would be rounded and the rounded number would also be too wide,
    // TooManyDecimals is the error reported.
    QTest::newRow("fraction of a too wide number") << "@n_4" << false << "9999.5" << ParseError::TooManyDecimals;
    QTest::newRow("beyond any field") << "@n$10.2" << false << QString(40, u'9') << ParseError::TooWide;
    // Rounded to five decimals, this number passes the 128-bit range the row names, and it must be
    // refused as TooWide like any number too wide for its field.
    QTest::newRow("past 128 bits once rounded") << "@n7.5" << false << "3402823669209384634633746074317683" << ParseError::TooWide;

    QTest::newRow("text too long") << "@s5" << true << "Hello!" << ParseError::TooLong;
    QTest::newRow("string picture, not a number") << "@s12" << false << "abc" << ParseError::NotANumber;
    // A string picture over a number field reads a number and checks its length against the string
    // width.
    QTest::newRow("string picture, number too long") << "@s5" << false << "123456" << ParseError::TooWide;

    // A date must exist and fall on or after 1801. Its parts are separated by '/', the month and
    // day have one or two digits, and the year has two or four.
    QTest::newRow("no such day") << "@d2" << false << "2/30/2025" << ParseError::NoSuchDate;
    QTest::newRow("no such month") << "@d2" << false << "13/1/2025" << ParseError::NoSuchDate;
    QTest::newRow("before 1801") << "@d2" << false << "12/31/1800" << ParseError::NoSuchDate;
    QTest::newRow("dashes") << "@d2" << false << "3-15-2025" << ParseError::NotADate;
    QTest::newRow("no year") << "@d1" << false << "3/15" << ParseError::NotADate;
    QTest::newRow("three-digit year") << "@d1" << false << "3/15/202" << ParseError::NotADate;
    QTest::newRow("long month") << "@d1" << false << "003/15/25" << ParseError::NotADate;
    QTest::newRow("letters") << "@d1" << false << "a/b/c" << ParseError::NotADate;
    QTest::newRow("empty part") << "@d1" << false << "3//25" << ParseError::NotADate;

    // A '#' position left blank, or a blank after a digit within the '<' positions, is Incomplete.
    // Key-in treats its '#' positions the same way, so a blank area code there is Incomplete.
    QTest::newRow("digit left blank") << "@p(<<<)###-####pb" << true << "(555)12 -4567" << ParseError::Incomplete;
    QTest::newRow("blank after first digit") << "@p(<<<)###-####pb" << true << "(5 5)123-4567" << ParseError::Incomplete;
    QTest::newRow("key-in digit left blank") << "@K(###)###-####KB" << false << "(   )123-4567" << ParseError::Incomplete;
    // Text that is neither the laid-out pattern nor digits only, or that has a non-digit in a
    // digit position, is NotThePattern. Eleven digits for ten positions is TooLong.
    QTest::newRow("other layout") << "@p(<<<)###-####pb" << true << "555-1234" << ParseError::NotThePattern;
    QTest::newRow("letter in position") << "@p(<<<)###-####pb" << true << "(5a5)123-4567" << ParseError::NotThePattern;
    QTest::newRow("too many digits") << "@K(###)###-####KB" << false << "15551234567" << ParseError::TooLong;
}

void TestPicture::rejects()
{
    QFETCH(QString, picture);
    QFETCH(bool, intoText);
    QFETCH(QString, typed);
    QFETCH(ParseError, error);
    const ParseResult r = parse(typed, pic(picture), intoText ? Holds::Text : Holds::Number, daydate::fromYmd(2025, 6, 1));
    QCOMPARE(r.error, error);
    QVERIFY(!r.ok());
    // Every error code must come with a non-empty message that the form can report.
    QVERIFY(!describe(r.error).isEmpty());
}

void TestPicture::twoDigitYearWindow_data()
{
    QTest::addColumn<int>("yy");
    QTest::addColumn<int>("currentYear");
    QTest::addColumn<int>("year");
    // expandTwoDigitYear picks the year ending in those digits within a century running from 80
    // years before to 19 years after the current year. So 44 in 2025 is 2044, and 45 is 1945
    // because 2045 would be 20 ahead. Likewise 5 in 2090 gives 2105, and 95 in 2003 gives 1995.
    QTest::newRow("this year") << 25 << 2025 << 2025;
    QTest::newRow("19 years ahead") << 44 << 2025 << 2044;
    QTest::newRow("20 years ahead is past") << 45 << 2025 << 1945;
    QTest::newRow("last century's end") << 99 << 2025 << 1999;
    QTest::newRow("century start") << 0 << 2025 << 2000;
    QTest::newRow("window crosses up") << 5 << 2090 << 2105;
    QTest::newRow("window crosses down") << 95 << 2003 << 1995;
}

void TestPicture::twoDigitYearWindow()
{
    QFETCH(int, yy);
    QFETCH(int, currentYear);
    QFETCH(int, year);
    QCOMPARE(expandTwoDigitYear(yy, currentYear), year);
}

void TestPicture::shownTextReadsBack_data()
{
    // The form reads every entry's text again when it saves: whatever a picture
    // shows must read back as the same value, negative numbers included.
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QVariant>("value");
    // The values cover zero, both signs, fractions beyond two decimals and a ten-digit number, so
    // rounding, grouping, '#' filling and pattern layout all meet the read-back.
    const char* values[] = {"0", "1", "-1", "7.25", "-1234.5", "0.0825", "999", "123456.789", "5551234567"};
    const Decimal someDay = Decimal::fromInt(daydate::fromYmd(2025, 6, 1));
    for (const QString& p : kSystemPictures) {
        for (const char* v : values) {
            const Picture picture = pic(p);
            // Dates: days around a day that reads back through a two-digit year.
            const Decimal value = picture.kind == Picture::Kind::Date ? someDay + dec(v).rounded(0) : dec(v);
            if (!format(value, picture).startsWith(u'#'))  // shown as '#': nothing to read back
                QTest::newRow(qPrintable(p + " " + v)) << p << QVariant::fromValue(value);
        }
    }
}

void TestPicture::shownTextReadsBack()
{
    QFETCH(QString, picture);
    QFETCH(QVariant, value);
    const Picture p = pic(picture);
    // Each row holds a Decimal, so format and parse are exercised with Holds::Number.
    const Decimal number = value.value<Decimal>();
    const QString shown = format(number, p);
    const ParseResult back = parse(shown, p, Holds::Number, daydate::fromYmd(2025, 6, 1));
    QVERIFY2(back.ok(), qPrintable(shown + ": " + describe(back.error)));
    // Reading back must reproduce the shown text. For a numeric picture it must also give the
    // value rounded to the picture's decimals: 7.25 under @n6 shows 7 and reads back 7. Other
    // kinds are compared by text only, since a d1 date keeps just two year digits.
    QCOMPARE(format(back.value, p), shown);
    if (p.kind == Picture::Kind::Numeric)
        QCOMPARE(std::get<Decimal>(back.value), number.rounded(p.decimals));
}

// QTEST_MAIN builds the application and runs every private slot, running each test once per row of
// its _data slot.
QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
