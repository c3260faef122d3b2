// The backup windows walked from the frame as a person uses them: Start >
// Backup Now writes a checked copy of the data and the user list into the
// backup folder (Cancel leaves nothing; a folder that cannot be written is
// said), and Start > Backup... changes the folder the backups go to, kept in
// Corvell.INI where the daily backup reads it, refusing one that cannot be
// written.
#include "shell/main_frame.h"
#include "shell/program.h"

#include "backup/daily_backup.h"
#include "framework/window/window_manager.h"
#include "platform/settings_store.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/test_data_dir.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <sqlite3.h>

using namespace corvell;

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The rows of every table of the SQLite database at `path`, and what its integrity check says.
struct Contents {
    QMap<QString, long long> rows;
    QString check;
};

Contents contentsOf(const QString& path)
{
    Contents c;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        c.check = QStringLiteral("cannot open");
        return c;
    }
    const auto each = [db](const QByteArray& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                row(stmt);
        sqlite3_finalize(stmt);
    };
    const auto text = [](sqlite3_stmt* s, int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
    };
    each("PRAGMA integrity_check", [&](sqlite3_stmt* s) { c.check = text(s, 0); });
    QStringList tables;
    each("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
         [&](sqlite3_stmt* s) { tables << text(s, 0); });
    for (const QString& t : tables)
        each("SELECT count(*) FROM \"" + t.toUtf8() + "\"", [&](sqlite3_stmt* s) { c.rows[t] = sqlite3_column_int64(s, 0); });
    sqlite3_close_v2(db);
    return c;
}

QStringList backupsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("Corvell-backup-*")}, QDir::Files, QDir::Name);
}

// The program on a new data directory, its messages scripted, with the supervisor logged in.
struct Shop {
    test::TestDataDir dir;
    QTemporaryDir programDir;
    std::shared_ptr<test::ScriptedPresenter> presenter = std::make_shared<test::ScriptedPresenter>();
    std::unique_ptr<Program> program;

    Shop()
    {
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + "/../../tools/install/corvell-install-data", {dir.path()});
        p.waitForFinished(30000);
    }

    bool firstStart()
    {
        ProgramOptions o;
        o.dataDir = dir.path();
        o.programDir = programDir.path();
        o.hashCost = LoginStore::HashCost::Minimal;
        o.presenter = presenter;
        o.exitPath = [](int) {};
        program = std::make_unique<Program>(o);
        if (!program->start([] {}))
            return false;
        QWidget* d = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "FirstUserDialog" && w->isVisible())
                d = w;
        if (!d)
            return false;
        d->findChild<QLineEdit*>("COMPANYNAME")->setText("Hill Country Repair");
        d->findChild<QLineEdit*>("USERNAME")->setText("Boss");
        d->findChild<QLineEdit*>("PASSWORD")->setText("bosspassword");
        d->findChild<QLineEdit*>("PASSWORD2")->setText("bosspassword");
        d->findChild<QPushButton*>("OK")->click();
        settle();
        return program->frame()->loginHandle() != 0;
    }

    WindowManager* window(const QString& procedure) const
    {
        WindowManager* found = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* wm = qobject_cast<WindowManager*>(w); wm && wm->objectName() == procedure && !wm->finished())
                found = wm;
        return found;
    }
    template <class T>
    T* control(const QString& procedure, const QString& name) const
    {
        WindowManager* w = window(procedure);
        return w ? w->findChild<T*>(name) : nullptr;
    }
    // Chooses an entry of the Start menu.
    [[nodiscard]] bool start(const QString& entry)
    {
        auto* menu = program->frame()->findChild<QMenu*>("StartMenu");
        QAction* action = nullptr;
        for (QAction* a : menu ? menu->actions() : QList<QAction*>{})
            if (a->objectName() == entry)
                action = a;
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        return true;
    }
    [[nodiscard]] bool press(const QString& procedure, const QString& name)
    {
        auto* b = control<QAbstractButton>(procedure, name);
        if (!b || !b->isEnabled())
            return false;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
        return true;
    }
    [[nodiscard]] bool type(const QString& procedure, const QString& name, const QString& text)
    {
        auto* e = control<QLineEdit>(procedure, name);
        if (!e)
            return false;
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        settle();
        return true;
    }
    // Backup Now from the Start menu, to its end; the message it ended with.
    QString backUpNow()
    {
        const qsizetype before = presenter->messages().size();
        if (!start("BackupNow"))
            return QStringLiteral("<no Backup Now>");
        if (!QTest::qWaitFor([&] { return !window("BackupNow") && presenter->messages().size() > before; }, 30000))
            return QStringLiteral("<still running>");
        return presenter->messages().last().text;
    }
    QString backupSetting() const
    {
        return SettingsStore(dir.filePath("Corvell.INI")).value(kBackupSection, kBackupFolderKey);
    }
};

}  // namespace

class TestBackupWindows : public QObject {
    Q_OBJECT
private slots:
    void backupNowWritesACheckedCopyWithTheUserList();
    void backupNowCancelledLeavesNothing();
    void backupFolderChangedFromTheStartMenu();
    void backupFolderThatCannotBeWrittenIsRefused();
};

void TestBackupWindows::backupNowWritesACheckedCopyWithTheUserList()
{
    Shop shop;
    QVERIFY(shop.firstStart());
    const QString said = shop.backUpNow();
    QVERIFY2(said.contains("backed up and the copy checked"), qPrintable(said));
    const QString folder = shop.dir.filePath("backups");
    QStringList files = backupsIn(folder);
    QCOMPARE(files.size(), 2);
    if (!backupTime(files[0]).isValid())
        files.swapItemsAt(0, 1);
    QVERIFY(backupTime(files[0]).isValid());
    QCOMPARE(files[1], files[0].chopped(3) + "-users.db");
    QVERIFY(said.contains(files[0]) && said.contains(files[1]));
    // The copy holds what the data holds, table for table, and so does the user list's.
    const Contents copy = contentsOf(QDir(folder).filePath(files[0]));
    QCOMPARE(copy.check, QStringLiteral("ok"));
    QCOMPARE(copy.rows, contentsOf(shop.dir.filePath("Corvell.db")).rows);
    QVERIFY(!copy.rows.isEmpty());
    const Contents users = contentsOf(QDir(folder).filePath(files[1]));
    QCOMPARE(users.check, QStringLiteral("ok"));
    QCOMPARE(users.rows, contentsOf(shop.dir.filePath(LoginStore::kFileName)).rows);
    QVERIFY(!shop.window("BackupNow"));
}

void TestBackupWindows::backupNowCancelledLeavesNothing()
{
    Shop shop;
    QVERIFY(shop.firstStart());
    QVERIFY(shop.start("BackupNow"));
    // Cancel pressed as soon as the window stands: the copy stops at its first step.
    auto* cancel = shop.control<QAbstractButton>("BackupNow", "CANCEL");
    QVERIFY(cancel);
    cancel->click();
    QVERIFY(QTest::qWaitFor([&] { return !shop.window("BackupNow") && !shop.presenter->messages().isEmpty(); }, 30000));
    QVERIFY2(shop.presenter->messages().last().text.contains("cancelled"),
             qPrintable(shop.presenter->messages().last().text));
    QCOMPARE(QDir(shop.dir.filePath("backups")).entryList(QDir::Files), QStringList{});
}

void TestBackupWindows::backupFolderChangedFromTheStartMenu()
{
    Shop shop;
    QVERIFY(shop.firstStart());
    QTemporaryDir elsewhere;
    const QString folder = elsewhere.filePath("nightly");
    QVERIFY(shop.start("BackupSettings"));
    settle();
    QCOMPARE(shop.control<QLineEdit>("BackupSettings", "FOLDER")->text(), shop.dir.filePath("backups"));
    QVERIFY(shop.type("BackupSettings", "FOLDER", folder));
    QVERIFY(shop.press("BackupSettings", "OK"));
    QVERIFY(!shop.window("BackupSettings"));
    // Kept where the daily backup reads it, and Backup Now writes there.
    QCOMPARE(shop.backupSetting(), folder);
    QCOMPARE(backupFolder(shop.dir.path()), folder);
    QVERIFY(shop.backUpNow().contains("checked"));
    QCOMPARE(backupsIn(folder).size(), 2);
    QVERIFY(!QDir(shop.dir.filePath("backups")).exists());

    // A folder that went away meanwhile (a disk taken out) is said, and no backup is claimed.
    QVERIFY(QDir(folder).removeRecursively());
    QFile inTheWay(folder);
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    const QString said = shop.backUpNow();
    QVERIFY2(said.contains("could not be taken") && said.contains("cannot be written"), qPrintable(said));
    QCOMPARE(shop.presenter->messages().last().icon, MessageIcon::Exclamation);

    // Back to the default folder: no entry is kept, so it moves with the data directory.
    QVERIFY(shop.start("BackupSettings"));
    settle();
    QVERIFY(shop.type("BackupSettings", "FOLDER", shop.dir.filePath("backups")));
    QVERIFY(shop.press("BackupSettings", "OK"));
    QCOMPARE(shop.backupSetting(), QString());
    QCOMPARE(backupFolder(shop.dir.path()), shop.dir.filePath("backups"));
}

void TestBackupWindows::backupFolderThatCannotBeWrittenIsRefused()
{
    Shop shop;
    QVERIFY(shop.firstStart());
    QFile file(shop.dir.filePath("notes.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(shop.start("BackupSettings"));
    settle();
    // Under a file: the folder cannot be made, whoever runs the program.
    QVERIFY(shop.type("BackupSettings", "FOLDER", "notes.txt/backups"));
    QVERIFY(shop.press("BackupSettings", "OK"));
    QVERIFY(shop.window("BackupSettings"));
    QVERIFY2(shop.presenter->messages().last().text.contains("cannot be made or written"),
             qPrintable(shop.presenter->messages().last().text));
    QCOMPARE(shop.backupSetting(), QString());
    QVERIFY(shop.press("BackupSettings", "CANCEL"));
    QVERIFY(!shop.window("BackupSettings"));
}

QTEST_MAIN(TestBackupWindows)
#include "tst_backup_windows.moc"
