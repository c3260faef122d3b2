/*
 * Derives the repair utility's data file and example file names from one disk name, then joins
 * them either into one display line or into a separate argument list; the functions keep no state.
 */
#include "shell/maintenance/datafix_command.h"

namespace corvell {

QString dataFixDataFile(const QString& diskName)
{
    return diskName.contains(u'.') ? diskName : diskName + QStringLiteral(".dat");
}

QString dataFixExampleFile(const QString& diskName)
{
    // The last dot decides: "a.b.dat" gives "a.b.dex", and "cust" with no dot gives "cust.dex".
    const qsizetype dot = diskName.lastIndexOf(u'.');
    return (dot < 0 ? diskName : diskName.left(dot)) + QStringLiteral(".dex");
}

QString dataFixCommandLine(const QString& diskName, const QString& oem)
{
    const QString q = diskName.contains(u' ') ? QStringLiteral("\"") : QString();
    return QStringLiteral("datafix ") + q + dataFixDataFile(diskName) + q + QStringLiteral("  /E:") + q +
           dataFixExampleFile(diskName) + q + QStringLiteral(" /K /A ") + oem;
}

DataFixCommand dataFixCommand(const QString& program, const QString& diskName, const QString& oem)
{
    DataFixCommand command;
    command.program = program;
    command.arguments = {dataFixDataFile(diskName), QStringLiteral("/E:") + dataFixExampleFile(diskName),
                         QStringLiteral("/K"), QStringLiteral("/A")};
    // A blank OEM setting adds no argument here, while dataFixCommandLine still appends `oem`
    // exactly as given.
    if (!oem.trimmed().isEmpty())
        command.arguments << oem.trimmed();
    return command;
}

}  // namespace corvell
