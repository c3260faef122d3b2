// Corvell's command line: --help and --version (answered before any window
// system is opened, so they work without a display) and --data-dir DIR.
#pragma once

#include <QString>
#include <QStringList>

namespace corvell {

struct StartOptions {
    bool help = false;
    bool version = false;
    QString dataDir;  // --data-dir; empty when not given
    QString error;    // why the command line was refused; empty when it was understood
};

// Reads the arguments after the program's name. Options the window system
// takes (such as -platform) must have been removed already, except that
// --help and --version are found anywhere.
StartOptions parseStartOptions(const QStringList& arguments);
// True when the arguments ask only for text (--help or --version): no window system is needed.
bool asksForTextOnly(int argc, const char* const* argv);

QString versionText();  // "Corvell 4.02"
QString usageText();

}  // namespace corvell
