// A worker process that saves invoices into a shared data directory, as the
// invoice form does: several of them at once show whether numbering gives a
// number twice or loses a record. A test binary runs itself again as the
// workers, with the option kInvoiceWorker.
#pragma once

#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "tests/support/scripted_presenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <vector>

namespace corvell::test {

inline constexpr auto kInvoiceWorker = "--invoice-worker";

// The name worker `worker` gives its invoice `invoice`.
inline QString invoiceWorkerName(int worker, int invoice)
{
    return QStringLiteral("worker %1 invoice %2").arg(worker).arg(invoice);
}

// Primes and saves `invoices` invoices through the Invoice file manager and
// prints every message it was shown; 0 when every save went through unasked.
inline int runInvoiceWorker(const QString& dir, int worker, int invoices)
{
    QDir::setCurrent(dir);
    Catalog catalog;
    declareRecords(catalog);
    ErrorReporter reporter;
    auto presenter = std::make_shared<ScriptedPresenter>();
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
        if (!invoice.buffer().setValue(u"INV:NAME", invoiceWorkerName(worker, i)) || invoice.insert() != Level::Benign) {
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

// Starts `workers` copies of this test binary as invoice workers on `dir`, each
// saving `each` invoices at once with the others, and waits for them; what
// every worker that failed (or did not end within `timeoutMs`) printed.
inline QStringList runInvoiceWorkers(const QString& dir, int workers, int each, int timeoutMs)
{
    std::vector<std::unique_ptr<QProcess>> running;
    for (int w = 0; w < workers; ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(kInvoiceWorker), dir, QString::number(w), QString::number(each)});
        running.push_back(std::move(p));
    }
    QStringList failures;
    for (int w = 0; w < workers; ++w) {
        QProcess& p = *running[size_t(w)];
        const bool ended = p.waitForFinished(timeoutMs);
        if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            failures << QStringLiteral("worker %1 (%2):\n%3")
                            .arg(w)
                            .arg(ended ? QStringLiteral("exit %1").arg(p.exitCode()) : QStringLiteral("did not end"))
                            .arg(QString::fromLocal8Bit(p.readAll()));
    }
    return failures;
}

}  // namespace corvell::test
