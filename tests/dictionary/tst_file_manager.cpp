// File manager behaviour on real SQLite files: numbering and reservation,
// duplicate keys, key comparison rules, changes made elsewhere, opening rules.
#include "storage_fixture.h"
#include "tests/support/set_field.h"

#include "framework/core/message_table.h"
#include "platform/day_date.h"
#include "platform/sqlite_connection.h"
#include "tests/support/engine_sql.h"

#include <QProcess>
#include <QSet>
#include <QTest>
#include <unistd.h>

using namespace corvell;
using corvell::test::StorageFixture;

namespace {

// Adds a People record with the given values through the manager.
Outcome addPerson(DataContext& ctx, const QString& name, const QString& code, const QString& balance = "0")
{
    // Priming comes first because it numbers the record and already writes a reserved row; the
    // name, code and balance are then set on that primed buffer. Any step that fails is reported
    // as Notify, while the insert's own outcome is passed back unchanged.
    FileManager& f = ctx.file(u"People");
    if (f.primeRecord() != Level::Benign)
        return Level::Notify;
    if (!corvell::test::setField(f.buffer(), u"PPL:LNAME", name))
        return Level::Notify;
    if (!corvell::test::setField(f.buffer(), u"PPL:CODE", code))
        return Level::Notify;
    if (!corvell::test::setField(f.buffer(), u"PPL:BALANCE", balance))
        return Level::Notify;
    return f.insert();
}

// Counts the rows in the label's table straight through the context's connection, not through the
// manager, so reserved rows are counted too. n starts at -1 and the returned Status is dropped, so
// whatever count leaves in n is returned.
long long countOf(DataContext& ctx, const QString& label)
{
    Status s;
    long long n = -1;
    (void)ctx.connection(&s)->count(ctx.file(label).layout(), &n);
    return n;
}

}  // namespace

// Each private slot is one test. A slot ending in _data supplies rows to the slot of the same name
// without the suffix, which reads them with QFETCH. Every test builds its own StorageFixture and
// contexts.
class TestFileManager : public QObject {
    Q_OBJECT
private slots:
    void numbersFromOneAndReserves();
    void numbersAfterLargest();
    void numbersWithinGroup();
    void numbersTextIdsByValue();
    void refusesNumberThatDoesNotFit_data();
    void refusesNumberThatDoesNotFit();
    void cancelRemovesReservation();
    void reservationWrittenBeforeSave_data();
    void reservationWrittenBeforeSave();
    void insertWithoutReservationNumbers_data();
    void insertWithoutReservationNumbers();
    void twoContextsGetDifferentNumbers();
    void twoProcessesGetDifferentNumbers();
    void duplicateKeyNamesFirstKey();
    void keyComparison_data();
    void keyComparison();
    void outcomesSayWhy_data();
    void outcomesSayWhy();
    void changeElsewhereIsNotOverwritten();
    void deleteChangedElsewhere();
    void missingFiles();
    void damagedKeys_data();
    void damagedKeys();
    void exclusiveOpenRefusedWhileInUse();
    void fileUsedBeforeOpen();
    void declaredUseIsCounted();
};

// On an empty file the first prime gives number 1 and writes the reserved row at once. The insert
// then rewrites that row instead of adding one, and the next prime continues with 2.
void TestFileManager::numbersFromOneAndReserves()
{
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"People");
    QCOMPARE(f.open(), Level::Benign);
    QCOMPARE(f.primeRecord(), Level::Benign);
    QCOMPARE(f.buffer().integer(0), 1LL);
    // Field 4 is compared with today's day date, so priming fills date defaults as well as the
    // number.
    QCOMPARE(f.buffer().integer(4), daydate::today());  // primed before numbering
    QVERIFY(f.hasReservation());
    QCOMPARE(countOf(*ctx, "People"), 1LL);  // reserved at once
    SET_FIELD(f.buffer(), u"PPL:LNAME", "Adams");
    SET_FIELD(f.buffer(), u"PPL:CODE", "A1");
    f.buffer().setMemo(0, "first");
    QCOMPARE(f.insert(), Level::Benign);
    QCOMPARE(countOf(*ctx, "People"), 1LL);  // the reserved record was rewritten
    QCOMPARE(f.primeRecord(), Level::Benign);
    QCOMPARE(f.buffer().integer(0), 2LL);
    // No message was shown at any step of the prime, insert, prime sequence.
    QVERIFY(fx.presenter->numbers().isEmpty());
}

// The next number is the largest stored value plus one, not the row count plus one.
void TestFileManager::numbersAfterLargest()
{
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"People");
    QCOMPARE(f.open(), Level::Benign);
    Status s;
    StorageConnection* c = ctx->connection(&s);
    // Rows 3, 41 and 7 are inserted directly, so count+1 would give 4, while largest+1 gives the
    // 42 expected below.
    for (int no : {3, 41, 7}) {  // stored out of order, without numbering
        f.buffer().clear();
        SET_FIELD(f.buffer(), u"PPL:NO", no);
        SET_FIELD(f.buffer(), u"PPL:CODE", QString::number(no));
        RowRef ref;
        // Inserting through the connection bypasses the manager, so these rows take no reservation
        // and get no numbering.
        QVERIFY(c->insert(f.layout(), f.buffer(), &ref).ok());
    }
    QCOMPARE(f.primeRecord(), Level::Benign);
    QCOMPARE(f.buffer().integer(0), 42LL);
    // The reserved record is in the file, visible to other contexts, until saved.
    auto other = fx.newContext();
    // The second context sets NO to 42 only in its own buffer and fetches by key 0. Benign shows
    // the first context's reserved row can already be read through another connection.
    SET_FIELD(other->buffer(u"People"), u"PPL:NO", 42);
    QCOMPARE(other->file(u"People").open(), Level::Benign);
    QCOMPARE(other->file(u"People").fetch(0), Level::Benign);
}

// Hist numbers field 1 separately within each HST:OWNER value. Owners 1,1,2,1,2,3 receive
// 1,2,1,3,2,1, because each owner's count carries on from its own largest.
void TestFileManager::numbersWithinGroup()
{
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& h = ctx->file(u"Hist");
    QCOMPARE(h.open(), Level::Benign);
    // Set before any priming so Hist's field 2 can be taken from this context's People buffer.
    // People itself is never opened here.
    SET_FIELD(ctx->buffer(u"People"), u"PPL:NO", 77);
    QList<std::pair<int, int>> got;
    for (int owner : {1, 1, 2, 1, 2, 3}) {
        // The buffer is cleared each round, so only the owner set next is present when priming.
        h.buffer().clear();
        SET_FIELD(h.buffer(), u"HST:OWNER", owner);
        QCOMPARE(h.primeRecord(true), Level::Benign);
        QCOMPARE(h.buffer().integer(2), 77LL);  // primed from the People buffer of this context
        QCOMPARE(h.insert(), Level::Benign);
        got.append({owner, int(h.buffer().integer(1))});
    }
    // Traced: owner 1 gets 1, then 2; owner 2 gets 1; owner 1 gets 3; owner 2 gets 2; owner 3 gets
    // 1.
    const QList<std::pair<int, int>> expected{{1, 1}, {1, 2}, {2, 1}, {1, 3}, {2, 2}, {3, 1}};
    QCOMPARE(got, expected);
}

void TestFileManager::numbersTextIdsByValue()
{
    // Text ids sort "9" after "10"; numbering must still go on past ten.
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"Supplier");
    QCOMPARE(f.open(), Level::Benign);
    QStringList ids;
    // Twelve prime/insert pairs, each keeping the text id that was given.
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(f.primeRecord(), Level::Benign);
        QCOMPARE(f.insert(), Level::Benign);
        ids << f.buffer().text(0);
    }
    QCOMPARE(ids.last(), QString("12"));
    // Twelve distinct ids show that no number repeated once the count passed nine.
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 12);
    // A non-numeric id counts as 0 and does not stop numbering.
    QCOMPARE(f.primeRecord(), Level::Benign);
    // The number 13 primed just before is replaced by a non-numeric id, and the reserved row is
    // rewritten with it.
    SET_FIELD(f.buffer(), u"SUP:ID", "ACME");
    QCOMPARE(f.insert(), Level::Benign);
    QCOMPARE(f.primeRecord(), Level::Benign);
    // The largest numeric id is still 12, since "ACME" counts as 0, so 13 is offered again.
    QCOMPARE(f.buffer().text(0), QString("13"));
}

// Each row names a file whose key field can hold at most the given value: 255 for the byte field,
// 9 for decimal(1,0).
void TestFileManager::refusesNumberThatDoesNotFit_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("largest");
    QTest::newRow("byte") << "Tiny" << 255;
    QTest::newRow("decimal(1,0)") << "Digit" << 9;
}

// The file is filled with 1 to largest-1, one prime then takes largest and is saved, and the next
// prime has no value left that fits.
void TestFileManager::refusesNumberThatDoesNotFit()
{
    QFETCH(QString, label);
    QFETCH(int, largest);
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(label);
    QCOMPARE(f.open(), Level::Benign);
    Status s;
    StorageConnection* c = ctx->connection(&s);
    // All direct inserts, up to 254 of them, share one transaction.
    QVERIFY(c->begin().ok());
    for (int n = 1; n < largest; ++n) {
        f.buffer().clear();
        // Field 0 is set by index here because the two labels use different field names.
        SET_FIELD(f.buffer(), 0, n);
        RowRef ref;
        QVERIFY(c->insert(f.layout(), f.buffer(), &ref).ok());
    }
    QVERIFY(c->commit().ok());
    QCOMPARE(f.primeRecord(), Level::Benign);
    QCOMPARE(f.buffer().integer(0), qlonglong(largest));
    QCOMPARE(f.insert(), Level::Benign);
    // Queues a No for the question the failed prime asks, so priming gives up instead of trying
    // again.
    fx.presenter->answer({Reply::No});
    QCOMPARE(f.primeRecord(), Level::Notify);
    // Exactly one message is shown, with this number.
    QCOMPARE(fx.presenter->numbers(), QList<int>{35});
    // The message names the key by the description the file declares for key 0.
    QVERIFY(fx.presenter->messages().first().text.contains(f.layout().decl().keys[0].description));
    QVERIFY(!f.hasReservation());
    QCOMPARE(countOf(*ctx, label), qlonglong(largest));  // nothing wrapped or reused
}

// cancelAutoInc deletes the reserved row, taking the count from 1 back to 0, and gives the number
// back, so the next prime offers 1 again.
void TestFileManager::cancelRemovesReservation()
{
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"People");
    QCOMPARE(f.open(), Level::Benign);
    QCOMPARE(f.primeRecord(), Level::Benign);
    QCOMPARE(countOf(*ctx, "People"), 1LL);
    QCOMPARE(f.cancelAutoInc(), Level::Benign);
    QCOMPARE(countOf(*ctx, "People"), 0LL);
    QCOMPARE(f.primeRecord(), Level::Benign);
    QCOMPARE(f.buffer().integer(0), 1LL);
}

// Crosses the two ways of writing the primed record early with the two ways of finishing it.
void TestFileManager::reservationWrittenBeforeSave_data()
{
    QTest::addColumn<bool>("throughRelations");
    QTest::addColumn<bool>("saved");
    QTest::newRow("file manager write, then saved") << false << true;
    QTest::newRow("file manager write, then cancelled") << false << false;
    QTest::newRow("relation manager write, then saved") << true << true;
    QTest::newRow("relation manager write, then cancelled") << true << false;
}

void TestFileManager::reservationWrittenBeforeSave()
{
    // A form that prints its new record writes it first; the later save or cancel
    // must still find the reserved record it holds.
    QFETCH(bool, throughRelations);
    QFETCH(bool, saved);
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"People");
    // Only the relation is opened; the file manager then works on People without its own open
    // call.
    QCOMPARE(ctx->relation(u"People").open(), Level::Benign);
    QCOMPARE(f.primeRecord(), Level::Benign);
    QVERIFY(f.buffer().setValue(u"PPL:LNAME", "Printed"));
    // Writes "Printed" into the reserved row, through either the relation or the file manager.
    QCOMPARE(throughRelations ? ctx->relation(u"People").update() : f.update(), Level::Benign);
    // The early write keeps the reservation, so the later insert or cancel still acts on that row.
    QVERIFY(f.hasReservation());
    QVERIFY(f.buffer().setValue(u"PPL:LNAME", "Saved"));
    if (saved) {
        QCOMPARE(f.insert(), Level::Benign);
        QCOMPARE(countOf(*ctx, "People"), 1LL);
        // Reads the row back from the file to show the insert stored "Saved" over "Printed" rather
        // than adding a second row.
        QCOMPARE(f.reget(), Level::Benign);
        QCOMPARE(f.buffer().text(1), QString("Saved"));
    } else {
        QCOMPARE(f.cancelAutoInc(), Level::Benign);
        QCOMPARE(countOf(*ctx, "People"), 0LL);  // given back, not merely reported so
        QVERIFY(!f.hasReservation());
    }
    QVERIFY(fx.presenter->numbers().isEmpty());
}

// Each row lists the file, how many records are already stored, the answers queued in turn, and
// the number expected.
void TestFileManager::insertWithoutReservationNumbers_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("stored");   // records already in the file, numbered 1 up
    QTest::addColumn<QList<Reply>>("answers");  // to "Auto Increment Error", in turn
    QTest::addColumn<int>("expected"); // the number given; 0 when none fits
    QTest::newRow("numbered at once") << "Ticket" << 3 << QList<Reply>{} << 4;
    QTest::newRow("byte full, not tried again") << "Tiny" << 255 << QList<Reply>{Reply::No} << 0;
    QTest::newRow("byte full, tried again once") << "Tiny" << 255 << QList<Reply>{Reply::Yes, Reply::No} << 0;
    QTest::newRow("decimal(1,0) full") << "Digit" << 9 << QList<Reply>{Reply::No} << 0;
}

// The file is filled with 1 to stored directly. With the buffer cleared and nothing primed, insert
// must find a number itself.
void TestFileManager::insertWithoutReservationNumbers()
{
    // Without a reservation the insert numbers as priming does: the same
    // attempts, and "Auto Increment Error" asking whether to try again.
    QFETCH(QString, label);
    QFETCH(int, stored);
    QFETCH(QList<Reply>, answers);
    QFETCH(int, expected);
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(label);
    QCOMPARE(f.open(), Level::Benign);
    Status s;
    StorageConnection* c = ctx->connection(&s);
    QVERIFY(c->begin().ok());
    for (int n = 1; n <= stored; ++n) {
        f.buffer().clear();
        QVERIFY(f.buffer().setValue(0, n));
        RowRef ref;
        QVERIFY(c->insert(f.layout(), f.buffer(), &ref).ok());
    }
    QVERIFY(c->commit().ok());
    f.buffer().clear();
    // Each answer is queued separately for successive questions, in the order listed.
    for (Reply r : answers)
        fx.presenter->answer({r});
    const Outcome inserted = f.insert();
    if (expected > 0) {
        QCOMPARE(inserted, Level::Benign);
        QCOMPARE(f.buffer().integer(0), qlonglong(expected));
        // Traced for Ticket: three stored, so the insert takes 4 and the count becomes 4.
        QCOMPARE(countOf(*ctx, label), qlonglong(stored + 1));
        QVERIFY(fx.presenter->numbers().isEmpty());
        return;
    }
    QCOMPARE(inserted, Level::Notify);
    // Each queued answer meets one "Auto Increment Error": Yes retries and fails again, and No
    // stops. So Yes, No shows the message twice.
    QCOMPARE(fx.presenter->numbers(), QList<int>(answers.size(), msg::AutoIncrementError));
    QVERIFY(fx.presenter->messages().first().text.contains(f.layout().decl().keys[0].description));
    QCOMPARE(countOf(*ctx, label), qlonglong(stored));  // nothing wrapped or reused
}

// The two contexts prime in turns across two files. Each file numbers on from the other context's
// unsaved reservation: a gets Ticket 1 and b gets 2; b gets Supplier "1" and a gets "2".
void TestFileManager::twoContextsGetDifferentNumbers()
{
    StorageFixture fx;
    auto a = fx.newContext();
    auto b = fx.newContext();
    // Every one of the four managers is opened before any priming.
    for (auto* ctx : {a.get(), b.get()})
        for (auto label : {u"Ticket", u"Supplier"})
            QCOMPARE(ctx->file(label).open(), Level::Benign);
    QCOMPARE(a->file(u"Ticket").primeRecord(), Level::Benign);
    QCOMPARE(b->file(u"Supplier").primeRecord(), Level::Benign);
    QCOMPARE(a->file(u"Supplier").primeRecord(), Level::Benign);
    QCOMPARE(b->file(u"Ticket").primeRecord(), Level::Benign);
    QCOMPARE(a->file(u"Ticket").buffer().integer(0), 1LL);
    QCOMPARE(b->file(u"Ticket").buffer().integer(0), 2LL);  // a's reservation is seen
    QCOMPARE(b->file(u"Supplier").buffer().text(0), QString("1"));
    QCOMPARE(a->file(u"Supplier").buffer().text(0), QString("2"));
}

// Two copies of this test binary run as child processes, each priming and inserting 40 Tickets
// into the fixture's directory at the same time. Afterwards, 80 distinct numbers whose largest is
// 80 show that no number was handed out twice.
void TestFileManager::twoProcessesGetDifferentNumbers()
{
    StorageFixture fx;
    {
        auto ctx = fx.newContext();
        QCOMPARE(ctx->file(u"Ticket").open(), Level::Benign);  // create the file first
    }
    const int perProcess = 40;
    QList<QProcess*> children;
    for (int i = 0; i < 2; ++i) {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // main reads this variable to run as a child; its value is the number of records to add.
        env.insert("CORVELL_PRIME_CHILD", QString::number(perProcess));
        p->setProcessEnvironment(env);
        // The child uses its current directory as the data directory, so it works on this
        // fixture's files.
        p->setWorkingDirectory(fx.dir.path());
        p->start(QCoreApplication::applicationFilePath(), {});
        children << p;
    }
    for (QProcess* p : children) {
        // Each child is given up to two minutes.
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitCode(), 0);
    }
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"Ticket");
    QCOMPARE(f.open(), Level::Benign);
    // Walks every record in key 0 order, gathering each Ticket number.
    f.setOrder(0);
    QSet<long long> numbers;
    while (f.next() == Level::Benign)
        numbers.insert(f.buffer().integer(0));
    QCOMPARE(numbers.size(), 2 * perProcess);
    QCOMPARE(*std::max_element(numbers.begin(), numbers.end()), 2LL * perProcess);
}

// A duplicate key on insert is refused with a message naming the key, and the file is left
// unchanged.
void TestFileManager::duplicateKeyNamesFirstKey()
{
    StorageFixture fx;
    auto ctx = fx.newContext();
    QCOMPARE(ctx->file(u"People").open(), Level::Benign);
    QCOMPARE(addPerson(*ctx, "Adams", "A1"), Level::Benign);
    // Taken after Adams is added, so the check below shows the refused insert added nothing.
    const long long before = countOf(*ctx, "People");
    // Clashes on the code key only.
    FileManager& f = ctx->file(u"People");
    f.buffer().clear();
    SET_FIELD(f.buffer(), u"PPL:NO", 50);
    SET_FIELD(f.buffer(), u"PPL:CODE", "A1");
    // NO 50 is new, but code A1 already belongs to Adams.
    QCOMPARE(f.insert(), Level::Notify);
    // Exactly one message, with this number.
    QCOMPARE(fx.presenter->numbers(), QList<int>{15});
    QCOMPARE(fx.presenter->messages().last().text,
             QString("Adding this record creates a duplicate entry for the key: Code Key"));
    QCOMPARE(countOf(*ctx, "People"), before);  // nothing overwritten
    // Clashing on both keys names the one the file lists first, not the field order.
    FileManager& p = ctx->file(u"Pair");
    QCOMPARE(p.open(), Level::Benign);
    SET_FIELD(p.buffer(), u"PAR:A", "x");
    SET_FIELD(p.buffer(), u"PAR:B", 1);
    // First insert of (x, 1) succeeds; inserting the same buffer again clashes on both A and B.
    QCOMPARE(p.insert(), Level::Benign);
    // Earlier messages are dropped so the checks below see only the Pair inserts.
    fx.presenter->clear();
    QCOMPARE(p.insert(), Level::Notify);
    QVERIFY(fx.presenter->messages().last().text.endsWith(": A Key"));
    // With A now "y", only B (still 1) clashes, so the message names B Key.
    SET_FIELD(p.buffer(), u"PAR:A", "y");
    QCOMPARE(p.insert(), Level::Notify);
    QVERIFY(fx.presenter->messages().last().text.endsWith(": B Key"));
}

// The nocase name key ignores trailing spaces and letter case. The case-sensitive code key ignores
// trailing spaces but not case, and a leading space is part of the value for it.
void TestFileManager::keyComparison_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("sought");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::newRow("trailing spaces, nocase key") << "Smith" << "Smith   " << "PPL:NAMEKEY" << true;
    QTest::newRow("letter case, nocase key") << "Smith" << "SMITH" << "PPL:NAMEKEY" << true;
    QTest::newRow("trailing spaces, case key") << "ab1" << "ab1  " << "PPL:CODEKEY" << true;
    QTest::newRow("letter case, case key") << "ab1" << "AB1" << "PPL:CODEKEY" << false;
    QTest::newRow("leading space counts") << "ab1" << " ab1" << "PPL:CODEKEY" << false;
}

// The person is stored with the stored text as both name and code, then sought with the sought
// text in both fields through the named key.
void TestFileManager::keyComparison()
{
    QFETCH(QString, stored);
    QFETCH(QString, sought);
    QFETCH(QString, key);
    QFETCH(bool, found);
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"People");
    QCOMPARE(f.open(), Level::Benign);
    // addPerson puts the stored text into both the name and the code.
    QCOMPARE(addPerson(*ctx, stored, stored), Level::Benign);
    f.buffer().clear();
    SET_FIELD(f.buffer(), u"PPL:LNAME", sought);
    SET_FIELD(f.buffer(), u"PPL:CODE", sought);
    QCOMPARE(f.fetch(key) == Level::Benign, found);
    // A case-sensitive unique key takes both spellings; a trailing blank is no new value.
    if (key == "PPL:CODEKEY") {
        const Outcome second = addPerson(*ctx, "Other", sought);
        QCOMPARE(second == Level::Benign, !found);
    }
}

// Each row gives an operation name, the expected outcome level and storage cause, both held as
// int, and the message numbers shown, in order.
void TestFileManager::outcomesSayWhy_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("cause");
    QTest::addColumn<QList<int>>("messages");
    using K = Status::Kind;
    QTest::newRow("fetch, no such key") << "fetch missing" << int(Level::NoRecord) << int(K::NotFound) << QList<int>{};
    QTest::newRow("fetch, found") << "fetch" << int(Level::Benign) << int(K::Ok) << QList<int>{};
    QTest::newRow("next past the end") << "next at end" << int(Level::NoRecord) << int(K::NotFound) << QList<int>{};
    QTest::newRow("previous before the start") << "previous at start" << int(Level::NoRecord) << int(K::NotFound)
                                               << QList<int>{};
    QTest::newRow("insert, duplicate key") << "insert duplicate" << int(Level::Notify) << int(K::DuplicateKey)
                                           << QList<int>{msg::DuplicateKey};
    QTest::newRow("change, changed elsewhere") << "update changed elsewhere" << int(Level::Notify)
                                               << int(K::ChangedElsewhere) << QList<int>{msg::ChangedElsewhere};
    QTest::newRow("re-read, deleted elsewhere") << "reget deleted" << int(Level::Notify) << int(K::NotFound)
                                                << QList<int>{msg::ChangedOrDeleted};
    QTest::newRow("delete declined") << "delete declined" << int(Level::Cancel) << int(K::Ok)
                                     << QList<int>{msg::ConfirmDelete};
    QTest::newRow("file used before open") << "unopened" << int(Level::Fatal) << int(K::Io)
                                           << QList<int>{msg::FileUsageError};
}

// Each branch sets up one operation and keeps its Outcome, which is then checked for level, cause
// and messages shown.
void TestFileManager::outcomesSayWhy()
{
    // Notify means a message was shown; a read that finds nothing says so quietly;
    // every failure carries the storage's cause.
    QFETCH(QString, operation);
    QFETCH(int, level);
    QFETCH(int, cause);
    QFETCH(QList<int>, messages);
    StorageFixture fx;
    auto ctx = fx.newContext();
    auto other = fx.newContext();
    FileManager& f = ctx->file(u"People");
    // Runs before any open, so the file is used without being opened or declared for use.
    if (operation == "unopened") {
        const Outcome used = f.fetch(0);
        QCOMPARE(int(used.level()), level);
        QCOMPARE(int(used.cause()), cause);
        QCOMPARE(fx.presenter->numbers(), messages);
        return;
    }
    QCOMPARE(ctx->relation(u"People").open(), Level::Benign);
    QCOMPARE(other->relation(u"People").open(), Level::Benign);
    // Adams gets NO 1. ctx's buffer still holds him afterward, and reget and update below act on
    // that copy.
    QCOMPARE(addPerson(*ctx, "Adams", "A1"), Level::Benign);
    Outcome outcome;
    if (operation == "fetch missing" || operation == "fetch") {
        f.buffer().clear();
        // NO 1 is Adams; NO 2 does not exist.
        QVERIFY(f.buffer().setValue(u"PPL:NO", operation == "fetch" ? 1 : 2));
        outcome = f.fetch(0);
    } else if (operation == "next at end" || operation == "previous at start") {
        f.setOrder(0);
        const bool forward = operation == "next at end";
        // With a single record, the first step lands on it and the second steps past it.
        QCOMPARE(forward ? f.next() : f.previous(), Level::Benign);
        outcome = forward ? f.next() : f.previous();
    } else if (operation == "insert duplicate") {
        // Priming gives a fresh number, but code A1 clashes with Adams on the code key.
        QCOMPARE(f.primeRecord(), Level::Benign);
        QVERIFY(f.buffer().setValue(u"PPL:CODE", "A1"));
        outcome = f.insert();
    } else if (operation == "update changed elsewhere" || operation == "reget deleted") {
        QVERIFY(other->buffer(u"People").setValue(u"PPL:NO", 1));
        // The other context fetches record 1 into its own buffer before deleting or changing it.
        QCOMPARE(other->file(u"People").fetch(0), Level::Benign);
        if (operation == "reget deleted") {
            QCOMPARE(other->relation(u"People").deleteRecord(false), Level::Benign);
            outcome = f.reget();
        } else {
            QVERIFY(other->buffer(u"People").setValue(u"PPL:LNAME", "Baker"));
            QCOMPARE(other->relation(u"People").update(), Level::Benign);
            QVERIFY(f.buffer().setValue(u"PPL:LNAME", "Carter"));
            outcome = f.update();
        }
    } else if (operation == "delete declined") {
        fx.presenter->answer({Reply::No});
        outcome = ctx->relation(u"People").deleteRecord(true);
        // The declined delete leaves the row in place.
        QCOMPARE(countOf(*ctx, "People"), 1LL);
    }
    QCOMPARE(int(outcome.level()), level);
    QCOMPARE(int(outcome.cause()), cause);
    QCOMPARE(fx.presenter->numbers(), messages);
}

// Both contexts hold record 1, and b saves a new name first. a's save of its older copy is
// refused, a's buffer is refreshed to b's version, and a second save from that version succeeds.
void TestFileManager::changeElsewhereIsNotOverwritten()
{
    StorageFixture fx;
    auto a = fx.newContext();
    auto b = fx.newContext();
    QCOMPARE(a->relation(u"People").open(), Level::Benign);
    QCOMPARE(b->relation(u"People").open(), Level::Benign);
    QCOMPARE(addPerson(*a, "Adams", "A1"), Level::Benign);
    for (auto* ctx : {a.get(), b.get()}) {
        ctx->buffer(u"People").clear();
        SET_FIELD(ctx->buffer(u"People"), u"PPL:NO", 1);
        QCOMPARE(ctx->file(u"People").fetch(0), Level::Benign);
    }
    SET_FIELD(b->buffer(u"People"), u"PPL:LNAME", "Baker");
    QCOMPARE(b->relation(u"People").update(), Level::Benign);
    SET_FIELD(a->buffer(u"People"), u"PPL:LNAME", "Carter");
    QCOMPARE(a->relation(u"People").update(true), Level::Notify);
    // Exactly one message, with this number.
    QCOMPARE(fx.presenter->numbers(), QList<int>{8});
    QCOMPARE(a->buffer(u"People").text(1), QString("Baker"));  // the other station's change is shown
    // Saving again now works: it is based on what the file holds.
    SET_FIELD(a->buffer(u"People"), u"PPL:LNAME", "Carter");
    // The second save rests on the refreshed buffer, which now matches the file.
    QCOMPARE(a->relation(u"People").update(), Level::Benign);
    // b re-reads to see a's later save.
    QCOMPARE(b->file(u"People").reget(), Level::Benign);
    QCOMPARE(b->buffer(u"People").text(1), QString("Carter"));
}

// b holds record 1 from before a changed its balance. b's delete is refused even after the Yes
// answer, two messages are shown in this order, and the row stays.
void TestFileManager::deleteChangedElsewhere()
{
    StorageFixture fx;
    auto a = fx.newContext();
    auto b = fx.newContext();
    QCOMPARE(a->relation(u"People").open(), Level::Benign);
    QCOMPARE(b->relation(u"People").open(), Level::Benign);
    QCOMPARE(addPerson(*a, "Adams", "A1"), Level::Benign);
    SET_FIELD(b->buffer(u"People"), u"PPL:NO", 1);
    QCOMPARE(b->file(u"People").fetch(0), Level::Benign);
    SET_FIELD(a->buffer(u"People"), u"PPL:BALANCE", "12.50");
    QCOMPARE(a->relation(u"People").update(), Level::Benign);
    // A Yes is queued for the question the delete asks.
    fx.presenter->answer({Reply::Yes});
    QCOMPARE(b->relation(u"People").deleteRecord(), Level::Notify);
    QCOMPARE(fx.presenter->numbers(), (QList<int>{11, 9}));
    QCOMPARE(countOf(*a, "People"), 1LL);
}

// Opening Supplier while it does not yet exist creates it empty with no exit. Opening Lookup fails
// fatally with a File Access Error, and its table is still not created.
void TestFileManager::missingFiles()
{
    StorageFixture fx;
    auto ctx = fx.newContext();
    QCOMPARE(ctx->file(u"Supplier").open(), Level::Benign);  // created empty
    QCOMPARE(countOf(*ctx, "Supplier"), 0LL);
    // No exit has been requested so far.
    QVERIFY(fx.exitCodes.isEmpty());
    QCOMPARE(ctx->file(u"Lookup").open(), Level::Fatal);
    QCOMPARE(fx.presenter->numbers(), QList<int>{26});
    QCOMPARE(fx.presenter->messages().first().title, QString("File Access Error"));
    QVERIFY(fx.presenter->messages().first().text.startsWith("File Lookup could not be opened."));
    QCOMPARE(fx.exitCodes.size(), 1);  // the program ends after a fatal message
    bool exists = true;
    Status s;
    // Asks the storage directly whether Lookup's table exists, and expects it not to.
    QVERIFY(ctx->connection(&s)->tableExists(ctx->file(u"Lookup").layout(), &exists).ok());
    QVERIFY(!exists);
}

// Whether the file manager may rebuild damaged keys when it opens.
void TestFileManager::damagedKeys_data()
{
    QTest::addColumn<bool>("rebuildAllowed");
    QTest::newRow("rebuilt and used") << true;
    QTest::newRow("rebuild not allowed: not used") << false;
}

// A first context stores Adams and drops the index behind NAMEKEY through raw SQL, then goes away.
// A new context's open reports invalid keys either way, and then rebuilds and uses the keys, or
// refuses the file.
void TestFileManager::damagedKeys()
{
    QFETCH(bool, rebuildAllowed);
    StorageFixture fx;
    {
        auto ctx = fx.newContext();
        QCOMPARE(ctx->file(u"People").open(), Level::Benign);
        QCOMPARE(addPerson(*ctx, "Adams", "A1"), Level::Benign);
        Status s;
        // Dropped outside the manager, so the table holds rows without that key's index.
        QVERIFY(test::execRaw(*ctx->connection(&s), "DROP INDEX \"PEOPLE.dat$NAMEKEY\"").ok());
    }
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"People");
    f.setRebuildAllowed(rebuildAllowed);
    const Outcome opened = f.open();
    // The invalid key message appears whether or not a rebuild is allowed.
    QCOMPARE(fx.presenter->numbers(), QList<int>{msg::InvalidKey});
    QCOMPARE(fx.presenter->messages().first().text, QString("People key file is invalid. Key must be rebuilt."));
    Status s;
    if (!rebuildAllowed) {
        QCOMPARE(opened, Level::Fatal);
        QVERIFY(opened.is(Status::Kind::DamagedKeys));
        QVERIFY(!f.isOpen());
        QVERIFY(ctx->connection(&s)->checkKeys(f.layout()).is(Status::Kind::DamagedKeys));  // left as found
        // Not held open: maintenance may take it to rebuild the keys.
        auto maintenance = fx.newContext();
        // An exclusive lock succeeds, which shows the refused open holds nothing.
        QVERIFY(maintenance->connection(&s)->lockExclusive(f.layout()).ok());
        return;
    }
    QCOMPARE(opened, Level::Benign);
    // The lowercase name is found because NAMEKEY ignores letter case, so the rebuilt key works.
    SET_FIELD(f.buffer(), u"PPL:LNAME", "adams");
    QCOMPARE(f.fetch(u"PPL:NAMEKEY"), Level::Benign);
    // After the rebuild, the key check passes.
    QVERIFY(ctx->connection(&s)->checkKeys(f.layout()).ok());
}

// An exclusive lock is refused while any open manager holds the table. The table stays held until
// every label over it is closed.
void TestFileManager::exclusiveOpenRefusedWhileInUse()
{
    StorageFixture fx;
    auto a = fx.newContext();
    auto b = fx.newContext();
    Status s;
    // With nobody holding People, the lock is taken and then given back at once.
    QVERIFY(b->connection(&s)->lockExclusive(b->file(u"People").layout()).ok());  // nobody has it open
    b->connection(&s)->unlock(b->file(u"People").layout());
    QCOMPARE(a->file(u"People").open(), Level::Benign);
    // Now refused, since a holds People open.
    QVERIFY(b->connection(&s)->lockExclusive(b->file(u"People").layout()).is(Status::Kind::Locked));
    a->file(u"People").close();
    QVERIFY(b->connection(&s)->lockExclusive(b->file(u"People").layout()).ok());
    b->connection(&s)->unlock(b->file(u"People").layout());
    // A file and a second label over its table: closing one keeps the table in use.
    Catalog aliased = corvell::test::storageCatalog();
    FileDecl second = aliased.find(u"Ticket")->decl();
    second.label = "TicketAlias";
    second.aliasOf = "Ticket";
    aliased.add(second);
    corvell::test::StorageFixture fx2(std::move(aliased));
    auto c = fx2.newContext();
    auto d = fx2.newContext();
    QCOMPARE(c->file(u"Ticket").open(), Level::Benign);
    QCOMPARE(c->file(u"TicketAlias").open(), Level::Benign);
    c->file(u"TicketAlias").close();
    // Closing only the alias leaves Ticket open, so the table is still locked.
    QVERIFY(d->connection(&s)->lockExclusive(d->file(u"Ticket").layout()).is(Status::Kind::Locked));
    c->file(u"Ticket").close();
    QVERIFY(d->connection(&s)->lockExclusive(d->file(u"Ticket").layout()).ok());
}

// Using a file that was neither opened nor declared is fatal with one message. After useFile, the
// first access opens it, and an empty file gives a quiet NoRecord.
void TestFileManager::fileUsedBeforeOpen()
{
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"People");
    QCOMPARE(f.next(), Level::Fatal);
    // Exactly one message, with this number.
    QCOMPARE(fx.presenter->numbers(), QList<int>{42});
    // Clears the message so the check below sees only what follows useFile.
    fx.presenter->clear();
    f.useFile();  // declared for use: opened on first access
    f.setOrder(0);
    QCOMPARE(f.next(), Level::NoRecord);  // empty file, no message
    QVERIFY(fx.presenter->numbers().isEmpty());
}

void TestFileManager::declaredUseIsCounted()
{
    // A file declared for use twice stays usable until both declarations are
    // released, and is closed (its lock given back) with the last.
    StorageFixture fx;
    auto ctx = fx.newContext();
    auto maintenance = fx.newContext();
    FileManager& f = ctx->file(u"People");
    f.useFile();
    f.useFile();
    f.setOrder(0);
    // The first access opens the file; two declarations are now outstanding.
    QCOMPARE(f.next(), Level::NoRecord);  // opened on first access
    // One release still leaves a declaration, so the file stays open and usable.
    f.releaseUse();
    QCOMPARE(f.next(), Level::NoRecord);
    Status s;
    // The open file still holds its lock, so another context cannot take it exclusively.
    QVERIFY(maintenance->connection(&s)->lockExclusive(f.layout()).is(Status::Kind::Locked));
    f.releaseUse();
    // The last release closes the file and gives its lock back.
    QVERIFY(maintenance->connection(&s)->lockExclusive(f.layout()).ok());
    maintenance->connection(&s)->unlock(f.layout());
    QCOMPARE(f.next(), Level::Fatal);  // no longer declared: "File Usage Error"
    QCOMPARE(fx.presenter->numbers(), QList<int>{msg::FileUsageError});
}

// Run as a child process by twoProcessesGetDifferentNumbers: primes and saves
// records in the working directory's data, then exits.
static int primeChild(int count)
{
    // Set by the parent to the fixture's directory.
    const QString dataDir = QDir::currentPath();
    corvell::test::StorageFixture fx;
    // The context reads the fixture's catalog but points at the given directory. Its reporter is
    // owned by fx.sinks, declared in fx before ctx, so the reporter outlives the context that
    // refers to it.
    auto ctx = std::make_unique<DataContext>(fx.catalog, dataDir, *fx.sinks.emplace_back(
                                                                                  std::make_unique<ContextReporter>(fx.reporter)));
    FileManager& f = ctx->file(u"Ticket");
    // Each failure returns its own nonzero code; the parent checks only for 0.
    if (f.open() != Level::Benign)
        return 2;
    for (int i = 0; i < count; ++i) {
        if (f.primeRecord() != Level::Benign)
            return 3;
        // TKT:WHO is tagged with the process id and loop index, so rows from the two children
        // differ.
        if (!corvell::test::setField(f.buffer(), u"TKT:WHO", QString("%1-%2").arg(::getpid()).arg(i)))
            return 6;
        if (f.insert() != Level::Benign)
            return 4;
    }
    // Any message shown during the run makes the child fail with 5.
    return fx.presenter->numbers().isEmpty() ? 0 : 5;
}

int main(int argc, char** argv)
{
    // The same binary serves as the test runner and as a child of twoProcessesGetDifferentNumbers;
    // the variable picks the mode.
    if (qEnvironmentVariableIsSet("CORVELL_PRIME_CHILD")) {
        QCoreApplication app(argc, argv);
        // The variable's value is read as an int and used as the record count.
        return primeChild(qEnvironmentVariableIntValue("CORVELL_PRIME_CHILD"));
    }
    QCoreApplication app(argc, argv);
    TestFileManager t;
    // Runs every test slot and returns QTest's result.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_file_manager.moc"
