// Corvell's entry point: the data directory (see data_dir_choice.h) becomes
// the working directory, and the user list is kept there too (moved once from
// beside the program, where an earlier version kept it). Ends with a non-zero
// status when start-up failed; 2 for a command line it does not understand.
#include "backup/daily_backup.h"
#include "shell/data_dir_choice.h"
#include "shell/main_frame.h"
#include "shell/program.h"
#include "shell/start_options.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <cstdio>

int main(int argc, char** argv)
{
    // Text only: answered before a window system is needed, so it works without a display.
    if (corvell::asksForTextOnly(argc, argv)) {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const corvell::StartOptions options = corvell::parseStartOptions(arguments);
        std::fputs(qPrintable(options.version && !options.help ? corvell::versionText() + QLatin1Char('\n')
                                                               : corvell::usageText()),
                   stdout);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvell"));
    // The window system's own options are gone from arguments() by now.
    const corvell::StartOptions start = corvell::parseStartOptions(QApplication::arguments().mid(1));
    if (!start.error.isEmpty()) {
        std::fprintf(stderr, "corvell: %s\n\n%s", qPrintable(start.error), qPrintable(corvell::usageText()));
        return 2;
    }
    QString why;
    const QString dataDir = corvell::chooseDataDir(corvell::standardDataDirPlaces(start.dataDir), &why);
    if (dataDir.isEmpty()) {
        if (why.isEmpty())
            return 0;  // the user closed the question of where: nothing was started
        std::fprintf(stderr, "corvell: %s\n", qPrintable(why));
        QMessageBox::critical(nullptr, QStringLiteral("Corvell"), why);
        return 1;
    }
    if (!QDir::setCurrent(dataDir)) {
        std::fprintf(stderr, "corvell: cannot work in %s\n", qPrintable(dataDir));
        return 1;
    }
    // The program ends after shutdown, not when a window happens to be the last one.
    QApplication::setQuitOnLastWindowClosed(false);
    corvell::ProgramOptions options;
    options.dataDir = dataDir;
    options.programDir = QCoreApplication::applicationDirPath();
    corvell::Program program(options);
    if (!program.start([&program] { QCoreApplication::exit(program.exitStatus()); }))
        return program.exitStatus() != 0 ? program.exitStatus() : 1;
    if (program.shutDown())
        return program.exitStatus();
    // The daily backup runs beside the work; a failure is said once and tried again at the next start.
    corvell::DailyBackup daily(dataDir, [&program](const QString& failure) {
        QMessageBox::warning(program.frame(), QStringLiteral("Corvell: daily backup"),
                             failure + QStringLiteral("\n\nThe daily backup was not taken; Corvell tries again at "
                                                      "its next start."));
    });
    daily.start();
    return app.exec();
}
