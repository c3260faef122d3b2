/*
 * Turns the command line into StartOptions. Each argument is tried as help, version or --data-dir,
 * either as a separate word or with '='. The first argument that fits none of these, or a
 * --data-dir with no directory, stops the scan and sets an error. asksForTextOnly looks only for
 * help or version in the raw argv, so the caller can answer them before any window system is
 * opened. versionText and usageText give the text printed for those two requests.
 */
#include "shell/start_options.h"

#include <cstring>

namespace corvell {

namespace {

bool isHelp(const QString& a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); }
bool isVersion(const QString& a) { return a == QLatin1String("--version") || a == QLatin1String("-v"); }

}  // namespace

StartOptions parseStartOptions(const QStringList& arguments)
{
    StartOptions options;
    // The scan stops at the first error, so options read before it stay set and later arguments
    // are never examined. Help and version given together both end up true.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (isHelp(a)) {
            options.help = true;
        } else if (isVersion(a)) {
            options.version = true;
        } else if (a == QLatin1String("--data-dir")) {
            // The next argument is taken whatever it holds, even when it starts with "--"; only
            // its absence or an empty string is refused. Example: {"--data-dir", "--help"} sets
            // dataDir to "--help".
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
                options.error = QStringLiteral("--data-dir needs a directory");
                return options;
            }
            options.dataDir = arguments[++i];
        } else if (a.startsWith(QLatin1String("--data-dir="))) {
            // mid skips the eleven characters of the prefix, so "--data-dir=/srv/c" gives
            // "/srv/c", while "--data-dir=" gives an empty string, which is refused just below.
            options.dataDir = a.mid(int(std::strlen("--data-dir=")));
            if (options.dataDir.isEmpty()) {
                options.error = QStringLiteral("--data-dir needs a directory");
                return options;
            }
        } else {
            options.error = QStringLiteral("unknown argument %1").arg(a);
            return options;
        }
    }
    return options;
}

bool asksForTextOnly(int argc, const char* const* argv)
{
    // Starts at 1 to skip the program's name. Unlike parseStartOptions it ignores every other
    // argument, so "--bogus -v" still counts as asking for text only.
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (isHelp(a) || isVersion(a))
            return true;
    }
    return false;
}

QString versionText() { return QStringLiteral("Corvell %1").arg(QLatin1String(CORVELL_VERSION)); }

QString usageText()
{
    return QStringLiteral(
        "Usage: corvell [--data-dir DIR]\n"
        "Invoicing and purchasing for a small business.\n"
        "\n"
        "Corvell keeps its data in a data directory: DIR when --data-dir is given (prepared\n"
        "when it holds no data yet), else the working directory when it holds the data, else\n"
        "the directory chosen at the first start (remembered in $XDG_CONFIG_HOME/Corvell/Corvell.conf).\n"
        "\n"
        "  --data-dir DIR   the data directory\n"
        "  --help, -h       this text\n"
        "  --version, -v    the version\n");
}

}  // namespace corvell
