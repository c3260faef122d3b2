// A case-sensitive key that lists locate on without regard to case: the
// locator is one seek on an index over the folded component, and finds what a
// walk over the key's range finds (the smallest value at or after the text,
// compared without regard to case, the first in key order among equals); the
// fold follows every write; the database stays checkable by the standard
// sqlite3 tool; an older table without the fold is brought over.
#include "platform/case_fold.h"
#include "platform/record_buffer.h"
#include "platform/sqlite_connection.h"
#include "platform/storage_open.h"
#include "platform/sqlite_query_plans.h"
#include "platform/upgrade_service.h"
#include "tests/support/test_data_dir.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace corvell;
using corvell::test::TestDataDir;

namespace {

// Each located key has an unlocated twin over the same components: the twin
// walks its range, which is what the seek must agree with.
FileDecl codeDecl(bool located = true)
{
    FileDecl d;
    d.label = "Code";
    d.prefix = "COD";
    d.diskName = "CODE";
    d.fields = {
        {"COD:NO", FieldType::Long},
        {"COD:GRP", FieldType::Long},
        {"COD:CODE", FieldType::String, 10},
    };
    d.keys = {
        {"COD:CODEKEY", "Code Key", {"COD:CODE"}, false, false, false, located},
        {"COD:GROUPKEY", "Group/Code Key", {"COD:GRP", "COD:CODE"}, false, false, false, located},
        {"COD:CODEWALK", "Code Walk", {"COD:CODE"}, false, false, false},
        {"COD:GROUPWALK", "Group/Code Walk", {"COD:GRP", "COD:CODE"}, false, false, false},
    };
    return d;
}

enum Key { CodeKey, GroupKey, CodeWalk, GroupWalk };

// Key order (case by case): "", ACE, Acme, Bolt, Zeta, acme, acme co, apple, zoë, Émile, émile;
// the records alternate between groups 1 and 2.
const QStringList kCodes{"apple", "Zeta", "acme co", "ACE", "Bolt", "Acme", "émile", "acme", "Émile", "zoë", ""};

struct Fixture {
    TestDataDir dir;
    std::unique_ptr<StorageConnection> c;
    LayoutPtr layout;

    explicit Fixture(bool located = true) : layout(RecordLayout::make(codeDecl(located)))
    {
        Status s;
        c = openStorage(dir.path(), &s);
        if (!c || !c->createTable(*layout).ok())
            qFatal("cannot set up the database");
    }
    void fill()
    {
        for (qsizetype i = 0; i < kCodes.size(); ++i) {
            RecordBuffer r(layout);
            RowRef ref;
            if (!r.setValue(u"COD:NO", i + 1) || !r.setValue(u"COD:GRP", 1 + i % 2) || !r.setValue(u"COD:CODE", kCodes[i])
                || !c->insert(*layout, r, &ref).ok())
                qFatal("cannot add a record");
        }
    }
    // The code located, or "-" when nothing is at or after the text.
    QString locate(int key, const std::vector<QVariant>& leading, const QString& text)
    {
        Row row{RecordBuffer(layout), {}};
        bool found = false;
        if (!c->locateIgnoringCase(*layout, key, leading, text, &row, &found).ok())
            return QStringLiteral("failed");
        return found ? row.record.text(2) + u'#' + QString::number(row.ref.id) : QStringLiteral("-");
    }
};

QString codeOf(const QString& located) { return located.section(u'#', 0, 0); }

}  // namespace

class TestLocatedKeys : public QObject {
    Q_OBJECT
private slots:
    void seekFindsWhatTheWalkFinds_data();
    void seekFindsWhatTheWalkFinds();
    void foldFollowsEveryWrite();
    void seekUsesItsIndex();
    void olderTableGainsTheFold_data();
    void olderTableGainsTheFold();
};

void TestLocatedKeys::seekFindsWhatTheWalkFinds_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("located");  // in the whole file
    QTest::newRow("lower case finds capitals") << "acme" << "Acme";
    QTest::newRow("upper case too") << "ACME" << "Acme";
    QTest::newRow("a longer text") << "acme " << "acme co";
    QTest::newRow("after the capitals") << "ap" << "apple";
    QTest::newRow("one letter") << "b" << "Bolt";
    QTest::newRow("nothing typed: the blank code") << "" << "";
    QTest::newRow("equal folds: the first in key order") << "émi" << "Émile";
    QTest::newRow("an accent after its plain letters") << "zo" << "zoë";
    QTest::newRow("accents after every plain letter") << "zz" << "Émile";
    QTest::newRow("past every value") << "ü" << "-";
}

void TestLocatedKeys::seekFindsWhatTheWalkFinds()
{
    QFETCH(QString, typed);
    QFETCH(QString, located);
    Fixture f;
    f.fill();
    const QString sought = f.locate(CodeKey, {}, typed);
    QCOMPARE(codeOf(sought), located);
    QCOMPARE(sought, f.locate(CodeWalk, {}, typed));
    // Within a range of the leading component, as a range-limited list locates.
    for (long long group : {1, 2, 3})
        QCOMPARE(f.locate(GroupKey, {group}, typed), f.locate(GroupWalk, {group}, typed));
}

void TestLocatedKeys::foldFollowsEveryWrite()
{
    Fixture f;
    f.fill();
    // A change of the code alone, and of another field alone, as a form saves them.
    RecordBuffer r(f.layout);
    RowRef ref;
    QVERIFY(f.c->fetchRow(*f.layout, 2, &r, &ref).ok());  // Zeta
    RecordBuffer asRead = r;
    QVERIFY(r.setValue(u"COD:CODE", QStringLiteral("Aardvark")));
    QVERIFY(f.c->update(*f.layout, r, &ref, &asRead).ok());
    QCOMPARE(codeOf(f.locate(CodeKey, {}, "aard")), QStringLiteral("Aardvark"));
    QCOMPARE(codeOf(f.locate(CodeKey, {}, "z")), QStringLiteral("zoë"));
    asRead = r;
    QVERIFY(r.setValue(u"COD:GRP", 9));
    QVERIFY(f.c->update(*f.layout, r, &ref, &asRead).ok());
    QCOMPARE(codeOf(f.locate(GroupKey, {9LL}, "AARD")), QStringLiteral("Aardvark"));
    IntegrityReport report;
    QVERIFY(f.c->maintenance().checkIntegrity(*f.layout, &report).ok());
    QVERIFY2(report.ok(), qPrintable(report.problems.join('\n')));
}

void TestLocatedKeys::seekUsesItsIndex()
{
    if (TestDataDir::serverRun())
        QSKIP("the embedded engine's plans; the server's are checked by tst_pg_engine");
    Fixture f;
    f.fill();
    for (int key : {CodeKey, GroupKey}) {
        QueryPlan plan;
        QVERIFY(explainLocate(f.dir.path(), *f.layout, key, true, &plan).ok());
        QVERIFY2(plan.plan.startsWith("SEARCH") && plan.plan.contains("$FOLD") && !plan.plan.contains("TEMP B-TREE"),
                 qPrintable(plan.plan + "\n" + plan.sql));
    }
    QueryPlan none;
    QVERIFY(!explainLocate(f.dir.path(), *f.layout, CodeWalk, true, &none).ok());  // a walked key has no seek
}

void TestLocatedKeys::olderTableGainsTheFold_data()
{
    QTest::addColumn<bool>("byUpgrade");  // else by a key rebuild
    QTest::newRow("at start-up, by the upgrade") << true;
    QTest::newRow("by a key rebuild") << false;
}

void TestLocatedKeys::olderTableGainsTheFold()
{
    if (TestDataDir::serverRun())
        QSKIP("tables the embedded engine wrote before its keys were located");
    QFETCH(bool, byUpgrade);
    Fixture older(false);  // the table as written before its keys were located
    older.fill();
    const LayoutPtr layout = RecordLayout::make(codeDecl());
    {
        UpgradeService before(*older.c);
        QVERIFY(before.declareFile(older.layout, "COD", "Code", 1).ok());
        QVERIFY(before.upgradeAll().ok());  // books it as it is
    }
    if (byUpgrade) {
        UpgradeService service(*older.c);
        QVERIFY(service.declareFile(layout, "COD", "Code", 1).ok());
        QCOMPARE(service.fullUpgrade(), 1);
        QVERIFY(service.upgradeAll().ok());
        QCOMPARE(service.fullUpgrade(), 0);
    } else {
        QVERIFY(older.c->checkKeys(*layout).is(Status::Kind::DamagedKeys));
        QVERIFY(older.c->rebuildKeys(*layout).ok());
    }
    older.c.reset();  // a fresh connection, as the next run has
    Status s;
    auto c = SqliteConnection::open(older.dir.path(), &s);
    QVERIFY(c);
    QVERIFY(c->checkKeys(*layout).ok());
    IntegrityReport report;
    QVERIFY(c->maintenance().checkIntegrity(*layout, &report).ok());
    QVERIFY2(report.ok(), qPrintable(report.problems.join('\n')));
    Row row{RecordBuffer(layout), {}};
    bool found = false;
    QVERIFY(c->locateIgnoringCase(*layout, CodeKey, {}, "ACME", &row, &found).ok());
    QVERIFY(found);
    QCOMPARE(row.record.text(2), QStringLiteral("Acme"));
    c.reset();

    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        QSKIP("the sqlite3 tool is not installed");
    // The tool knows no function or collation of ours, yet checks and uses the fold index.
    QProcess check;
    check.start(tool, {older.dir.filePath(SqliteConnection::kDatabaseName),
                       QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM \"CODE.dat\" INDEXED BY "
                                      "\"CODE.dat$CODEKEY$FOLD\" WHERE \"_FOLD_CODE\" = 'émile';")});
    QVERIFY(check.waitForFinished(30000));
    QCOMPARE(check.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(check.readAllStandardOutput()).trimmed(), QString("ok\n2"));
}

QTEST_GUILESS_MAIN(TestLocatedKeys)
#include "tst_located_keys.moc"
