// Start-up: from process start to the frame shown, against a process that
// shows a bare QMainWindow, in the same run. Both are this executable started
// again as a child (offscreen); the program's child works over a data
// directory with every table and a user already set up, as a daily start does.
// A child says "shown" once its window is shown and the event loop has turned
// once, and then ends at once; the time is taken until that word arrives.
//
//   bench_startup [rounds=15] [data-dir=./bench-startup]
#include "dictionary/catalog.h"
#include "bench/bench_support.h"
#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "platform/login_store.h"
#include "shell/main_frame.h"
#include "shell/program.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace corvell;

using corvell::bench::median;

namespace {

constexpr auto kFrameMode = "--child-frame";
constexpr auto kBareMode = "--child-bare";

// Tells the parent and ends without any shutdown: only the way up is measured.
[[noreturn]] void sayShown()
{
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
    std::_Exit(0);
}

// A message in a child means the run is not a plain start-up: say so and stop.
class FailingPresenter final : public Presenter {
public:
    Reply present(const ShownMessage& message) override
    {
        std::fprintf(stderr, "message %d: %s: %s\n", message.number, qPrintable(message.title),
                     qPrintable(message.text));
        std::_Exit(2);
    }
};

int runFrame(int argc, char** argv)
{
    // As the program's own entry does.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvell"));
    QApplication::setQuitOnLastWindowClosed(false);
    ProgramOptions options;
    options.dataDir = QDir::currentPath();
    options.programDir = QDir::currentPath();
    options.presenter = std::make_shared<FailingPresenter>();
    options.exitPath = [](int code) { std::_Exit(3 + code); };
    Program program(options);
    if (!program.start([] { QCoreApplication::quit(); }) || !program.frame() || !program.frame()->isVisible())
        return 4;
    QTimer::singleShot(0, [] { sayShown(); });
    return app.exec();
}

int runBare(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1000, 700);
    window.show();
    QTimer::singleShot(0, [] { sayShown(); });
    return app.exec();
}

// Every table of the dictionary and a supervisor who can log in.
bool prepare(const QString& dir)
{
    QDir(dir).removeRecursively();
    if (!QDir().mkpath(dir))
        return false;
    Catalog catalog;
    declareRecords(catalog);
    ErrorReporter reporter;
    ContextReporter sink(reporter);
    DataContext data(catalog, dir, sink);
    Status s;
    StorageConnection* connection = data.connection(&s);
    if (!connection)
        return false;
    for (const LayoutPtr& layout : catalog.files()) {
        bool exists = false;
        if (!connection->tableExists(*layout, &exists).ok() || (!exists && !connection->createTable(*layout).ok()))
            return false;
    }
    auto logins = LoginStore::open(dir, &s, LoginStore::HashCost::Minimal);
    return logins && logins->createSupervisor(QStringLiteral("Boss"), QStringLiteral("bosspassword")).ok();
}

// Milliseconds from starting the child to its "shown"; negative when it failed.
double timeChild(const QString& mode, const QString& dir)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir);
    QElapsedTimer t;
    t.start();
    child.start(QCoreApplication::applicationFilePath(), {mode});
    double elapsed = -1;
    while (child.waitForReadyRead(60000)) {
        if (child.readAll().contains("shown")) {
            elapsed = t.nsecsElapsed() / 1e6;
            break;
        }
    }
    if (!child.waitForFinished(60000))
        child.kill();
    if (elapsed < 0)  // what the child said is the only clue
        std::fputs(child.readAllStandardError().constData(), stderr);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], kFrameMode) == 0)
        return runFrame(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kBareMode) == 0)
        return runBare(argc, argv);

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    const QString dir =
        QDir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("bench-startup")).absolutePath();
    if (!prepare(dir)) {
        std::fprintf(stderr, "Cannot prepare the data directory %s\n", qPrintable(dir));
        return 1;
    }
    // One start each first, untimed: the first start books every file's layout,
    // and both find the libraries in the page cache afterwards.
    if (timeChild(kFrameMode, dir) < 0 || timeChild(kBareMode, dir) < 0) {
        std::fprintf(stderr, "A child did not show its window\n");
        return 1;
    }
    std::vector<double> frame, bare;
    for (int r = 0; r < rounds; ++r) {
        const double f = timeChild(kFrameMode, dir);
        const double b = timeChild(kBareMode, dir);
        if (f < 0 || b < 0) {
            std::fprintf(stderr, "A child did not show its window\n");
            return 1;
        }
        frame.push_back(f);
        bare.push_back(b);
    }
    std::printf("start-up to the frame shown: corvell %8.1f ms  bare window %8.1f ms  ratio %5.2f (goal <= 5)\n",
                median(frame), median(bare), median(frame) / median(bare));
    QDir(dir).removeRecursively();
    return 0;
}
