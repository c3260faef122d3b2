// Case-insensitive keys fold case the same way for every letter, not only
// ASCII: in the unique index, in key lookups, in key order and locators, in
// numbering groups and in column sorts (whose first rows, read alone, agree
// with the whole sort); the database stays checkable by the standard sqlite3 tool; and a database written before the keys were folded
// this way is brought over by the upgrade (or a key rebuild).
#include "platform/case_fold.h"
#include "platform/record_buffer.h"
#include "platform/sqlite_connection.h"
#include "platform/storage_open.h"
#include "platform/upgrade_service.h"
#include "tests/support/test_data_dir.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace corvell;
using corvell::test::TestDataDir;

namespace {

// NAME orders and groups case-insensitively; IDENT is unique without regard to
// case; CODE is compared as stored; CITY has no key.
FileDecl personDecl()
{
    FileDecl d;
    d.label = "Person";
    d.prefix = "PRS";
    d.diskName = "PERSON";
    d.fields = {
        {"PRS:NO", FieldType::Long},
        {"PRS:NAME", FieldType::String, 20},
        {"PRS:IDENT", FieldType::String, 20},
        {"PRS:CODE", FieldType::String, 10},
        {"PRS:CITY", FieldType::String, 20},
    };
    // Key numbers follow this order (NameKey 0, IdentKey 1, CodeKey 2, GroupKey 3), as the Key
    // enum below mirrors; reordering the list moves every lookup by number.
    d.keys = {
        {"PRS:NAMEKEY", "Name Key", {"PRS:NAME"}, false, true, false},
        {"PRS:IDENTKEY", "Ident Key", {"PRS:IDENT"}, true, true, true},
        {"PRS:CODEKEY", "Code Key", {"PRS:CODE"}, false, false, false},
        {"PRS:GROUPKEY", "Name/Number Key", {"PRS:NAME", "PRS:NO"}, true, true, false},
    };
    return d;
}

enum Key { NameKey, IdentKey, CodeKey, GroupKey };

// Each test gets a fresh data directory with the Person table created by openStorage. A setup
// failure ends the whole run through qFatal rather than failing one test.
struct Fixture {
    TestDataDir dir;
    std::unique_ptr<StorageConnection> c;
    LayoutPtr layout = RecordLayout::make(personDecl());

    Fixture()
    {
        Status s;
        c = openStorage(dir.path(), &s);
        if (!c || !c->createTable(*layout).ok())
            qFatal("cannot set up the database");
    }
    // CODE takes the same text as NAME, so one record can be probed through both the
    // case-insensitive and the case-sensitive key.
    RecordBuffer record(long long no, const QString& name, const QString& ident = {}, const QString& city = {})
    {
        RecordBuffer r(layout);
        if (!r.setValue(u"PRS:NO", no) || !r.setValue(u"PRS:NAME", name) || !r.setValue(u"PRS:IDENT", ident)
            || !r.setValue(u"PRS:CODE", name) || !r.setValue(u"PRS:CITY", city))
            qFatal("cannot fill a record");
        return r;
    }
    // Returns -1 on a refused insert, so callers' "> 0" checks fail. Callers rely on a fresh table
    // giving identities 1, 2, ... in insertion order.
    long long add(long long no, const QString& name, const QString& ident = {}, const QString& city = {})
    {
        RowRef ref;
        const Status s = c->insert(*layout, record(no, name, ident, city), &ref);
        return s.ok() ? ref.id : -1;
    }
    // Identities of the whole file in the order of `key`.
    std::vector<long long> order(int key)
    {
        std::vector<Row> rows;
        // A null position reads from the start of the key, and 1000 rows is more than any file
        // here holds.
        if (!c->readPage(*layout, key, Direction::Forward, nullptr, true, 1000, &rows).ok())
            return {};
        std::vector<long long> ids;
        for (const Row& r : rows)
            ids.push_back(r.ref.id);
        return ids;
    }
};

// The identities of `names` (added in this order as ids 1, 2, ...) sorted by folded text, ties by identity.
std::vector<long long> foldedOrder(const QStringList& names)
{
    std::vector<long long> ids;
    for (qsizetype i = 0; i < names.size(); ++i)
        ids.push_back(i + 1);
    // A stable sort keeps equal folded texts in ascending identity, so that is how ties break
    // here. For example, ids 1, 3 and 5 ("émile", "Émile", "ÉMILE") stay in that order.
    std::stable_sort(ids.begin(), ids.end(), [&](long long a, long long b) {
        // QString's < compares UTF-16 code units, not locale order. Folded "adams" (4, 8) comes
        // first, "zoe" comes before "zoë" since e is below ë, and the é names come after
        // "ångström" and after every ASCII letter.
        return foldCase(names[a - 1]) < foldCase(names[b - 1]);
    });
    return ids;
}

// Three spellings of émile and two each of adams and zoë share folded text. "Emile" and "zoe"
// differ from those by an accent alone, so they must never merge with them.
const QStringList kNames{"émile", "Zed", "Émile", "adams", "ÉMILE", "Emile", "zoë", "ADAMS", "ZOË", "Ångström", "zoe"};

}  // namespace

class TestCaseInsensitiveKeys : public QObject {
    Q_OBJECT
private slots:
    void sameKeyWithoutRegardToCase_data();
    void sameKeyWithoutRegardToCase();
    void neighboursInKeyOrder();
    void locatorFindsEveryCase();
    void numberingGroupsIgnoreCase();
    void columnSortsFoldEveryLetter_data();
    void columnSortsFoldEveryLetter();
    void firstRowsOfColumnSortAgreeWithWholeSort_data();
    void firstRowsOfColumnSortAgreeWithWholeSort();
    void checkableByTheStandardTool();
    void olderDatabaseIsBroughtOver_data();
    void olderDatabaseIsBroughtOver();
};

void TestCaseInsensitiveKeys::sameKeyWithoutRegardToCase_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("same");
    QTest::newRow("ascii") << "Adams" << "ADAMS" << true;
    QTest::newRow("accented capital") << "Émile" << "émile" << true;
    QTest::newRow("all capitals") << "ÉMILE" << "émile" << true;
    QTest::newRow("diaeresis") << "Zoë" << "ZOË" << true;
    QTest::newRow("ring above") << "Ångström" << "ÅNGSTRÖM" << true;
    // The lower-case probe ends in final sigma ς while the capitals have only Σ. Lowering the
    // stored text alone gives σίσυφοσ, which misses, so both must fold to the same letter.
    QTest::newRow("greek final sigma") << "ΣΊΣΥΦΟΣ" << "σίσυφος" << true;
    // An accent makes a different letter, not a different case, so these stay apart under every
    // key.
    QTest::newRow("accent differs") << "Emile" << "Émile" << false;
    QTest::newRow("letter differs") << "Zoë" << "Zoe" << false;
}

void TestCaseInsensitiveKeys::sameKeyWithoutRegardToCase()
{
    QFETCH(QString, stored);
    QFETCH(QString, probe);
    QFETCH(bool, same);
    Fixture f;
    // The stored text goes into NAME, CODE and IDENT at once.
    const long long id = f.add(1, stored, stored);
    QVERIFY(id > 0);

    // Found by the other spelling through the case-insensitive key, never through the case-sensitive one.
    RecordBuffer found(f.layout);
    RowRef ref;
    const Status byName = f.c->fetchByKey(*f.layout, NameKey, f.record(0, probe), &found, &ref);
    QCOMPARE(byName.ok(), same);
    if (same)
        QCOMPARE(ref.id, id);
    RecordBuffer code(f.layout);
    QVERIFY(code.setValue(u"PRS:CODE", probe));
    // CodeKey compares as stored, so only identical text matches; none of the probes here equals
    // its stored text.
    QCOMPARE(f.c->fetchByKey(*f.layout, CodeKey, code, &found, &ref).ok(), probe == stored);

    // The unique key refuses the other spelling, and names itself as the clash.
    RowRef second;
    // The probe goes into IDENT, so the unique IdentKey refuses the insert exactly when the probe
    // folds like the stored text.
    const Status added = f.c->insert(*f.layout, f.record(2, QStringLiteral("other"), probe), &second);
    QCOMPARE(added.is(Status::Kind::DuplicateKey), same);
    QCOMPARE(added.ok(), !same);
    // -2 is neither answer, so a call that left it untouched fails both expectations; -1 means no
    // key clashes.
    int clash = -2;
    QVERIFY(f.c->firstClash(*f.layout, f.record(3, QStringLiteral("other"), probe), second.id, &clash).ok());
    QCOMPARE(clash, same ? int(IdentKey) : -1);

    // A change of the key value keeps the index current.
    RecordBuffer changed = f.record(1, probe, QStringLiteral("changed"));
    RowRef at{id, 1};
    QVERIFY(f.c->update(*f.layout, changed, &at, nullptr).ok());
    // After the update NAME holds the probe, so the old spelling still finds the row only when the
    // two fold alike.
    QVERIFY(f.c->fetchByKey(*f.layout, NameKey, f.record(0, stored), &found, &ref).ok() == same);
    // Upper-casing the probe turns "σίσυφος" into capitals with Σ for ς, and the row is still
    // found by folding.
    QVERIFY(f.c->fetchByKey(*f.layout, NameKey, f.record(0, probe.toUpper()), &found, &ref).ok());
}

void TestCaseInsensitiveKeys::neighboursInKeyOrder()
{
    Fixture f;
    for (qsizetype i = 0; i < kNames.size(); ++i)
        QCOMPARE(f.add(i + 1, kNames[i], QString::number(i)), qlonglong(i + 1));
    const std::vector<long long> want = foldedOrder(kNames);
    QCOMPARE(f.order(NameKey), want);
    // "Émile" in any case stands together, whichever spelling came first.
    const std::vector<long long> got = f.order(NameKey);
    const auto first = std::find(got.begin(), got.end(), 1LL);
    QVERIFY(first + 3 <= got.end());
    // The three spellings of émile (ids 1, 3, 5) sit together in identity order, because the key
    // breaks ties as foldedOrder does.
    QCOMPARE((std::vector<long long>(first, first + 3)), (std::vector<long long>{1, 3, 5}));
    // Backward is the exact reverse.
    std::vector<Row> rows;
    // Reading backward and reversing must give the forward order exactly, ties included.
    QVERIFY(f.c->readPage(*f.layout, NameKey, Direction::Backward, nullptr, true, 1000, &rows).ok());
    std::vector<long long> back;
    for (const Row& r : rows)
        back.push_back(r.ref.id);
    std::reverse(back.begin(), back.end());
    QCOMPARE(back, want);
}

void TestCaseInsensitiveKeys::locatorFindsEveryCase()
{
    // Typed text positions a list at the first record at or past it, in any letter case.
    Fixture f;
    for (qsizetype i = 0; i < kNames.size(); ++i)
        QVERIFY(f.add(i + 1, kNames[i], QString::number(i)) > 0);
    // Each typed text folds to "émi". In folded order nothing lies past the three émile spellings,
    // so a page of 3 holds exactly them. "Emile" folds to "emile", which lies before the position.
    for (const QString& typed : {QStringLiteral("ÉMI"), QStringLiteral("émi"), QStringLiteral("Émile")}) {
        KeyPosition at;
        at.values = {typed};
        std::vector<Row> rows;
        QVERIFY(f.c->readPage(*f.layout, NameKey, Direction::Forward, &at, true, 3, &rows).ok());
        QCOMPARE(int(rows.size()), 3);
        for (const Row& r : rows)
            QCOMPARE(foldCase(r.record.text(1)), QString("émile"));
    }
}

void TestCaseInsensitiveKeys::numberingGroupsIgnoreCase()
{
    Fixture f;
    // "Émile" and "émile" form one group with numbers 4 and 7; "Emile" forms a group of its own
    // holding 9.
    QVERIFY(f.add(4, "Émile") > 0);
    QVERIFY(f.add(7, "émile", "second") > 0);
    QVERIFY(f.add(9, "Emile", "third") > 0);
    long long largest = 0;
    // Probing with "ÉMILE" gives 7, the larger of 4 and 7, while "EMILE" finds only the unaccented
    // group's 9.
    QVERIFY(f.c->maxNumber(*f.layout, GroupKey, 1, f.record(0, "ÉMILE"), &largest).ok());
    QCOMPARE(largest, 7LL);
    QVERIFY(f.c->maxNumber(*f.layout, GroupKey, 1, f.record(0, "EMILE"), &largest).ok());
    QCOMPARE(largest, 9LL);
    // The group's unique key refuses the same number under another spelling.
    RowRef ref;
    // (ÉMILE, 7) collides with (émile, 7) on the unique GroupKey; the IDENT "fourth" keeps
    // IdentKey out of it.
    QVERIFY(f.c->insert(*f.layout, f.record(7, "ÉMILE", "fourth"), &ref).is(Status::Kind::DuplicateKey));
}

void TestCaseInsensitiveKeys::columnSortsFoldEveryLetter_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("a column with a case-insensitive key") << "PRS:NAME";
    QTest::newRow("a column no key covers") << "PRS:CITY";
}

void TestCaseInsensitiveKeys::columnSortsFoldEveryLetter()
{
    QFETCH(QString, field);
    Fixture f;
    for (qsizetype i = 0; i < kNames.size(); ++i)
        QVERIFY(f.add(i + 1, kNames[i], QString::number(i), kNames[i]) > 0);
    const int column = f.layout->columnOf(f.layout->fieldIndex(field));
    std::vector<long long> ids;
    // Each sort term is {column, descending, without case}, as the term parsing further down
    // builds them.
    QVERIFY(f.c->sortedIds(*f.layout, {{column, false, true}}, &ids).ok());
    QCOMPARE(ids, foldedOrder(kNames));
    QVERIFY(f.c->sortedIds(*f.layout, {{column, true, true}}, &ids).ok());
    std::vector<long long> down = foldedOrder(kNames);
    // The descending order starts from the ascending result and is sorted stably, so equal texts
    // keep ascending identity: the émile trio comes first as 1, 3, 5.
    std::stable_sort(down.begin(), down.end(),
                     [&](long long a, long long b) { return foldCase(kNames[a - 1]) > foldCase(kNames[b - 1]); });
    QCOMPARE(ids, down);
}

void TestCaseInsensitiveKeys::firstRowsOfColumnSortAgreeWithWholeSort_data()
{
    // Each term: a field, "-" for descending, "~" for without case.
    QTest::addColumn<QStringList>("terms");
    QTest::newRow("no key, without case") << QStringList{"PRS:CITY~"};
    QTest::newRow("folded key column, descending") << QStringList{"PRS:NAME-~"};
    QTest::newRow("case by case") << QStringList{"PRS:CODE"};
    QTest::newRow("number descending, then text") << QStringList{"PRS:NO-", "PRS:CITY~"};
    QTest::newRow("two texts, mixed directions") << QStringList{"PRS:CITY~", "PRS:CODE-"};
    QTest::newRow("ties left to the identity") << QStringList{"PRS:NO"};
}

void TestCaseInsensitiveKeys::firstRowsOfColumnSortAgreeWithWholeSort()
{
    QFETCH(QStringList, terms);
    Fixture f;
    // Numbers repeat and names differ only in case: ties at every level.
    for (qsizetype i = 0; i < kNames.size(); ++i)
        QVERIFY(f.add(i % 3, kNames[i], QString::number(i), kNames[(i * 7) % kNames.size()]) > 0);
    std::vector<SortTerm> sort;
    // "~" is removed before "-", so a term with both must end in "-~".
    for (QString t : terms) {
        const bool nocase = t.endsWith(u'~');
        if (nocase)
            t.chop(1);
        const bool descending = t.endsWith(u'-');
        if (descending)
            t.chop(1);
        sort.push_back({f.layout->columnOf(f.layout->fieldIndex(t)), descending, nocase});
    }
    std::vector<long long> whole;
    QVERIFY(f.c->sortedIds(*f.layout, sort, &whole).ok());
    QCOMPARE(whole.size(), size_t(kNames.size()));
    const int city = f.layout->columnOf(f.layout->fieldIndex(u"PRS:CITY"));
    const int no = f.layout->columnOf(f.layout->fieldIndex(u"PRS:NO"));
    // The limits are 1, 4 and 13. 13 runs past the 11 rows and must return just the 11.
    for (int limit : {1, 4, int(kNames.size()) + 2}) {
        std::vector<Row> rows;
        QVERIFY(f.c->sortedPage(*f.layout, sort, {city, no, city}, limit, &rows).ok());
        QCOMPARE(rows.size(), std::min(size_t(limit), whole.size()));
        for (size_t r = 0; r < rows.size(); ++r) {
            QCOMPARE(rows[r].ref.id, whole[r]);
            // A narrow row: the columns asked for as stored, the rest blank.
            RecordBuffer stored(f.layout);
            RowRef ref;
            QVERIFY(f.c->fetchRow(*f.layout, whole[r], &stored, &ref).ok());
            // A narrow row still carries the stored row's version.
            QCOMPARE(rows[r].ref.version, ref.version);
            QCOMPARE(rows[r].record.text(f.layout->fieldIndex(u"PRS:CITY")), stored.text(f.layout->fieldIndex(u"PRS:CITY")));
            QCOMPARE(rows[r].record.integer(f.layout->fieldIndex(u"PRS:NO")), stored.integer(f.layout->fieldIndex(u"PRS:NO")));
            QCOMPARE(rows[r].record.text(f.layout->fieldIndex(u"PRS:NAME")), QString());
        }
    }
    // One row is placed in the output first, so an empty result shows that a limit of 0 clears it
    // rather than appending to it.
    std::vector<Row> none{Row{RecordBuffer(f.layout), {}}};
    QVERIFY(f.c->sortedPage(*f.layout, sort, {city}, 0, &none).ok());
    QVERIFY(none.empty());
}

void TestCaseInsensitiveKeys::checkableByTheStandardTool()
{
    if (TestDataDir::serverRun())
        QSKIP("the embedded database file and its tool");
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        QSKIP("the sqlite3 tool is not installed");
    Fixture f;
    for (qsizetype i = 0; i < kNames.size(); ++i)
        QVERIFY(f.add(i + 1, kNames[i], QString::number(i)) > 0);
    // The connection is closed so the tool opens a file no one else holds.
    f.c.reset();
    // The tool knows no function or collation of ours, yet checks and uses every index.
    QProcess check;
    // The key reads a stored column of already folded text, so plain equality with 'émile' can use
    // it. INDEXED BY makes sqlite3 fail outright if it cannot use that index.
    check.start(tool, {f.dir.filePath(SqliteConnection::kDatabaseName),
                       QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM \"PERSON.dat\" INDEXED BY "
                                      "\"PERSON.dat$NAMEKEY\" WHERE \"_FOLD_NAME\" = 'émile';")});
    QVERIFY(check.waitForFinished(30000));
    QCOMPARE(check.exitCode(), 0);
    // "ok" comes from the integrity check, and 3 counts ids 1, 3 and 5.
    QCOMPARE(QString::fromUtf8(check.readAllStandardOutput()).trimmed(), QString("ok\n3"));
}

void TestCaseInsensitiveKeys::olderDatabaseIsBroughtOver_data()
{
    QTest::addColumn<bool>("byUpgrade");  // else by a key rebuild
    QTest::newRow("at start-up, by the upgrade") << true;
    QTest::newRow("by a key rebuild") << false;
}

void TestCaseInsensitiveKeys::olderDatabaseIsBroughtOver()
{
    if (TestDataDir::serverRun())
        QSKIP("tables the embedded engine wrote before its keys were folded");
    QFETCH(bool, byUpgrade);
    TestDataDir dir;
    Status s;
    auto c = SqliteConnection::open(dir.path(), &s);
    QVERIFY(c);
    FileDecl decl = personDecl();
    // With IdentKey and then GroupKey removed, NameKey keeps number 0 and CODEKEY becomes 1. The
    // readPage below still uses NameKey as 0.
    decl.keys.removeAt(IdentKey);  // the older folding let these records share a unique value
    decl.keys.removeLast();
    const LayoutPtr layout = RecordLayout::make(decl);
    {
        // The scope closes this service before the table is written by hand.
        UpgradeService before(*c);
        QVERIFY(before.declareFile(layout, decl.prefix, decl.label, decl.version).ok());
        QVERIFY(before.upgradeAll().ok());  // books the table, which does not exist yet
    }
    // The table as the program wrote it when keys folded ASCII letters only.
    QVERIFY(c->exec("CREATE TABLE \"PERSON.dat\" (_id INTEGER PRIMARY KEY, _ver INTEGER NOT NULL DEFAULT 0, "
                    "\"NO\" INTEGER NOT NULL DEFAULT 0, \"NAME\" TEXT NOT NULL DEFAULT '', "
                    "\"IDENT\" TEXT NOT NULL DEFAULT '', \"CODE\" TEXT NOT NULL DEFAULT '', "
                    "\"CITY\" TEXT NOT NULL DEFAULT '')").ok());
    // SQLite's NOCASE collation folds only ASCII letters, so "émile" and "Émile" sort apart in
    // this index. The table also has no column of folded text.
    QVERIFY(c->exec("CREATE INDEX \"PERSON.dat$NAMEKEY\" ON \"PERSON.dat\" (\"NAME\" COLLATE NOCASE)").ok());
    QVERIFY(c->exec("CREATE INDEX \"PERSON.dat$CODEKEY\" ON \"PERSON.dat\" (\"CODE\")").ok());
    // The other text columns take their empty defaults, and _id numbers the rows 1..11 in the
    // order of kNames.
    for (qsizetype i = 0; i < kNames.size(); ++i)
        QVERIFY(c->exec(QStringLiteral("INSERT INTO \"PERSON.dat\" (_ver, \"NO\", \"NAME\") VALUES (1, %1, '%2')")
                            .arg(i + 1)
                            .arg(kNames[i]))
                    .ok());

    if (byUpgrade) {
        UpgradeService service(*c);
        QVERIFY(service.declareFile(layout, decl.prefix, decl.label, decl.version).ok());
        // One file needs a full upgrade before upgradeAll runs and none after it, so running the
        // upgrade a second time finds nothing to do.
        QCOMPARE(service.fullUpgrade(), 1);
        QVERIFY(service.upgradeAll().ok());
        QCOMPARE(service.fullUpgrade(), 0);
    } else {
        // The old table is reported as DamagedKeys before the rebuild; afterwards a fresh
        // connection must report it as sound.
        QVERIFY(c->checkKeys(*layout).is(Status::Kind::DamagedKeys));
        QVERIFY(c->rebuildKeys(*layout).ok());
    }
    c.reset();  // a fresh connection, as the next run has
    c = SqliteConnection::open(dir.path(), &s);
    QVERIFY(c->checkKeys(*layout).ok());
    IntegrityReport report;
    QVERIFY(c->maintenance().checkIntegrity(*layout, &report).ok());
    QVERIFY2(report.ok(), qPrintable(report.problems.join('\n')));
    std::vector<Row> rows;
    QVERIFY(c->readPage(*layout, NameKey, Direction::Forward, nullptr, true, 1000, &rows).ok());
    std::vector<long long> ids;
    for (const Row& r : rows)
        ids.push_back(r.ref.id);
    // Once brought over, the key orders the rows as foldedOrder does, whichever path was taken.
    QCOMPARE(ids, foldedOrder(kNames));
}

QTEST_GUILESS_MAIN(TestCaseInsensitiveKeys)
#include "tst_case_insensitive_keys.moc"
