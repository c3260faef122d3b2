/*
 * Turns the utility's argument list into a Request, or into a reason it cannot. One pass reads
 * each argument, recording options and the single data file. A second step checks the required
 * pieces: a data file without a path, an example, and both /K and /A. It then derives the table
 * name and the default database path. Nothing is opened, so a failure here matches
 * kExitBadArguments; usageText describes the same syntax.
 */
#include "command_line.h"

#include <QDir>

namespace corvell::datafix {

namespace {

// The database of a data directory (the working directory).
constexpr auto kDefaultDatabase = "Corvell.db";

// A value as a program would receive it from a line with quotes: a pair of
// enclosing double quotes is not part of the name.
QString unquoted(QString text)
{
    // Trimming comes first, so `  "My File.dat"  ` becomes `My File.dat`. Only one enclosing pair
    // is removed, and a lone `"` (size 1) is kept as it is.
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2);
    return text;
}

}  // namespace

bool parseArguments(const QStringList& arguments, Request* request, QString* why)
{
    *request = Request{};
    QString dataFile;
    bool keys = false, all = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments[i].trimmed();
        if (arg.isEmpty())
            continue;  // the maintenance window's blank OEM field
        // Help ends parsing at once with success. Later arguments, and checks for missing ones,
        // are skipped; options seen before it keep their values.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h") || arg == QLatin1String("/?")) {
            request->help = true;
            return true;
        }
        if (arg == QLatin1String("--batch")) {
            request->batch = true;
        } else if (arg == QLatin1String("--database") || arg.startsWith(QLatin1String("--database="))) {
            // For `--database=D:/shop/Corvell.db` this yields `D:/shop/Corvell.db`. For bare
            // `--database` (10 characters) mid(11) is empty, and the next argument replaces it.
            QString path = arg.mid(QStringLiteral("--database=").size());
            if (arg == QLatin1String("--database")) {
                if (i + 1 >= arguments.size()) {
                    *why = QStringLiteral("--database needs the path of a database file");
                    return false;
                }
                path = arguments[++i];
            }
            // Naming the database twice is allowed; the last one wins.
            if (unquoted(path).isEmpty()) {
                *why = QStringLiteral("--database needs the path of a database file");
                return false;
            }
            request->databasePath = unquoted(path);
        } else if (arg.startsWith(QLatin1String("/E:"), Qt::CaseInsensitive)) {
            if (!request->examplePath.isEmpty()) {
                *why = QStringLiteral("the example file is named twice (%1)").arg(arg);
                return false;
            }
            request->examplePath = unquoted(arg.mid(3));
            if (request->examplePath.isEmpty()) {
                *why = QStringLiteral("/E: needs the name of the example file");
                return false;
            }
        } else if (arg.compare(QLatin1String("/K"), Qt::CaseInsensitive) == 0) {
            keys = true;
        } else if (arg.compare(QLatin1String("/A"), Qt::CaseInsensitive) == 0) {
            all = true;
        } else if (arg.startsWith(u'/') || arg.startsWith(u'-')) {
            *why = QStringLiteral("unknown option %1").arg(arg);
            return false;
        } else if (dataFile.isEmpty()) {
            dataFile = unquoted(arg);
        } else {
            *why = QStringLiteral("unexpected argument \"%1\"").arg(arg);
            return false;
        }
    }
    if (dataFile.isEmpty()) {
        *why = QStringLiteral("no data file is named");
        return false;
    }
    if (dataFile.contains(u'/')) {
        *why = QStringLiteral("the data file is named by its disk name alone (e.g. Invoice.dat), not by a path \"%1\"; "
                              "use --database for a database elsewhere")
                   .arg(dataFile);
        return false;
    }
    if (request->examplePath.isEmpty()) {
        *why = QStringLiteral("no example file is named (/E:<example file>)");
        return false;
    }
    // Both flags must appear, in any order; repeating one is harmless.
    if (!keys || !all) {
        *why = QStringLiteral("/K and /A are both needed: a repair always rebuilds the keys and keeps every readable record");
        return false;
    }
    // `Invoice` becomes `Invoice.dat`, while `Invoice.dat` and `Stock.old` are kept. A dot
    // anywhere counts as an extension.
    request->table = dataFile.contains(u'.') ? dataFile : dataFile + QStringLiteral(".dat");
    if (request->databasePath.isEmpty())
        request->databasePath = QDir::current().absoluteFilePath(QString::fromLatin1(kDefaultDatabase));
    return true;
}

QString usageText()
{
    // The exit statuses listed here match the ExitCode values, and the options match what
    // parseArguments accepts; change them together.
    return QStringLiteral(
        "Usage: datafix <data file> /E:<example file> /K /A [--batch] [--database <path>]\n"
        "\n"
        "Checks one data file of Corvell and, when it is damaged, repairs it.\n"
        "\n"
        "  <data file>         the file's disk name, e.g. Invoice.dat (\".dat\" is added when\n"
        "                      the name has no extension); it names the file's table\n"
        "  /E:<example file>   the file's example (\"Invoice.dex\"), which the maintenance\n"
        "                      window's Fix writes: the fresh table is made from it\n"
        "  /K                  rebuild the file's keys (a repair always does)\n"
        "  /A                  keep every record that can still be read (a repair always does)\n"
        "  --batch             no window: print what was found and done, and exit\n"
        "  --database <path>   the database to work on (default: Corvell.db in the\n"
        "                      working directory, which is the data directory)\n"
        "  --help              this text\n"
        "An empty argument (the maintenance window's blank last field) is ignored.\n"
        "\n"
        "Without --batch a window shows the file, what the check found and a Repair\n"
        "button. Checking changes nothing. A repair first copies the whole database\n"
        "beside it as Corvell.db.before-datafix-YYYYMMDD-HHMMSS (never overwritten,\n"
        "never deleted), then reads every record from the copy's pages and copies\n"
        "each readable record, with its identity, into a fresh table made from the\n"
        "example file, rebuilds the keys and puts the fresh table in place of the\n"
        "damaged one. Records that do not fit the file's layout or keys are set aside\n"
        "in <copy>-set-aside, with why; records the keys or pages knew that could not\n"
        "be read are named by identity. A damaged database header is made anew first.\n"
        "Nobody may have the file open meanwhile.\n"
        "\n"
        "Exit status: 0 the file was sound (nothing changed) or has been repaired;\n"
        "1 it could not be checked or repaired (the reason is printed); 2 the command\n"
        "line was not understood (nothing was opened).\n");
}

}  // namespace corvell::datafix
