// Releasing the reservations that sessions which ended left behind: a killed
// process's reserved invoice goes with its lines, a running session's stays
// (in another process or another context of this one), a saved record is
// never touched, a delete rule's refusal keeps that one record and the others
// go on, and a database that never booked a reservation works as before.
#include "dictionary/declarations.h"
#include "dictionary/relation_declarations.h"
#include "dictionary/reservation_release.h"
#include "framework/core/message_table.h"
#include "platform/sqlite_connection.h"
#include "tests/dictionary/reservation_scene.h"
#include "tests/dictionary/storage_fixture.h"

#include <QProcess>
#include <QTest>

using namespace corvell;
using namespace corvell::test;

namespace {

Catalog realCatalog()
{
    Catalog c;
    declareRecords(c);
    declareRelations(c);
    return c;
}

// A holder process with its reservation made; its number in `number`.
std::unique_ptr<QProcess> startHolder(const QString& dir, int lines, long long* number)
{
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral(RESERVATION_HOLDER), {dir, QString::number(lines)});
    *number = 0;
    while (!p->canReadLine() && p->waitForReadyRead(30000)) {
    }
    const QByteArray line = p->readLine().trimmed();
    if (line.startsWith("reserved "))
        *number = line.mid(9).toLongLong();
    else
        qWarning("holder: %s %s", line.constData(), p->readAllStandardError().constData());
    return p;
}

// How many invoices are booked by sessions that are gone. A server notices a
// closed or killed session a moment after its client ends, so a test waits
// for this before it releases.
int abandonedInvoices(DataContext& data)
{
    Status s;
    StorageConnection* c = data.connection(&s);
    std::vector<long long> ids;
    if (!c || !c->maintenance().abandonedReservations(*data.catalog().find(QStringLiteral("Invoice")), &ids).ok())
        return -1;
    return int(ids.size());
}

Outcome release(DataContext& data, ReleaseTally* tally, const ReleaseProgress& progress = {})
{
    return releaseAbandoned(data, QStringLiteral("Invoice"), tally, progress);
}

}  // namespace

class TestReservationRelease : public QObject {
    Q_OBJECT
private slots:
    void killedSessionReleasedRunningOnesKept();
    void refusalKeepsThatRecordOnly();
    void saveCancelAndAnotherChangeEndTheBooking();
    void databaseWithoutBookingsWorks();
};

void TestReservationRelease::killedSessionReleasedRunningOnesKept()
{
    StorageFixture fx(realCatalog());
    auto maint = fx.newContext();
    long long saved = 0;
    QVERIFY(reserveInvoice(*maint, 2, &saved));
    QVERIFY(saveInvoice(*maint));

    long long killedNo = 0, runningNo = 0, ownNo = 0;
    auto killed = startHolder(fx.dir.path(), 2, &killedNo);
    auto running = startHolder(fx.dir.path(), 3, &runningNo);
    QVERIFY(killedNo > 0 && runningNo > 0);
    // Another context of this process keeps its form open too.
    auto own = fx.newContext();
    QVERIFY(reserveInvoice(*own, 1, &ownNo));

    killed->kill();  // SIGKILL: no cancel, no clean-up
    QVERIFY(killed->waitForFinished(30000));
    QTRY_COMPARE_WITH_TIMEOUT(abandonedInvoices(*maint), 1, 20000);

    ReleaseTally tally;
    QList<int> percents;
    QCOMPARE(release(*maint, &tally, [&](int p) { percents << p; return true; }), Level::Benign);
    QCOMPARE(tally.released, 1);
    QCOMPARE(tally.kept, 0);
    QCOMPARE(percents.last(), 100);
    QCOMPARE(invoicesNumbered(*maint, killedNo), 0);
    QCOMPARE(linesOf(*maint, killedNo), 0);  // taken along by the delete rules
    QCOMPARE(invoicesNumbered(*maint, runningNo), 1);
    QCOMPARE(linesOf(*maint, runningNo), 3);
    QCOMPARE(invoicesNumbered(*maint, ownNo), 1);
    QCOMPARE(invoicesNumbered(*maint, saved), 1);
    QCOMPARE(linesOf(*maint, saved), 2);
    QVERIFY(fx.presenter->messages().isEmpty());

    // Sessions that end without killing leave theirs to a release too; the saved invoice stays.
    running->closeWriteChannel();
    QVERIFY(running->waitForFinished(30000));
    QCOMPARE(running->exitCode(), 0);
    own.reset();
    QTRY_COMPARE_WITH_TIMEOUT(abandonedInvoices(*maint), 2, 20000);
    QCOMPARE(release(*maint, &tally), Level::Benign);
    QCOMPARE(tally.released, 2);
    QCOMPARE(invoicesNumbered(*maint, runningNo), 0);
    QCOMPARE(linesOf(*maint, runningNo), 0);
    QCOMPARE(invoicesNumbered(*maint, ownNo), 0);
    QCOMPARE(invoicesNumbered(*maint, saved), 1);
    QCOMPARE(linesOf(*maint, saved), 2);
}

void TestReservationRelease::refusalKeepsThatRecordOnly()
{
    StorageFixture fx(realCatalog());
    long long paid = 0, plain = 0;
    {
        auto ended = fx.newContext();
        QVERIFY(reserveInvoice(*ended, 2, &paid));
        QVERIFY(addPayment(*ended, paid));  // saved in place under the reserved invoice
        QVERIFY(reserveInvoice(*ended, 1, &plain));
    }
    auto maint = fx.newContext();
    QTRY_COMPARE_WITH_TIMEOUT(abandonedInvoices(*maint), 2, 20000);
    ReleaseTally tally;
    // Stopped before the first record: nothing given back.
    QCOMPARE(release(*maint, &tally, [](int) { return false; }), Level::Cancel);
    QCOMPARE(tally.released, 0);
    QCOMPARE(invoicesNumbered(*maint, paid), 1);

    QCOMPARE(release(*maint, &tally), Level::Benign);
    QCOMPARE(tally.released, 1);
    QCOMPARE(tally.kept, 1);
    QCOMPARE(tally.keptBy, QStringList{"Payments"});
    QCOMPARE(invoicesNumbered(*maint, paid), 1);
    QCOMPARE(linesOf(*maint, paid), 2);  // the cascade before the refusal was rolled back
    QCOMPARE(invoicesNumbered(*maint, plain), 0);
    QCOMPARE(linesOf(*maint, plain), 0);
    QVERIFY(fx.presenter->messages().isEmpty());  // counted, not shown one by one

    // Still a reservation: once the payment is gone, a later release gives it back.
    FileManager& payment = maint->file(u"Payments");
    QCOMPARE(maint->relation(u"Payments").open(), Level::Benign);
    payment.setOrder(0);
    QCOMPARE(payment.next(), Level::Benign);
    QCOMPARE(maint->relation(u"Payments").deleteRecord(false), Level::Benign);
    QCOMPARE(release(*maint, &tally), Level::Benign);
    QCOMPARE(tally.released, 1);
    QCOMPARE(invoicesNumbered(*maint, paid), 0);
    QCOMPARE(linesOf(*maint, paid), 0);
}

void TestReservationRelease::saveCancelAndAnotherChangeEndTheBooking()
{
    StorageFixture fx(realCatalog());
    auto maint = fx.newContext();
    long long saved = 0, cancelled = 0, changed = 0, afterCancel = 0;
    {
        auto ended = fx.newContext();
        QVERIFY(reserveInvoice(*ended, 1, &saved));
        QVERIFY(saveInvoice(*ended));
        QVERIFY(reserveInvoice(*ended, 1, &changed));
        // Another session opens the reserved invoice and saves it as its own work.
        FileManager& invoice = maint->file(u"Invoice");
        QCOMPARE(maint->relation(u"Invoice").open(), Level::Benign);
        SET_FIELD(invoice.buffer(), u"INV:NO", changed);
        QCOMPARE(invoice.fetch(u"INV:NOKEY"), Level::Benign);
        SET_FIELD(invoice.buffer(), u"INV:NAME", "Filled in elsewhere");
        QCOMPARE(maint->relation(u"Invoice").update(), Level::Benign);
        maint->relation(u"Invoice").close();
        // Last, so that no later reservation takes its number again.
        QVERIFY(reserveInvoice(*ended, 1, &cancelled));
        QCOMPARE(ended->file(u"Invoice").cancelAutoInc(), Level::Benign);
        QCOMPARE(invoicesNumbered(*maint, cancelled), 0);
        // A record saved now may take the cancelled one's identity: its booking went with it.
        QCOMPARE(maint->relation(u"Invoice").open(), Level::Benign);
        maint->file(u"Invoice").buffer().clear();
        QVERIFY(saveInvoice(*maint));
        afterCancel = maint->file(u"Invoice").buffer().integer(maint->file(u"Invoice").layout().fieldIndex(u"INV:NO"));
    }
    // No booking is left for the release to find: the saved records stay.
    Status s;
    std::vector<long long> abandoned;
    QVERIFY(maint->connection(&s)->maintenance().abandonedReservations(maint->file(u"Invoice").layout(), &abandoned).ok());
    QCOMPARE(abandoned.size(), size_t(0));
    ReleaseTally tally;
    QCOMPARE(release(*maint, &tally), Level::Benign);
    QCOMPARE(tally.released, 0);
    QCOMPARE(invoicesNumbered(*maint, saved), 1);
    QCOMPARE(invoicesNumbered(*maint, changed), 1);
    QCOMPARE(linesOf(*maint, changed), 1);
    QCOMPARE(invoicesNumbered(*maint, afterCancel), 1);
}

void TestReservationRelease::databaseWithoutBookingsWorks()
{
    if (test::TestDataDir::serverRun())
        QSKIP("the embedded database makes its booking table at the first booking; the server's exists from the start");
    StorageFixture fx(realCatalog());
    auto data = fx.newContext();
    Status s;
    auto raw = SqliteConnection::open(fx.dir.path(), &s);
    QVERIFY(s.ok());
    ReleaseTally tally;
    // A file that does not exist yet is passed over, not made.
    QCOMPARE(release(*data, &tally), Level::Benign);
    QCOMPARE(tally.released, 0);
    QVERIFY(!raw->exec(QStringLiteral("SELECT 1 FROM \"Invoice.dat\"")).ok());

    FileManager& invoice = data->file(u"Invoice");
    QCOMPARE(data->relation(u"Invoice").open(), Level::Benign);
    // Numbered and saved at once, as an older program's records were: nothing booked.
    for (const char* name : {"First", "Second"}) {
        invoice.buffer().clear();
        SET_FIELD(invoice.buffer(), u"INV:NAME", name);
        QCOMPARE(invoice.insert(), Level::Benign);
    }
    QVERIFY(!raw->exec(QStringLiteral("SELECT 1 FROM \"_reservations\"")).ok());  // no bookkeeping table yet
    // A first reservation that is rolled back takes the table it made with it.
    StorageConnection* c = data->connection(&s);
    QVERIFY(c->begin().ok());
    QCOMPARE(invoice.primeRecord(), Level::Benign);
    c->rollback();
    QVERIFY(!raw->exec(QStringLiteral("SELECT 1 FROM \"_reservations\"")).ok());

    // Changing, deleting and releasing work without it.
    SET_FIELD(invoice.buffer(), u"INV:NO", 2);
    QCOMPARE(invoice.fetch(u"INV:NOKEY"), Level::Benign);
    SET_FIELD(invoice.buffer(), u"INV:NAME", "Second, changed");
    QCOMPARE(data->relation(u"Invoice").update(), Level::Benign);
    SET_FIELD(invoice.buffer(), u"INV:NO", 1);
    QCOMPARE(invoice.fetch(u"INV:NOKEY"), Level::Benign);
    QCOMPARE(data->relation(u"Invoice").deleteRecord(false), Level::Benign);
    QCOMPARE(release(*data, &tally), Level::Benign);
    QCOMPARE(tally.released, 0);
    QCOMPARE(invoicesNumbered(*data, 2), 1);

    // The first reservation makes the table.
    long long reserved = 0;
    QVERIFY(reserveInvoice(*data, 0, &reserved));
    QCOMPARE(reserved, 3LL);
    QVERIFY(raw->exec(QStringLiteral("SELECT 1 FROM \"_reservations\"")).ok());
    QVERIFY(fx.presenter->messages().isEmpty());
}

QTEST_GUILESS_MAIN(TestReservationRelease)
#include "tst_reservation_release.moc"
