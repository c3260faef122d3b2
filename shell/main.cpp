// Corvell's entry point: the data directory is the working directory, and the
// user list is kept there too (moved once from beside the program, where an
// earlier version kept it). Ends with a non-zero status when start-up failed.
#include "shell/program.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvell"));
    // The program ends after shutdown, not when a window happens to be the last one.
    QApplication::setQuitOnLastWindowClosed(false);
    corvell::ProgramOptions options;
    options.dataDir = QDir::currentPath();
    options.programDir = QCoreApplication::applicationDirPath();
    corvell::Program program(options);
    if (!program.start([&program] { QCoreApplication::exit(program.exitStatus()); }))
        return program.exitStatus() != 0 ? program.exitStatus() : 1;
    return program.shutDown() ? program.exitStatus() : app.exec();
}
