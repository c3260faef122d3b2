// Corvell's entry point: the data directory is the working directory; the
// login library keeps its tables beside the program.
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
    if (!program.start([] { QCoreApplication::quit(); }))
        return 1;
    return program.shutDown() ? 0 : app.exec();
}
