// Several processes saving invoices into one data directory at once: every
// save waits its turn, so none fails while the others hold the write lock for
// milliseconds at a time; numbering gives no number twice and loses no record.
// The test binary runs itself again as the worker processes.
#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "tests/support/invoice_worker.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/test_data_dir.h"

#include <QDir>
#include <QTest>

#include <set>

using namespace corvell;

namespace {

constexpr int kWorkers = 8;
constexpr int kInvoicesEach = 250;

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

    const QStringList failures = test::runInvoiceWorkers(dir.path(), kWorkers, kInvoicesEach, 120000);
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
            QVERIFY2(names.count(test::invoiceWorkerName(w, i)) == 1, qPrintable(test::invoiceWorkerName(w, i)));
    invoice.close();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], test::kInvoiceWorker) == 0)
        return test::runInvoiceWorker(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    TestContention test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_contention.moc"
