// Prepares a data directory the way an installation ships it: the translations
// file exists, empty (the program itself never creates it). Safe to run again.
//
//   corvell-install-data [DATA_DIR]
#include "tools/install/data_preparation.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath()).absolutePath();
    QString why;
    if (!corvell::prepareDataDirectory(dir, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    return 0;
}
