// Releasing the reservations that sessions which ended left behind: a killed
// process's reserved invoice goes with its lines, a running session's stays
// (in another process or another context of this one), a saved record is
// never touched, a delete rule's refusal keeps that one record and the others
// go on, and a database that never booked a reservation works as before. A
// cancelled form gives back only the record it reserved, as it left it, and a
// booking left over never takes a record written since.
#include "dictionary/declarations.h"
#include "dictionary/relation_declarations.h"
#include "dictionary/reservation_release.h"
#include "framework/core/message_table.h"
#include "platform/sqlite_connection.h"
#include "platform/sqlite_database.h"
#include "platform/sqlite_reservations.h"
#include "tests/dictionary/reservation_scene.h"
#include "tests/dictionary/storage_fixture.h"
#include "tests/support/engine_sql.h"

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

Outcome release(DataContext& data, ReleaseTally* tally, const ReleaseProgress& progress = {},
                const ReleaseScope& scope = {})
{
    return releaseAbandoned(data, QStringLiteral("Invoice"), tally, progress, scope);
}

}  // namespace

class TestReservationRelease : public QObject {
    Q_OBJECT
private slots:
    void killedSessionReleasedRunningOnesKept();
    void refusalKeepsThatRecordOnly();
    void saveCancelAndAnotherChangeEndTheBooking();
    void databaseWithoutBookingsWorks();
    void cancelGivesBackOnlyItsOwnRecord_data();
    void cancelGivesBackOnlyItsOwnRecord();
    void leftoverBookingNeverTakesAnotherRecord_data();
    void leftoverBookingNeverTakesAnotherRecord();
    void listsFirstAndKeepsWhatItDeletes();
    void olderBookingTableGainsVersions();
};

namespace {

// What happens to a reserved invoice between its priming and the cancel (or the end of its session).
enum class Meanwhile {
    Nothing,            // left as primed
    RewrittenByOwner,   // its own form wrote it first (printed before saving)
    SavedElsewhere,     // another station saved it and a line under it
    SavedAfterRefusal,  // the same, and the owner's Save was then refused
    DeletedAndRenumbered,  // another station deleted it, then numbered and saved a new invoice
    DroppedKeepingBooking, // a tool deleted it without its booking; a new invoice was saved
    WrittenKeepingBooking, // something wrote it without ending the booking
    DroppedEndingBooking,  // a tool deleted it and ended the bookings of what it dropped
};

// Another station opens invoice `no`, fills it in and saves it, then saves a line under it.
bool saveElsewhere(DataContext& data, long long no)
{
    FileManager& invoice = data.file(u"Invoice");
    FileManager& item = data.file(u"InvItem");
    if (data.relation(u"Invoice").open() != Level::Benign || data.relation(u"InvItem").open() != Level::Benign)
        return false;
    invoice.buffer().clear();
    return setField(invoice.buffer(), u"INV:NO", no) && invoice.fetch(u"INV:NOKEY") == Level::Benign
           && setField(invoice.buffer(), u"INV:NAME", QStringLiteral("Filled in elsewhere"))
           && data.relation(u"Invoice").update() == Level::Benign && item.primeRecord() == Level::Benign
           && setField(item.buffer(), u"ITM:INVNO", QString::number(no))
           && setField(item.buffer(), u"ITM:DESCRIPTION", QStringLiteral("saved elsewhere")) && item.insert() == Level::Benign;
}

// The invoice's own form writes it before it is saved (as printing does).
bool rewriteOwn(DataContext& data)
{
    return setField(data.file(u"Invoice").buffer(), u"INV:NAME", QStringLiteral("Printed"))
           && data.relation(u"Invoice").update() == Level::Benign;
}

// Another station deletes invoice `no`, then numbers and saves a new one; its number in `renumbered`.
bool deleteAndRenumber(DataContext& data, long long no, long long* renumbered)
{
    FileManager& invoice = data.file(u"Invoice");
    if (data.relation(u"Invoice").open() != Level::Benign)
        return false;
    invoice.buffer().clear();
    if (!setField(invoice.buffer(), u"INV:NO", no) || invoice.fetch(u"INV:NOKEY") != Level::Benign
        || data.relation(u"Invoice").deleteRecord(false) != Level::Benign || invoice.primeRecord() != Level::Benign)
        return false;
    *renumbered = invoice.buffer().integer(invoice.layout().fieldIndex(u"INV:NO"));
    return saveInvoice(data);
}

// The name invoice `no` is saved with; "(none)" when there is no such invoice.
QString nameOf(DataContext& data, long long no)
{
    FileManager& invoice = data.file(u"Invoice");
    if (data.relation(u"Invoice").open() != Level::Benign)
        return QStringLiteral("(cannot open)");
    const int saved = invoice.saveBuffer();
    invoice.buffer().clear();
    QString name = QStringLiteral("(none)");
    if (setField(invoice.buffer(), u"INV:NO", no) && invoice.fetch(u"INV:NOKEY") == Level::Benign)
        name = invoice.buffer().text(invoice.layout().fieldIndex(u"INV:NAME")).trimmed();
    invoice.restoreBuffer(saved);
    data.relation(u"Invoice").close();
    return name;
}

}  // namespace

Q_DECLARE_METATYPE(Meanwhile)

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

void TestReservationRelease::cancelGivesBackOnlyItsOwnRecord_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<QString>("left");  // the invoice's name after the cancel; "(none)" when given back
    QTest::addColumn<int>("lines");     // lines under it after the cancel
    QTest::newRow("left as primed") << Meanwhile::Nothing << "(none)" << 0;
    QTest::newRow("written by its own form first") << Meanwhile::RewrittenByOwner << "(none)" << 0;
    QTest::newRow("saved by another station") << Meanwhile::SavedElsewhere << "Filled in elsewhere" << 2;
    QTest::newRow("saved elsewhere, own Save refused") << Meanwhile::SavedAfterRefusal << "Filled in elsewhere" << 2;
    QTest::newRow("deleted and numbered again elsewhere") << Meanwhile::DeletedAndRenumbered << "Saved" << 0;
}

void TestReservationRelease::cancelGivesBackOnlyItsOwnRecord()
{
    QFETCH(Meanwhile, meanwhile);
    QFETCH(QString, left);
    QFETCH(int, lines);
    StorageFixture fx(realCatalog());
    auto a = fx.newContext();  // the station whose new form is open
    auto b = fx.newContext();  // another station
    long long no = 0;
    QVERIFY(reserveInvoice(*a, 1, &no));
    FileManager& invoice = a->file(u"Invoice");
    switch (meanwhile) {
    case Meanwhile::RewrittenByOwner:
        QVERIFY(rewriteOwn(*a));
        break;
    case Meanwhile::SavedElsewhere:
        QVERIFY(saveElsewhere(*b, no));
        break;
    case Meanwhile::SavedAfterRefusal:
        QVERIFY(saveElsewhere(*b, no));
        SET_FIELD(invoice.buffer(), u"INV:NAME", "Typed here");
        QVERIFY(invoice.insert() != Level::Benign);  // written elsewhere: refused, the form stays open
        QVERIFY(!fx.presenter->messages().isEmpty());
        fx.presenter->clear();
        break;
    case Meanwhile::DeletedAndRenumbered: {
        long long renumbered = 0;
        QVERIFY(deleteAndRenumber(*b, no, &renumbered));
        QCOMPARE(renumbered, no);  // the number is free again, and taken
        break;
    }
    default:
        break;
    }
    QCOMPARE(invoice.cancelAutoInc(), Level::Benign);
    QVERIFY(!invoice.hasReservation());
    QCOMPARE(nameOf(*b, no), left);
    QCOMPARE(linesOf(*b, no), lines);
    QVERIFY(fx.presenter->messages().isEmpty());
    // Nothing is left booked for a release to take later.
    a.reset();
    ReleaseTally tally;
    QCOMPARE(release(*b, &tally), Level::Benign);
    QCOMPARE(tally.released, 0);
    QCOMPARE(nameOf(*b, no), left);
}

void TestReservationRelease::leftoverBookingNeverTakesAnotherRecord_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<int>("released");
    QTest::addColumn<int>("left");  // invoices of its number afterwards
    QTest::newRow("left as primed") << Meanwhile::Nothing << 1 << 0;
    QTest::newRow("written by its own form first") << Meanwhile::RewrittenByOwner << 1 << 0;
    QTest::newRow("dropped by a tool, identity taken again") << Meanwhile::DroppedKeepingBooking << 0 << 1;
    QTest::newRow("written without ending the booking") << Meanwhile::WrittenKeepingBooking << 0 << 1;
    QTest::newRow("dropped by a tool that ends its bookings") << Meanwhile::DroppedEndingBooking << 0 << 0;
}

void TestReservationRelease::leftoverBookingNeverTakesAnotherRecord()
{
    QFETCH(Meanwhile, meanwhile);
    QFETCH(int, released);
    QFETCH(int, left);
    StorageFixture fx(realCatalog());
    auto maint = fx.newContext();
    long long no = 0, id = 0;
    {
        auto ended = fx.newContext();
        QVERIFY(reserveInvoice(*ended, 0, &no));
        id = ended->file(u"Invoice").current().id;
        if (meanwhile == Meanwhile::RewrittenByOwner)
            QVERIFY(rewriteOwn(*ended));
    }
    Status s;
    StorageConnection* c = maint->connection(&s);
    QVERIFY(c);
    const QString table = maint->file(u"Invoice").layout().tableName();
    if (meanwhile == Meanwhile::DroppedKeepingBooking) {
        // Outside the managers, as a repair that could not keep the record does.
        QVERIFY(execRaw(*c, QStringLiteral("DELETE FROM \"%1\" WHERE _id = %2").arg(table).arg(id)).ok());
        QCOMPARE(maint->relation(u"Invoice").open(), Level::Benign);
        maint->file(u"Invoice").buffer().clear();
        QVERIFY(saveInvoice(*maint));  // numbered and saved at once
        if (!onServer(*c))
            QCOMPARE(maint->file(u"Invoice").current().id, id);  // the embedded database gives the identity again
        maint->relation(u"Invoice").close();
    } else if (meanwhile == Meanwhile::DroppedEndingBooking) {
        if (onServer(*c))
            QSKIP("the repair tool works on the embedded database only");
        sqlite::Database db = sqlite::Database::open(QDir(fx.dir.path()).filePath(QString::fromLatin1(SqliteConnection::kDatabaseName)),
                                                     sqlite::Database::Mode::ReadWrite, &s);
        QVERIFY(s.ok());
        QVERIFY(db.exec(QStringLiteral("DELETE FROM \"%1\" WHERE _id = %2").arg(table).arg(id)).ok());
        QVERIFY(SqliteReservations::endOrphans(db, table).ok());
    } else if (meanwhile == Meanwhile::WrittenKeepingBooking) {
        QVERIFY(execRaw(*c, QStringLiteral("UPDATE \"%1\" SET _ver = _ver + 1 WHERE _id = %2").arg(table).arg(id)).ok());
    }
    const int expectBooked = (meanwhile == Meanwhile::DroppedKeepingBooking && !onServer(*c))
                                     || meanwhile == Meanwhile::DroppedEndingBooking
                                 ? 0
                                 : 1;
    QTRY_COMPARE_WITH_TIMEOUT(abandonedInvoices(*maint), expectBooked, 20000);
    ReleaseTally tally;
    QCOMPARE(release(*maint, &tally), Level::Benign);
    QCOMPARE(tally.released, released);
    QCOMPARE(invoicesNumbered(*maint, no), left);
    QCOMPARE(abandonedInvoices(*maint), 0);  // a booking that took nothing ended all the same
    QVERIFY(fx.presenter->messages().isEmpty());
}

void TestReservationRelease::listsFirstAndKeepsWhatItDeletes()
{
    StorageFixture fx(realCatalog());
    long long lined = 0, paid = 0, other = 0;
    {
        auto ended = fx.newContext();
        QVERIFY(reserveInvoice(*ended, 2, &lined));
        QVERIFY(reserveInvoice(*ended, 0, &paid));
        QVERIFY(addPayment(*ended, paid));
        QVERIFY(reserveInvoice(*ended, 1, &other));
    }
    auto maint = fx.newContext();
    QTRY_COMPARE_WITH_TIMEOUT(abandonedInvoices(*maint), 3, 20000);
    std::vector<ReleaseItem> items;
    QCOMPARE(listAbandoned(*maint, QStringLiteral("Invoice"), &items), Level::Benign);
    QCOMPARE(items.size(), size_t(3));
    QCOMPARE(items[0].summary, QStringLiteral("INV:NO %1; with 2 InvItem records (ITM:EXTENDED 30.50)").arg(lined));
    QCOMPARE(items[0].keptBy, QString());
    QCOMPARE(items[1].summary, QStringLiteral("INV:NO %1").arg(paid));
    QCOMPARE(items[1].keptBy, QStringLiteral("Payments"));
    // Listing changed nothing.
    QCOMPARE(abandonedInvoices(*maint), 3);
    QCOMPARE(linesOf(*maint, lined), 2);

    // Only what was listed and agreed to goes; what goes is kept as text first.
    ReleaseScope scope;
    scope.only = std::vector<long long>{items[0].id, items[1].id};
    scope.keepIn = QDir(fx.dir.path()).filePath(QStringLiteral("released.txt"));
    ReleaseTally tally;
    QCOMPARE(release(*maint, &tally, {}, scope), Level::Benign);
    QCOMPARE(tally.released, 1);
    QCOMPARE(tally.kept, 1);
    QCOMPARE(invoicesNumbered(*maint, lined), 0);
    QCOMPARE(linesOf(*maint, lined), 0);
    QCOMPARE(invoicesNumbered(*maint, paid), 1);
    QCOMPARE(invoicesNumbered(*maint, other), 1);  // not listed: left for a later release
    QCOMPARE(abandonedInvoices(*maint), 2);
    QFile kept(scope.keepIn);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(kept.readAll());
    for (const QString& part : {QStringLiteral("  INV:NO: %1\n").arg(lined), QStringLiteral("    InvItem ("),
                                QStringLiteral("ITM:DESCRIPTION: line 1\n"), QStringLiteral("ITM:DESCRIPTION: line 2\n"),
                                QStringLiteral("ITM:EXTENDED: 20.25\n")})
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" in:\n") + text));
    QVERIFY(!text.contains(QStringLiteral("INV:NO: %1\n").arg(paid)));
    QCOMPARE(kept.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    QVERIFY(fx.presenter->messages().isEmpty());
}

void TestReservationRelease::olderBookingTableGainsVersions()
{
    if (test::TestDataDir::serverRun())
        QSKIP("the server's booking table gains the column when a connection sets it up");
    StorageFixture fx(realCatalog());
    auto data = fx.newContext();
    QCOMPARE(data->relation(u"Invoice").open(), Level::Benign);
    QVERIFY(saveInvoice(*data));
    const long long no = data->file(u"Invoice").buffer().integer(data->file(u"Invoice").layout().fieldIndex(u"INV:NO"));
    const long long id = data->file(u"Invoice").current().id;
    data->relation(u"Invoice").close();
    // A booking made by an earlier program, whose table had no versions, by a session long gone.
    Status s;
    auto raw = SqliteConnection::open(fx.dir.path(), &s);
    QVERIFY(s.ok());
    QVERIFY(raw->exec(QStringLiteral("CREATE TABLE \"_reservations\" (table_name TEXT NOT NULL COLLATE NOCASE, record INTEGER "
                                     "NOT NULL, owner INTEGER NOT NULL, PRIMARY KEY (table_name, record)) WITHOUT ROWID"))
                .ok());
    QVERIFY(raw->exec(QStringLiteral("INSERT INTO \"_reservations\" VALUES ('%1', %2, 12345)")
                          .arg(data->file(u"Invoice").layout().tableName())
                          .arg(id))
                .ok());
    auto maint = fx.newContext();
    QCOMPARE(abandonedInvoices(*maint), 1);
    // Counted as made when the record was added: unchanged since, it is given back.
    ReleaseTally tally;
    QCOMPARE(release(*maint, &tally), Level::Benign);
    QCOMPARE(tally.released, 1);
    QCOMPARE(invoicesNumbered(*maint, no), 0);
    QVERIFY(raw->exec(QStringLiteral("SELECT version FROM \"_reservations\"")).ok());
    long long next = 0;
    QVERIFY(reserveInvoice(*maint, 0, &next));
    QVERIFY(fx.presenter->messages().isEmpty());
}

QTEST_GUILESS_MAIN(TestReservationRelease)
#include "tst_reservation_release.moc"
