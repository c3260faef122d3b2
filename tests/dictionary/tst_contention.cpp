// Several processes saving invoices into one data directory at once: every
// save waits its turn, so none fails while the others hold the write lock for
// milliseconds at a time; numbering gives no number twice and loses no record.
// The test binary runs itself again as the worker processes.
#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/test_data_dir.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <set>

using namespace corvell;

namespace {

constexpr auto kWorker = "--invoice-worker";
constexpr int kWorkers = 8;
constexpr int kInvoicesEach = 250;

QString nameOf(int worker, int invoice) { return QStringLiteral("worker %1 invoice %2").arg(worker).arg(invoice); }

// One worker process: primes and saves its invoices through the Invoice file
// manager, as the invoice form does, and prints every message it was shown.
int runWorker(const QString& dir, int worker, int invoices)
{
    QDir::setCurrent(dir);
    Catalog catalog;
    declareRecords(catalog);
    ErrorReporter reporter;
    auto presenter = std::make_shared<test::ScriptedPresenter>();
    reporter.setPresenter(presenter);
    reporter.setExitHandler([](int) {});
    ContextReporter sink(reporter);
    DataContext data(catalog, dir, sink);
    FileManager& invoice = data.file(u"Invoice");
    if (invoice.open() != Level::Benign)
        return 2;
    int failed = 0;
    for (int i = 1; i <= invoices; ++i) {
        if (invoice.primeRecord() != Level::Benign) {
            ++failed;
            continue;
        }
        if (!invoice.buffer().setValue(u"INV:NAME", nameOf(worker, i)) || invoice.insert() != Level::Benign) {
            ++failed;
            (void)invoice.cancelAutoInc();
        }
    }
    invoice.close();
    for (const ShownMessage& m : presenter->messages())
        std::printf("message %d: %s\n", m.number, qPrintable(m.text));
    std::printf("failed saves: %d\n", failed);
    return failed == 0 && presenter->messages().isEmpty() ? 0 : 1;
}

}  // namespace

class TestContention : public QObject {
    Q_OBJECT
private slots:
    void concurrentSavesAllSucceed();
};

void TestContention::concurrentSavesAllSucceed()
{
    test::TestDataDir dir;
    Catalog catalog;
    declareRecords(catalog);
    ErrorReporter reporter;
    auto presenter = std::make_shared<test::ScriptedPresenter>();
    reporter.setPresenter(presenter);
    ContextReporter sink(reporter);
    DataContext data(catalog, dir.path(), sink);
    FileManager& invoice = data.file(u"Invoice");
    QCOMPARE(invoice.open(), Level::Benign);  // the table exists before the workers race

    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(kWorker), dir.path(), QString::number(w), QString::number(kInvoicesEach)});
        workers.push_back(std::move(p));
    }
    QStringList failures;
    for (int w = 0; w < kWorkers; ++w) {
        QProcess& p = *workers[size_t(w)];
        QVERIFY(p.waitForFinished(120000));
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            failures << QStringLiteral("worker %1 (exit %2):\n%3").arg(w).arg(p.exitCode()).arg(QString::fromLocal8Bit(p.readAll()));
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));

    // Every invoice is there once, under a number of its own.
    std::vector<Row> rows;
    QVERIFY(invoice.readPage(-1, Direction::Forward, nullptr, true, 1000000, &rows).ok());
    QCOMPARE(int(rows.size()), kWorkers * kInvoicesEach);
    std::set<long long> numbers;
    std::set<QString> names;
    for (const Row& r : rows) {
        numbers.insert(r.record.integer(r.record.layout().fieldIndex(u"INV:NO")));
        names.insert(r.record.text(r.record.layout().fieldIndex(u"INV:NAME")));
    }
    QCOMPARE(int(numbers.size()), kWorkers * kInvoicesEach);
    QCOMPARE(*numbers.begin(), 1LL);
    QCOMPARE(*numbers.rbegin(), qlonglong(kWorkers * kInvoicesEach));
    for (int w = 0; w < kWorkers; ++w)
        for (int i = 1; i <= kInvoicesEach; ++i)
            QVERIFY2(names.count(nameOf(w, i)) == 1, qPrintable(nameOf(w, i)));
    invoice.close();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], kWorker) == 0)
        return runWorker(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    TestContention test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_contention.moc"
