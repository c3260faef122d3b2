// Field assignment rules of a record buffer: text cut and trailing blanks,
// integer ranges, decimals rounded once, cross-type copies, groups and memos;
// and every value a field cannot hold refused with its reason.
#include "platform/record_buffer.h"
#include "tests/support/set_field.h"

#include <QRegularExpression>
#include <QTest>

#include <limits>

using namespace corvell;

namespace {
// Builds the layout once, in a function-local static, and every test shares it. Field order
// matters to the tests. setUpHelperFailsTheTest reads integer(0) as SMP:FLAG, so FLAG has to stay
// the first field.
LayoutPtr layout()
{
    static LayoutPtr l = [] {
        FileDecl d;
        d.label = "Sample";
        d.prefix = "SMP";
        d.diskName = "SAMPLE";
        // The tests treat SMP:NAMEGROUP as covering FIRST and LAST, since "Ann" and "Lee" read
        // back as "Ann  Lee". They treat SMP:PARTGROUP as covering PART and BIN, since "ab 7"
        // splits into "ab" and 7. SLOT is written at element 2, and DECIMAL(7,2) holds at most
        // 99999.99.
        d.fields = {
            {"SMP:FLAG", FieldType::Byte},
            {"SMP:QTY", FieldType::Short},
            {"SMP:NO", FieldType::Long},
            {"SMP:PRICE", FieldType::Decimal, 7, 2},
            {"SMP:RATE", FieldType::Decimal, 11, 5},
            {"SMP:TOTAL", FieldType::Real},
            {"SMP:NAMEGROUP", FieldType::Group, 0, 0, 1, 2},
            {"SMP:FIRST", FieldType::String, 5},
            {"SMP:LAST", FieldType::String, 4},
            {"SMP:CODE", FieldType::CString, 4},
            {"SMP:SLOT", FieldType::String, 3, 0, 3},
            {"SMP:DAY", FieldType::Date},
            {"SMP:PARTGROUP", FieldType::Group, 0, 0, 1, 2},
            {"SMP:PART", FieldType::String, 3},
            {"SMP:BIN", FieldType::Byte},
        };
        // The one memo holds 10 characters: setMemo cuts "a long note beyond ten" to "a long not".
        d.memos = {{"SMP:NOTES", 10}};
        return RecordLayout::make(d);
    }();
    return l;
}
}  // namespace

// Each _data slot fills a table, and QTest runs the slot of the same name once per row.
class TestRecordBuffer : public QObject {
    Q_OBJECT
private slots:
    void assignment_data();
    void assignment();
    void refusedDecimalKeepsOldValue();
    void refusesWhatTheFieldCannotHold_data();
    void refusesWhatTheFieldCannotHold();
    void refusedGroupKeepsEveryMember();
    void setUpHelperFailsTheTest();
    void readsNumbersBack_data();
    void readsNumbersBack();
    void groupsArraysAndMemos();
    void unreadCellsReadAsBlank_data();
    void unreadCellsReadAsBlank();
    void mappedRecordWidensKeepingItsCells();
    void uncarriedColumnIsToldInDebugBuilds();
    void storedTextsReadAsTheirStrings_data();
    void storedTextsReadAsTheirStrings();
};

// Each row gives a field, the value handed to setValue, and the text the field must then read as.
// For example, "Jonathan" into STRING(5) gives "Jonat", CSTRING(4) keeps three characters, and
// 2.675 into DECIMAL(7,2) rounds half away from zero to 2.68.
void TestRecordBuffer::assignment_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("string cut to size") << "SMP:FIRST" << QVariant("Jonathan") << "Jonat";
    QTest::newRow("trailing blanks dropped") << "SMP:FIRST" << QVariant("Jo   ") << "Jo";
    QTest::newRow("leading blanks kept") << "SMP:FIRST" << QVariant("  Jo") << "  Jo";
    QTest::newRow("number into text") << "SMP:FIRST" << QVariant(12) << "12";
    QTest::newRow("decimal into text") << "SMP:FIRST" << QVariant::fromValue(*Decimal::parse("1.50")) << "1.50";
    // Of the CSTRING's size of 4, only 3 characters hold text, so "ABCDE" keeps "ABC".
    QTest::newRow("cstring keeps size-1") << "SMP:CODE" << QVariant("ABCDE") << "ABC";
    QTest::newRow("text into long") << "SMP:NO" << QVariant("42") << "42";
    QTest::newRow("text with blanks into long") << "SMP:NO" << QVariant(" -42 ") << "-42";
    QTest::newRow("blank text into long is 0") << "SMP:NO" << QVariant("  ") << "0";
    QTest::newRow("fraction cut toward zero") << "SMP:NO" << QVariant("-12.7") << "-12";
    QTest::newRow("short into long") << "SMP:NO" << QVariant(qint16(-7)) << "-7";
    QTest::newRow("byte largest") << "SMP:FLAG" << QVariant(255) << "255";
    QTest::newRow("byte from unsigned") << "SMP:FLAG" << QVariant(qulonglong(255)) << "255";
    // 255.9 is cut toward zero to 255, which fits a BYTE. Rounding would have given 256, which
    // does not.
    QTest::newRow("byte just under 256") << "SMP:FLAG" << QVariant(255.9) << "255";
    QTest::newRow("short smallest") << "SMP:QTY" << QVariant(-32768) << "-32768";
    QTest::newRow("long smallest") << "SMP:NO" << QVariant(qlonglong(-2147483648LL)) << "-2147483648";
    QTest::newRow("long largest as text") << "SMP:NO" << QVariant("2147483647") << "2147483647";
    QTest::newRow("date largest") << "SMP:DAY" << QVariant(2147483647.0) << "2147483647";
    QTest::newRow("long from decimal") << "SMP:NO" << QVariant::fromValue(*Decimal::parse("-7.99")) << "-7";
    QTest::newRow("decimal rounds half away") << "SMP:PRICE" << QVariant("2.675") << "2.68";
    QTest::newRow("negative decimal rounds") << "SMP:PRICE" << QVariant(-2.675) << "-2.68";
    // As a double, 0.1 + 0.2 is 0.30000000000000004; its shortest text rounds to 0.30 at two
    // places.
    QTest::newRow("decimal from double") << "SMP:PRICE" << QVariant(0.1 + 0.2) << "0.30";
    QTest::newRow("largest 7,2") << "SMP:PRICE" << QVariant("99999.99") << "99999.99";
    QTest::newRow("rate keeps five places") << "SMP:RATE" << QVariant("0.0825") << "0.08250";
    QTest::newRow("blank decimal is zero") << "SMP:PRICE" << QVariant("  ") << "0.00";
    QTest::newRow("real from decimal") << "SMP:TOTAL" << QVariant::fromValue(*Decimal::parse("10.10")) << "10.1";
    QTest::newRow("real reads an exponent") << "SMP:TOTAL" << QVariant(" 1.5e3 ") << "1500";
    QTest::newRow("real from its own text") << "SMP:TOTAL" << QVariant("1e+300") << "1e+300";
    // The nearest double to 18446744073709551615 is 2^64, whose shortest text is
    // 18446744073709552000.
    QTest::newRow("unsigned 64 bits into real") << "SMP:TOTAL" << QVariant(std::numeric_limits<qulonglong>::max())
                                                << "18446744073709552000";
    QTest::newRow("unsigned 64 bits into text") << "SMP:SLOT" << QVariant(qulonglong(123)) << "123";
    QTest::newRow("number filling text") << "SMP:FIRST" << QVariant(12345) << "12345";
    // A double is its shortest text, rounded (or cut) once, as that text would be.
    QTest::newRow("double rounded once") << "SMP:PRICE" << QVariant(123.214999999996) << "123.21";
    // The same digits given as text must round the same way, so a double and its shortest text
    // always agree.
    QTest::newRow("its text rounded once") << "SMP:PRICE" << QVariant("123.214999999996") << "123.21";
    // 0.9999999996 is cut to 0, not rounded up to 1, because BYTE takes the integer part.
    QTest::newRow("double cut into byte") << "SMP:FLAG" << QVariant(0.9999999996) << "0";
    QTest::newRow("its text cut into byte") << "SMP:FLAG" << QVariant("0.9999999996") << "0";
    QTest::newRow("negative double cut") << "SMP:NO" << QVariant(-2.9999999996) << "-2";
    // Rounding once at five places gives 0.08250. Rounding first to six places (0.082505) and then
    // to five would give 0.08251.
    QTest::newRow("double into rate") << "SMP:RATE" << QVariant(0.082504999999) << "0.08250";
}

// Each row gets a fresh buffer. text() reads any field type as a string, which is why a DECIMAL
// shows its scale, as in "0.00".
void TestRecordBuffer::assignment()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, stored);
    RecordBuffer b(layout());
    QVERIFY(b.setValue(field, value));
    QCOMPARE(b.text(b.layout().fieldIndex(field)), stored);
}

// Starts from 12.50 and tries four refused values. "100000" has six integer digits where five fit;
// "99999.995" rounds to 100000.00; 1e12 is far too large; "abc" is no number. After each one,
// PRICE still holds 12.50.
void TestRecordBuffer::refusedDecimalKeepsOldValue()
{
    RecordBuffer b(layout());
    QVERIFY(b.setValue(u"SMP:PRICE", "12.50"));
    for (const QVariant& v : {QVariant("100000"), QVariant("99999.995"), QVariant(1e12), QVariant("abc")}) {
        QVERIFY(!b.setValue(u"SMP:PRICE", v));
        QCOMPARE(b.decimal(b.layout().fieldIndex(u"SMP:PRICE")), *Decimal::parse("12.50"));
    }
}

// The reason column is a substring that the refusal text must contain, not the whole message.
void TestRecordBuffer::refusesWhatTheFieldCannotHold_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("reason");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const qulonglong u64 = std::numeric_limits<qulonglong>::max();
    // 36 nines times 1000 gives a Decimal that every field type must refuse with "the number
    // overflowed", whatever field it is assigned to.
    const QVariant overflowed = QVariant::fromValue(*Decimal::parse(QString(36, u'9')) * Decimal::fromInt(1000));
    // Integers once wrapped to another value.
    QTest::newRow("byte 256") << "SMP:FLAG" << QVariant(256) << "256 does not fit a BYTE field (0 to 255)";
    QTest::newRow("byte -1") << "SMP:FLAG" << QVariant(-1) << "-1 does not fit a BYTE field (0 to 255)";
    // The largest unsigned 64-bit value is refused outright rather than wrapping to something
    // within 0 to 255.
    QTest::newRow("byte largest unsigned") << "SMP:FLAG" << QVariant(u64) << "18446744073709551615 does not fit";
    QTest::newRow("short 40000") << "SMP:QTY" << QVariant(40000) << "40000 does not fit a SHORT field (-32768 to 32767)";
    QTest::newRow("short -32769 as text") << "SMP:QTY" << QVariant("-32769") << "-32769 does not fit a SHORT";
    QTest::newRow("long 2147483648") << "SMP:NO" << QVariant(2147483648LL) << "2147483648 does not fit a LONG";
    QTest::newRow("long largest unsigned") << "SMP:NO" << QVariant(u64) << "does not fit a LONG";
    // A double names itself by its own text, here "1e+19".
    QTest::newRow("long 1e19") << "SMP:NO" << QVariant(1e19) << "1e+19 is too large";
    // A DATE tops out at 2147483647 (the "date largest" row), so 5000000000 is refused.
    QTest::newRow("date 5000000000") << "SMP:DAY" << QVariant(5000000000LL) << "does not fit a DATE field";
    QTest::newRow("long from a 30-digit decimal") << "SMP:NO" << QVariant::fromValue(*Decimal::parse(QString(30, u'7')))
                                                  << "does not fit a LONG";
    // Text that is not a number once became 0.
    QTest::newRow("long 12abc") << "SMP:NO" << QVariant("12abc") << "\"12abc\" is not a number";
    // An exponent is accepted only by a REAL (" 1.5e3 " reads as 1500); LONG and DECIMAL refuse
    // "1e5".
    QTest::newRow("long 1e5") << "SMP:NO" << QVariant("1e5") << "\"1e5\" is not a number";
    // A comma is not read as a decimal point.
    QTest::newRow("long 12,5") << "SMP:NO" << QVariant("12,5") << "\"12,5\" is not a number";
    QTest::newRow("long 40 digits") << "SMP:NO" << QVariant(QString(40, u'1')) << "more digits than any field";
    QTest::newRow("real 12abc") << "SMP:TOTAL" << QVariant("12abc") << "\"12abc\" is not a number";
    QTest::newRow("real 12,5") << "SMP:TOTAL" << QVariant("12,5") << "\"12,5\" is not a number";
    QTest::newRow("decimal 1e5") << "SMP:PRICE" << QVariant("1e5") << "\"1e5\" is not a number";
    // NaN and infinity: undefined in integer fields, a failed insert in a REAL.
    QTest::newRow("long NaN") << "SMP:NO" << QVariant(nan) << "NaN is not a number";
    QTest::newRow("long +inf") << "SMP:NO" << QVariant(inf) << "infinity is not a number";
    QTest::newRow("byte -inf") << "SMP:FLAG" << QVariant(-inf) << "-infinity is not a number";
    QTest::newRow("real NaN") << "SMP:TOTAL" << QVariant(nan) << "NaN is not a number";
    QTest::newRow("real -inf") << "SMP:TOTAL" << QVariant(-inf) << "-infinity is not a number";
    // The texts "nan" and "-inf" are read as NaN and infinity and refused with the same reasons as
    // the doubles.
    QTest::newRow("real nan as text") << "SMP:TOTAL" << QVariant("nan") << "NaN is not a number";
    QTest::newRow("real inf as text") << "SMP:TOTAL" << QVariant("-inf") << "-infinity is not a number";
    // 1e400 lies beyond the range of a double.
    QTest::newRow("real 1e400") << "SMP:TOTAL" << QVariant("1e400") << "1e400 is too large for a REAL field";
    QTest::newRow("decimal NaN") << "SMP:PRICE" << QVariant(nan) << "NaN is not a number";
    QTest::newRow("text NaN") << "SMP:FIRST" << QVariant(nan) << "NaN is not a number";
    // Decimals beyond their digits, and past 128 bits.
    QTest::newRow("rate 34 digits") << "SMP:RATE" << QVariant("3402823669209384634633746074317683")
                                    << "does not fit a DECIMAL(11,5) field";
    QTest::newRow("price largest unsigned") << "SMP:PRICE" << QVariant(u64) << "does not fit a DECIMAL(7,2) field";
    QTest::newRow("overflowed into decimal") << "SMP:PRICE" << overflowed << "the number overflowed";
    QTest::newRow("overflowed into real") << "SMP:TOTAL" << overflowed << "the number overflowed";
    QTest::newRow("overflowed into long") << "SMP:NO" << overflowed << "the number overflowed";
    QTest::newRow("overflowed into text") << "SMP:FIRST" << overflowed << "the number overflowed";
    // "abcx" gives PART "abc" and BIN "x". The reason names the member that refused, ahead of its
    // own message.
    QTest::newRow("group member not a number") << "SMP:PARTGROUP" << QVariant("abcx") << "SMP:BIN: \"x\" is not a number";
    // A number cut to a text field's size would be another number.
    QTest::newRow("number longer than text") << "SMP:FIRST" << QVariant(123456) << "123456 does not fit a STRING(5) field";
    QTest::newRow("decimal longer than text") << "SMP:FIRST" << QVariant::fromValue(*Decimal::parse("123.45"))
                                              << "123.45 does not fit a STRING(5) field";
    QTest::newRow("double longer than text") << "SMP:LAST" << QVariant(0.1 + 0.2)
                                             << "0.30000000000000004 does not fit a STRING(4) field";
    QTest::newRow("number longer than cstring") << "SMP:CODE" << QVariant(qlonglong(1234))
                                                << "1234 does not fit a CSTRING(4) field";
    // An array element is checked against the size of one element, here STRING(3).
    QTest::newRow("array element") << "SMP:SLOT" << QVariant(1000) << "1000 does not fit a STRING(3) field";
}

// Before the refused write, the buffer gets a value in every numeric field and in some text and
// group members. A refused write that cleared a field or wrote part of a group would then show up
// against `before`.
void TestRecordBuffer::refusesWhatTheFieldCannotHold()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, reason);
    RecordBuffer b(layout());
    for (const auto& [name, old] : {std::pair{"SMP:FLAG", QVariant(7)}, {"SMP:QTY", QVariant(-3)}, {"SMP:NO", QVariant(42)},
                                    {"SMP:DAY", QVariant(80000)}, {"SMP:PRICE", QVariant("12.50")},
                                    {"SMP:RATE", QVariant("0.0825")}, {"SMP:TOTAL", QVariant(1.25)},
                                    {"SMP:FIRST", QVariant("Ann")}, {"SMP:PART", QVariant("ab")}, {"SMP:BIN", QVariant(9)}})
        QVERIFY(b.setValue(QString::fromLatin1(name), old));
    const RecordBuffer before = b;
    QString why;
    // The third argument is the element index, as SLOT's writes in groupsArraysAndMemos show. The
    // fourth, when given, receives the reason.
    QVERIFY(!b.setValue(field, value, 0, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
    QVERIFY(b == before);  // the old value stays
    QVERIFY(!b.setValue(field, value));  // the reason is optional
    QVERIFY(b == before);
}

// "ab 7" splits as PART "ab " (its trailing blank dropped) and BIN 7. "xyz-" would give PART
// "xyz", but BIN refuses "-". The group then still reads "ab 7", so PART was not written either.
void TestRecordBuffer::refusedGroupKeepsEveryMember()
{
    RecordBuffer b(layout());
    const int group = b.layout().fieldIndex(u"SMP:PARTGROUP");
    QVERIFY(b.setValue(group, "ab 7"));
    QCOMPARE(b.text(b.layout().fieldIndex(u"SMP:PART")), QString("ab"));
    QCOMPARE(b.integer(b.layout().fieldIndex(u"SMP:BIN")), 7LL);
    // The first member would take "xyz"; the second refuses, so neither changes.
    QVERIFY(!b.setValue(group, "xyz-"));
    QCOMPARE(b.text(group), QString("ab 7"));
}

// The fixtures' helper: a refused set-up value is a failure of the test, not a value left as it was.
void TestRecordBuffer::setUpHelperFailsTheTest()
{
    RecordBuffer b(layout());
    QVERIFY(corvell::test::setField(b, u"SMP:FLAG", 7));
    // Continue lets the test run past the expected failure, so the returned flag and FLAG's value
    // are still checked afterwards.
    QEXPECT_FAIL("", "a BYTE refuses 256", Continue);
    const bool taken = corvell::test::setField(b, u"SMP:FLAG", 256);
    QVERIFY(!taken);
    // Field 0 is SMP:FLAG, which must still hold the 7 set before the refused 256.
    QCOMPARE(b.integer(0), 7LL);
    QEXPECT_FAIL("", "no such field", Continue);
    QVERIFY(!corvell::test::setField(b, u"SMP:NOSUCH", 1));
}

// Rows with an empty field test numberFromText() directly. The others set the field first and then
// read integer().
void TestRecordBuffer::readsNumbersBack_data()
{
    QTest::addColumn<QString>("field");  // empty: numberFromText() of the value
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qlonglong>("integer");
    const qlonglong most = std::numeric_limits<qlonglong>::max();
    const qlonglong least = std::numeric_limits<qlonglong>::min();
    QTest::newRow("text number") << "SMP:FIRST" << QVariant(" 42") << 42LL;
    QTest::newRow("text fraction") << "SMP:FIRST" << QVariant("-12.7") << -12LL;
    // Text that is not a number reads back as 0 through integer(), even though setValue would
    // refuse it in a numeric field.
    QTest::newRow("text not a number") << "SMP:FIRST" << QVariant("4x2") << 0LL;
    QTest::newRow("real cut toward zero") << "SMP:TOTAL" << QVariant(-2.9) << -2LL;
    QTest::newRow("largest long long as text") << "" << QVariant("9223372036854775807") << most;
    // The fraction is cut toward zero, so the result stays at the largest long long instead of
    // passing it.
    QTest::newRow("just under 2^63, cut") << "" << QVariant("9223372036854775807.9") << most;
    // Beyond a long long: text once read back wrapped, a REAL undefined.
    QTest::newRow("text past a long long") << "" << QVariant(QString(30, u'9')) << 0LL;
    QTest::newRow("negative text past a long long") << "" << QVariant("-99999999999999999999.5") << 0LL;
    QTest::newRow("real past a long long") << "SMP:TOTAL" << QVariant(1e300) << most;
    QTest::newRow("negative real past a long long") << "SMP:TOTAL" << QVariant(-1e19) << least;
}

void TestRecordBuffer::readsNumbersBack()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(qlonglong, integer);
    if (field.isEmpty()) {
        QCOMPARE(numberFromText(value.toString()), integer);
        return;
    }
    RecordBuffer b(layout());
    QVERIFY(b.setValue(field, value));
    QCOMPARE(b.integer(b.layout().fieldIndex(field)), integer);
}

// FIRST is padded to its five characters inside the group, so the group reads "Ann  Lee".
// Assigning "Bob  Kent" splits at that width: "Bob  " is trimmed to "Bob", and the remainder goes
// to LAST.
void TestRecordBuffer::groupsArraysAndMemos()
{
    RecordBuffer b(layout());
    const int group = b.layout().fieldIndex(u"SMP:NAMEGROUP");
    QVERIFY(b.setValue(u"SMP:FIRST", "Ann"));
    QVERIFY(b.setValue(u"SMP:LAST", "Lee"));
    QCOMPARE(b.text(group), QString("Ann  Lee"));
    QVERIFY(b.setValue(group, "Bob  Kent"));
    QCOMPARE(b.value(u"SMP:FIRST").toString(), QString("Bob"));
    QCOMPARE(b.value(u"SMP:LAST").toString(), QString("Kent"));
    const int slot = b.layout().fieldIndex(u"SMP:SLOT");
    // "three" is cut to "thr" by the element size of 3. Element 1 was never written and reads
    // blank.
    QVERIFY(b.setValue(slot, "one", 0));
    QVERIFY(b.setValue(slot, "three", 2));
    QCOMPARE(b.text(slot, 2), QString("thr"));
    QCOMPARE(b.text(slot, 1), QString());
    b.setMemo(0, "a long note beyond ten");
    QCOMPARE(b.memo(0), QString("a long not"));
    // The copy is independent of the original: clearing b leaves the copy unequal to it. clear()
    // blanks the fields and the memo alike.
    RecordBuffer copy = b;
    QVERIFY(copy == b);
    b.clear();
    QVERIFY(!(copy == b));
    QCOMPARE(b.text(group), QString());
    QCOMPARE(b.memo(0), QString());
}

// A list's narrow row starts unread: every accessor reads each cell as the
// blank of its type, the record equals a cleared one, and a cell read or set
// reads back as itself.
// A record holding cells for a few columns only (a list's narrow row).
RecordBuffer mappedRecord()
{
    // cellMapFor takes layout column numbers, found through columnOf, not field indexes. QTY, LAST
    // and the PARTGROUP members are left out, so other tests can write outside the map.
    const RecordLayout& l = *layout();
    const std::vector<int> columns{l.columnOf(l.fieldIndex(u"SMP:NO")), l.columnOf(l.fieldIndex(u"SMP:FIRST")),
                                   l.columnOf(l.fieldIndex(u"SMP:TOTAL"))};
    return RecordBuffer::unread(layout(), RecordBuffer::cellMapFor(l, columns));
}

void TestRecordBuffer::unreadCellsReadAsBlank_data()
{
    QTest::addColumn<bool>("mapped");
    QTest::newRow("a cell per column") << false;
    QTest::newRow("cells for a few columns") << true;
}

// Runs once on a full unread record and once on a mapped one. It compares both ways round, because
// == must agree whichever side is unread.
void TestRecordBuffer::unreadCellsReadAsBlank()
{
    QFETCH(bool, mapped);
    const RecordBuffer blank(layout());
    RecordBuffer b = mapped ? mappedRecord() : RecordBuffer::unread(layout());
    QVERIFY(b == blank);
    QVERIFY(blank == b);
    const RecordLayout& l = b.layout();
    for (int c = 0; c < l.columnCount(); ++c) {
        QCOMPARE(b.cell(c), blank.cell(c));
        // An unread cell must carry the blank cell's type, not merely compare equal to it.
        QCOMPARE(b.cell(c).typeId(), blank.cell(c).typeId());
    }
    for (int f = 0; f < l.fieldCount(); ++f) {
        const QByteArray name = l.field(f).name.toUtf8();
        QVERIFY2(b.value(f) == blank.value(f), name.constData());
        QCOMPARE(b.value(f).typeId(), blank.value(f).typeId());
        QCOMPARE(b.text(f), blank.text(f));
        QCOMPARE(b.integer(f), 0LL);
        QCOMPARE(b.real(f), 0.0);
        QCOMPARE(b.decimal(f), Decimal());
    }
    QCOMPARE(b.memo(0), QString());
    const int group = l.fieldIndex(u"SMP:NAMEGROUP");
    QVERIFY(b.setValue(u"SMP:LAST", "Lee"));
    // The unread FIRST counts as five blanks inside the group, so the group reads "     Lee".
    QCOMPARE(b.text(group), QString("     Lee"));
    QVERIFY(b.setValue(u"SMP:PRICE", "12.345"));
    // 12.345 rounds half away from zero to 12.35 at two places.
    QCOMPARE(b.decimal(l.fieldIndex(u"SMP:PRICE")).toString(), QString("12.35"));
    QVERIFY(!(b == blank));
    // setCell writes a column directly, bypassing the field conversion, and the field then reads
    // the value back.
    b.setCell(l.columnOf(l.fieldIndex(u"SMP:NO")), qlonglong(7));
    QCOMPARE(b.integer(l.fieldIndex(u"SMP:NO")), 7LL);
    // A memo alone makes the record differ from a blank one, and clear() brings it back to equal.
    RecordBuffer noted = mapped ? mappedRecord() : RecordBuffer::unread(layout());
    noted.setMemo(0, "a note");
    QCOMPARE(noted.memo(0), QString("a note"));
    QVERIFY(!(noted == blank));
    noted.clear();
    QVERIFY(noted == blank);
}

// With the same values set, the narrow row and a full record compare equal. Writing QTY, which has
// no cell, must widen the narrow row without losing NO, FIRST or TOTAL.
void TestRecordBuffer::mappedRecordWidensKeepingItsCells()
{
    const RecordLayout& l = *layout();
    const int no = l.fieldIndex(u"SMP:NO"), first = l.fieldIndex(u"SMP:FIRST"), total = l.fieldIndex(u"SMP:TOTAL");
    RecordBuffer narrow = mappedRecord();
    QVERIFY(narrow.setValue(no, 12));
    QVERIFY(narrow.setValue(first, "Ann"));
    QVERIFY(narrow.setValue(total, 2.5));
    RecordBuffer full(layout());
    QVERIFY(full.setValue(no, 12));
    QVERIFY(full.setValue(first, "Ann"));
    QVERIFY(full.setValue(total, 2.5));
    QVERIFY(narrow == full);
    const RecordBuffer copy = narrow;

    // A column without a cell: the record widens, keeping every value it held.
    QVERIFY(narrow.setValue(u"SMP:QTY", 3));
    QVERIFY(full.setValue(u"SMP:QTY", 3));
    QVERIFY(narrow == full);
    QCOMPARE(narrow.text(first), QString("Ann"));
    QCOMPARE(narrow.real(total), 2.5);

    // A group spans mapped and unmapped members; a refused one puts every member back.
    RecordBuffer grouped = mappedRecord();
    QVERIFY(grouped.setValue(first, "Bo"));
    // "abcxyz" gives PART "abc" and BIN "xyz". BIN refuses, so PART, which lies outside the map,
    // stays blank, and the mapped FIRST keeps "Bo".
    QVERIFY(!grouped.setValue(u"SMP:PARTGROUP", "abcxyz"));
    QCOMPARE(grouped.text(first), QString("Bo"));
    QCOMPARE(grouped.text(l.fieldIndex(u"SMP:PART")), QString());
    // "Carl Lee " splits into "Carl " and "Lee ", and each loses its trailing blank.
    QVERIFY(grouped.setValue(u"SMP:NAMEGROUP", "Carl Lee "));
    QCOMPARE(grouped.text(first), QString("Carl"));
    QCOMPARE(grouped.text(l.fieldIndex(u"SMP:LAST")), QString("Lee"));

    // The copy taken before is its own.
    QCOMPARE(copy.integer(l.fieldIndex(u"SMP:QTY")), 0LL);
    QCOMPARE(copy.integer(no), 12LL);
    RecordBuffer cleared = copy;
    cleared.clear();
    QVERIFY(cleared == RecordBuffer(layout()));
}

void TestRecordBuffer::uncarriedColumnIsToldInDebugBuilds()
{
#ifdef NDEBUG
    // The warning is only produced when NDEBUG is not defined, so release builds skip the test.
    QSKIP("told in debug builds only");
#else
    // A list whose columns forgot one shows a blank: said once per row map and
    // column, not for the columns it carries, nor by a comparison.
    const RecordLayout& l = *layout();
    const int qty = l.columnOf(l.fieldIndex(u"SMP:QTY"));
    const RecordBuffer narrow = mappedRecord();
    const RecordBuffer other = narrow;  // same map
    // ignoreMessage expects this warning once. failOnWarning(".") fails the test on any other
    // warning. A second warning for QTY read through `other`, which shares the map, or a warning
    // from the comparison would fail the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("SMP:QTY \\(column 1\\) read from a row that does not carry it"));
    QTest::failOnWarning(QRegularExpression("."));
    QVERIFY(narrow == RecordBuffer(layout()));
    // An uncarried SHORT column reads as a qlonglong 0, the same blank a full record gives.
    QCOMPARE(narrow.cell(qty), QVariant(qlonglong(0)));
    QCOMPARE(other.cell(qty), QVariant(qlonglong(0)));
    QCOMPARE(narrow.text(l.fieldIndex(u"SMP:FIRST")), QString());
    QCOMPARE(narrow.integer(l.fieldIndex(u"SMP:NO")), 0LL);
#endif
}

void TestRecordBuffer::storedTextsReadAsTheirStrings_data()
{
    QTest::addColumn<bool>("mapped");
    QTest::newRow("a cell per column") << false;
    QTest::newRow("cells for a few columns") << true;
}

// Each row's record holds NO as 4 and FIRST as raw UTF-8 bytes, and the bytes must decode back to
// "Zoë". A refusal while building the fixture stops the run through qFatal, since no later check
// would mean anything.
void TestRecordBuffer::storedTextsReadAsTheirStrings()
{
    // Texts as a page stores them: bytes made strings when first read.
    QFETCH(bool, mapped);
    const RecordLayout& l = *layout();
    const int first = l.fieldIndex(u"SMP:FIRST"), no = l.fieldIndex(u"SMP:NO"), qty = l.fieldIndex(u"SMP:QTY");
    const QByteArray name = QStringLiteral("Zoë").toUtf8();
    const auto stored = [&] {
        RecordBuffer r = mapped ? mappedRecord() : RecordBuffer::unread(layout());
        r.setCell(l.columnOf(no), qlonglong(4));
        if (!r.setStoredTexts({{l.columnOf(first), QByteArrayView(name)}}))
            qFatal("stored texts refused by a fresh record");
        return r;
    };
    RecordBuffer full(layout());
    QVERIFY(full.setValue(no, 4));
    QVERIFY(full.setValue(first, QStringLiteral("Zoë")));

    RecordBuffer r = stored();
    // The copy still holds the undecoded bytes. It must equal `full` and read the same string on
    // its own.
    const RecordBuffer copy = r;  // taken before any text is read
    QCOMPARE(r.text(first), QStringLiteral("Zoë"));
    // After the first read, the cell holds a QString rather than the bytes.
    QCOMPARE(r.cell(l.columnOf(first)).typeId(), QMetaType::QString);
    QCOMPARE(r.text(l.fieldIndex(u"SMP:LAST")), QString());  // no text stored: blank
    QVERIFY(r == full);
    QVERIFY(copy == full);
    QCOMPARE(copy.value(first).toString(), QStringLiteral("Zoë"));

    // Writing another cell, widening included, keeps the text; clearing drops it.
    RecordBuffer written = stored();
    QVERIFY(written.setValue(qty, 2));
    QVERIFY(full.setValue(qty, 2));
    QVERIFY(written == full);
    // A group write that widens the record must leave the stored FIRST text readable.
    RecordBuffer grouped = stored();
    QVERIFY(grouped.setValue(u"SMP:PARTGROUP", "ab 7"));
    QCOMPARE(grouped.text(first), QStringLiteral("Zoë"));
    RecordBuffer cleared = stored();
    cleared.clear();
    QVERIFY(cleared == RecordBuffer(layout()));
    // Writing the stored cell itself replaces it.
    RecordBuffer replaced = stored();
    QVERIFY(replaced.setValue(first, "Ann"));
    QCOMPARE(replaced.text(first), QStringLiteral("Ann"));

    // A cell copied into a column the narrow row lacks: widening must not free
    // the value before it is copied.
    const int last = l.fieldIndex(u"SMP:LAST");
    RecordBuffer copied = stored();
    // The value comes from a cell of the same record. In the mapped run LAST has no cell, so this
    // write widens the record. The next case does the same with an integer cell copied into QTY.
    QVERIFY(copied.setValue(last, copied.cell(l.columnOf(first))));
    QCOMPARE(copied.text(last), QStringLiteral("Zoë"));
    QCOMPARE(copied.text(first), QStringLiteral("Zoë"));
    copied = stored();
    QVERIFY(copied.setValue(qty, copied.cell(l.columnOf(no))));
    QCOMPARE(copied.integer(qty), 4LL);

    // Texts stored a second time, or over a cell that holds a value, are
    // refused and the record keeps what it holds.
    const QByteArray other("Bea");
    RecordBuffer twice = stored();
    // A second setStoredTexts is refused even for a column that holds nothing, and LAST stays
    // blank.
    QVERIFY(!twice.setStoredTexts({{l.columnOf(last), QByteArrayView(other)}}));
    QCOMPARE(twice.text(first), QStringLiteral("Zoë"));
    QCOMPARE(twice.text(last), QString());
    (void)twice.text(first);  // every stored text made a string: it still holds them
    QVERIFY(!twice.setStoredTexts({{l.columnOf(first), QByteArrayView(other)}}));
    QCOMPARE(twice.text(first), QStringLiteral("Zoë"));
    RecordBuffer set = mapped ? mappedRecord() : RecordBuffer::unread(layout());
    QVERIFY(set.setValue(first, "Ann"));
    // Storing texts over a cell already set through setValue is refused, and "Ann" stays.
    QVERIFY(!set.setStoredTexts({{l.columnOf(first), QByteArrayView(other)}}));
    QCOMPARE(set.text(first), QStringLiteral("Ann"));
}

// QTEST_APPLESS_MAIN runs the tests without creating an application object. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestRecordBuffer)
#include "tst_record_buffer.moc"
