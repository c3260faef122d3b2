// corvell-admin: looks after the user list and the company's name of a data
// directory, for whoever may write that directory (the files' permissions are
// the guard, as they are for the data itself). Passwords are asked for twice on the
// terminal, without echo, and never taken from the command line.
//
//   corvell-admin [--data-dir DIR] reset-password NAME
//       gives user NAME (a forgotten supervisor, say) a new password and
//       lifts any wait left by wrong tries.
//   corvell-admin [--data-dir DIR] new-user-list NAME
//       where the data directory has no user list (lost, with no backup),
//       starts a new one with NAME as its supervisor.
//
//   corvell-admin [--data-dir DIR] company-name NAME
//       gives the company record the name NAME, which heads every printed
//       invoice and purchase order (the company window shows it read-only).
//
//   corvell-admin [--data-dir DIR] copy-to-server [--server CONNECTION]
//       copies every table of DIR's embedded database into an empty database
//       on a server, named by CONNECTION (a connection string such as
//       "host=db.shop port=5432 dbname=corvell user=corvell") or else by the
//       [Storage] Server setting of DIR's Corvell.INI. The password comes from
//       the server's password file or its local authentication, never from here.
//       The user list goes along; Corvell.db is then marked as moved, and
//       Corvell no longer opens it. Refused while a workstation uses the data.
//
//   corvell-admin [--data-dir DIR] backup FOLDER
//       writes a backup of DIR's database and user list into FOLDER
//       (Corvell-backup-YYYYMMDD-HHMMSS.db), while others go on working; for
//       a nightly job.
//   corvell-admin [--data-dir DIR] restore FILE
//       puts the backup FILE (and its user list) in place of DIR's data,
//       after backing up the data as it is; refused while anyone has it open.
//
// DIR defaults to the working directory. Exit status: 0 done, 1 refused or
// failed (the reason on standard error), 2 a wrong command line.
#include "backup/database_backup.h"
#include "backup/restore.h"
#include "dictionary/catalog.h"
#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "platform/data_permissions.h"
#include "platform/login_place.h"
#include "platform/login_store.h"
#include "platform/pg_session.h"
#include "platform/sqlite_connection.h"
#include "platform/storage_open.h"
#include "tools/admin/server_copy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sodium.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

using corvell::LoginStore;
using corvell::Status;

int fail(const QString& text)
{
    std::fprintf(stderr, "corvell-admin: %s\n", qPrintable(text));
    return 1;
}

// One line from standard input, not echoed when it is a terminal; nullopt at its end.
std::optional<QString> readSecret(const QString& prompt)
{
    std::fputs(qPrintable(prompt), stderr);
    std::fflush(stderr);
    termios saved {};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool read = bool(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const QString text = QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
    sodium_memzero(line.data(), line.size());
    if (!read)
        return std::nullopt;
    return text;
}

// The new password, typed twice alike and long enough; an empty result after saying why.
std::optional<QString> askNewPassword(const QString& user)
{
    const std::optional<QString> first = readSecret(QStringLiteral("New password for %1: ").arg(user));
    const std::optional<QString> again = first ? readSecret(QStringLiteral("Type it again: ")) : std::nullopt;
    if (!first || !again) {
        fail(QStringLiteral("no password was typed; nothing changed."));
        return std::nullopt;
    }
    if (*first != *again) {
        fail(QStringLiteral("the two passwords differ; nothing changed."));
        return std::nullopt;
    }
    if (const Status s = corvell::checkNewPassword(*first); !s.ok()) {
        fail(s.driverText() + QStringLiteral(" Nothing changed."));
        return std::nullopt;
    }
    return first;
}

// Where the user list of `dir` is kept, for messages: its file, or the
// server the directory names (by host and port only).
QString listPlace(const QString& dir)
{
    if (corvell::serverSetting(dir).isEmpty())
        return QDir(dir).filePath(QString::fromLatin1(LoginStore::kFileName));
    return QStringLiteral("the server %1").arg(corvell::serverPlace(dir));
}

int resetPassword(const QString& dir, const QString& name)
{
    const QString list = listPlace(dir);
    const bool onServer = !corvell::serverSetting(dir).isEmpty();
    if (!onServer && !QFileInfo::exists(list))
        return fail(QStringLiteral("there is no user list (%1) in %2.").arg(LoginStore::kFileName, dir));
    Status s;
    auto store = LoginStore::open(dir, &s);
    if (!store)
        return fail(QStringLiteral("the user list %1 could not be opened: %2").arg(list, s.driverText()));
    bool any = false;
    if (onServer && (s = store->hasUsers(&any)).ok() && !any)
        return fail(QStringLiteral("there is no user list on %1.").arg(list));
    QList<corvell::LoginUser> users;
    if (s = store->users(&users); !s.ok())
        return fail(QStringLiteral("the user list %1 could not be read: %2").arg(list, s.driverText()));
    QString user;
    for (const corvell::LoginUser& u : users)
        if (u.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            user = u.name;
    if (user.isEmpty())
        return fail(QStringLiteral("there is no user \"%1\" in %2.").arg(name, list));
    const std::optional<QString> password = askNewPassword(user);
    if (!password)
        return 1;
    if (s = store->resetPassword(user, *password); !s.ok())
        return fail(QStringLiteral("the password could not be changed: %1").arg(s.driverText()));
    std::fprintf(stderr, "The password of %s was changed.\n", qPrintable(user));
    return 0;
}

int newUserList(const QString& dir, const QString& name)
{
    const QString list = QDir(dir).filePath(QString::fromLatin1(LoginStore::kFileName));
    const bool onServer = !corvell::serverSetting(dir).isEmpty();
    if (onServer) {
        // The server's list is there for every workstation: refused while it has users.
        Status s;
        auto store = LoginStore::open(dir, &s);
        bool any = false;
        if (!store || !(s = store->hasUsers(&any)).ok())
            return fail(QStringLiteral("the user list on %1 could not be read: %2").arg(listPlace(dir), s.driverText()));
        if (any)
            return fail(QStringLiteral("%1 already has a user list; nothing changed. "
                                       "Use reset-password for a forgotten password.")
                            .arg(listPlace(dir)));
    } else if (QFileInfo::exists(list)) {
        return fail(QStringLiteral("%1 already has a user list (%2); nothing changed. "
                                   "Use reset-password for a forgotten password, or move a damaged list away first.")
                        .arg(dir, LoginStore::kFileName));
    }
    if (name.trimmed().isEmpty())
        return fail(QStringLiteral("the supervisor needs a name."));
    const std::optional<QString> password = askNewPassword(name.trimmed());
    if (!password)
        return 1;
    Status s;
    auto store = LoginStore::open(dir, &s);
    if (!store || !(s = store->createSupervisor(name, *password)).ok()) {
        store.reset();
        if (!onServer)
            QFile::remove(list);
        return fail(QStringLiteral("the user list could not be made in %1: %2").arg(dir, s.driverText()));
    }
    // The data records that it has users (again), so losing this list is noticed too.
    if (onServer || QFileInfo::exists(QDir(dir).filePath(QString::fromLatin1(corvell::SqliteConnection::kDatabaseName))))
        if (s = corvell::recordUsersSetUp(dir); !s.ok())
            return fail(QStringLiteral("the list was made, but the data could not record it: %1").arg(s.driverText()));
    std::fprintf(stderr, "A new user list was made in %s with %s as its supervisor.\n", qPrintable(dir),
                 qPrintable(name.trimmed()));
    return 0;
}

// Storage messages, printed where the command's own failures go.
class PrintedMessages final : public corvell::Presenter {
public:
    corvell::Reply present(const corvell::ShownMessage& message) override
    {
        std::fprintf(stderr, "corvell-admin: %s: %s\n", qPrintable(message.title), qPrintable(message.text));
        return corvell::replyFor(message.defaultButton);
    }
};

int companyName(const QString& dir, const QString& name)
{
    const QString trimmed = name.trimmed();
    constexpr int kNameLength = 35;
    if (trimmed.isEmpty())
        return fail(QStringLiteral("the company needs a name; nothing changed."));
    if (trimmed.size() > kNameLength)
        return fail(QStringLiteral("a company's name holds %1 characters at most; nothing changed.").arg(kNameLength));
    corvell::Catalog catalog;
    corvell::declareRecords(catalog);
    corvell::ErrorReporter reporter;
    reporter.setPresenter(std::make_shared<PrintedMessages>());
    corvell::ContextReporter sink(reporter);
    corvell::DataContext data(catalog, dir, sink);
    corvell::FileManager& company = data.file(u"Company");
    if (company.open() != corvell::Level::Benign)
        return fail(QStringLiteral("the company file of %1 could not be opened; nothing changed.").arg(dir));
    // The first company record, the one the program works with; a data directory without one gets it.
    company.setOrder(-1);
    const bool found = company.next() == corvell::Level::Benign;
    if (!found && company.primeRecord() != corvell::Level::Benign) {
        company.close();
        return fail(QStringLiteral("no company record could be made in %1; nothing changed.").arg(dir));
    }
    const QString before = company.buffer().text(company.layout().fieldIndex(u"COM:NAME")).trimmed();
    const bool saved = company.buffer().setValue(u"COM:NAME", trimmed) &&
                       (found ? company.update() : company.insert()) == corvell::Level::Benign;
    company.close();
    if (!saved)
        return fail(QStringLiteral("the company's name could not be saved; nothing changed."));
    if (before.isEmpty())
        std::fprintf(stderr, "The company is now named %s.\n", qPrintable(trimmed));
    else
        std::fprintf(stderr, "The company %s is now named %s.\n", qPrintable(before), qPrintable(trimmed));
    return 0;
}

int copyToServer(const QString& dir, QString server)
{
    if (server.trimmed().isEmpty())
        server = corvell::serverSetting(dir);
    if (server.trimmed().isEmpty())
        return fail(QStringLiteral("name the server: --server \"host=... port=... dbname=... user=...\", or a "
                                   "[Storage] Server= line in %1's Corvell.INI.")
                        .arg(dir));
    // A password would be seen by anyone listing processes, and kept in shell histories.
    if (corvell::pg::Session::hasPassword(server))
        return fail(QStringLiteral("the connection names a password; nothing was copied. Leave it out: the password "
                                   "comes from the server's password file (~/.pgpass, or PGPASSFILE) or its local "
                                   "authentication."));
    if (const QString refused = corvell::pg::Session::refusal(server); !refused.isEmpty())
        return fail(refused + QStringLiteral(" Nothing was copied."));
    corvell::Catalog catalog;
    corvell::declareRecords(catalog);
    const QString place = corvell::pg::Session::placeOf(server);
    std::printf("Copying the embedded database of %s to the server at %s:\n", qPrintable(dir), qPrintable(place));
    std::fflush(stdout);
    const corvell::admin::CopyOutcome outcome =
        corvell::admin::copyToServer(catalog, dir, server, [](const corvell::admin::CopiedTable& t) {
            std::printf("  %-28s %12lld records\n", qPrintable(t.table), t.records);
            std::fflush(stdout);
        });
    if (!outcome.ok())
        return fail(outcome.failure);
    long long records = 0;
    for (const corvell::admin::CopiedTable& t : outcome.tables)
        records += t.records;
    std::printf("Copied %lld tables, %lld records in all, and the user list, to %s.\n",
                (long long)outcome.tables.size(), records, qPrintable(place));
    std::printf("%s now says that its data moved to %s, and Corvell no longer opens it. Add under [Storage] in each "
                "workstation's Corvell.INI the line Server= naming that server and database.\n",
                corvell::SqliteConnection::kDatabaseName, qPrintable(outcome.movedTo));
    return 0;
}

int backUp(const QString& dir, const QString& folder)
{
    const corvell::BackupOutcome outcome =
        corvell::backUpDataDirectory(dir, folder, QDateTime::currentDateTime());
    if (!outcome.ok())
        return fail(outcome.failure);
    std::printf("Backed up %s to %s\n", qPrintable(dir), qPrintable(outcome.databaseCopy));
    if (!outcome.userListCopy.isEmpty())
        std::printf("and its user list to %s\n", qPrintable(outcome.userListCopy));
    return 0;
}

int restore(const QString& dir, const QString& file)
{
    const corvell::RestoreOutcome outcome = corvell::restoreBackup(dir, QFileInfo(file).absoluteFilePath());
    if (!outcome.ok())
        return fail(outcome.failure);
    if (!outcome.previousData.isEmpty())
        std::printf("The data as it was is backed up in %s\n", qPrintable(outcome.previousData));
    std::printf("Restored %s from %s\n", qPrintable(dir), qPrintable(file));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvell-admin"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Looks after the user list and the company's name of a Corvell data directory."));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("The data directory (default: here)."),
                                     QStringLiteral("DIR"), QDir::currentPath());
    parser.addOption(dataDir);
    const QCommandLineOption serverOption(
        QStringLiteral("server"), QStringLiteral("copy-to-server: the server's connection string, without a password "
                                                 "(default: the [Storage] Server setting of the data directory)."),
        QStringLiteral("CONNECTION"));
    parser.addOption(serverOption);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("reset-password, new-user-list, company-name, copy-to-server, backup or restore"));
    parser.addPositionalArgument(QStringLiteral("name"),
                                 QStringLiteral("The user's name, or the company's; for backup, the backup folder; for "
                                                "restore, the backup file (not for copy-to-server)"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    const bool copy = args.size() == 1 && args[0] == QLatin1String("copy-to-server");
    if (args.size() != 2 && !copy) {
        // A password is never taken from the command line, where others could see it.
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }
    const QString dir = QDir(parser.value(dataDir)).absolutePath();
    if (!QFileInfo(dir).isDir())
        return fail(QStringLiteral("%1 is not a directory.").arg(dir));
    // Whatever this writes in the data directory stays as private as the data.
    (void)corvell::restrictNewFiles(dir);
    if (copy)
        return copyToServer(dir, parser.value(serverOption));
    if (args[0] == QLatin1String("reset-password"))
        return resetPassword(dir, args[1]);
    if (args[0] == QLatin1String("new-user-list"))
        return newUserList(dir, args[1]);
    if (args[0] == QLatin1String("company-name"))
        return companyName(dir, args[1]);
    if (args[0] == QLatin1String("backup"))
        return backUp(dir, args[1]);
    if (args[0] == QLatin1String("restore"))
        return restore(dir, args[1]);
    std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
    return 2;
}
