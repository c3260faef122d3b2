/*
 * Tests a settings store that keeps named sections of key=value entries in an INI file. Each test
 * makes a TestDataDir, and default-constructed stores are expected to use Corvell.INI inside it,
 * as the compared paths show. The tests cover reading with fallbacks, typed and case-insensitive
 * reads, and in-place rewrites that keep the file's layout. They also cover refusing writes that
 * could not be read back and the "__Dont_Touch_Me__" table of sections and dates written on close.
 * The remaining tests check several stores or threads on one file, damaged input and protected
 * files.
 */
#include "platform/settings_store.h"
#include "tests/support/test_data_dir.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

using corvell::SettingsStore;
using corvell::test::TestDataDir;

namespace {

// An unopenable or missing file yields an empty array, so tests can compare exact bytes and a
// missing file compares equal to empty content.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY or QCOMPARE here records the failure and returns from this helper only; the
// calling test goes on with whatever was written.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Today's date as yyyy-MM-dd, the form the expected bookkeeping rows below carry after a close.
QString today() { return QDate::currentDate().toString(Qt::ISODate); }

}  // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT
private slots:
    void roundTrip();
    void typedReads_data();
    void typedReads();
    void caseInsensitiveNames_data();
    void caseInsensitiveNames();
    void rewriteKeepsLayout_data();
    void rewriteKeepsLayout();
    void refusesWhatCannotBeReadBack_data();
    void refusesWhatCannotBeReadBack();
    void bookkeepingWrittenOnClose();
    void bookkeepingKeepsOtherLines_data();
    void bookkeepingKeepsOtherLines();
    void storesKeepEachOthersSections();
    void concurrentWriters();
    void damagedFile_data();
    void damagedFile();
    void protectedFile_data();
    void protectedFile();
};

// The first store lives in an inner scope so it is gone before the second one opens the same file
// by explicit path, which must match the default location.
void TestSettingsStore::roundTrip()
{
    TestDataDir dir;
    {
        SettingsStore store;  // Corvell.INI in the working directory
        // On a missing file, reads give the fallback and must not create the file.
        QCOMPARE(store.value("BrowseInvoice", "XPos", "none"), QString("none"));
        QVERIFY(!store.contains("BrowseInvoice", "XPos"));
        QVERIFY(!QFile::exists(dir.filePath("Corvell.INI")));  // reads create nothing

        QVERIFY(store.setValues("BrowseInvoice", {{"XPos", "12"}, {"YPos", "-30"}, {"Maximize", "No"}}));
        QVERIFY(store.setInt("BrowseInvoice", "Width", 640));
        QVERIFY(store.setBool("BrowseInvoice", "Minimize", true));
        // XPos already holds 12; setting it again must replace the line, as the count of "XPos="
        // at the end checks.
        QVERIFY(store.setValue("BrowseInvoice", "XPos", "14"));  // replaced, not added twice
    }
    SettingsStore store(dir.filePath("Corvell.INI"));
    QCOMPARE(store.intValue("BrowseInvoice", "XPos", 0), 14);
    QCOMPARE(store.intValue("BrowseInvoice", "YPos", 0), -30);
    QCOMPARE(store.intValue("BrowseInvoice", "Width", 0), 640);
    // The fallback true must not win over a stored "No".
    QCOMPARE(store.boolValue("BrowseInvoice", "Maximize", true), false);
    QCOMPARE(store.boolValue("BrowseInvoice", "Minimize", false), true);
    QVERIFY(store.contains("BrowseInvoice", "Maximize"));
    QCOMPARE(readFile(dir.filePath("Corvell.INI")).count("XPos="), 1);
}

// The number column is what intValue returns with fallback 7, and the flag column is what
// boolValue returns, -1 meaning its fallback. For example, "12px" and "99999999999" (past the int
// range) both give 7, and "true" is neither yes nor no, so it gives the fallback.
void TestSettingsStore::typedReads_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("number");  // fallback 7
    QTest::addColumn<int>("flag");    // -1: the fallback
    QTest::newRow("number") << QByteArray("120") << 120 << -1;
    QTest::newRow("negative, blanks") << QByteArray("  -40  ") << -40 << -1;
    QTest::newRow("not a number") << QByteArray("12px") << 7 << -1;
    QTest::newRow("empty") << QByteArray("") << 7 << -1;
    QTest::newRow("too large") << QByteArray("99999999999") << 7 << -1;
    QTest::newRow("Yes") << QByteArray("Yes") << 7 << 1;
    QTest::newRow("yes, blanks") << QByteArray(" yes ") << 7 << 1;
    QTest::newRow("NO") << QByteArray("NO") << 7 << 0;
    QTest::newRow("neither") << QByteArray("true") << 7 << -1;
}

// Each bool is read with both fallbacks, so a fallback cannot pass for a parsed value. For "Yes",
// both reads must give true, and for "true", the first read gives true and the second false.
void TestSettingsStore::typedReads()
{
    QFETCH(QByteArray, text);
    QFETCH(int, number);
    QFETCH(int, flag);
    TestDataDir dir;
    writeFile(dir.filePath("Corvell.INI"), "[Main]\nEntry=" + text + "\n");
    SettingsStore store;
    QCOMPARE(store.intValue("Main", "Entry", 7), number);
    QCOMPARE(store.boolValue("Main", "Entry", true), flag == -1 ? true : flag == 1);
    QCOMPARE(store.boolValue("Main", "Entry", false), flag == -1 ? false : flag == 1);
}

void TestSettingsStore::caseInsensitiveNames_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::newRow("as written") << "UpdateInvoice" << "XPos";
    QTest::newRow("lower") << "updateinvoice" << "xpos";
    QTest::newRow("upper") << "UPDATEINVOICE" << "XPOS";
}

// Every spelling must find the one entry and overwrite it while keeping the spelling already in
// the file, so the bytes equal "[UpdateInvoice]\nXPos=11\n" exactly.
void TestSettingsStore::caseInsensitiveNames()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    TestDataDir dir;
    writeFile(dir.filePath("Corvell.INI"), "[UpdateInvoice]\nXPos=10\n");
    SettingsStore store;
    QCOMPARE(store.value(section, key), QString("10"));
    QVERIFY(store.setValue(section, key, "11"));
    QCOMPARE(readFile(dir.filePath("Corvell.INI")), QByteArray("[UpdateInvoice]\nXPos=11\n"));
}

void TestSettingsStore::rewriteKeepsLayout_data()
{
    // Each row gives the line ending used throughout the file and an optional leading UTF-8 mark,
    // both of which must survive a rewrite.
    QTest::addColumn<QByteArray>("eol");
    QTest::addColumn<QByteArray>("bom");
    QTest::newRow("LF") << QByteArray("\n") << QByteArray();
    QTest::newRow("CRLF") << QByteArray("\r\n") << QByteArray();
    QTest::newRow("UTF-8 mark") << QByteArray("\n") << QByteArray("\xEF\xBB\xBF");
}

// Only the changed line is rewritten: "  XPos = 10  " becomes "XPos=15" with its blanks gone.
// Comments, the note line without "=" and the blank line stay where they are. A new key goes after
// the section's last non-blank line, and a new section goes at the end behind a blank line.
void TestSettingsStore::rewriteKeepsLayout()
{
    QFETCH(QByteArray, eol);
    QFETCH(QByteArray, bom);
    TestDataDir dir;
    const QByteArray before = bom + QByteArray("; window positions\n"
                                               "[Main]\n"
                                               "  XPos = 10  \n"
                                               "note without equals\n"
                                               "\n"
                                               "[BrowseInvoice]\n"
                                               "Width=300\n"
                                               "# the end\n")
                                        .replace("\n", eol);
    writeFile(dir.filePath("Corvell.INI"), before);
    SettingsStore store;
    QCOMPARE(store.value("Main", "XPos"), QString("10"));
    QVERIFY(store.setValue("main", "xpos", "15"));
    QVERIFY(store.setValue("Main", "Width", "640"));
    QVERIFY(store.setValue("UpdateInvoice", "Maximize", "Yes"));
    const QByteArray after = bom + QByteArray("; window positions\n"
                                              "[Main]\n"
                                              "XPos=15\n"
                                              "note without equals\n"
                                              "Width=640\n"
                                              "\n"
                                              "[BrowseInvoice]\n"
                                              "Width=300\n"
                                              "# the end\n"
                                              "\n"
                                              "[UpdateInvoice]\n"
                                              "Maximize=Yes\n")
                                       .replace("\n", eol);
    QCOMPARE(readFile(dir.filePath("Corvell.INI")), after);
}

// Each row would be read back as something else. The bookkeeping section is reserved whatever its
// case. Names are trimmed or empty, line breaks split lines, "=" ends a key, a ";" key reads as a
// comment, "[Pos=2]" reads as a section header, and a lone surrogate has no UTF-8 form.
void TestSettingsStore::refusesWhatCannotBeReadBack_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("bookkeeping section") << "__dont_touch_me__" << "Sectors" << "0";
    QTest::newRow("empty section") << "" << "XPos" << "1";
    QTest::newRow("blank-padded section") << " Main" << "XPos" << "1";
    QTest::newRow("line break in section") << "Main]\n[Other" << "XPos" << "1";
    QTest::newRow("empty key") << "Main" << "" << "1";
    QTest::newRow("= in key") << "Main" << "X=Pos" << "1";
    QTest::newRow("comment key") << "Main" << ";XPos" << "1";
    QTest::newRow("line break in value") << "Main" << "XPos" << "1\n[Other]\nKey=2";
    QTest::newRow("entry reads as a section") << "Main" << "[Pos" << "2]";
    QTest::newRow("unpaired surrogate in value") << "Main" << "XPos" << QString(QChar(0xD800));
    QTest::newRow("unpaired surrogate in key") << "Main" << QString(QChar(0xDC00)) << "1";
    QTest::newRow("unpaired surrogate in section") << QString(QChar(0xD800)) << "XPos" << "1";
}

void TestSettingsStore::refusesWhatCannotBeReadBack()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    TestDataDir dir;
    const QByteArray before("[Main]\nXPos=10\n");
    writeFile(dir.filePath("Corvell.INI"), before);
    SettingsStore store;
    QVERIFY(!store.setValue(section, key, value));
    // The first pair is valid, yet the whole batch must be refused and nothing of it written.
    QVERIFY(!store.setValues(section, {{"YPos", "5"}, {key, value}}));  // all or nothing
    QVERIFY(store.close());
    // Closing after only refused writes leaves the file byte for byte as it was, with no
    // bookkeeping block added.
    QCOMPARE(readFile(dir.filePath("Corvell.INI")), before);
}

void TestSettingsStore::bookkeepingWrittenOnClose()
{
    TestDataDir dir;
    const QString path = dir.filePath("Corvell.INI");
    // The table starts with a "Sectors" count and a "_" header row. Of the numbered rows,
    // GoneWindow names no section, and "3=garbage row" has no readable date.
    writeFile(path, "[Foreign]\nKey=1\n\n"
                    "[__Dont_Touch_Me__]\nSectors=3\n_=Section,Written\n"
                    "1=Foreign,2001-02-03\n2=GoneWindow,2001-02-03\n3=garbage row\n"
                    "4=BrowseInvoice,2001-02-03\n");
    {
        SettingsStore store;
        QVERIFY(store.setValue("UpdateInvoice", "XPos", "1"));
        QVERIFY(store.setValue("BrowseInvoice", "XPos", "2"));
        // The file is changed behind the store's back, and the expected bytes keep X=1 beside the
        // store's Y=2, so the store works from the file as it is now.
        writeFile(path, readFile(path) + "[GoneLater]\nX=1\n");
        QVERIFY(store.setValue("GoneLater", "Y", "2"));
        // A comma inside a section name is kept whole, giving the row "5=Added,Later,<date>".
        QVERIFY(store.setValue("Added,Later", "XPos", "3"));
        // Rows of the file are read, rows of gone sections and unreadable rows dropped,
        // and of two dates for one section the later wins.
        const QList<SettingsStore::Sector> rows = store.sectors();
        // The five rows are Foreign with its old date, then UpdateInvoice, BrowseInvoice,
        // GoneLater and Added,Later dated today. BrowseInvoice's 2001 date loses to today's, and
        // the rows for GoneWindow and the garbage row are gone.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0].section, QString("Foreign"));
        QCOMPARE(rows[0].written, QDate(2001, 2, 3));
        QCOMPARE(rows[2].section, QString("BrowseInvoice"));
        QCOMPARE(rows[2].written, QDate::currentDate());
        QVERIFY(store.close());
        const QByteArray closed = readFile(path);
        // A second close with nothing written since must leave the bytes unchanged.
        QVERIFY(store.close());  // nothing new: the file stays as it is
        QCOMPARE(readFile(path), closed);
    }
    const QByteArray day = today().toLatin1();
    // The bookkeeping block is rewritten in place with Sectors=5, and the rows follow the order in
    // which the sections stand in the file. Sections the store added get a blank line before them.
    // GoneLater, appended raw without one, keeps that form and gets Y=2 added below X=1.
    const QByteArray expected = "[Foreign]\nKey=1\n\n"
                                "[__Dont_Touch_Me__]\nSectors=5\n_=Section,Written\n"
                                "1=Foreign,2001-02-03\n"
                                "2=UpdateInvoice," + day + "\n"
                                "3=BrowseInvoice," + day + "\n"
                                "4=GoneLater," + day + "\n"
                                "5=Added,Later," + day + "\n"
                                "\n[UpdateInvoice]\nXPos=1\n"
                                "\n[BrowseInvoice]\nXPos=2\n"
                                "[GoneLater]\nX=1\nY=2\n"
                                "\n[Added,Later]\nXPos=3\n";
    QCOMPARE(readFile(path), expected);
    // Sections that no longer exist drop out of the table at the next close.
    writeFile(path, readFile(path).replace("[GoneLater]\nX=1\nY=2\n", ""));
    SettingsStore store;
    QVERIFY(store.setValue("Foreign", "Key", "2"));
    QVERIFY(store.close());
    QVERIFY(readFile(path).contains("Sectors=4\n_=Section,Written\n1=Foreign," + day + "\n"));
    QVERIFY(!readFile(path).contains(",GoneLater,"));
}

void TestSettingsStore::bookkeepingKeepsOtherLines_data()
{
    // Each row's lines sit inside the bookkeeping section; the kept line is not a readable table
    // row and must come through a close exactly once.
    QTest::addColumn<QByteArray>("before");  // the bookkeeping block as found, "#" marks the kept line
    QTest::addColumn<QByteArray>("kept");
    const QByteArray rows("Sectors=1\n_=Section,Written\n1=Main,2001-02-03\n");
    QTest::newRow("damage after the header") << "@@@ torn write\n" + rows << QByteArray("@@@ torn write");
    QTest::newRow("binary between rows")
        << QByteArray("Sectors=1\n_=Section,Written\n\x01\x02\xff\xfe\n1=Main,2001-02-03\n")
        << QByteArray("\x01\x02\xff\xfe");
    QTest::newRow("comment after the rows") << rows + "; keep me\n" << QByteArray("; keep me");
    QTest::newRow("entry without a key") << rows + "=orphan\n" << QByteArray("=orphan");
    QTest::newRow("zeroed block") << rows + QByteArray(64, '\0') + "\n" << QByteArray(64, '\0');
    // Without the header and numbered rows, the only row after the close is the one for Other.
    QTest::newRow("no rows at all") << QByteArray("half a ro\n") << QByteArray("half a ro");
}

void TestSettingsStore::bookkeepingKeepsOtherLines()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, kept);
    TestDataDir dir;
    const QString path = dir.filePath("Corvell.INI");
    writeFile(path, "[Main]\nXPos=1\n\n[__Dont_Touch_Me__]\n" + before + "\n[Other]\nKey=1\n");
    {
        SettingsStore store;
        QVERIFY(store.setValue("Other", "Key", "2"));
        QVERIFY(store.close());
    }
    const QByteArray after = readFile(path);
    // Exactly one copy means the line was neither dropped nor duplicated when the table was
    // rewritten around it.
    QCOMPARE(after.count("\n" + kept + "\n"), 1);
    QVERIFY(after.startsWith("[Main]\nXPos=1\n\n[__Dont_Touch_Me__]\n"));
    QVERIFY(after.endsWith("\n[Other]\nKey=2\n"));
    SettingsStore store;
    const QList<SettingsStore::Sector> rows = store.sectors();
    // The "1=Main" row survives because [Main] still exists, giving two rows when the block held
    // it and one otherwise.
    QCOMPARE(rows.size(), before.contains("1=Main") ? 2 : 1);
    QCOMPARE(rows.last().section, QString("Other"));
    // The reserved section can still be read through value(), and its Sectors entry equals the
    // number of rows.
    QCOMPARE(store.value("__Dont_Touch_Me__", "Sectors"), QString::number(rows.size()));
}

void TestSettingsStore::storesKeepEachOthersSections()
{
    TestDataDir dir;
    // Two stores on one file behave as two processes: each read its copy before the other wrote.
    SettingsStore first;
    // Both stores exist before either writes, so neither can have seen the other's changes when it
    // was made.
    SettingsStore second;
    QVERIFY(first.setValue("BrowseInvoice", "XPos", "1"));
    QVERIFY(second.setValue("UpdateInvoice", "XPos", "2"));
    QVERIFY(first.setValue("BrowseInvoice", "YPos", "3"));
    // A read returns the other store's committed write, so reads are not answered from a copy
    // taken at construction.
    QCOMPARE(first.value("UpdateInvoice", "XPos"), QString("2"));  // sees the other's write
    QVERIFY(first.close());
    // The second close must merge with the first one's table rather than overwrite it.
    QVERIFY(second.close());

    SettingsStore third;
    QCOMPARE(third.value("BrowseInvoice", "XPos"), QString("1"));
    QCOMPARE(third.value("BrowseInvoice", "YPos"), QString("3"));
    QCOMPARE(third.value("UpdateInvoice", "XPos"), QString("2"));
    const QList<SettingsStore::Sector> rows = third.sectors();
    QCOMPARE(rows.size(), 2);  // both closes recorded, neither wiped the other's row
    QCOMPARE(rows[0].section, QString("BrowseInvoice"));
    QCOMPARE(rows[1].section, QString("UpdateInvoice"));
}

void TestSettingsStore::concurrentWriters()
{
    TestDataDir dir;
    // Two threads share one store (its own lock); two more each have their own (the file lock).
    SettingsStore shared;
    SettingsStore own1;
    SettingsStore own2;
    // Threads 0 and 1 share one store, while threads 2 and 3 each have their own.
    SettingsStore* stores[] = {&shared, &shared, &own1, &own2};
    constexpr int kWrites = 40;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([store = stores[t], t] {
            const QString section = QString("Window%1").arg(t);
            for (int i = 0; i < kWrites; ++i) {
                if (!store->setInt(section, QString("K%1").arg(i), i))
                    qWarning("write %d of thread %d failed", i, t);
                // Reading the next thread's section mixes reads into the other threads' writes;
                // only the writes are checked afterwards.
                store->value(QString("Window%1").arg((t + 1) % 4), "K0");
            }
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        QVERIFY(thread->wait(60000));

    // Every one of the 4 × 40 written values must be present in the file, so no write was lost to
    // a concurrent rewrite.
    SettingsStore check;
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < kWrites; ++i)
            QCOMPARE(check.intValue(QString("Window%1").arg(t), QString("K%1").arg(i), -1), i);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Corvell.INI"});  // no lock or temp left
}

void TestSettingsStore::damagedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    // "cut off in a value" ends without a newline, and "1" must still be read. "no good line"
    // carries a NUL, so its length (13) is passed explicitly, and XPos then reads as the empty
    // fallback.
    QTest::addColumn<QString>("xpos");  // what [Main] XPos reads
    const QByteArray tail("[BrowseInvoice]\nWidth=300\n");
    QTest::newRow("garbage lines") << "[Main]\nXPos=10\n@@@ not a setting\n\x01\x02\xff\xfe\n" + tail << "10";
    QTest::newRow("zeroed block") << "[Main]\nXPos=10\n" + QByteArray(512, '\0') + "\n" + tail << "10";
    QTest::newRow("broken header") << "[Main]\nXPos=10\n[Broken\n[]\n" + tail << "10";
    QTest::newRow("entries before a section") << "stray=1\n[Main]\nXPos=10\n" + tail << "10";
    QTest::newRow("cut off") << "[Main]\nXPos=10\n" + tail + "[Upd" << "10";
    QTest::newRow("cut off in a value") << tail + "[Main]\nXPos=1" << "1";
    QTest::newRow("no good line") << QByteArray("\xff\xfe\x00\x13garbage\n\x7f", 13) << "";
}

void TestSettingsStore::damagedFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, xpos);
    TestDataDir dir;
    const QString path = dir.filePath("Corvell.INI");
    writeFile(path, content);
    {
        SettingsStore store;
        QCOMPARE(store.value("Main", "XPos", ""), xpos);
        // Only rows whose content still has the tail can check BrowseInvoice.
        if (content.contains("Width=300"))
            QCOMPARE(store.intValue("BrowseInvoice", "Width", 0), 300);
        QVERIFY(store.setValue("UpdateInvoice", "Maximize", "Yes"));
        QVERIFY(store.close());
    }
    // Nothing that was there is lost: the new section and the bookkeeping come after it.
    QVERIFY(readFile(path).startsWith(content));
    SettingsStore store;
    QCOMPARE(store.value("Main", "XPos", ""), xpos);
    QCOMPARE(store.boolValue("UpdateInvoice", "Maximize", false), true);
}

void TestSettingsStore::protectedFile_data()
{
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("readable");
    // Permission 0 leaves no access at all, so even reads must fall back.
    QTest::newRow("read-only") << int(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther) << true;
    QTest::newRow("unreadable") << 0 << false;
}

void TestSettingsStore::protectedFile()
{
    QFETCH(int, permissions);
    QFETCH(bool, readable);
    TestDataDir dir;
    const QString path = dir.filePath("Corvell.INI");
    const QByteArray before("[Main]\nXPos=10\n");
    writeFile(path, before);
    QVERIFY(QFile::setPermissions(path, QFile::Permissions(permissions)));
    // Owner read and write are restored however the test ends.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); });
    QFile probe(path);
    // An account that can open the file for writing despite the bits cannot show a refused write,
    // so the test is skipped.
    if (probe.open(QIODevice::ReadWrite))
        QSKIP("running as root: file permissions do not protect the file");

    SettingsStore store;
    QCOMPARE(store.value("Main", "XPos", "default"), readable ? QString("10") : QString("default"));
    QVERIFY(!store.setValue("Main", "XPos", "11"));
    // Adding a new section must fail just like changing an existing one.
    QVERIFY(!store.setValue("UpdateInvoice", "XPos", "1"));
    // A failed write must leave no lock or temporary file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Corvell.INI"});
    // Read access is granted again only to check that the content is unchanged.
    QFile::setPermissions(path, QFile::ReadOwner);
    QCOMPARE(readFile(path), before);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
