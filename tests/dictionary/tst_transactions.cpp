// Change and delete through a relation manager run in one transaction: any
// failure leaves nothing written, and a transaction that cannot begin is
// cancelled with its message.
#include "storage_fixture.h"
#include "tests/support/set_field.h"

#include "platform/sqlite_connection.h"
#include "platform/storage_open.h"
#include "framework/core/message_table.h"
#include "tests/support/engine_sql.h"
#include "tests/support/faulty_connection.h"

#include <QElapsedTimer>
#include <QTest>

using namespace corvell;
using corvell::test::FaultyConnection;
using corvell::test::StorageFixture;

namespace {

// Rules that write a child record and then fail, as a restrict found after a cascade would.
class WriteThenFail : public IntegrityRules {
public:
    // Ticket is the only file these rules name, so it is where their child writes go and what the
    // tests count.
    QStringList relatedFiles() const override { return {"Ticket"}; }
    RuleFailure applyUpdate(RelationManager& parent, const RecordBuffer&) override { return writeChild(parent); }
    // Update and delete both run the same child write, so one rule set forces the failure on
    // either path.
    RuleFailure applyDelete(RelationManager& parent) override { return writeChild(parent); }
    // While true, writeChild reports failure 34 after its Ticket insert has already gone through;
    // tests clear it to let the rules succeed.
    bool fail = true;

private:
    // Fills Ticket's buffer and inserts it straight through the context's connection, then returns
    // the failure or an empty RuleFailure. If Ticket cannot open it returns 26, if the field
    // cannot be set it returns 34, and if the insert fails it returns code 0 with the connection's
    // status.
    RuleFailure writeChild(RelationManager& parent)
    {
        FileManager& child = parent.context().file(u"Ticket");
        if (!child.ensureOpen())  // made available when the parent was opened
            return {26, "Ticket", {}};
        // The pre-increment numbers the rows 501, 502 and so on, one per call, so a retried change
        // never writes a number an earlier attempt used.
        if (!corvell::test::setField(child.buffer(), u"TKT:NO", 500 + ++writes_))
            return {34, "Ticket", {}};
        RowRef ref;
        Status s;
        // The row goes in through the context's connection; the tests then check it is gone
        // whenever the parent's change fails.
        if (Status w = parent.context().connection(&s)->insert(child.layout(), child.buffer(), &ref); !w.ok())
            return {0, "Ticket", w};
        return fail ? RuleFailure{34, "Ticket", {}} : RuleFailure{};
    }
    int writes_ = 0;
};

// n starts at -1 and the count's status is dropped, so a count that never sets n gives -1, which
// no comparison in these tests accepts.
long long countOf(DataContext& ctx, const QString& label)
{
    Status s;
    long long n = -1;
    (void)ctx.connection(&s)->count(ctx.file(label).layout(), &n);
    return n;
}

// Members build in declaration order: fx comes first because faultyContext reads it, and faulty
// comes before ctx so its null default cannot overwrite a connection stored while ctx is made. The
// constructor then gives People the rules and inserts one record named Adams.
struct Scene {
    StorageFixture fx;
    FaultyConnection* faulty = nullptr;  // the context's connection, which a test may make fail
    std::unique_ptr<DataContext> ctx = faultyContext();
    std::shared_ptr<WriteThenFail> rules = std::make_shared<WriteThenFail>();

    Scene()
    {
        RelationManager& rm = ctx->relation(u"People");
        rm.setRules(rules);
        // Each step runs only if the ones before it succeeded; every test checks ready before
        // anything else.
        ready = rm.open() == Level::Benign;
        FileManager& f = ctx->file(u"People");
        ready = ready && f.primeRecord() == Level::Benign;
        ready = ready && corvell::test::setField(f.buffer(), u"PPL:LNAME", "Adams");
        ready = ready && f.insert() == Level::Benign;
    }
    bool ready = false;

    // The reporter sink lives in fx.sinks, and fx is destroyed after ctx because of member order,
    // so the sink outlives the context. Each connection the context opens is wrapped in a
    // FaultyConnection.
    std::unique_ptr<DataContext> faultyContext()
    {
        fx.sinks.push_back(std::make_unique<ContextReporter>(fx.reporter));
        return std::make_unique<DataContext>(fx.catalog, fx.dir.path(), *fx.sinks.back(),
                                             [this](const QString& dir, Status* s) -> std::unique_ptr<StorageConnection> {
                                                 auto inner = openStorage(dir, s);
                                                 if (!inner)
                                                     return nullptr;
                                                 auto c = std::make_unique<FaultyConnection>(std::move(inner));
                                                 // Only the first connection is kept, so faulty is
                                                 // the one a test's injector acts on.
                                                 if (!faulty)
                                                     faulty = c.get();
                                                 return c;
                                             });
    }
    // Saves the edited buffer, rereads the current record from storage, takes field 1's text and
    // restores the buffer, so a test sees what was stored without losing its edits.
    QString storedName()
    {
        FileManager& f = ctx->file(u"People");
        const int saved = f.saveBuffer();
        (void)f.reget();
        const QString name = f.buffer().text(1);
        f.restoreBuffer(saved);
        return name;
    }
};

}  // namespace

class TestTransactions : public QObject {
    Q_OBJECT
private slots:
    void failedRuleLeavesNothingWritten();
    void failedDeleteLeavesNothingWritten();
    void failedCommitLeavesNothingWritten();
    void busyFileCancelsTheTransaction();
    void deleteFailureAsksToTryAgain();
};

void TestTransactions::failedRuleLeavesNothingWritten()
{
    Scene s;
    QVERIFY(s.ready);
    SET_FIELD(s.ctx->buffer(u"People"), u"PPL:LNAME", "Baker");
    // The rule writes Ticket 501 and then fails with 34, so the update reports Notify and the
    // whole change is undone.
    QCOMPARE(s.ctx->relation(u"People").update(), Level::Notify);
    QCOMPARE(s.fx.presenter->numbers(), QList<int>{34});
    QVERIFY(s.fx.presenter->messages().first().text.contains("from the file Ticket."));
    QCOMPARE(countOf(*s.ctx, "Ticket"), 0LL);
    QCOMPARE(s.storedName(), QString("Adams"));
    // The undone rewrite leaves no stale version behind: the next save goes through.
    s.rules->fail = false;
    QCOMPARE(s.ctx->relation(u"People").update(), Level::Benign);
    QCOMPARE(s.storedName(), QString("Baker"));
    QCOMPARE(countOf(*s.ctx, "Ticket"), 1LL);
}

void TestTransactions::failedDeleteLeavesNothingWritten()
{
    Scene s;
    QVERIFY(s.ready);
    // The delete path hits the same rule failure and leaves both files as they were.
    QCOMPARE(s.ctx->relation(u"People").deleteRecord(false), Level::Notify);
    QCOMPARE(s.fx.presenter->numbers(), QList<int>{34});
    QCOMPARE(countOf(*s.ctx, "People"), 1LL);
    QCOMPARE(countOf(*s.ctx, "Ticket"), 0LL);
}

void TestTransactions::failedCommitLeavesNothingWritten()
{
    Scene s;
    QVERIFY(s.ready);
    s.rules->fail = false;
    // Only Commit is made to fail, with an Io status numbered 13; every write before it succeeds,
    // so nothing but the failed commit can undo them.
    s.faulty->setInjector([](FaultyConnection::Op op, const QString&) {
        return op == FaultyConnection::Op::Commit ? Status::make(Status::Kind::Io, 13, "database or disk is full")
                                                  : Status::good();
    });
    SET_FIELD(s.ctx->buffer(u"People"), u"PPL:LNAME", "Baker");
    QCOMPARE(s.ctx->relation(u"People").update(), Level::Notify);
    QCOMPARE(s.fx.presenter->numbers(), QList<int>{28});
    // The message carries the status text followed by its number in parentheses.
    QVERIFY(s.fx.presenter->messages().first().text.contains("database or disk is full (13)"));
    s.faulty->setInjector({});
    QCOMPARE(s.storedName(), QString("Adams"));
    QCOMPARE(countOf(*s.ctx, "Ticket"), 0LL);
}

void TestTransactions::busyFileCancelsTheTransaction()
{
    Scene s;
    QVERIFY(s.ready);
    s.rules->fail = false;
    // Another station holds the write lock past the two seconds a transaction waits.
    Status st;
    // A second connection to the same directory plays the other station; its open transaction
    // holds the write lock.
    auto other = openStorage(s.fx.dir.path(), &st);
    QVERIFY(other && other->begin().ok());
    // On the server a transaction locks what it writes; this one holds back every writer of the file.
    if (test::onServer(*other))
        QVERIFY(test::execRaw(*other, {}, "LOCK TABLE \"PEOPLE.dat\" IN SHARE ROW EXCLUSIVE MODE").ok());
    SET_FIELD(s.ctx->buffer(u"People"), u"PPL:LNAME", "Baker");
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(s.ctx->relation(u"People").update(), Level::Notify);
    // The wait must last at least the busy timeout, less a 100 ms margin.
    QVERIFY(waited.elapsed() >= SqliteConnection::kBusyTimeoutMs - 100);
    if (test::onServer(*other)) {
        // A server transaction always begins; it is its first write that waits and gives up.
        QCOMPARE(s.fx.presenter->numbers(), QList<int>{msg::UpdateError});
        QVERIFY(s.fx.presenter->messages().first().text.contains(Status::make(Status::Kind::Busy).text()));
    } else {
        // Here the begin itself gives up, so the transaction is cancelled with message 24 before
        // anything is written.
        QCOMPARE(s.fx.presenter->numbers(), QList<int>{24});
        QCOMPARE(s.fx.presenter->messages().first().title, QString("Transaction cancelled"));
    }
    // The other station lets go first, so the checks below read with no lock held.
    other->rollback();
    QCOMPARE(s.storedName(), QString("Adams"));
    QCOMPARE(countOf(*s.ctx, "Ticket"), 0LL);
}

void TestTransactions::deleteFailureAsksToTryAgain()
{
    Scene s;
    QVERIFY(s.ready);
    s.rules->fail = false;
    int failures = 1;
    // failures-- > 0 holds on the first Remove of PEOPLE.dat only: it tests 1 and leaves 0, then
    // tests 0 and leaves -1.
    s.faulty->setInjector([&](FaultyConnection::Op op, const QString& table) {
        if (op == FaultyConnection::Op::Remove && table == "PEOPLE.dat" && failures-- > 0)
            return Status::make(Status::Kind::Io, 10, "disk I/O error");
        return Status::good();
    });
    // Two Yes replies are queued, one for each question the delete raises: messages 11 and 36, in
    // that order.
    s.fx.presenter->answer({Reply::Yes, Reply::Yes});
    // The first attempt's People removal fails and is undone along with its Ticket write;
    // answering Yes retries, and the second attempt succeeds.
    QCOMPARE(s.ctx->relation(u"People").deleteRecord(), Level::Benign);
    QCOMPARE(s.fx.presenter->numbers(), (QList<int>{11, 36}));
    QCOMPARE(countOf(*s.ctx, "People"), 0LL);
    QCOMPARE(countOf(*s.ctx, "Ticket"), 1LL);  // only the successful attempt's write stays
}

QTEST_GUILESS_MAIN(TestTransactions)
#include "tst_transactions.moc"
