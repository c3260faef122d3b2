// RuntimeFilemanager over the real declarations: the file list and its tags,
// the bad-file marker, Info and Create on missing files, Build and Pack with
// exclusive access on a worker thread (refused while another context holds
// the file, Cancel leaving the keys as they were), Fix's command line as an
// argument list, and the text import file passed over by every action.
#include "shell/maintenance/datafix_command.h"
#include "shell/maintenance/file_list.h"
#include "shell/maintenance/runtime_file_manager.h"

#include "dictionary/declarations.h"
#include "dictionary/relation_declarations.h"
#include "platform/sql_text.h"
#include "platform/storage_open.h"
#include "platform/upgrade_service.h"
#include "tests/dictionary/reservation_scene.h"
#include "tests/support/engine_sql.h"
#include "tests/support/test_data_dir.h"
#include "tests/support/window_scene.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>


using namespace corvell;
using namespace corvell::test;

// Registers the Action enum with the meta-type system so that
// importFileTaggedAloneIsLeftAlone_data can use it as a QTest data column through
// addColumn<RuntimeFilemanager::Action>.
Q_DECLARE_METATYPE(corvell::RuntimeFilemanager::Action)

namespace {

// Builds one catalog that holds every record declaration and every relation declaration, with the
// records declared first; each Scene is built over a new catalog from here.
Catalog dictionary()
{
    Catalog c;
    declareRecords(c);
    declareRelations(c);
    return c;
}

// Lists the seven buttons that act on tagged rows. TAGALL, UNTAGALL and DONE are left out because
// the test presses them with nothing tagged.
const QStringList kActionButtons{"BUILD", "PACK", "RELEASE", "FIX", "FRESHEN", "INFO", "CREATE"};

// Holds one call of the maintenance tools' launch hook: the command that would have run and the
// directory it would have run in. The FIX tests read these instead of starting a process.
struct Launch {
    DataFixCommand command;
    QString workingDir;
};

// Sets up a window scene over the full dictionary, with an upgrade service that knows every file.
// It registers the file manager procedure so that starting it builds a window with stub
// maintenance tools.
struct Scene : WindowScene {
    Scene() : WindowScene(dictionary())
    {
        Status s;
        // The service works on serviceData's connection. That member is ready here because
        // in-class member initialisers run before the constructor body. The Status filled in by
        // connection() is not looked at.
        upgrade = std::make_unique<UpgradeService>(*serviceData.connection(&s));
        // Declares each file layout to the upgrade service with its prefix, label and declared
        // version, and discards the per-file result.
        for (const LayoutPtr& layout : catalog.files())
            (void)upgrade->declareFile(layout, layout->decl().prefix, layout->label(), layout->decl().version);
        // The factory runs on every start of the procedure and gives each new window its own
        // tools. Those tools point at this scene's upgrade service and reporter, so the scene must
        // outlive the windows.
        registry.add(RuntimeFilemanager::kProcedure, [this](ExecutionContext& context) {
            MaintenanceTools tools;
            tools.upgrade = upgrade.get();
            tools.reporter = &reporter;
            // fixMakesTheExampleAndStartsTheRepair expects the program path to be this directory
            // followed by datafix.
            tools.programDir = QStringLiteral("/opt/corvell/bin");
            // Only records the command and its directory, then returns true. No process is
            // started, and the window takes the launch as having succeeded.
            tools.launch = [this](const DataFixCommand& command, const QString& dir) {
                launches.append({command, dir});
                return true;
            };
            return makeRuntimeFilemanager(context, std::move(tools));
        });
    }
    // Resets the service in the destructor body, which runs before any member or the base scene is
    // destroyed. The service therefore never outlives the serviceData connection it was built on.
    ~Scene() { upgrade.reset(); }

    // Adds `n` records to `label` through a connection that is closed again, so
    // that nobody holds the file afterwards.
    void addRecords(const QString& label, int n)
    {
        // Uses a reporter sink and data context that belong to this call alone. They are destroyed
        // on return, which is what leaves the file unheld.
        ContextReporter sink{reporter};
        DataContext data(catalog, dir.path(), sink);
        Status s;
        StorageConnection* c = data.connection(&s);
        const RecordLayout& layout = *catalog.find(label);
        // A QVERIFY failure inside this helper returns only from the helper. The calling test goes
        // on, and the failure is still recorded.
        QVERIFY(c->createTable(layout).ok());
        // One buffer is reused for every record. The loop below sets each non-group field on each
        // pass, so no value carries over from the previous record.
        RecordBuffer b(catalog.find(label));
        for (int i = 1; i <= n; ++i) {
            // Every value differs from record to record, so unique keys hold.
            for (int f = 0; f < layout.fieldCount(); ++f) {
                const FieldDecl& d = layout.field(f);
                // Text fields get the record's number as a string, so record 7 stores "7". Byte
                // fields get i % 250, which keeps them in 0..249, and Decimal fields get i % 1000.
                // Group fields are skipped, and every other type gets i itself.
                if (d.type == FieldType::String || d.type == FieldType::CString)
                    QVERIFY(b.setValue(d.name, QString::number(i)));
                else if (d.type == FieldType::Byte)
                    QVERIFY(b.setValue(d.name, i % 250));
                else if (d.type != FieldType::Group)
                    QVERIFY(b.setValue(d.name, d.type == FieldType::Decimal ? i % 1000 : i));
            }
            // The insert fills in the new row's reference, which this helper does not use.
            RowRef ref;
            QVERIFY(c->insert(layout, b, &ref).ok());
        }
    }

    // Runs `sql` straight on the database, as a tool from outside would.
    void rawSql(const QString& sql)
    {
        Status s;
        // Opens the storage directly instead of through a DataContext, so no catalog or reporter
        // is involved. The connection closes when the unique_ptr goes out of scope at the end of
        // the function.
        std::unique_ptr<StorageConnection> c = openStorage(dir.path(), &s);
        QVERIFY2(c, qPrintable(s.text()));
        // On failure, the Status text from the engine becomes the test's failure message.
        s = execRaw(*c, sql);
        QVERIFY2(s.ok(), qPrintable(s.text()));
    }

    // Whether the keys of `label` are as declared, seen by a fresh connection.
    bool keysSound(const QString& label)
    {
        ContextReporter sink{reporter};
        // A new context is used so that nothing cached by serviceData or by a window hides what is
        // really on disk. checkKeys compares the stored keys with the declared layout.
        DataContext data(catalog, dir.path(), sink);
        Status s;
        return data.connection(&s)->checkKeys(*catalog.find(label)).ok();
    }

    // Starts the procedure through the workspace and lets queued work run so the window exists. It
    // returns null if no window of that procedure is open or if the window is of some other class.
    RuntimeFilemanager* open()
    {
        workspace->start(RuntimeFilemanager::kProcedure);
        settle();
        return qobject_cast<RuntimeFilemanager*>(window(RuntimeFilemanager::kProcedure));
    }
    QPushButton* button(const QString& name) const { return control<QPushButton>(RuntimeFilemanager::kProcedure, name); }
    // LISTQUEUE is the browse control that shows the file rows.
    BrowseView* list() const { return control<BrowseView>(RuntimeFilemanager::kProcedure, "LISTQUEUE"); }
    // toggle flips a row's tag, so this tags the labels only when they start untagged.
    // buildRepairsKeysAndCancelLeavesThem calls toggle a second time to untag a row.
    void tagOnly(RuntimeFilemanager* w, const QStringList& labels)
    {
        for (const QString& label : labels)
            w->toggle(w->rowOf(label));
    }
    // Returns a reference into the window's row list, looked up by label, so the caller sees the
    // row's current fields after an action has run.
    const FileRow& row(RuntimeFilemanager* w, const QString& label) const { return w->rows()[w->rowOf(label)]; }

    // Must be declared before serviceData. Members are initialised in declaration order, and
    // serviceData takes this sink when it is constructed.
    ContextReporter serviceSink{reporter};
    DataContext serviceData{catalog, dir.path(), serviceSink};
    std::unique_ptr<UpgradeService> upgrade;
    // The launch hook appends to this list in call order, so the first entry is the first file for
    // which FIX launched.
    QList<Launch> launches;
};

}  // namespace

class TestMaintenance : public QObject {
    Q_OBJECT
private slots:
    void listsEveryFileOnceSortedByLabel();
    void actionsNeedATaggedRow();
    void badFileMarkerIsClearedWhateverTheAnswer_data();
    void badFileMarkerIsClearedWhateverTheAnswer();
    void infoAndCreateOnMissingFiles();
    void buildRefusedWhileAnotherContextHoldsTheFile();
    void buildRepairsKeysAndCancelLeavesThem();
    void packKeepsRecords();
    void releaseGivesBackWhatEndedSessionsLeft();
    void fixCommandLine_data();
    void fixCommandLine();
    void fixMakesTheExampleAndStartsTheRepair();
    void fixOnTheServerChecksAndRebuildsTheKeys();
    void importFileTaggedAloneIsLeftAlone_data();
    void importFileTaggedAloneIsLeftAlone();
    void fullUpgradeRunsByItself();
};

// The rows are the catalog's files that are not aliases, plus RRIMPORTASCII. The row order is
// compared against a byte-wise sort of their UTF-8 labels, in which uppercase letters come before
// lowercase.
void TestMaintenance::listsEveryFileOnceSortedByLabel()
{
    Scene s;
    RuntimeFilemanager* w = s.open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Runtime File Manager"));
    QStringList labels, expected;
    for (const FileRow& r : w->rows())
        labels << r.fileDesc;
    for (const LayoutPtr& l : s.catalog.files())
        if (l->decl().aliasOf.isEmpty())
            expected << l->label();
    expected << "RRIMPORTASCII";
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QCOMPARE(labels, expected);
    // The import entry is not in the catalog. It appears with the ASCII driver and no layout
    // pointer.
    const FileRow& import = s.row(w, "RRIMPORTASCII");
    QCOMPARE(import.driver, QStringLiteral("ASCII"));
    QVERIFY(!import.file);
    QCOMPARE(s.row(w, "Invoice").driver, QStringLiteral("KEYFILE"));
    // No record count has been read before any action runs, so the row shows "?".
    QCOMPARE(s.row(w, "Invoice").fileRecords, QStringLiteral("?"));
    // The tester checks the list model's consistency for as long as it lives, which is to the end
    // of this test, and reports any breach through QtTest.
    QAbstractItemModelTester tester(s.list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList headers;
    for (int c = 0; c < s.list()->model()->columnCount(); ++c)
        headers << s.list()->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"", "File", "Records", "Disk name"}));
    // The list scrolls through every file a screenful at a time.
    QVERIFY(s.list()->model()->rowCount() < w->rows().size());
    s.list()->setFocus();
    QTest::keyClick(s.list(), Qt::Key_End);
    QCOMPARE(w->list().current(), int(w->rows().size()) - 1);
    const QAbstractItemModel* m = s.list()->model();
    QCOMPARE(m->index(m->rowCount() - 1, 1).data().toString(), w->rows().last().fileDesc);
    // Every control in tab order needs an accessible name. On failure, the control's object name
    // is printed.
    for (QWidget* c : w->controls().inOrder)
        QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));
}

void TestMaintenance::actionsNeedATaggedRow()
{
    Scene s;
    RuntimeFilemanager* w = s.open();
    // Reads the enabled state of each action button, in the order of kActionButtons, so one
    // comparison covers all seven.
    const auto enabled = [&] {
        QList<bool> on;
        for (const QString& b : kActionButtons)
            on << s.button(b)->isEnabled();
        return on;
    };
    const QList<bool> none(kActionButtons.size(), false), all(kActionButtons.size(), true);
    QCOMPARE(enabled(), none);
    // A double-click tags the row and shows the tick; Enter on it untags it.
    QVERIFY(doubleClickRow(s.list(), 2));
    QCOMPARE(enabled(), all);
    QVERIFY(w->rows()[2].tagged);
    QCOMPARE(w->rows()[2].tagIcon, 1);
    QVERIFY(!s.list()->model()->index(2, 0).data(Qt::DecorationRole).isNull());
    s.list()->setFocus();
    QTest::keyClick(s.list(), Qt::Key_Return);
    QVERIFY(!w->rows()[2].tagged);
    QVERIFY(s.list()->model()->index(2, 0).data(Qt::DecorationRole).isNull());
    QCOMPARE(enabled(), none);
    QVERIFY(click(s.button("TAGALL")));
    // TAGALL sets both tagged and tag on every row, and UNTAGALL clears both of them.
    QVERIFY(std::all_of(w->rows().cbegin(), w->rows().cend(), [](const FileRow& r) { return r.tagged && r.tag; }));
    QCOMPARE(enabled(), all);
    QVERIFY(click(s.button("UNTAGALL")));
    QVERIFY(std::none_of(w->rows().cbegin(), w->rows().cend(), [](const FileRow& r) { return r.tagged || r.tag; }));
    QCOMPARE(enabled(), none);
    QVERIFY(s.presenter->messages().isEmpty());
    // Done closes the window and keeps its place.
    QVERIFY(click(s.button("DONE")));
    settle();
    QVERIFY(!s.window(RuntimeFilemanager::kProcedure));
    // Closing through DONE stores the window's position in the settings under its procedure name.
    QVERIFY(!s.settings->value("RuntimeFilemanager", "XPos").isEmpty());
}

void TestMaintenance::badFileMarkerIsClearedWhateverTheAnswer_data()
{
    // Each row gives the scripted reply to the warning and the number of messages expected. Only
    // Yes adds the second message, the one that points to the FIX button.
    QTest::addColumn<Reply>("answer");
    QTest::addColumn<int>("messages");
    QTest::newRow("yes: told where Fix is") << Reply::Yes << 2;
    QTest::newRow("no") << Reply::No << 1;
}

void TestMaintenance::badFileMarkerIsClearedWhateverTheAnswer()
{
    QFETCH(Reply, answer);
    QFETCH(int, messages);
    Scene s;
    SettingsStore profile(s.upgrade->profilePath());
    // The stored name has trailing blanks, and the warning shows it trimmed to InvItem.
    QVERIFY(profile.setValue(UpgradeService::kAppName, UpgradeService::kBadFileEntry, "InvItem   "));
    profile.close();
    // Queues the reply before opening the window, because the question is asked while the window
    // starts.
    s.presenter->answer({answer});
    RuntimeFilemanager* w = s.open();
    QVERIFY(w);
    const QList<ShownMessage> shown = s.presenter->messages();
    QCOMPARE(shown.size(), messages);
    QCOMPARE(shown[0].title, QStringLiteral("Warning"));
    QCOMPARE(shown[0].text, QStringLiteral("Warning : The program may have crashed attempting to open the file InvItem. "
                                           "Do you wish to have the program attempt to fix the file ? "));
    QCOMPARE(shown[0].buttons, Buttons(Button::Yes | Button::No));
    QCOMPARE(shown[0].defaultButton, Button::Yes);
    if (messages == 2)
        QCOMPARE(shown[1].text, QStringLiteral("Select the InvItem file from the list, and then click on the FIX button."));
    // Nothing is tagged or run for the user, and the next start asks nothing.
    QVERIFY(std::none_of(w->rows().cbegin(), w->rows().cend(), [](const FileRow& r) { return r.tagged; }));
    Status st;
    // A new service reading the profile finds no bad file. So the marker is gone after either
    // answer, and the next start asks nothing.
    QCOMPARE(UpgradeService(*s.serviceData.connection(&st)).badFile(), QString());
}

void TestMaintenance::infoAndCreateOnMissingFiles()
{
    Scene s;
    s.addRecords("Company", 3);
    RuntimeFilemanager* w = s.open();
    // Both rows are tagged. Sorted by label, Company comes first.
    s.tagOnly(w, {"Customer", "Company"});  // Company comes first: the batch goes on past Customer's error
    QVERIFY(click(s.button("INFO")));
    // Right after the click the batch is still running and its progress window is up, so the work
    // happens after the click returns. QTRY_VERIFY then waits for it to finish.
    QVERIFY(w->batchRunning());
    QVERIFY(w->progressWindow());
    QCOMPARE(w->progressWindow()->windowTitle(), QStringLiteral("Progress..."));
    QTRY_VERIFY(!w->batchRunning());
    QCOMPARE(s.row(w, "Customer").fileRecords, QStringLiteral("?"));
    // The missing table is reported in the disk-name column, and its count stays "?".
    QCOMPARE(s.row(w, "Customer").diskName, QStringLiteral("Error 2 : File Not Found"));
    QCOMPARE(s.row(w, "Company").fileRecords, QStringLiteral("3"));
    QCOMPARE(s.row(w, "Company").diskName, QStringLiteral("COMPANY.dat"));
    QVERIFY(s.presenter->messages().isEmpty());
    // Info leaves a missing file missing; Create makes it.
    bool exists = true;
    Status st;
    // Reads through serviceData to confirm that Info did not create the table.
    QVERIFY(s.serviceData.connection(&st)->tableExists(*s.catalog.find(u"Customer"), &exists).ok());
    QVERIFY(!exists);
    // Create runs over both tagged rows. Company, which already exists, keeps its 3 records.
    QVERIFY(click(s.button("CREATE")));
    QTRY_VERIFY(!w->batchRunning());
    QCOMPARE(s.row(w, "Customer").fileRecords, QStringLiteral("0"));
    QCOMPARE(s.row(w, "Customer").diskName, QStringLiteral("Customer.dat"));
    QCOMPARE(s.row(w, "Company").fileRecords, QStringLiteral("3"));
    QVERIFY(s.serviceData.connection(&st)->tableExists(*s.catalog.find(u"Customer"), &exists).ok());
    QVERIFY(exists);
    // The tags stay as they were.
    QVERIFY(s.row(w, "Customer").tagged && s.row(w, "Company").tagged);
}

void TestMaintenance::buildRefusedWhileAnotherContextHoldsTheFile()
{
    Scene s;
    s.addRecords("Company", 2);
    s.addRecords("Employee", 4);
    // A second execution context opens Company and keeps it open. Level::Benign is the result of a
    // successful open.
    ExecutionContext& other = s.workspace->newContext();
    QCOMPARE(other.data().relation(u"Company").open(), Level::Benign);
    RuntimeFilemanager* w = s.open();
    s.tagOnly(w, {"Company", "Employee"});
    QVERIFY(click(s.button("BUILD")));
    QTRY_VERIFY(!w->batchRunning());
    const QList<ShownMessage> shown = s.presenter->messages();
    // There is a single refusal, for Company only. Employee, which nobody holds, is still built,
    // and its row shows 4.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("File Access Error"));
    QCOMPARE(shown[0].text, QStringLiteral("This option requires exclusive file access.\n"
                                           "Please ensure no other users are in the system. \n"
                                           "An error occured trying to open the file : Error File Is Already Open"));
    QCOMPARE(s.row(w, "Company").fileRecords, QStringLiteral("?"));
    QCOMPARE(s.row(w, "Employee").fileRecords, QStringLiteral("4"));  // the next file was built
    // Once the other window lets go, Build gets the file.
    other.data().relation(u"Company").close();
    s.presenter->clear();
    QVERIFY(click(s.button("BUILD")));
    QTRY_VERIFY(!w->batchRunning());
    QVERIFY(s.presenter->messages().isEmpty());
    QCOMPARE(s.row(w, "Company").fileRecords, QStringLiteral("2"));
}

void TestMaintenance::buildRepairsKeysAndCancelLeavesThem()
{
    Scene s;
    s.addRecords("Invoice", 500);
    const RecordLayout& invoice = *s.catalog.find(u"Invoice");
    s.addRecords("Payments", 20);
    // Drops Invoice's second index and Payments' first index, by their engine names, behind the
    // program's back, so that both files fail keysSound.
    s.rawSql(QStringLiteral("DROP INDEX \"%1\"").arg(sql::indexName(invoice, 1)));
    s.rawSql(QStringLiteral("DROP INDEX \"%1\"").arg(sql::indexName(*s.catalog.find(u"Payments"), 0)));
    QVERIFY(!s.keysSound("Invoice"));
    QVERIFY(!s.keysSound("Payments"));
    RuntimeFilemanager* w = s.open();
    s.tagOnly(w, {"Invoice", "Payments"});
    // Cancel pressed as the batch starts: the first rebuild stops at its first
    // report, its keys as they were; the batch goes on with the next file.
    QVERIFY(click(s.button("BUILD")));
    // Cancel is clicked before control returns to the event loop, so the cancel request is already
    // set when the first file's rebuild makes its first progress report.
    QVERIFY(click(w->progressWindow()->findChild<QPushButton*>("CANCEL")));
    QTRY_VERIFY(!w->batchRunning());
    QVERIFY(!s.keysSound("Invoice"));
    QVERIFY(s.keysSound("Payments"));
    QVERIFY(s.presenter->messages().isEmpty());
    // Cancelling leaves the records alone: the count is still 500.
    QCOMPARE(s.row(w, "Invoice").fileRecords, QStringLiteral("500"));
    // Untags Payments, whose keys are already sound, so the second Build rebuilds only Invoice.
    w->toggle(w->rowOf("Payments"));
    // Built to the end, the keys are whole again; the progress named each key on the way.
    QStringList actions;
    QVERIFY(click(s.button("BUILD")));
    auto* action = w->progressWindow()->findChild<QLineEdit*>("CURRENTACTION");
    // Records each new text of the CURRENTACTION field, skipping repeats. The connection's context
    // object is the field, so the connection ends with the progress window.
    connect(action, &QLineEdit::textChanged, action, [&](const QString& t) {
        if (actions.isEmpty() || actions.last() != t)
            actions << t;
    });
    QTRY_VERIFY(!w->batchRunning());
    QVERIFY(s.keysSound("Invoice"));
    QVERIFY(actions.contains("Building File"));
    // The progress field names each key as it is built. For Invoice that includes the last
    // declared key.
    QVERIFY(actions.contains("Key :" + invoice.decl().keys.last().name));
}

void TestMaintenance::packKeepsRecords()
{
    Scene s;
    s.addRecords("Employee", 300);
    // Deletes the rows whose _id is a multiple of 3, directly through SQL. With _id values 1 to
    // 300, that removes 100 rows, which leaves the 200 that Pack must keep with sound keys.
    s.rawSql("DELETE FROM \"EMPLOYEE.dat\" WHERE _id % 3 = 0");
    RuntimeFilemanager* w = s.open();
    s.tagOnly(w, {"Employee"});
    QVERIFY(click(s.button("PACK")));
    QTRY_VERIFY(!w->batchRunning());
    QVERIFY(s.presenter->messages().isEmpty());
    QCOMPARE(s.row(w, "Employee").fileRecords, QStringLiteral("200"));
    QVERIFY(s.keysSound("Employee"));
}

void TestMaintenance::fixCommandLine_data()
{
    QTest::addColumn<QString>("diskName");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("arguments");
    // The command-line text is: datafix, the data name, the separator passed in (two blanks here),
    // /E: with the example name, then /K /A and three trailing blanks.
    QTest::newRow("with an extension") << "Invoice.dat" << "datafix Invoice.dat  /E:Invoice.dex /K /A   "
                                       << QStringList{"Invoice.dat", "/E:Invoice.dex", "/K", "/A"};
    // With no dot in the name, .dat is added for the data file and .dex for the example file.
    QTest::newRow("without a dot: .dat added") << "CUSTOMER" << "datafix CUSTOMER.dat  /E:CUSTOMER.dex /K /A   "
                                               << QStringList{"CUSTOMER.dat", "/E:CUSTOMER.dex", "/K", "/A"};
    // Only the part after the last dot is the extension. Quillaton.v2.btl keeps .btl for the data
    // file, and its example file is Quillaton.v2.dex.
    QTest::newRow("the last dot ends the name") << "Quillaton.v2.btl"
                                                << "datafix Quillaton.v2.btl  /E:Quillaton.v2.dex /K /A   "
                                                << QStringList{"Quillaton.v2.btl", "/E:Quillaton.v2.dex", "/K", "/A"};
    // A blank in the name puts quotes around both names in the text line. The argument list
    // carries the same names without quotes.
    QTest::newRow("a blank: both names quoted") << "Old Stock.dat"
                                                << "datafix \"Old Stock.dat\"  /E:\"Old Stock.dex\" /K /A   "
                                                << QStringList{"Old Stock.dat", "/E:Old Stock.dex", "/K", "/A"};
    QTest::newRow("a blank and no dot") << "Old Stock" << "datafix \"Old Stock.dat\"  /E:\"Old Stock.dex\" /K /A   "
                                        << QStringList{"Old Stock.dat", "/E:Old Stock.dex", "/K", "/A"};
    // A name that a shell would read as commands stays one argument.
    QTest::newRow("shell characters") << "a\";rm -rf x;\".dat" << "datafix \"a\";rm -rf x;\".dat\"  /E:\"a\";rm -rf x;\".dex\" /K /A   "
                                      << QStringList{"a\";rm -rf x;\".dat", "/E:a\";rm -rf x;\".dex", "/K", "/A"};
}

void TestMaintenance::fixCommandLine()
{
    QFETCH(QString, diskName);
    QFETCH(QString, line);
    QFETCH(QStringList, arguments);
    // The text form and the list form are built from the same disk name and separator. The list
    // form also carries the program path as a separate field.
    QCOMPARE(dataFixCommandLine(diskName, "  "), line);
    const DataFixCommand command = dataFixCommand("/opt/corvell/bin/datafix", diskName, "  ");
    QCOMPARE(command.program, QStringLiteral("/opt/corvell/bin/datafix"));
    QCOMPARE(command.arguments, arguments);
}

void TestMaintenance::fixMakesTheExampleAndStartsTheRepair()
{
    // Runs only on the embedded engine. fixOnTheServerChecksAndRebuildsTheKeys covers the server
    // case.
    if (TestDataDir::serverRun())
        QSKIP("the repair utility works on embedded database files; the server's Fix is tested on its own");
    Scene s;
    s.addRecords("Vendor", 2);
    RuntimeFilemanager* w = s.open();
    s.tagOnly(w, {"Vendor", "Customer"});  // Customer has no table: no example can be made
    QVERIFY(click(s.button("FIX")));
    QTRY_VERIFY(!w->batchRunning());
    // Customer has no table, so the FIX action gives one error for it and launches nothing for it.
    // Vendor gets exactly one launch.
    QCOMPARE(s.presenter->messages().size(), 1);
    QCOMPARE(s.presenter->messages()[0].title, QStringLiteral("Error"));
    QCOMPARE(s.presenter->messages()[0].text, QStringLiteral("Not a KEYFILE file."));
    QCOMPARE(s.launches.size(), 1);
    QCOMPARE(s.launches[0].command.program, QStringLiteral("/opt/corvell/bin/datafix"));
    QCOMPARE(s.launches[0].command.arguments, (QStringList{"VENDOR.dat", "/E:VENDOR.dex", "/K", "/A"}));
    // The utility would start in the data directory, which is also where VENDOR.dex is written
    // before the launch.
    QCOMPARE(s.launches[0].workingDir, s.dir.path());
    QVERIFY(QFileInfo::exists(s.dir.filePath("VENDOR.dex")));
}

void TestMaintenance::fixOnTheServerChecksAndRebuildsTheKeys()
{
    // Runs only against the server, where FIX checks the keys itself instead of launching the
    // utility.
    if (!TestDataDir::serverRun())
        QSKIP("the server's own repair: on the embedded engine Fix starts the repair utility");
    Scene s;
    s.addRecords("Vendor", 3);
    s.addRecords("Employee", 4);
    const RecordLayout& vendor = *s.catalog.find(u"Vendor");
    s.rawSql(QStringLiteral("DROP INDEX \"%1\"").arg(sql::indexName(vendor, 0)));
    QVERIFY(!s.keysSound("Vendor"));
    RuntimeFilemanager* w = s.open();
    s.tagOnly(w, {"Vendor", "Employee", "Customer"});  // Customer has no table: passed over
    QVERIFY(click(s.button("FIX")));
    QTRY_VERIFY(!w->batchRunning());
    // Nothing is launched and no example file is written on the server.
    QVERIFY(s.launches.isEmpty());
    QVERIFY(!QFileInfo::exists(s.dir.filePath("VENDOR.dex")));
    const QList<ShownMessage> shown = s.presenter->messages();
    // There are two reports, one for each file that has a table. Customer gets none.
    QCOMPARE(shown.size(), 2);
    // In the list's order: Employee, then Vendor.
    QCOMPARE(shown[0].title, QStringLiteral("Fix"));
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("The file Employee is on the database server")), qPrintable(shown[0].text));
    QVERIFY2(shown[0].text.endsWith(QStringLiteral("The check found no damage.")), qPrintable(shown[0].text));
    QVERIFY2(shown[1].text.startsWith(QStringLiteral("The file Vendor is on the database server, where the repair "
                                                      "utility does not apply")),
             qPrintable(shown[1].text));
    QVERIFY2(shown[1].text.contains(QStringLiteral("The check found:\nThe keys differ from the file's declaration")),
             qPrintable(shown[1].text));
    // After the check, Vendor's dropped key is rebuilt and its 3 records are still there.
    QVERIFY(s.keysSound("Vendor"));
    QCOMPARE(s.row(w, "Vendor").fileRecords, QStringLiteral("3"));
}

void TestMaintenance::releaseGivesBackWhatEndedSessionsLeft()
{
    Scene s;
    long long ended = 0, running = 0;
    {
        // A session that ended with its new invoice neither saved nor cancelled.
        ContextReporter sink{s.reporter};
        // This context is destroyed at the closing brace. Its reserved invoice and 2 lines are
        // left as if the session had ended without saving or cancelling.
        DataContext gone(s.catalog, s.dir.path(), sink);
        QVERIFY(reserveInvoice(gone, 2, &ended));
    }
    // The live session shares serviceSink and stays alive to the end of the test. Its reserved
    // invoice must survive both Release runs.
    auto live = std::make_unique<DataContext>(s.catalog, s.dir.path(), s.serviceSink);
    QVERIFY(reserveInvoice(*live, 1, &running));
    // The live session's window lets go of the files between its writes.
    live->relation(u"Invoice").close();
    live->relation(u"InvItem").close();

    RuntimeFilemanager* w = s.open();
    s.tagOnly(w, {"Invoice"});
    // What would go is listed, and asked about first: No leaves it.
    s.presenter->answer({Reply::No});
    QVERIFY(click(s.button("RELEASE")));
    QTRY_VERIFY(!w->batchRunning());
    QList<ShownMessage> shown = s.presenter->messages();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].title, QStringLiteral("Release"));
    QVERIFY2(shown[0].text.contains(QStringLiteral("INV:NO %1; with 2 InvItem records (ITM:EXTENDED 30.50)").arg(ended)),
             qPrintable(shown[0].text));
    QVERIFY2(!shown[0].text.contains(QStringLiteral("INV:NO %1").arg(running)), qPrintable(shown[0].text));
    // No is the default button, so an accidental Enter releases nothing.
    QCOMPARE(shown[0].defaultButton, Button::No);
    QVERIFY2(shown[1].text.contains(QStringLiteral("Invoice: 1 record left as they are")), qPrintable(shown[1].text));
    // After No, the ended invoice's 2 lines remain, and no released-records file is written.
    QCOMPARE(countWith(*live, u"InvItem", u"ITM:INVNO", ended), 2);
    QCOMPARE(QDir(s.dir.path()).entryList({"Corvell.released-*"}), QStringList());

    // Yes: it goes, with its lines, and what went is kept beside the data.
    s.presenter->clear();
    s.presenter->answer({Reply::Yes});
    QVERIFY(click(s.button("RELEASE")));
    QTRY_VERIFY(!w->batchRunning());
    shown = s.presenter->messages();
    QCOMPARE(shown.size(), 2);
    // After Yes, only the ended invoice goes. Invoice's count drops to 1, the live invoice's
    // single line stays, and the ended invoice's lines are removed.
    QVERIFY2(shown[1].text.startsWith(QStringLiteral("1 held record released.\nInvoice: 1 record released")), qPrintable(shown[1].text));
    QCOMPARE(s.row(w, "Invoice").fileRecords, QStringLiteral("1"));
    QCOMPARE(countWith(*live, u"InvItem", u"ITM:INVNO", ended), 0);
    QCOMPARE(countWith(*live, u"InvItem", u"ITM:INVNO", running), 1);
    // Exactly one text file matching Corvell.released-*.txt appears beside the data. The final
    // message names it, and the file holds the released invoice's fields and its lines.
    const QStringList kept = QDir(s.dir.path()).entryList({"Corvell.released-*.txt"});
    QCOMPARE(kept.size(), 1);
    QVERIFY2(shown[1].text.contains(kept[0]), qPrintable(shown[1].text));
    QFile text(QDir(s.dir.path()).filePath(kept[0]));
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QByteArray record = text.readAll();
    QVERIFY2(record.contains(QStringLiteral("INV:NO: %1\n").arg(ended).toUtf8()) && record.contains("ITM:DESCRIPTION: line 2\n"),
             record.constData());
}

void TestMaintenance::importFileTaggedAloneIsLeftAlone_data()
{
    QTest::addColumn<RuntimeFilemanager::Action>("action");
    QTest::addColumn<QString>("button");
    using A = RuntimeFilemanager::Action;
    // There is one row per action button. Each row is named after its button, so a failure shows
    // which action touched the import file.
    for (const auto& [a, b] : {std::pair{A::Build, "BUILD"}, {A::Pack, "PACK"}, {A::Release, "RELEASE"},
                               {A::Fix, "FIX"}, {A::Freshen, "FRESHEN"}, {A::Info, "INFO"}, {A::Create, "CREATE"}})
        QTest::newRow(b) << a << QString(b);
}

void TestMaintenance::importFileTaggedAloneIsLeftAlone()
{
    QFETCH(QString, button);
    Scene s;
    RuntimeFilemanager* w = s.open();
    s.tagOnly(w, {"RRIMPORTASCII"});
    // Taken as a copy, not a reference, so it keeps the fields from before the action. after
    // refers into the same row list, which the action may update.
    const FileRow before = s.row(w, "RRIMPORTASCII");
    QVERIFY(click(s.button(button)));
    QTRY_VERIFY(!w->batchRunning());
    const FileRow& after = s.row(w, "RRIMPORTASCII");
    QCOMPARE(after.fileRecords, before.fileRecords);
    QCOMPARE(after.diskName, before.diskName);
    // The import row stays tagged, and nothing is shown or launched for it, whichever action ran.
    QVERIFY(after.tagged);
    QVERIFY(s.presenter->messages().isEmpty());
    QVERIFY(s.launches.isEmpty());
}

void TestMaintenance::fullUpgradeRunsByItself()
{
    Scene s;
    // A file start-up could not bring up to date: the service asks for the full upgrade.
    s.rawSql("CREATE TABLE \"PMTTYPE.dat\" (x TEXT)");
    QVERIFY(s.upgrade->fullUpgrade() != 0);
    // Started directly instead of through open(). The window does its work and closes on its own,
    // and QTRY_VERIFY waits for that.
    s.workspace->start(RuntimeFilemanager::kProcedure);
    // It tags every file, runs Info over them under the progress window and closes.
    QTRY_VERIFY(!s.window(RuntimeFilemanager::kProcedure));
    // Both the progress window and the file manager window stored their positions, so both were
    // shown and then closed.
    QVERIFY(!s.settings->value(MaintenanceProgress::kProcedure, "XPos").isEmpty());
    QVERIFY(!s.settings->value(RuntimeFilemanager::kProcedure, "XPos").isEmpty());
    QVERIFY(s.presenter->messages().isEmpty());
}

// Creates the application and runs each private slot, running the data-driven slots once per data
// row. The generated moc file is included here because the Q_OBJECT class is declared in this
// source file.
QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
