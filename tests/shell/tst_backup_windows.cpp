// The backup windows walked from the frame as a person uses them: Start >
// Backup Now writes a checked copy of the data and the user list into the
// backup folder (Cancel leaves nothing; a folder that cannot be written is
// said), and Start > Backup... changes the folder the backups go to, kept in
// Corvell.INI where the daily backup reads it, refusing one that cannot be
// written; Restore in the maintenance window lists the backups with their
// counts and puts the one chosen back (the data as it was backed up first,
// the program ending after it), and refuses while another process has the
// data open or when the backup is damaged.
#include "shell/main_frame.h"
#include "shell/program.h"
#include "shell/backup/restore_window.h"
#include "shell/maintenance/runtime_file_manager.h"

#include "backup/daily_backup.h"
#include "framework/window/window_manager.h"
#include "platform/settings_store.h"
#include "tests/support/program_scene.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/test_data_dir.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <sqlite3.h>

using namespace corvell;

namespace {

// Lets deferred deletes and queued calls run, as the scene's helpers do.
void settle() { test::ProgramScene::settle(); }

// The rows of every table of the SQLite database at `path`, and what its integrity check says.
struct Contents {
    QMap<QString, long long> rows;
    QMap<QString, QByteArray> digests;  // of every value of every row, in row order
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
    for (const QString& t : tables) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        c.rows[t] = 0;
        each("SELECT * FROM \"" + t.toUtf8() + "\" ORDER BY rowid", [&](sqlite3_stmt* s) {
            ++c.rows[t];
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                hash.addData(QByteArray::number(sqlite3_column_type(s, i)));
                hash.addData(QByteArrayView(static_cast<const char*>(sqlite3_column_blob(s, i)), sqlite3_column_bytes(s, i)));
            }
        });
        c.digests[t] = hash.result();
    }
    sqlite3_close_v2(db);
    return c;
}

QStringList backupsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("Corvell-backup-*")}, QDir::Files, QDir::Name);
}

// The program on a new data directory, its messages scripted, with the supervisor logged in.
struct Shop : test::ProgramScene {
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
    [[nodiscard]] bool type(const QString& procedure, const QString& name, const QString& text)
    {
        auto* e = control<QLineEdit>(procedure, name);
        if (!e)
            return false;
        e->setFocus();
        e->selectAll();
        if (!e->inputMask().isEmpty())
            e->setCursorPosition(0);
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Tab);
        settle();
        return true;
    }
    // A customer entered through its window.
    [[nodiscard]] bool addCustomer(const QString& number, const QString& lastName)
    {
        program->frame()->findChild<QAbstractButton*>("BrowseCustomer")->click();
        settle();
        return press("BrowseCustomer", "INSERT:3") && type("UpdateCustomer", "CST:NO", number)
               && type("UpdateCustomer", "CST:FNAME", "Ann") && type("UpdateCustomer", "CST:LNAME", lastName)
               && press("UpdateCustomer", "OK") && !window("UpdateCustomer") && press("BrowseCustomer", "CLOSE");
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
    void restoreFromTheMaintenanceWindow();
    void restoreKeptOffByAChangedForm();
    void restoreRefused_data();
    void restoreRefused();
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

    // A long folder is kept whole, never cut to another one.
    const QString deep = QString(120, u'a') + '/' + QString(120, u'b') + '/' + QString(120, u'c');
    QVERIFY(shop.start("BackupSettings"));
    settle();
    QVERIFY(shop.type("BackupSettings", "FOLDER", deep));
    QVERIFY(shop.press("BackupSettings", "OK"));
    QCOMPARE(shop.backupSetting(), deep);
    QVERIFY(QDir(shop.dir.filePath(deep)).exists());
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

namespace {

// Backs up through Backup Now; the backup's file.
QString takeBackup(Shop& shop)
{
    if (!shop.backUpNow().contains("checked"))
        return {};
    for (const QString& name : backupsIn(shop.dir.filePath("backups")))
        if (backupTime(name).isValid())
            return shop.dir.filePath("backups/" + name);
    return {};
}

// Start > Database Maintenance > Restore: the list of backups.
QTreeWidget* openRestore(Shop& shop)
{
    if (!shop.start("DatabaseMaintenance"))
        return nullptr;
    settle();
    if (!shop.press(RuntimeFilemanager::kProcedure, "RESTORE"))
        return nullptr;
    return shop.control<QTreeWidget>(RestoreWindow::kProcedure, "BACKUPS");
}

}  // namespace

void TestBackupWindows::restoreFromTheMaintenanceWindow()
{
    Shop shop;
    QVERIFY(shop.firstStart());
    QVERIFY(shop.addCustomer("40", "Carter"));
    const QString backup = takeBackup(shop);
    QVERIFY(!backup.isEmpty());
    const Contents backedUp = contentsOf(backup);
    const Contents usersBackedUp = contentsOf(backup.chopped(3) + "-users.db");

    // After the backup a second customer comes, and the company gets an address, through their windows.
    QVERIFY(shop.addCustomer("41", "Diaz"));
    QVERIFY(shop.program->frame()->findChild<QAbstractButton*>("BrowseCompany"));
    shop.program->frame()->findChild<QAbstractButton*>("BrowseCompany")->click();
    settle();
    QVERIFY(shop.press("BrowseCompany", "CHANGE:2"));
    QVERIFY(shop.type("UpdateCompany", "COM:ADDRESS", "12 Oak St"));
    QVERIFY(shop.press("UpdateCompany", "OK"));
    QVERIFY(shop.press("BrowseCompany", "CLOSE"));
    const Contents changed = contentsOf(shop.dir.filePath("Corvell.db"));
    QVERIFY(changed.digests != backedUp.digests);

    // The list shows the backup, its time and its counts.
    QTreeWidget* list = openRestore(shop);
    QVERIFY(list);
    QCOMPARE(list->topLevelItemCount(), 1);
    long long all = 0;
    for (long long n : backedUp.rows)
        all += n;
    const QStringList titles = [&] {
        QStringList t;
        for (int c = 0; c < list->columnCount(); ++c)
            t << list->headerItem()->text(c);
        return t;
    }();
    QTreeWidgetItem* row = list->topLevelItem(0);
    QCOMPARE(row->text(titles.indexOf("All records")).toLongLong(), all);
    QCOMPARE(row->text(titles.indexOf("Customers")), QStringLiteral("1"));
    QCOMPARE(row->text(titles.indexOf("Invoices")), QStringLiteral("0"));
    QCOMPARE(row->text(titles.indexOf("User list")), QStringLiteral("Yes"));
    QVERIFY(row->text(0).contains(QString::number(backupTime(QFileInfo(backup).fileName()).date().year() % 100)));

    shop.presenter->clear();
    shop.presenter->answer({Reply::Yes});
    QVERIFY(shop.press(RestoreWindow::kProcedure, "RESTORE"));
    QVERIFY(QTest::qWaitFor([&] { return shop.program->shutDown() && shop.presenter->messages().size() >= 2; }, 30000));
    const QList<ShownMessage> said = shop.presenter->messages();
    QVERIFY2(said.last().text.contains("back in place of the data") && said.last().text.contains("Corvell ends now"),
             qPrintable(said.last().text));
    QVERIFY(!shop.program->frame());

    // The data is the backup's, record for record, users too; the data as it was is a backup of its own.
    QCOMPARE(contentsOf(shop.dir.filePath("Corvell.db")).digests, backedUp.digests);
    QCOMPARE(contentsOf(shop.dir.filePath("Corvell.db")).check, QStringLiteral("ok"));
    QCOMPARE(contentsOf(shop.dir.filePath(LoginStore::kFileName)).digests, usersBackedUp.digests);
    QString before;
    for (const QString& name : backupsIn(shop.dir.filePath("backups")))
        if (backupTime(name).isValid() && shop.dir.filePath("backups/" + name) != backup)
            before = shop.dir.filePath("backups/" + name);
    QVERIFY(!before.isEmpty());
    QVERIFY2(said.last().text.contains(QFileInfo(before).fileName()), qPrintable(said.last().text));
    QCOMPARE(contentsOf(before).digests, changed.digests);
}

void TestBackupWindows::restoreKeptOffByAChangedForm()
{
    Shop shop;
    QVERIFY(shop.firstStart());
    QVERIFY(!takeBackup(shop).isEmpty());
    shop.program->frame()->findChild<QAbstractButton*>("BrowseCompany")->click();
    settle();
    QVERIFY(shop.press("BrowseCompany", "CHANGE:2"));
    QVERIFY(shop.type("UpdateCompany", "COM:ADDRESS", "12 Oak St"));
    const Contents live = contentsOf(shop.dir.filePath("Corvell.db"));
    QVERIFY(openRestore(shop));
    shop.presenter->clear();
    // Yes to the restore, then Cancel where the changed form asks to save.
    shop.presenter->answer({Reply::Yes, Reply::Cancel});
    QVERIFY(shop.press(RestoreWindow::kProcedure, "RESTORE"));
    settle();
    QCOMPARE(shop.presenter->pendingAnswers(), 0);
    QVERIFY2(shop.presenter->messages().last().text.contains("nothing was restored"),
             qPrintable(shop.presenter->messages().last().text));
    // The program goes on, the form still open and changed; the data and the backups are as they were.
    QVERIFY(!shop.program->shutDown());
    QVERIFY(shop.program->frame());
    QCOMPARE(shop.control<QLineEdit>("UpdateCompany", "COM:ADDRESS")->text().trimmed(), QStringLiteral("12 Oak St"));
    QCOMPARE(backupsIn(shop.dir.filePath("backups")).size(), 2);
    QCOMPARE(contentsOf(shop.dir.filePath("Corvell.db")).digests, live.digests);
    // A later restore is still possible.
    QVERIFY(shop.press("UpdateCompany", "OK"));
    QVERIFY(openRestore(shop));
}

void TestBackupWindows::restoreRefused_data()
{
    QTest::addColumn<bool>("otherStation");
    QTest::addColumn<QString>("reason");
    QTest::newRow("another process has the data open") << true << "has the data open";
    QTest::newRow("the backup is damaged") << false << "fails its check";
}

void TestBackupWindows::restoreRefused()
{
    QFETCH(bool, otherStation);
    QFETCH(QString, reason);
    Shop shop;
    QVERIFY(shop.firstStart());
    const QString backup = takeBackup(shop);
    QVERIFY(!backup.isEmpty());
    QProcess station;
    if (otherStation) {
        // Another workstation: a process of its own reading the data and keeping it open.
        station.start("sqlite3", {shop.dir.filePath("Corvell.db")});
        QVERIFY(station.waitForStarted());
        station.write("SELECT count(*) FROM sqlite_schema;\n");
        QVERIFY(station.waitForReadyRead(10000));
    } else {
        QFile damaged(backup);
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        damaged.write(QByteArray(100, 'x'));
        damaged.close();
    }
    const Contents live = contentsOf(shop.dir.filePath("Corvell.db"));
    QTreeWidget* list = openRestore(shop);
    QVERIFY(list);
    shop.presenter->clear();
    QVERIFY(shop.press(RestoreWindow::kProcedure, "RESTORE"));
    QCOMPARE(shop.presenter->messages().size(), 1);
    QVERIFY2(shop.presenter->messages().last().text.contains(reason), qPrintable(shop.presenter->messages().last().text));
    // Nothing closed, nothing changed, no backup taken.
    QVERIFY(shop.window(RestoreWindow::kProcedure));
    QVERIFY(!shop.program->shutDown());
    QCOMPARE(backupsIn(shop.dir.filePath("backups")).size(), 2);
    if (otherStation) {
        station.closeWriteChannel();
        QVERIFY(station.waitForFinished(10000));
    }
    QCOMPARE(contentsOf(shop.dir.filePath("Corvell.db")).digests, live.digests);
    QVERIFY(shop.press(RestoreWindow::kProcedure, "CANCEL"));
    QVERIFY(!shop.window(RestoreWindow::kProcedure));
}

QTEST_MAIN(TestBackupWindows)
#include "tst_backup_windows.moc"
