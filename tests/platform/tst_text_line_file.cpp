// The text driver: a line per record, in file order, with the import file's
// declaration. Lines read back as they were written; files made elsewhere
// (Windows line ends, a byte-order mark, no end on the last line) read as a
// user would expect; a line the record cannot hold whole, or that is not
// UTF-8, is reported and passed over, never cut.
#include "dictionary/declarations.h"
#include "platform/text_line_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace corvell;

namespace {

const LayoutPtr& importLayout()
{
    static const LayoutPtr layout = RecordLayout::make(importTextDeclaration());
    return layout;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Every line read to the end, "<error>" for each line reported.
QStringList readAll(TextLineFile& file)
{
    QStringList lines;
    RecordBuffer record(importLayout());
    for (;;) {
        const Status s = file.next(&record);
        if (s.is(Status::Kind::NotFound))
            return lines;
        lines << (s.ok() ? record.text(0) : QStringLiteral("<error>"));
        if (!s.ok() && !s.is(Status::Kind::Io))
            return lines;
    }
}

RecordBuffer line(const QString& text)
{
    RecordBuffer r(importLayout());
    if (!r.setValue(0, text))
        qFatal("the record refused its text");
    return r;
}

}  // namespace

class TestTextLineFile : public QObject {
    Q_OBJECT

private slots:
    void writesAndReadsBack();
    void readsFilesMadeElsewhere_data();
    void readsFilesMadeElsewhere();
    void refusesWhatIsNotOneLine();
    void nameNotSet();
};

void TestTextLineFile::writesAndReadsBack()
{
    QTemporaryDir dir;
    TextLineFile file(importLayout());
    file.setName(dir.filePath("import.txt"));
    QVERIFY(file.open().is(Status::Kind::NoFile));
    QVERIFY(file.create().ok());
    QVERIFY(file.open().ok());
    for (const QString& text : {QStringLiteral("first"), QString(), QStringLiteral("Émile, 3 € ünd 😀")})
        QVERIFY(file.append(line(text)).ok());
    long long records = 0;
    QVERIFY(file.count(&records).ok());
    QCOMPARE(records, 3LL);
    QCOMPARE(contents(file.name()), QByteArray("first\n\nÉmile, 3 € ünd 😀\n"));
    file.close();

    QVERIFY(file.create().ok());  // an existing file is left as it is
    QVERIFY(file.open().ok());
    QCOMPARE(readAll(file), (QStringList{"first", "", "Émile, 3 € ünd 😀"}));
    QCOMPARE(file.lineNumber(), 3LL);
    file.rewind();
    QCOMPARE(readAll(file).size(), 3);

    QVERIFY(file.clear().ok());
    QVERIFY(file.count(&records).ok());
    QCOMPARE(records, 0LL);
    QCOMPARE(readAll(file), QStringList());
}

void TestTextLineFile::readsFilesMadeElsewhere_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    const QByteArray longest(4096, 'x');
    QTest::newRow("empty") << QByteArray() << QStringList{};
    QTest::newRow("one empty line") << QByteArray("\n") << QStringList{""};
    QTest::newRow("Windows line ends, last line without its end")
        << QByteArray("a\r\nb\r\nc") << QStringList{"a", "b", "c"};
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFone\ntwo\n") << QStringList{"one", "two"};
    QTest::newRow("trailing spaces do not count") << QByteArray("abc   \n") << QStringList{"abc"};
    QTest::newRow("the longest line") << longest + "\n" << QStringList{QString(longest)};
    QTest::newRow("a line too long, between two") << "before\n" + longest + "y\nafter\n"
                                                  << QStringList{"before", "<error>", "after"};
    QTest::newRow("a very long last line") << "before\n" + QByteArray(200000, 'z')
                                           << QStringList{"before", "<error>"};
    QTest::newRow("not UTF-8") << QByteArray("caf\xE9\nok\n") << QStringList{"<error>", "ok"};
    // What would come back altered is refused with its line's number, as not UTF-8 is.
    QTest::newRow("lines ended by carriage returns alone") << QByteArray("a\rb\rc\r") << QStringList{"<error>"};
    QTest::newRow("a stray carriage return") << QByteArray("ok\na\rb\nok\n") << QStringList{"ok", "<error>", "ok"};
    QTest::newRow("two carriage returns before the end") << QByteArray("a\r\r\nok\n") << QStringList{"<error>", "ok"};
    QTest::newRow("a NUL byte") << QByteArray("ok\na\0b\nok\n", 10) << QStringList{"ok", "<error>", "ok"};
    QTest::newRow("a byte-order mark on a later line") << QByteArray("one\n\xEF\xBB\xBFtwo\nthree\n")
                                                       << QStringList{"one", "<error>", "three"};
    QTest::newRow("two byte-order marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFone\ntwo\n") << QStringList{"<error>", "two"};
    QTest::newRow("a byte-order mark inside a line") << QByteArray("a\xEF\xBB\xBF" "b\n") << QStringList{"a\uFEFFb"};
}

void TestTextLineFile::readsFilesMadeElsewhere()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    write(dir.filePath("in.txt"), bytes);
    TextLineFile file(importLayout());
    file.setName(dir.filePath("in.txt"));
    QVERIFY(file.open().ok());
    long long records = -1;
    QVERIFY(file.count(&records).ok());
    QCOMPARE(records, qlonglong(lines.size()));
    QCOMPARE(readAll(file), lines);
    // The error names the line it passed over.
    if (const qsizetype bad = lines.indexOf("<error>"); bad >= 0) {
        file.rewind();
        RecordBuffer r(importLayout());
        Status s;
        for (qsizetype i = 0; i <= bad; ++i)
            s = file.next(&r);
        QVERIFY2(s.driverText().startsWith(QStringLiteral("Line %1 of ").arg(bad + 1)), qPrintable(s.driverText()));
    }
}

void TestTextLineFile::refusesWhatIsNotOneLine()
{
    QTemporaryDir dir;
    write(dir.filePath("in.txt"), "no end");
    TextLineFile file(importLayout());
    file.setName(dir.filePath("in.txt"));
    QVERIFY(file.open().ok());
    // Each would be read back as something else, or not at all.
    for (const QString& text : {QStringLiteral("two\nlines"), QStringLiteral("a") + QChar(0) + u'b',
                                QString(QChar(0xFEFF)) + u'x'}) {
        const Status s = file.append(line(text));
        QVERIFY2(s.is(Status::Kind::Io), qPrintable(s.driverText()));
        QCOMPARE(contents(file.name()), QByteArray("no end"));
    }
    // The last line gets its end before a record is added after it.
    QVERIFY(file.append(line("next")).ok());
    QCOMPARE(contents(file.name()), QByteArray("no end\nnext\n"));
}

void TestTextLineFile::nameNotSet()
{
    TextLineFile file(importLayout());
    QVERIFY(file.name().isEmpty());
    QVERIFY(file.open().is(Status::Kind::NoFile));
    QVERIFY(file.create().is(Status::Kind::NoFile));
    RecordBuffer r(importLayout());
    QVERIFY(!file.next(&r).ok());
}

QTEST_GUILESS_MAIN(TestTextLineFile)
#include "tst_text_line_file.moc"
