// A session that holds a reservation, for the tests of releasing those left
// by sessions that ended: in the data directory given, it primes an invoice
// (reserving its number) with the given number of lines saved under it,
// prints "reserved <number>" and then keeps its form open until its standard
// input closes. The test kills it, or closes its input to end it normally.
//   reservation_holder <data directory> <lines>
#include "dictionary/declarations.h"
#include "dictionary/relation_declarations.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "tests/dictionary/reservation_scene.h"
#include "tests/support/scripted_presenter.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

using namespace corvell;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: reservation_holder <data directory> <lines>\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir::setCurrent(dir);
    Catalog catalog;
    declareRecords(catalog);
    declareRelations(catalog);
    ErrorReporter reporter;
    auto presenter = std::make_shared<test::ScriptedPresenter>();
    reporter.setPresenter(presenter);
    reporter.setExitHandler([](int) {});
    ContextReporter sink(reporter);
    DataContext data(catalog, dir, sink);
    long long number = 0;
    if (!test::reserveInvoice(data, std::atoi(argv[2]), &number)) {
        for (const ShownMessage& m : presenter->messages())
            std::fprintf(stderr, "message %d: %s\n", m.number, qPrintable(m.text));
        return 1;
    }
    std::printf("reserved %lld\n", number);
    std::fflush(stdout);
    // The form stays open while the test wants it.
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    }
    return 0;
}
