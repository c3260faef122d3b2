// The repair utility's command line for one data file. The line as the
// maintenance window has always written it ("datafix <data file>  /E:<example
// file> /K /A <oem>", names in double quotes when they hold a blank) is kept
// for showing and comparing; the utility itself is started with the same
// pieces as an argument list, never through a shell, so a disk name holding
// blanks, quotes or shell characters cannot change what runs. Pure functions.
#pragma once

#include <QString>
#include <QStringList>

namespace corvell {

struct DataFixCommand {
    QString program;          // the utility's executable
    QStringList arguments;    // the data file, "/E:" with the example file, "/K", "/A" and the OEM setting when given
};

// The names the utility is given for disk name `diskName` (trailing blanks
// removed, table suffix already cut): the data file (with ".dat" when the name
// has no "."), and the example file (the name up to its last "." with ".dex").
QString dataFixDataFile(const QString& diskName);
QString dataFixExampleFile(const QString& diskName);

// The single-line text: "datafix ", the data file, two blanks, "/E:" and the
// example file, " /K /A " and `oem`; both names in double quotes when the disk
// name holds a blank.
QString dataFixCommandLine(const QString& diskName, const QString& oem);

// The same pieces as an argument list for the utility `program`; the OEM
// setting is passed only when it is not blank.
DataFixCommand dataFixCommand(const QString& program, const QString& diskName, const QString& oem);

}  // namespace corvell
