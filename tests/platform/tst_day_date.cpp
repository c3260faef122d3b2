/*
 * Checks the daydate conversions between QDate, year-month-day and a day count in which 1801-01-01
 * is day 4, in both directions, and that invalid or earlier dates give 0 while days 0 and 3 give
 * invalid dates.
 */
#include "platform/day_date.h"

#include <QTest>

namespace dd = corvell::daydate;

class TestDayDate : public QObject {
    Q_OBJECT
private slots:
    void knownDays_data();
    void knownDays();
    void invalidDates();
    void today();
};

void TestDayDate::knownDays_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<long long>("day");
    QTest::newRow("first valid") << QDate(1801, 1, 1) << 4LL;
    QTest::newRow("next day") << QDate(1801, 1, 2) << 5LL;
    // From day 4, the 99 years to 1900 add 36159 days, 24 of them leap days, and January plus a
    // 28-day February add 59 more: 4 + 36218 = 36222.
    QTest::newRow("leap 1900 skipped") << QDate(1900, 3, 1) << 36222LL;
    QTest::newRow("y2k") << QDate(2000, 1, 1) << 72687LL;
    QTest::newRow("leap day") << QDate(2024, 2, 29) << 81512LL;
}

void TestDayDate::knownDays()
{
    QFETCH(QDate, date);
    QFETCH(long long, day);
    QCOMPARE(dd::fromDate(date), day);
    QCOMPARE(dd::toDate(day), date);
    QCOMPARE(dd::fromYmd(date.year(), date.month(), date.day()), day);
}

void TestDayDate::invalidDates()
{
    QCOMPARE(dd::fromDate(QDate()), 0LL);
    QCOMPARE(dd::fromDate(QDate(1800, 12, 31)), 0LL);
    QCOMPARE(dd::fromYmd(2023, 2, 29), 0LL);
    QVERIFY(!dd::toDate(0).isValid());
    QVERIFY(!dd::toDate(3).isValid());
}

void TestDayDate::today()
{
    QCOMPARE(dd::toDate(dd::today()), QDate::currentDate());
}

QTEST_APPLESS_MAIN(TestDayDate)
#include "tst_day_date.moc"
