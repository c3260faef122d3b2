// datafix: Corvell's repair utility for one damaged data file. The
// maintenance window's Fix starts it (detached, with an argument list) as
//   datafix <data file> /E:<example file> /K /A
// in the data directory; see usageText() (--help) for every option. It shows
// a window of its own, or with --batch prints its result on standard output
// and tells it by its exit status (0 sound or repaired, 1 failed, 2 a command
// line it does not understand).
#include "command_line.h"
#include "repair.h"
#include "repair_window.h"
#include "result_text.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

using namespace corvell::datafix;

namespace {

void print(const QStringList& lines)
{
    for (const QString& line : lines)
        std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

int runBatch(const Request& request)
{
    print({QStringLiteral("File: %1").arg(request.table), QStringLiteral("Database: %1").arg(request.databasePath),
           QStringLiteral("Example file: %1").arg(request.examplePath)});
    Repair repair(request);
    Findings findings;
    if (const corvell::Status s = repair.check(&findings); !s.ok()) {
        print({failureText(s)});
        return kExitFailed;
    }
    print(findingsText(findings));
    if (const QString verdict = checkVerdict(findings); !verdict.isEmpty()) {
        print({verdict});
        return findings.damaged() || !findings.elsewhere.isEmpty() ? kExitFailed : kExitDone;
    }
    Outcome outcome;
    if (const corvell::Status s = repair.repair({}, &outcome); !s.ok()) {
        if (!outcome.backupPath.isEmpty())
            print({QStringLiteral("Copy of the damaged database: %1").arg(outcome.backupPath)});
        print({failureText(s)});
        return kExitFailed;
    }
    print(outcomeText(outcome));
    return kExitDone;
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    Request request;
    QString why;
    if (!parseArguments(arguments, &request, &why)) {
        std::fprintf(stderr, "datafix: %s\n\n%s", qPrintable(why), qPrintable(usageText()));
        return kExitBadArguments;
    }
    if (request.help) {
        std::fputs(qPrintable(usageText()), stdout);
        return kExitDone;
    }
    if (request.batch) {
        QCoreApplication app(argc, argv);
        return runBatch(request);
    }
    QApplication app(argc, argv);
    RepairWindow window(std::make_unique<Repair>(request));
    window.show();
    app.exec();
    return window.exitCode();
}
