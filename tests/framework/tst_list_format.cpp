// List formats read into their columns: the lists of the invoice form, the
// purchase-order browse, the maintenance window and the other browses, plus
// the texts a list format refuses and the conversion to pixels.
#include "framework/core/list_format.h"

#include <QTest>

using namespace corvell;

namespace {

// The letter is picked by the alignment's numeric value, so every expected letter below relies on
// the enum order left, right, centre, decimal; for example, value 1 with offset 2 reads "R2".
QString alignmentText(ColumnAlignment a, int offset)
{
    const char* letters = "LRCD";
    return QChar::fromLatin1(letters[int(a)]) + QString::number(offset);
}

// One line per column: "width align flags ~header~ headerAlign picture".
QStringList describe(const ListFormat& format)
{
    QStringList lines;
    for (const ColumnSpec& c : format.columns) {
        // Flags always come out in a fixed order, separator then resizable then icon, whatever
        // order the source used; a column with no flags gets no flags field at all, so its line
        // has no empty token.
        QString flags = QString(c.separator ? "|" : "") + (c.resizable ? "M" : "") + (c.icon ? "I" : "");
        QStringList parts{QString::number(c.width), alignmentText(c.alignment, c.offset)};
        if (!flags.isEmpty())
            parts << flags;
        // The header is wrapped in tildes so an empty header still shows as "~~". The picture is
        // written back through toString, and the expected lines show its letter in lower case.
        parts << u'~' + c.header + u'~' << alignmentText(c.headerAlignment, c.headerOffset) << c.picture.toString();
        lines << parts.join(u' ');
    }
    return lines;
}

}  // namespace

class TestListFormat : public QObject {
    Q_OBJECT
private slots:
    void readsColumns_data();
    void readsColumns();
    void readsEveryList_data();
    void readsEveryList();
    void refuses_data();
    void refuses();
    void layoutInPixels();
};

void TestListFormat::readsColumns_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("columns");

    // When no header alignment follows the header, the header takes the column's own alignment, so
    // "60L(2)~Product~" gives a header of L2. "@S12@" comes back as "@s12" and "@N$-10.2@" as
    // "@n$-10.2".
    QTest::newRow("invoice form lines")
        << "60L(2)~Product~@S12@112L(2)~Description~@s30@33R(2)~Qty~R(0)@n6@62R(2)~Price~R(0)@n$10.2@"
           "44R(2)~Extended~R(0)@n$10.2@36R(2)~Tax~R(0)@N$-10.2@"
        << QStringList{"60 L2 ~Product~ L2 @s12",
                       "112 L2 ~Description~ L2 @s30",
                       "33 R2 ~Qty~ R0 @n6",
                       "62 R2 ~Price~ R0 @n$10.2",
                       "44 R2 ~Extended~ R0 @n$10.2",
                       "36 R2 ~Tax~ R0 @n$-10.2"};
    QTest::newRow("invoice form payments")
        << "78L(2)|M~Method~L(0)@s50@44R(2)|M~Amount~R(12)@N$-10.2B@"
        << QStringList{"78 L2 |M ~Method~ L0 @s50", "44 R2 |M ~Amount~ R12 @n$-10.2B"};
    // The "?" before the third column changes none of the fields that describe shows.
    QTest::newRow("purchase-order browse, with ?")
        << "44L(2)|M~Order NO~@S10@44L(2)|M~Vendor Id~@S10@?80R(2)|M~Date~C(0)@d2@"
        << QStringList{"44 L2 |M ~Order NO~ L2 @s10", "44 L2 |M ~Vendor Id~ L2 @s10", "80 R2 |M ~Date~ C0 @d2"};
    // A column with no header text still counts: the icon column "11L(2)I@s2@" shows a header of
    // "~~" at L2.
    QTest::newRow("maintenance file list")
        << "11L(2)I@s2@93L(2)~File~@s40@40L(2)~Records~@s10@576L(2)~Disk name~@s144@"
        << QStringList{"11 L2 I ~~ L2 @s2", "93 L2 ~File~ L2 @s40", "40 L2 ~Records~ L2 @s10",
                       "576 L2 ~Disk name~ L2 @s144"};
    QTest::newRow("invoice browse, icon and centred")
        << "58C(1)|MI~Date~C(0)@d2@47C(1)|M~Invoice #~C(0)@s12@92L(1)|M~Name~@s30@54R(1)|~Total~R(2)@n$-12.2@"
        << QStringList{"58 C1 |MI ~Date~ C0 @d2", "47 C1 |M ~Invoice #~ C0 @s12", "92 L1 |M ~Name~ L1 @s30",
                       "54 R1 | ~Total~ R2 @n$-12.2"};
    QTest::newRow("company list, decimal-aligned")
        << "24L(2)|M~State~L(2)@s2@44D(12)|M~Tax Rate 1~C(0)@n6.2@"
        << QStringList{"24 L2 |M ~State~ L2 @s2", "44 D12 |M ~Tax Rate 1~ C0 @n6.2"};
    // A decimal column with no header alignment gives its header R0, not a copy of its own D12 as
    // the L and R columns above do.
    QTest::newRow("header alignment defaults, decimal column")
        << "44D(12)~Rate~@n6.2@" << QStringList{"44 D12 ~Rate~ R0 @n6.2"};
    // With neither an alignment nor a header, both the column and the header fall back to L0.
    QTest::newRow("no alignment given") << "30@s5@" << QStringList{"30 L0 ~~ L0 @s5"};
    QTest::newRow("letters in either case") << "30r(1)|m~A~c(0)@S5@" << QStringList{"30 R1 |M ~A~ C0 @s5"};
    // The phone picture keeps its mask and lowers both P letters.
    QTest::newRow("phone column")
        << "60L(2)|M~PHONE~@P(###)###-####P@" << QStringList{"60 L2 |M ~PHONE~ L2 @p(###)###-####p"};
}

void TestListFormat::readsColumns()
{
    QFETCH(QString, format);
    QFETCH(QStringList, columns);
    const ListFormat f = ListFormat::parse(format);
    // If parsing fails, the parser's error text is printed with the failure.
    QVERIFY2(f.ok(), qPrintable(f.error));
    QCOMPARE(describe(f), columns);
}

// Whole formats from other windows, checked only by how many columns they yield.
void TestListFormat::readsEveryList_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("columns");
    QTest::newRow("invoice browse")
        << "58C(1)|MI~Date~C(0)@d2@47C(1)|M~Invoice #~C(0)@s12@92L(1)|M~Name~@s30@75L(1)|M~Address~@s30@"
           "54R(1)|~Total~R(2)@n$-12.2@65R(1)|~Payments Rcvd~R(2)@n$-12.2@44R(1)|~Balance~R(2)@n$-12.2@"
        << 7;
    QTest::newRow("customer invoices")
        << "42R(2)|~Invoice #~@n_8@32L(2)|~Date~@d1@144L(2)|~Name~L(0)@s30@63L(2)|~Total~@n$-12.2@"
           "48L(2)|~Balance~L(0)@n$-12.2@"
        << 5;
    QTest::newRow("purchase-order lines")
        << "45R(2)|M~Product No~C(0)@S12@82L(2)|~Description~L(1)@s25@22R(2)|M~Qty~C(0)@n_4@"
           "31R(2)|M~Price~R(0)@n10.2@36R(2)|M~Extended~R(0)@n$10.2@32R(2)|M~Core~R(0)@n-10.2@"
           "33R(2)|M~Tax1~R(0)@n$10.2@30R(2)|M~Tax2~R(0)@n$10.2@40R(2)~Total~R(0)@n10.2@"
        << 9;
    QTest::newRow("vendor browse")
        << "44L(2)|M~Vendor Id~@S10@80L(2)|M~Vendor Name~@S30@80L(2)|M~Address~@S30@80L(2)|M~CITY~@S20@"
           "24L(2)|M~STATE~@S2@44L(2)|M~ZIP~@S10@60L(2)|M~PHONE~@P(###)###-####P@60L(2)|M~FAX~@P(###)###-####P@"
        << 8;
    QTest::newRow("employee browse")
        << "60L(2)|M~Emp Id~L(1)@n-14@80L(2)|M~First Name~@S20@80L(2)|M~Last Name~@S20@80L(2)|M~Address~@S30@"
           "80L(2)|M~City~@S20@24L(2)|M~State~@S2@44L(2)|M~Zip~@S10@"
        << 7;
    QTest::newRow("company browse")
        << "80L(2)|M~Name~L(2)@S35@80L(2)|M~Address~L(2)@s30@80L(2)|M~City~L(2)@s20@24L(2)|M~State~L(2)@s2@"
           "44L(2)|M~zip~L(2)@s10@44L(2)|M~Phone~L(2)@s10@44L(2)|M~Phone 2~L(2)@s10@44L(2)|M~Fax~L(2)@s10@"
           "44D(12)|M~Tax Rate 1~C(0)@n6.2@"
        << 9;
}

void TestListFormat::readsEveryList()
{
    QFETCH(QString, format);
    QFETCH(int, columns);
    const ListFormat f = ListFormat::parse(format);
    QVERIFY2(f.ok(), qPrintable(f.error));
    // The column count is cast to int so both sides of QCOMPARE have the same type.
    QCOMPARE(int(f.columns.size()), columns);
}

void TestListFormat::refuses_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("at");  // where reading stopped
    // Positions count from 0 across the whole text; an empty text and a text with no width both
    // stop at 0.
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("no width") << "L(2)~A~@s5@" << 0;
    // In "10L(2~A~@s5@" the '~' at index 5 stands where ')' should be; in the next row the 'x' at
    // index 4 is not a digit.
    QTest::newRow("offset not closed") << "10L(2~A~@s5@" << 5;
    QTest::newRow("offset not a number") << "10L(x)~A~@s5@" << 4;
    // An unclosed header stops at index 7, just after its opening '~'; an unclosed picture, two
    // rows below, stops at index 10, just after its '@'.
    QTest::newRow("header not closed") << "10L(2)~A@s5@" << 7;
    // A text that ends before any picture stops at its length, 9.
    QTest::newRow("picture missing") << "10L(2)~A~" << 9;
    QTest::newRow("picture not closed") << "10L(2)~A~@s5" << 10;
    // A closed picture with the unknown letter 'x' stops at 13, the length of the text, not at the
    // 'x'.
    QTest::newRow("not a picture") << "10L(2)~A~@x5@" << 13;
    // A second separator flag stops at itself, index 7.
    QTest::newRow("flag twice") << "10L(2)||~A~@s5@" << 7;
    // Positions keep counting across columns: the unknown alignment 'Q' in the second column is at
    // index 12.
    QTest::newRow("second column broken") << "10L(2)@s5@20Q@s5@" << 12;
    // D is refused as a header alignment, at index 9 where it stands.
    QTest::newRow("decimal header") << "10L(2)~A~D(1)@s5@" << 9;
}

void TestListFormat::refuses()
{
    QFETCH(QString, format);
    QFETCH(int, at);
    const ListFormat f = ListFormat::parse(format);
    QVERIFY(!f.ok());
    // A refused text keeps no columns, even when an earlier column was read in full, as in the
    // second-column row.
    QVERIFY(f.columns.empty());
    QCOMPARE(int(f.errorAt), at);
}

void TestListFormat::layoutInPixels()
{
    // A dialog unit is a quarter of the average character width.
    const ListFormat f = ListFormat::parse(u"44D(12)|M~Tax Rate 1~C(2)@n6.2@");
    QVERIFY(f.ok());
    // With a 7-pixel average character, the width is 44*7/4 = 77, the offset 12*7/4 = 21, and the
    // header offset 2*7/4 = 3.5, which comes out as 4.
    const ColumnPixels px = columnPixels(f.columns.front(), 7.0);
    QCOMPARE(px.width, 77);
    QCOMPARE(px.offset, 21);
    QCOMPARE(px.headerOffset, 4);
    QCOMPARE(dialogUnitsToPixels(10, 6.5), 16);  // 16.25 rounds to 16
    QCOMPARE(dialogUnitsToPixels(0, 6.5), 0);
    // A decimal column is drawn right-aligned, and both alignments checked here are centred
    // vertically.
    QCOMPARE(qtAlignment(ColumnAlignment::Decimal), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(qtAlignment(ColumnAlignment::Center), Qt::AlignHCenter | Qt::AlignVCenter);
}

QTEST_MAIN(TestListFormat)
#include "tst_list_format.moc"
