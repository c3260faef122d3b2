// File manager behaviour on real SQLite files: numbering and reservation,
// duplicate keys, key comparison rules, changes made elsewhere, opening rules.
#include "storage_fixture.h"
#include "tests/support/set_field.h"

#include "platform/day_date.h"
#include "platform/sqlite_connection.h"

#include <QProcess>
#include <QSet>
#include <QTest>
#include <unistd.h>

using namespace corvell;
using corvell::test::StorageFixture;

namespace {

// Adds a People record with the given values through the manager.
Level addPerson(DataContext& ctx, const QString& name, const QString& code, const QString& balance = "0")
{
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

long long countOf(DataContext& ctx, const QString& label)
{
    Status s;
    long long n = -1;
    (void)ctx.connection(&s)->count(ctx.file(label).layout(), &n);
    return n;
}

}  // namespace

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
    void twoContextsGetDifferentNumbers();
    void twoProcessesGetDifferentNumbers();
    void duplicateKeyNamesFirstKey();
    void keyComparison_data();
    void keyComparison();
    void changeElsewhereIsNotOverwritten();
    void deleteChangedElsewhere();
    void missingFiles();
    void damagedKeysAreRebuilt();
    void exclusiveOpenRefusedWhileInUse();
    void fileUsedBeforeOpen();
};

void TestFileManager::numbersFromOneAndReserves()
{
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"People");
    QCOMPARE(f.open(), Level::Benign);
    QCOMPARE(f.primeRecord(), Level::Benign);
    QCOMPARE(f.buffer().integer(0), 1LL);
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
    QVERIFY(fx.presenter->numbers().isEmpty());
}

void TestFileManager::numbersAfterLargest()
{
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"People");
    QCOMPARE(f.open(), Level::Benign);
    Status s;
    StorageConnection* c = ctx->connection(&s);
    for (int no : {3, 41, 7}) {  // stored out of order, without numbering
        f.buffer().clear();
        SET_FIELD(f.buffer(), u"PPL:NO", no);
        SET_FIELD(f.buffer(), u"PPL:CODE", QString::number(no));
        RowRef ref;
        QVERIFY(c->insert(f.layout(), f.buffer(), &ref).ok());
    }
    QCOMPARE(f.primeRecord(), Level::Benign);
    QCOMPARE(f.buffer().integer(0), 42LL);
    // The reserved record is in the file, visible to other contexts, until saved.
    auto other = fx.newContext();
    SET_FIELD(other->buffer(u"People"), u"PPL:NO", 42);
    QCOMPARE(other->file(u"People").open(), Level::Benign);
    QCOMPARE(other->file(u"People").fetch(0), Level::Benign);
}

void TestFileManager::numbersWithinGroup()
{
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& h = ctx->file(u"Hist");
    QCOMPARE(h.open(), Level::Benign);
    SET_FIELD(ctx->buffer(u"People"), u"PPL:NO", 77);
    QList<std::pair<int, int>> got;
    for (int owner : {1, 1, 2, 1, 2, 3}) {
        h.buffer().clear();
        SET_FIELD(h.buffer(), u"HST:OWNER", owner);
        QCOMPARE(h.primeRecord(true), Level::Benign);
        QCOMPARE(h.buffer().integer(2), 77LL);  // primed from the People buffer of this context
        QCOMPARE(h.insert(), Level::Benign);
        got.append({owner, int(h.buffer().integer(1))});
    }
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
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(f.primeRecord(), Level::Benign);
        QCOMPARE(f.insert(), Level::Benign);
        ids << f.buffer().text(0);
    }
    QCOMPARE(ids.last(), QString("12"));
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 12);
    // A non-numeric id counts as 0 and does not stop numbering.
    QCOMPARE(f.primeRecord(), Level::Benign);
    SET_FIELD(f.buffer(), u"SUP:ID", "ACME");
    QCOMPARE(f.insert(), Level::Benign);
    QCOMPARE(f.primeRecord(), Level::Benign);
    QCOMPARE(f.buffer().text(0), QString("13"));
}

void TestFileManager::refusesNumberThatDoesNotFit_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("largest");
    QTest::newRow("byte") << "Tiny" << 255;
    QTest::newRow("decimal(1,0)") << "Digit" << 9;
}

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
    QVERIFY(c->begin().ok());
    for (int n = 1; n < largest; ++n) {
        f.buffer().clear();
        SET_FIELD(f.buffer(), 0, n);
        RowRef ref;
        QVERIFY(c->insert(f.layout(), f.buffer(), &ref).ok());
    }
    QVERIFY(c->commit().ok());
    QCOMPARE(f.primeRecord(), Level::Benign);
    QCOMPARE(f.buffer().integer(0), qlonglong(largest));
    QCOMPARE(f.insert(), Level::Benign);
    fx.presenter->answer({Reply::No});
    QCOMPARE(f.primeRecord(), Level::Notify);
    QCOMPARE(fx.presenter->numbers(), QList<int>{35});
    QVERIFY(fx.presenter->messages().first().text.contains(f.layout().decl().keys[0].description));
    QVERIFY(!f.hasReservation());
    QCOMPARE(countOf(*ctx, label), qlonglong(largest));  // nothing wrapped or reused
}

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

void TestFileManager::twoContextsGetDifferentNumbers()
{
    StorageFixture fx;
    auto a = fx.newContext();
    auto b = fx.newContext();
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
        env.insert("CORVELL_PRIME_CHILD", QString::number(perProcess));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(fx.dir.path());
        p->start(QCoreApplication::applicationFilePath(), {});
        children << p;
    }
    for (QProcess* p : children) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitCode(), 0);
    }
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"Ticket");
    QCOMPARE(f.open(), Level::Benign);
    f.setOrder(0);
    QSet<long long> numbers;
    while (f.next() == Level::Benign)
        numbers.insert(f.buffer().integer(0));
    QCOMPARE(numbers.size(), 2 * perProcess);
    QCOMPARE(*std::max_element(numbers.begin(), numbers.end()), 2LL * perProcess);
}

void TestFileManager::duplicateKeyNamesFirstKey()
{
    StorageFixture fx;
    auto ctx = fx.newContext();
    QCOMPARE(ctx->file(u"People").open(), Level::Benign);
    QCOMPARE(addPerson(*ctx, "Adams", "A1"), Level::Benign);
    const long long before = countOf(*ctx, "People");
    // Clashes on the code key only.
    FileManager& f = ctx->file(u"People");
    f.buffer().clear();
    SET_FIELD(f.buffer(), u"PPL:NO", 50);
    SET_FIELD(f.buffer(), u"PPL:CODE", "A1");
    QCOMPARE(f.insert(), Level::Notify);
    QCOMPARE(fx.presenter->numbers(), QList<int>{15});
    QCOMPARE(fx.presenter->messages().last().text,
             QString("Adding this record creates a duplicate entry for the key: Code Key"));
    QCOMPARE(countOf(*ctx, "People"), before);  // nothing overwritten
    // Clashing on both keys names the one the file lists first, not the field order.
    FileManager& p = ctx->file(u"Pair");
    QCOMPARE(p.open(), Level::Benign);
    SET_FIELD(p.buffer(), u"PAR:A", "x");
    SET_FIELD(p.buffer(), u"PAR:B", 1);
    QCOMPARE(p.insert(), Level::Benign);
    fx.presenter->clear();
    QCOMPARE(p.insert(), Level::Notify);
    QVERIFY(fx.presenter->messages().last().text.endsWith(": A Key"));
    SET_FIELD(p.buffer(), u"PAR:A", "y");
    QCOMPARE(p.insert(), Level::Notify);
    QVERIFY(fx.presenter->messages().last().text.endsWith(": B Key"));
}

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
    QCOMPARE(addPerson(*ctx, stored, stored), Level::Benign);
    f.buffer().clear();
    SET_FIELD(f.buffer(), u"PPL:LNAME", sought);
    SET_FIELD(f.buffer(), u"PPL:CODE", sought);
    QCOMPARE(f.fetch(key) == Level::Benign, found);
    // A case-sensitive unique key takes both spellings; a trailing blank is no new value.
    if (key == "PPL:CODEKEY") {
        const Level second = addPerson(*ctx, "Other", sought);
        QCOMPARE(second == Level::Benign, !found);
    }
}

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
    QCOMPARE(fx.presenter->numbers(), QList<int>{8});
    QCOMPARE(a->buffer(u"People").text(1), QString("Baker"));  // the other station's change is shown
    // Saving again now works: it is based on what the file holds.
    SET_FIELD(a->buffer(u"People"), u"PPL:LNAME", "Carter");
    QCOMPARE(a->relation(u"People").update(), Level::Benign);
    QCOMPARE(b->file(u"People").reget(), Level::Benign);
    QCOMPARE(b->buffer(u"People").text(1), QString("Carter"));
}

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
    fx.presenter->answer({Reply::Yes});
    QCOMPARE(b->relation(u"People").deleteRecord(), Level::Notify);
    QCOMPARE(fx.presenter->numbers(), (QList<int>{11, 9}));
    QCOMPARE(countOf(*a, "People"), 1LL);
}

void TestFileManager::missingFiles()
{
    StorageFixture fx;
    auto ctx = fx.newContext();
    QCOMPARE(ctx->file(u"Supplier").open(), Level::Benign);  // created empty
    QCOMPARE(countOf(*ctx, "Supplier"), 0LL);
    QVERIFY(fx.exitCodes.isEmpty());
    QCOMPARE(ctx->file(u"Lookup").open(), Level::Fatal);
    QCOMPARE(fx.presenter->numbers(), QList<int>{26});
    QCOMPARE(fx.presenter->messages().first().title, QString("File Access Error"));
    QVERIFY(fx.presenter->messages().first().text.startsWith("File Lookup could not be opened."));
    QCOMPARE(fx.exitCodes.size(), 1);  // the program ends after a fatal message
    bool exists = true;
    Status s;
    QVERIFY(ctx->connection(&s)->tableExists(ctx->file(u"Lookup").layout(), &exists).ok());
    QVERIFY(!exists);
}

void TestFileManager::damagedKeysAreRebuilt()
{
    StorageFixture fx;
    {
        auto ctx = fx.newContext();
        QCOMPARE(ctx->file(u"People").open(), Level::Benign);
        QCOMPARE(addPerson(*ctx, "Adams", "A1"), Level::Benign);
        Status s;
        auto* c = static_cast<SqliteConnection*>(ctx->connection(&s));
        QVERIFY(c->exec("DROP INDEX \"PEOPLE.dat$NAMEKEY\"").ok());
    }
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"People");
    QCOMPARE(f.open(), Level::Benign);
    QCOMPARE(fx.presenter->numbers(), QList<int>{30});
    QCOMPARE(fx.presenter->messages().first().text, QString("People key file is invalid. Key must be rebuilt."));
    SET_FIELD(f.buffer(), u"PPL:LNAME", "adams");
    QCOMPARE(f.fetch(u"PPL:NAMEKEY"), Level::Benign);
    Status s;
    QVERIFY(ctx->connection(&s)->checkKeys(f.layout()).ok());
}

void TestFileManager::exclusiveOpenRefusedWhileInUse()
{
    StorageFixture fx;
    auto a = fx.newContext();
    auto b = fx.newContext();
    Status s;
    QVERIFY(b->connection(&s)->lockExclusive(b->file(u"People").layout()).ok());  // nobody has it open
    b->connection(&s)->unlock(b->file(u"People").layout());
    QCOMPARE(a->file(u"People").open(), Level::Benign);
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
    QVERIFY(d->connection(&s)->lockExclusive(d->file(u"Ticket").layout()).is(Status::Kind::Locked));
    c->file(u"Ticket").close();
    QVERIFY(d->connection(&s)->lockExclusive(d->file(u"Ticket").layout()).ok());
}

void TestFileManager::fileUsedBeforeOpen()
{
    StorageFixture fx;
    auto ctx = fx.newContext();
    FileManager& f = ctx->file(u"People");
    QCOMPARE(f.next(), Level::Fatal);
    QCOMPARE(fx.presenter->numbers(), QList<int>{42});
    fx.presenter->clear();
    f.useFile();  // declared for use: opened on first access
    f.setOrder(0);
    QCOMPARE(f.next(), Level::Notify);  // empty file, no message
    QVERIFY(fx.presenter->numbers().isEmpty());
}

// Run as a child process by twoProcessesGetDifferentNumbers: primes and saves
// records in the working directory's data, then exits.
static int primeChild(int count)
{
    const QString dataDir = QDir::currentPath();
    corvell::test::StorageFixture fx;
    auto ctx = std::make_unique<DataContext>(fx.catalog, dataDir, *fx.sinks.emplace_back(
                                                                                  std::make_unique<ContextReporter>(fx.reporter)));
    FileManager& f = ctx->file(u"Ticket");
    if (f.open() != Level::Benign)
        return 2;
    for (int i = 0; i < count; ++i) {
        if (f.primeRecord() != Level::Benign)
            return 3;
        if (!corvell::test::setField(f.buffer(), u"TKT:WHO", QString("%1-%2").arg(::getpid()).arg(i)))
            return 6;
        if (f.insert() != Level::Benign)
            return 4;
    }
    return fx.presenter->numbers().isEmpty() ? 0 : 5;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("CORVELL_PRIME_CHILD")) {
        QCoreApplication app(argc, argv);
        return primeChild(qEnvironmentVariableIntValue("CORVELL_PRIME_CHILD"));
    }
    QCoreApplication app(argc, argv);
    TestFileManager t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_file_manager.moc"
