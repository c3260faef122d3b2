// The repair utility's command line, as the maintenance window builds it
// (an argument list, never a shell's text):
//
//   datafix <data file> /E:<example file> /K /A [<oem>] [--batch] [--database <path>]
//
// <data file> is the file's disk name, which is its table's name in the
// database (".dat" added when it has no extension); <example file> the ".dex"
// example the file-upgrade service writes. Parsing only: nothing is opened here.
#pragma once

#include <QString>
#include <QStringList>

namespace corvell::datafix {

struct Request {
    QString table;         // the file's table: the disk name, with ".dat" when it has none
    QString examplePath;   // the example file, as given (relative to the working directory)
    QString databasePath;  // "Corvell.db" in the working directory unless --database names another
    bool batch = false;    // --batch: no window; the result is printed and the exit status tells it
    bool help = false;     // --help: print the usage and exit
};

// Exit statuses of the utility.
enum ExitCode {
    kExitDone = 0,        // the file was sound, or it was repaired
    kExitFailed = 1,      // it could not be checked or repaired (the reason is printed)
    kExitBadArguments = 2,  // the command line was not understood; nothing was opened
};

// Reads `arguments` (without the program's name). On a command line it does
// not understand, returns false with `why` saying what is wrong.
bool parseArguments(const QStringList& arguments, Request* request, QString* why);

// The text --help prints.
QString usageText();

}  // namespace corvell::datafix
