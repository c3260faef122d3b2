// Which data directory Corvell opens: --data-dir, a working directory holding
// the data, the directory remembered from the first start; and the first
// start itself, walked in its window as a person would: the proposed folder,
// another (shared) one typed, a place that cannot be used, Cancel, and a
// remembered folder that holds no data any more. A new folder is prepared
// from the installation's data, private as the data directory allows.
#include "shell/data_dir_choice.h"

#include "platform/sqlite_connection.h"
#include "tools/install/data_preparation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>

#include <functional>

using namespace corvell;

namespace {

// Returns only the permission bits, setuid, setgid and sticky included; when stat fails it returns
// 07777, which no test compares against, so a missing file makes the comparison fail.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(07777);
}

// The database file inside `dir`, under the name the program's SQLite connection opens.
QString dbIn(const QString& dir) { return QDir(dir).filePath(QString::fromLatin1(SqliteConnection::kDatabaseName)); }

// Acts on the question of where, once it shows; counts how often it showed.
class Asker : public QObject {
public:
    // Runs once for each new dialog; when left empty, the dialog is rejected instead.
    std::function<void(DataDirDialog*)> act;
    // Counts distinct dialogs, not timer ticks, so a test can check that the question was never
    // asked or was asked just once.
    int shown = 0;

    // The dialog comes up while chooseDataDir is still running and waiting for it, so the test
    // cannot reach it after the call returns. A 10 ms timer, which keeps firing inside the
    // dialog's own event loop, polls for the active modal widget instead.
    Asker()
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<DataDirDialog*>(QApplication::activeModalWidget());
            // The same dialog stays active across many ticks; without this guard `act` would run
            // every 10 ms and `shown` would keep climbing.
            if (!dialog || dialog == seen_)
                return;
            seen_ = dialog;
            ++shown;
            if (act)
                act(dialog);
            else
                dialog->reject();  // not expected: end it so the test does not hang
        });
        timer_.start();
    }

private:
    QTimer timer_;
    // The last dialog acted on, kept only to compare against; it is never dereferenced.
    QWidget* seen_ = nullptr;
};

QLineEdit* folderField(DataDirDialog* d) { return d->findChild<QLineEdit*>(QStringLiteral("dataDir")); }
// Finds the button by its visible text; it takes the first "Start" and returns null when there is
// none.
QPushButton* startButton(DataDirDialog* d)
{
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Start"))
            return b;
    return nullptr;
}
// Select-all followed by Backspace empties the field, so an empty `path` leaves the field blank.
// Typing through key events lets the dialog react as it would to a person.
void typeFolder(DataDirDialog* d, const QString& path)
{
    folderField(d)->selectAll();
    QTest::keyClick(folderField(d), Qt::Key_Backspace);
    QTest::keyClicks(folderField(d), path);
}

}  // namespace

class TestDataDirChoice : public QObject {
    Q_OBJECT

private slots:
    void init();
    void takenWithoutAsking_data();
    void takenWithoutAsking();
    void firstStartTakesTheProposedFolderAndRemembersIt();
    void firstStartTakesASharedFolderTyped();
    void aPlaceThatCannotBeUsedIsSaidAndAskedAgain();
    void cancelStartsNothingAndRemembersNothing();
    void aRememberedFolderWithoutDataIsAskedAgain();
    void newFolderStartsFromTheInstallationsData();

private:
    // A fresh temporary directory is made for each test; replacing the pointer removes the
    // previous one, so no prepared data or config leaks between tests.
    std::unique_ptr<QTemporaryDir> tmp_;
    DataDirPlaces places_;
    QString path(const QString& name) const { return tmp_->filePath(name); }
    // Writes the same INI key a first start would, pretending an earlier choice was made in the
    // window.
    void remember(const QString& dir)
    {
        QSettings(places_.configFile, QSettings::IniFormat).setValue(QStringLiteral("DataDirectory"), dir);
    }
};

// Runs before every test function and every data row. The template folder points nowhere, so new
// folders are prepared without installation data, except in the last test.
void TestDataDirChoice::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    QVERIFY(QDir().mkpath(path(QStringLiteral("work"))));
    places_.commandLine.clear();
    places_.workingDir = path(QStringLiteral("work"));
    places_.configFile = path(QStringLiteral("config/Corvell/Corvell.conf"));
    places_.proposed = path(QStringLiteral("share/Corvell"));
    places_.templateDir = path(QStringLiteral("no-installation"));
}

// The expected order is --data-dir, then a working directory holding data, then the remembered
// one. In the third row, work holds data and "kept" is remembered, so the result is "work".
void TestDataDirChoice::takenWithoutAsking_data()
{
    QTest::addColumn<bool>("commandLine");
    QTest::addColumn<bool>("workingDirHolds");
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--data-dir, new: prepared") << true << false << false << "given";
    QTest::newRow("--data-dir over a working dir with data and a remembered one") << true << true << true << "given";
    QTest::newRow("working dir with data over the remembered one") << false << true << true << "work";
    QTest::newRow("the remembered one") << false << false << true << "kept";
}

void TestDataDirChoice::takenWithoutAsking()
{
    QFETCH(bool, commandLine);
    QFETCH(bool, workingDirHolds);
    QFETCH(bool, remembered);
    QFETCH(QString, expected);
    QString why;
    // "kept" is prepared in every row, but only counts when it is remembered. In the first row,
    // "given" does not exist yet, so chooseDataDir must prepare it itself.
    QVERIFY2(prepareDataDirectory(path(QStringLiteral("kept")), &why), qPrintable(why));
    if (remembered)
        remember(path(QStringLiteral("kept")));
    if (workingDirHolds)
        QVERIFY2(prepareDataDirectory(places_.workingDir, &why), qPrintable(why));
    if (commandLine)
        places_.commandLine = path(QStringLiteral("given"));
    // Present only to catch an unexpected dialog; `shown` must stay 0.
    Asker asker;
    QCOMPARE(chooseDataDir(places_, &why), path(expected));
    QCOMPARE(asker.shown, 0);
    QVERIFY(why.isEmpty());
    QVERIFY(holdsData(path(expected)));
    QCOMPARE(modeOf(dbIn(path(expected))), mode_t(0600));
    // Only a choice made in the window is remembered.
    QCOMPARE(rememberedDataDir(places_.configFile), remembered ? path(QStringLiteral("kept")) : QString());
}

void TestDataDirChoice::firstStartTakesTheProposedFolderAndRemembersIt()
{
    Asker asker;
    QString proposed;
    asker.act = [&](DataDirDialog* d) {
        proposed = folderField(d)->text();
        // Pressing Start without typing accepts the folder as proposed.
        QTest::mouseClick(startButton(d), Qt::LeftButton);
    };
    QString why;
    QCOMPARE(chooseDataDir(places_, &why), places_.proposed);
    QCOMPARE(asker.shown, 1);
    QCOMPARE(proposed, places_.proposed);
    QVERIFY(holdsData(places_.proposed));
    // A folder the program creates itself gets 0700.
    QCOMPARE(modeOf(places_.proposed), mode_t(0700));  // the user's own folder
    QCOMPARE(modeOf(dbIn(places_.proposed)), mode_t(0600));
    QCOMPARE(rememberedDataDir(places_.configFile), places_.proposed);

    // The next start, from anywhere without data, opens it without asking.
    QCOMPARE(chooseDataDir(places_, &why), places_.proposed);
    // `shown` is still 1: the working directory holds no data, and the remembered folder now does,
    // so no question is asked.
    QCOMPARE(asker.shown, 1);
}

void TestDataDirChoice::firstStartTakesASharedFolderTyped()
{
    const QString shared = path(QStringLiteral("shared/Corvell"));
    QVERIFY(QDir().mkpath(shared));
    // A group-writable folder with setgid set. The database made in it must keep group read and
    // write and drop everything for others, giving 0660.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 02770) == 0);  // the shop's group writes here
    Asker asker;
    asker.act = [&](DataDirDialog* d) {
        typeFolder(d, shared);
        QTest::mouseClick(startButton(d), Qt::LeftButton);
    };
    QString why;
    QCOMPARE(chooseDataDir(places_, &why), shared);
    QVERIFY(holdsData(shared));
    // Typing another folder means the proposed one is never created.
    QVERIFY(!QFileInfo::exists(places_.proposed));
    // Everyone of the group may work with the data; nobody else can read it.
    QCOMPARE(modeOf(dbIn(shared)), mode_t(0660));
    QCOMPARE(rememberedDataDir(places_.configFile), shared);
}

void TestDataDirChoice::aPlaceThatCannotBeUsedIsSaidAndAskedAgain()
{
    QFile blocker(path(QStringLiteral("a-file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString good = path(QStringLiteral("second try"));
    QStringList problems;
    Asker asker;
    asker.act = [&](DataDirDialog* d) {
        auto* problem = d->findChild<QLabel*>(QStringLiteral("problem"));
        // Three bad entries in one dialog: a folder under a regular file, a relative path, and an
        // empty name. Each must leave the dialog open.
        for (const QString& attempt : {path(QStringLiteral("a-file/Corvell")), QStringLiteral("relative/Corvell"),
                                       QString()}) {
            typeFolder(d, attempt);
            QTest::mouseClick(startButton(d), Qt::LeftButton);
            QVERIFY(d->isVisible());
            // An empty string is recorded when the problem label is hidden, so a silent refusal
            // fails the checks below.
            problems << (problem->isVisible() ? problem->text() : QString());
        }
        typeFolder(d, good);
        QTest::mouseClick(startButton(d), Qt::LeftButton);
    };
    QString why;
    QCOMPARE(chooseDataDir(places_, &why), good);
    QCOMPARE(problems.size(), 3);
    QVERIFY2(problems[0].contains(path(QStringLiteral("a-file/Corvell"))), qPrintable(problems[0]));
    QVERIFY2(problems[1].contains(QLatin1String("whole path")), qPrintable(problems[1]));
    QVERIFY2(!problems[2].isEmpty(), "an empty folder name is refused");
    // The relative path must not be created relative to the working directory.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("work/relative"))));
    QCOMPARE(rememberedDataDir(places_.configFile), good);
}

void TestDataDirChoice::cancelStartsNothingAndRemembersNothing()
{
    Asker asker;
    asker.act = [](DataDirDialog* d) {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Cancel"))
                QTest::mouseClick(b, Qt::LeftButton);
    };
    // Set beforehand to check that a cancel clears the reason rather than leaving old text in it.
    QString why = QStringLiteral("stale");
    QCOMPARE(chooseDataDir(places_, &why), QString());
    QCOMPARE(asker.shown, 1);
    QVERIFY(why.isEmpty());
    QVERIFY(!QFileInfo::exists(places_.proposed));
    // Not even the config file is written when the user cancels.
    QVERIFY(!QFileInfo::exists(places_.configFile));
}

void TestDataDirChoice::aRememberedFolderWithoutDataIsAskedAgain()
{
    // A shared folder chosen before, not reachable now: its mount point is empty.
    const QString share = path(QStringLiteral("mnt/shop"));
    QVERIFY(QDir().mkpath(share));
    remember(share);
    QString shownText;
    QString proposed;
    Asker asker;
    asker.act = [&](DataDirDialog* d) {
        for (QLabel* label : d->findChildren<QLabel*>())
            shownText += label->text();
        proposed = folderField(d)->text();
        // Rejecting here shows that an unreachable share is never quietly replaced by a new, empty
        // data set.
        d->reject();
    };
    QString why;
    QCOMPARE(chooseDataDir(places_, &why), QString());
    // The field is filled with the remembered folder, not the usual proposal.
    QCOMPARE(proposed, share);
    QVERIFY2(shownText.contains(share) && shownText.contains(QLatin1String("holds no Corvell data")),
             qPrintable(shownText));
    QVERIFY(!holdsData(share));  // never a new, empty data set unasked
    // The remembered entry survives the cancel, so the next start asks about the same folder
    // again.
    QCOMPARE(rememberedDataDir(places_.configFile), share);
}

void TestDataDirChoice::newFolderStartsFromTheInstallationsData()
{
    // An installation's data: a prepared database, with a mark to know it by, and a file beside it.
    QString why;
    places_.templateDir = path(QStringLiteral("usr/share/corvell/data"));
    QVERIFY2(prepareDataDirectory(places_.templateDir, &why), qPrintable(why));
    {
        QFile notes(QDir(places_.templateDir).filePath(QStringLiteral("Shipped.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("as shipped\n");
    }
    // The shipped database is made world-readable, as an installed file would be, so the check
    // below shows that the copy is still tightened to 0600.
    QVERIFY(::chmod(QFile::encodeName(dbIn(places_.templateDir)).constData(), 0644) == 0);  // as installed
    const QByteArray shipped = [&] {
        QFile f(dbIn(places_.templateDir));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!shipped.isEmpty());

    places_.commandLine = path(QStringLiteral("new"));
    QCOMPARE(chooseDataDir(places_, &why), places_.commandLine);
    QFile copied(dbIn(places_.commandLine));
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), shipped);
    QCOMPARE(modeOf(dbIn(places_.commandLine)), mode_t(0600));
    QFile notes(QDir(places_.commandLine).filePath(QStringLiteral("Shipped.txt")));
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("as shipped\n"));
    // Files beside the database are copied too, and they are made private as well.
    QCOMPARE(modeOf(notes.fileName()), mode_t(0600));
}

// QTEST_MAIN creates the QApplication that the dialog and the Asker's timer need.
QTEST_MAIN(TestDataDirChoice)
#include "tst_data_dir_choice.moc"
