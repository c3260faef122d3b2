// Field assignment rules of a record buffer: text cut and trailing blanks,
// integer ranges, decimals rounded once and refused when they do not fit,
// cross-type copies, groups and memos.
#include "platform/record_buffer.h"

#include <QTest>

using namespace corvell;

namespace {
LayoutPtr layout()
{
    static LayoutPtr l = [] {
        FileDecl d;
        d.label = "Sample";
        d.prefix = "SMP";
        d.diskName = "SAMPLE";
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
        };
        d.memos = {{"SMP:NOTES", 10}};
        return RecordLayout::make(d);
    }();
    return l;
}
}  // namespace

class TestRecordBuffer : public QObject {
    Q_OBJECT
private slots:
    void assignment_data();
    void assignment();
    void refusedDecimalKeepsOldValue();
    void groupsArraysAndMemos();
};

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
    QTest::newRow("cstring keeps size-1") << "SMP:CODE" << QVariant("ABCDE") << "ABC";
    QTest::newRow("text into long") << "SMP:NO" << QVariant("42") << "42";
    QTest::newRow("non-number text is 0") << "SMP:NO" << QVariant("4x2") << "0";
    QTest::newRow("short into long") << "SMP:NO" << QVariant(qint16(-7)) << "-7";
    QTest::newRow("byte holds a byte") << "SMP:FLAG" << QVariant(256) << "0";
    QTest::newRow("short holds a short") << "SMP:QTY" << QVariant(32768) << "-32768";
    QTest::newRow("decimal rounds half away") << "SMP:PRICE" << QVariant("2.675") << "2.68";
    QTest::newRow("negative decimal rounds") << "SMP:PRICE" << QVariant(-2.675) << "-2.68";
    QTest::newRow("decimal from double") << "SMP:PRICE" << QVariant(0.1 + 0.2) << "0.30";
    QTest::newRow("largest 7,2") << "SMP:PRICE" << QVariant("99999.99") << "99999.99";
    QTest::newRow("rate keeps five places") << "SMP:RATE" << QVariant("0.0825") << "0.08250";
    QTest::newRow("blank decimal is zero") << "SMP:PRICE" << QVariant("  ") << "0.00";
    QTest::newRow("real from decimal") << "SMP:TOTAL" << QVariant::fromValue(*Decimal::parse("10.10")) << "10.1";
}

void TestRecordBuffer::assignment()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, stored);
    RecordBuffer b(layout());
    QVERIFY(b.setValue(field, value));
    QCOMPARE(b.text(b.layout().fieldIndex(field)), stored);
}

void TestRecordBuffer::refusedDecimalKeepsOldValue()
{
    RecordBuffer b(layout());
    QVERIFY(b.setValue(u"SMP:PRICE", "12.50"));
    for (const QVariant& v : {QVariant("100000"), QVariant("99999.995"), QVariant(1e12), QVariant("abc")}) {
        QVERIFY(!b.setValue(u"SMP:PRICE", v));
        QCOMPARE(b.decimal(b.layout().fieldIndex(u"SMP:PRICE")), *Decimal::parse("12.50"));
    }
}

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
    QVERIFY(b.setValue(slot, "one", 0));
    QVERIFY(b.setValue(slot, "three", 2));
    QCOMPARE(b.text(slot, 2), QString("thr"));
    QCOMPARE(b.text(slot, 1), QString());
    b.setMemo(0, "a long note beyond ten");
    QCOMPARE(b.memo(0), QString("a long not"));
    RecordBuffer copy = b;
    QVERIFY(copy == b);
    b.clear();
    QVERIFY(!(copy == b));
    QCOMPARE(b.text(group), QString());
    QCOMPARE(b.memo(0), QString());
}

QTEST_APPLESS_MAIN(TestRecordBuffer)
#include "tst_record_buffer.moc"
