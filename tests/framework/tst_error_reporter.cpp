/*
 * Checks, through Qt Test, how message texts are filled from an ErrorContext, the contents of the
 * standard message table, and how a ContextReporter raises a numbered message through a shared
 * ErrorReporter. Each reporting test builds a Rig, queues any scripted replies, raises, and then
 * inspects what the ScriptedPresenter recorded and which exit codes the recording exit handler
 * saw. The same executable also serves as a child process: with "--raise-fatal", main raises one
 * fatal message with no presenter and the default exit path. defaultExitPathEndsProcess launches
 * that child and checks its exit code and standard error from outside.
 */
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "framework/core/message_table.h"
#include "framework/core/message_text.h"
#include "tests/support/scripted_presenter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <memory>
#include <thread>

using namespace corvell;
using corvell::test::ScriptedPresenter;

// These declarations let QTest::addColumn and QFETCH store these enum and flag types in data rows.
// Without them the _data slots would not compile.
Q_DECLARE_METATYPE(corvell::Reply)
Q_DECLARE_METATYPE(corvell::Buttons)
Q_DECLARE_METATYPE(corvell::Button)
Q_DECLARE_METATYPE(corvell::MessageIcon)
Q_DECLARE_METATYPE(corvell::MessageClass)

namespace {

// Text that the reporter appends to messages that end the program. It starts with two spaces, so
// it sits after the message's own final full stop.
const QString kFatalSuffix = QStringLiteral("  Press OK to end this application");

// One reporter with a scripted presenter and an exit path that only records.
struct Rig {
    // Each Rig owns its reporter, so no test shares state with another test.
    ErrorReporter reporter;
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    QList<int> exitCodes;
    // The handler fills this at the moment the exit path runs. The tests use it to prove that
    // presentation happened first.
    QList<qsizetype> messagesSeenAtExit;  // how many messages had been presented when the exit path ran

    Rig()
    {
        reporter.setPresenter(presenter);
        // This handler replaces the real exit, so a fatal message records its code and returns
        // instead of ending the test process.
        reporter.setExitHandler([this](int code) {
            exitCodes.append(code);
            messagesSeenAtExit.append(presenter->messages().size());
        });
    }
};

// Every field gets a distinct value, so each placeholder in a filled text can be traced back to a
// single field. The code 90 makes %ErrorText take the driver's form, "fileError (fileErrorCode)".
ErrorContext driverFailure()
{
    ErrorContext c;
    c.errorCode = 90;
    c.errorText = QStringLiteral("File System Error");
    c.fileErrorCode = QStringLiteral("SQLITE_FULL 13");
    c.fileError = QStringLiteral("database or disk is full");
    c.file = QStringLiteral("Invoice");
    c.key = QStringLiteral("INV:KEYNO");
    c.message = QStringLiteral("Invoice Number");
    c.field = QStringLiteral("INV:CSTNO");
    return c;
}

}  // namespace

// Qt Test runs each private slot as a test case, and a slot named X_data supplies the rows for
// slot X.
class TestErrorReporter : public QObject {
    Q_OBJECT
private slots:
    void fillText_data();
    void fillText();
    void errorText_data();
    void errorText();
    void valuesShownAsTheyAre();
    void tableEntries_data();
    void tableEntries();
    void everyTextFillsCompletely();
    void classes_data();
    void classes();
    void explicitButtons_data();
    void explicitButtons();
    void unknownNumber();
    void parameterGoesIntoContext();
    void procedureStack();
    void contextsAreIndependent();
    void contextsOnTwoThreads();
    void defaultExitPathEndsProcess();
};

// Each text is filled against driverFailure(), with "UpdateInvoice" as the procedure.
void TestErrorReporter::fillText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Longer names win over their prefixes: %FileErrorCode and %FileError are not read as %File
    // followed by leftover letters.
    QTest::newRow("file names") << "%FileErrorCode|%FileError|%File"
                                << "SQLITE_FULL 13\ndatabase or disk is full\nInvoice";
    QTest::newRow("file then text") << "%File%FileError" << "Invoicedatabase or disk is full";
    // Placeholder names match in any letter case.
    QTest::newRow("any case") << "%file %FILE %fIlEeRrOr %KEY %field"
                              << "Invoice Invoice database or disk is full INV:KEYNO INV:CSTNO";
    // %Error gives errorText unchanged, while %ErrorText gives the code-dependent form.
    QTest::newRow("error family") << "%ErrorCode/%ErrorText/%Error"
                                  << "90/database or disk is full (SQLITE_FULL 13)/File System Error";
    QTest::newRow("message and procedure") << "%Message in %Procedure" << "Invoice Number in UpdateInvoice";
    // A name still matches when letters follow it, and those letters are kept: "%Fields" becomes
    // the field value followed by "s".
    QTest::newRow("name followed by letters") << "%Fields %Keys" << "INV:CSTNOs INV:KEYNOs";
    // Unknown names and a lone "%" pass through untouched.
    QTest::newRow("unknown and bare percent") << "%Nothing at 100% %" << "%Nothing at 100% %";
    // Every "|" becomes a newline, including leading, trailing and doubled ones.
    QTest::newRow("line breaks") << "|a||b|" << "\na\n\nb\n";
}

void TestErrorReporter::fillText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(fillMessageText(text, driverFailure(), QStringLiteral("UpdateInvoice")), expected);
}

void TestErrorReporter::errorText_data()
{
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("expected");
    // Only codes 90 and 100 take the driver's text and code. Every other code, including 0 and 91,
    // gives "errorText (errorCode)".
    QTest::newRow("90: the driver's") << 90 << "database or disk is full (SQLITE_FULL 13)";
    QTest::newRow("100: the driver's") << 100 << "database or disk is full (SQLITE_FULL 13)";
    QTest::newRow("2: the runtime's") << 2 << "File Not Found (2)";
    QTest::newRow("91: the runtime's") << 91 << "File Not Found (91)";
    QTest::newRow("0: the runtime's") << 0 << "File Not Found (0)";
}

void TestErrorReporter::errorText()
{
    QFETCH(int, errorCode);
    QFETCH(QString, expected);
    ErrorContext c = driverFailure();
    c.errorCode = errorCode;
    // This errorText differs from the driver text, so each row shows which of the two branches was
    // taken.
    c.errorText = QStringLiteral("File Not Found");
    QCOMPARE(fillMessageText(u"%ErrorText", c, QString()), expected);
}

// A value is shown as it is, never filled again nor split into lines.
void TestErrorReporter::valuesShownAsTheyAre()
{
    ErrorContext c;
    c.file = QStringLiteral("%Key|%Message");
    c.key = QStringLiteral("KEY");
    c.message = QStringLiteral("100%Field");
    // "%Key" in the file value is not replaced by "KEY", and its "|" stays a "|".
    QCOMPARE(fillMessageText(u"%File / %Message", c, QString()), QStringLiteral("%Key|%Message / 100%Field"));
}

void TestErrorReporter::tableEntries_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<MessageClass>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // Each row gives an entry's class, its title and its raw, unfilled text.
    QTest::newRow("1") << 1 << MessageClass::Notice << "Record Retrieval Error"
                       << "Error: (%ErrorText) attempting to access a record from the %File file.  Returning to "
                          "previous window.";
    QTest::newRow("4") << 4 << MessageClass::Notice << "Record Insert Error"
                       << "An error was experienced during the creation of a record.|File: %File|Error: %ErrorText.";
    QTest::newRow("6") << 6 << MessageClass::Notice << "File Access Error"
                       << "File %File could not be closed.  Error: %ErrorText.";
    QTest::newRow("9") << 9 << MessageClass::Notice << "Record Retrieval Error"
                       << "This record was changed or deleted by another station.|Error: (%ErrorText) attempting to "
                          "access a record from the %File file.";
    QTest::newRow("17") << 17 << MessageClass::Notice << "Value Error"
                        << "The value of %Field must be in the list : %Message.";
    QTest::newRow("26") << 26 << MessageClass::Fatal << "File Access Error"
                        << "File %File could not be opened.  Error: %ErrorText.";
    QTest::newRow("35") << 35 << MessageClass::Question << "Auto Increment Error"
                        << "Attempts to automatically number this record have failed.|File: %File|Key: %Key|Error: "
                           "%ErrorText.|Try Again?";
    QTest::newRow("38") << 38 << MessageClass::Question << "Save Record"
                        << "Do you want to save the changes to this record?";
    QTest::newRow("42") << 42 << MessageClass::ProgramError << "File Usage Error"
                        << "Attempt to use file (%File) before it was opened";
    QTest::newRow("51") << 51 << MessageClass::Fatal << "WMF Parser Error" << "Cannot find %Field id. Parsing %File.";
}

void TestErrorReporter::tableEntries()
{
    QFETCH(int, number);
    QFETCH(MessageClass, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // A null result means there is no entry for that number, so the QVERIFY must run before any
    // dereference.
    const StandardMessage* m = findStandardMessage(number);
    QVERIFY(m);
    QCOMPARE(m->number, number);
    QCOMPARE(m->kind, kind);
    // Titles and texts are stored as Latin-1 character data.
    QCOMPARE(QString::fromLatin1(m->title), title);
    QCOMPARE(QString::fromLatin1(m->text), text);
}

// A misspelt placeholder or a stray "|" in the table would reach the user as is.
void TestErrorReporter::everyTextFillsCompletely()
{
    // The 46 standard messages, the report preview's two (60 and 61), an entry's refusal (62),
    // a task refused (70) and a list's export (71).
    QCOMPARE(qsizetype(standardMessages().size()), qsizetype(51));
    for (const StandardMessage& m : standardMessages()) {
        // An empty context turns every known placeholder into an empty string. Any "%" left over
        // therefore points to a name the filler does not recognise, and the failure message
        // carries the entry number.
        const QString filled = fillMessageText(QString::fromLatin1(m.text), ErrorContext(), QString());
        QVERIFY2(!filled.contains(u'%'), qPrintable(QString::number(m.number)));
        QVERIFY2(!filled.contains(u'|'), qPrintable(QString::number(m.number)));
    }
    // These numbers are gaps in the table, and 0 is also absent.
    for (int missing : {0, 32, 44, 47, 52, 53})
        QVERIFY(!findStandardMessage(missing));
}

void TestErrorReporter::classes_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QList<Reply>>("script");
    QTest::addColumn<MessageIcon>("icon");
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Button>("defaultButton");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QString>("text");

    // For each class, a row gives the icon, buttons and default button the reporter chooses, the
    // reply, and whether the exit path runs.
    const Buttons yesNo = Button::Yes | Button::No;
    // With nothing scripted, the reply equals the default button's reply, here Yes.
    QTest::newRow("question, default") << 40 << QList<Reply>() << MessageIcon::Exclamation << yesNo << Button::Yes
                                       << Reply::Yes << false
                                       << "The end of the file Invoice was encountered. Do you want to start again "
                                          "from the beginning?";
    QTest::newRow("question, No") << 35 << QList<Reply>{Reply::No} << MessageIcon::Exclamation << yesNo
                                  << Button::Yes << Reply::No << false
                                  << "Attempts to automatically number this record have failed.\nFile: Invoice\n"
                                     "Key: INV:KEYNO\nError: database or disk is full (SQLITE_FULL 13).\nTry Again?";
    QTest::newRow("notice") << 4 << QList<Reply>() << MessageIcon::Information << Buttons(Button::Ok) << Button::Ok
                            << Reply::Ok << false
                            << "An error was experienced during the creation of a record.\nFile: Invoice\n"
                               "Error: database or disk is full (SQLITE_FULL 13).";
    // Fatal messages show an Information icon and Ok, get kFatalSuffix, and run the exit path.
    QTest::newRow("fatal") << 26 << QList<Reply>() << MessageIcon::Information << Buttons(Button::Ok) << Button::Ok
                           << Reply::Ok << true
                           << "File Invoice could not be opened.  Error: database or disk is full (SQLITE_FULL 13)."
                              + kFatalSuffix;
    // Program errors are treated like fatal messages: the suffix is added and the exit path runs.
    QTest::newRow("program error") << 42 << QList<Reply>() << MessageIcon::Information << Buttons(Button::Ok)
                                   << Button::Ok << Reply::Ok << true
                                   << "Attempt to use file (Invoice) before it was opened" + kFatalSuffix;
}

void TestErrorReporter::classes()
{
    QFETCH(int, number);
    QFETCH(QList<Reply>, script);
    QFETCH(MessageIcon, icon);
    QFETCH(Buttons, buttons);
    QFETCH(Button, defaultButton);
    QFETCH(Reply, reply);
    QFETCH(bool, ends);
    QFETCH(QString, text);

    Rig rig;
    // Replies are queued before raise, because raise presents the message and takes its reply
    // within the call.
    for (Reply r : script)
        rig.presenter->answer({r});
    ContextReporter context(rig.reporter);
    // errorContext() returns a reference, so this assignment sets the context that later raises
    // fill from.
    context.errorContext() = driverFailure();

    // raise returns the reply chosen in the presenter.
    QCOMPARE(context.raise(number), reply);

    const QList<ShownMessage> shown = rig.presenter->messages();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].number, number);
    QCOMPARE(shown[0].title, QString::fromLatin1(findStandardMessage(number)->title));
    QCOMPARE(shown[0].text, text);
    QCOMPARE(shown[0].icon, icon);
    QCOMPARE(shown[0].buttons, buttons);
    QCOMPARE(shown[0].defaultButton, defaultButton);
    // The program ends once, and only after the user has seen the message.
    QCOMPARE(rig.exitCodes, ends ? QList<int>{ErrorReporter::kFatalExitCode} : QList<int>());
    // A count of 1 means the handler ran after the single message had been recorded.
    QCOMPARE(rig.messagesSeenAtExit, ends ? QList<qsizetype>{1} : QList<qsizetype>());
}

void TestErrorReporter::explicitButtons_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Button>("defaultButton");
    QTest::addColumn<QList<Reply>>("script");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("ends");

    // Buttons passed to raise override the ones the class would choose. These rows also show the
    // Exclamation icon in every case.
    const Buttons yesNoCancel = Button::Yes | Button::No | Button::Cancel;
    QTest::newRow("save: default Cancel") << 38 << yesNoCancel << Button::Cancel << QList<Reply>() << Reply::Cancel
                                          << false;
    QTest::newRow("save: No") << 38 << yesNoCancel << Button::Cancel << QList<Reply>{Reply::No} << Reply::No << false;
    QTest::newRow("update error: Yes") << 37 << yesNoCancel << Button::Cancel << QList<Reply>{Reply::Yes}
                                       << Reply::Yes << false;
    // A notice can be asked as a question, and its reply then follows the given default, No.
    QTest::newRow("notice asked as question") << 5 << (Button::Yes | Button::No) << Button::No << QList<Reply>()
                                              << Reply::No << false;
    // Explicit buttons do not stop a fatal entry from getting the suffix and ending the program.
    QTest::newRow("fatal still ends") << 12 << Buttons(Button::Ok | Button::Cancel) << Button::Ok << QList<Reply>()
                                      << Reply::Ok << true;
}

void TestErrorReporter::explicitButtons()
{
    QFETCH(int, number);
    QFETCH(Buttons, buttons);
    QFETCH(Button, defaultButton);
    QFETCH(QList<Reply>, script);
    QFETCH(Reply, reply);
    QFETCH(bool, ends);

    Rig rig;
    for (Reply r : script)
        rig.presenter->answer({r});
    ContextReporter context(rig.reporter);

    QCOMPARE(context.raise(number, buttons, defaultButton), reply);

    // value(0) yields a default ShownMessage when nothing was shown, so the checks below fail
    // instead of reading past the end of an empty list.
    const ShownMessage shown = rig.presenter->messages().value(0);
    QCOMPARE(shown.number, number);
    QCOMPARE(shown.icon, MessageIcon::Exclamation);
    QCOMPARE(shown.buttons, buttons);
    QCOMPARE(shown.defaultButton, defaultButton);
    // The presence of the suffix tracks whether the exit path ran.
    QCOMPARE(shown.text.endsWith(kFatalSuffix), ends);
    QCOMPARE(rig.exitCodes.size(), ends ? 1 : 0);
}

void TestErrorReporter::unknownNumber()
{
    Rig rig;
    ContextReporter context(rig.reporter);
    // A number with no table entry still presents a message and returns Ok, and it never runs the
    // exit path.
    QCOMPARE(context.raise(32), Reply::Ok);
    const ShownMessage shown = rig.presenter->messages().value(0);
    QCOMPARE(shown.number, 32);
    QCOMPARE(shown.title, QStringLiteral("Unknown Message"));
    QCOMPARE(shown.text, QStringLiteral("Message 32 is not defined."));
    QCOMPARE(shown.buttons, Buttons(Button::Ok));
    QVERIFY(rig.exitCodes.isEmpty());
}

// The parameter stays in the context, as the file manager's settings do,
// until the next message of that context sets it again.
void TestErrorReporter::parameterGoesIntoContext()
{
    Rig rig;
    ContextReporter context(rig.reporter);
    context.errorContext().field = QStringLiteral("CST:STATE");

    // The string parameter is stored into errorContext().message before the text is filled.
    context.raise(16, QStringLiteral("States"));
    QCOMPARE(context.errorContext().message, QStringLiteral("States"));
    // No parameter is given here, so %Message uses the value left by the previous raise.
    context.raise(17);
    context.raise(15, QStringLiteral("By Name"));

    const QList<ShownMessage> shown = rig.presenter->messages();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].text, QStringLiteral("The value of CST:STATE must be found in the States file."));
    QCOMPARE(shown[1].text, QStringLiteral("The value of CST:STATE must be in the list : States."));
    QCOMPARE(shown[2].text, QStringLiteral("Adding this record creates a duplicate entry for the key: By Name"));
}

// A ProcedureScope pushes its name when constructed and pops it when destroyed. procedure()
// returns the innermost name, or an empty string when no scope is open.
void TestErrorReporter::procedureStack()
{
    Rig rig;
    ContextReporter context(rig.reporter);
    QCOMPARE(context.procedure(), QString());
    {
        ProcedureScope browse(context, QStringLiteral("BrowseInvoice"));
        QCOMPARE(context.procedure(), QStringLiteral("BrowseInvoice"));
        {
            ProcedureScope form(context, QStringLiteral("UpdateInvoice"));
            QCOMPARE(context.procedure(), QStringLiteral("UpdateInvoice"));
        }
        QCOMPARE(context.procedure(), QStringLiteral("BrowseInvoice"));
    }
    QCOMPARE(context.procedure(), QString());
}

// Two contexts on one reporter keep separate error contexts and procedure stacks.
void TestErrorReporter::contextsAreIndependent()
{
    Rig rig;
    ContextReporter invoices(rig.reporter);
    ContextReporter vendors(rig.reporter);
    // The scopes are declared after their contexts, so they are destroyed first, while the
    // contexts they pop from still exist.
    ProcedureScope browseInvoice(invoices, QStringLiteral("BrowseInvoice"));
    ProcedureScope browseVendor(vendors, QStringLiteral("BrowseVendor"));
    invoices.errorContext().file = QStringLiteral("Invoice");
    vendors.errorContext().file = QStringLiteral("Vendor");
    vendors.errorContext().errorText = QStringLiteral("Access Denied");
    vendors.errorContext().errorCode = 5;

    invoices.raise(15, QStringLiteral("Invoice Number"));
    vendors.raise(13);
    invoices.raise(2);

    QCOMPARE(invoices.procedure(), QStringLiteral("BrowseInvoice"));
    QCOMPARE(vendors.procedure(), QStringLiteral("BrowseVendor"));
    // The parameter given to invoices.raise did not reach the vendors context.
    QCOMPARE(vendors.errorContext().message, QString());
    const QList<ShownMessage> shown = rig.presenter->messages();
    QCOMPARE(shown.size(), 3);
    // Code 5 is not 90 or 100, so %ErrorText takes the runtime form "Access Denied (5)".
    QCOMPARE(shown[1].text, QStringLiteral("An error (Access Denied (5)) was experienced when deleting a record "
                                           "from the Vendor file."));
    QCOMPARE(shown[2].text, QStringLiteral("Could not get write access to Invoice so trying read-only."));
}

// Any thread may raise; each message shows its own context's file.
void TestErrorReporter::contextsOnTwoThreads()
{
    Rig rig;
    constexpr int kEach = 200;
    // Each thread makes its own ContextReporter but shares the Rig's reporter and presenter.
    auto raiseMany = [&rig](const QString& file) {
        ContextReporter context(rig.reporter);
        context.errorContext().file = file;
        for (int i = 0; i < kEach; ++i)
            context.raise(30);
    };
    std::thread a(raiseMany, QStringLiteral("Invoice"));
    std::thread b(raiseMany, QStringLiteral("Vendor"));
    // Both threads are joined before the messages are read and before rig goes out of scope.
    a.join();
    b.join();

    int invoice = 0;
    int vendor = 0;
    for (const ShownMessage& m : rig.presenter->messages()) {
        // Only exact texts are counted, so a message showing the other thread's file, or a lost
        // message, leaves a count below 200.
        if (m.text == QStringLiteral("Invoice key file is invalid. Key must be rebuilt."))
            ++invoice;
        else if (m.text == QStringLiteral("Vendor key file is invalid. Key must be rebuilt."))
            ++vendor;
    }
    QCOMPARE(invoice, kEach);
    QCOMPARE(vendor, kEach);
}

// Run as a child process by defaultExitPathEndsProcess: no presenter and the
// default exit path, as in a tool without windows.
static int raiseFatalWithDefaults()
{
    // Nothing is set on this reporter, so it runs with its default presentation and its default
    // exit path.
    ErrorReporter reporter;
    ContextReporter context(reporter);
    context.errorContext().file = QStringLiteral("Customer");
    context.errorContext().errorCode = 2;
    context.errorContext().errorText = QStringLiteral("File Not Found");
    context.raise(26);
    return 0;  // not reached when the exit path works
}

void TestErrorReporter::defaultExitPathEndsProcess()
{
    // The test relaunches this same executable, which main routes to raiseFatalWithDefaults.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--raise-fatal")});
    // The wait is capped at 30 seconds, so a child that hangs fails the test instead of blocking
    // it.
    QVERIFY(child.waitForFinished(30000));
    // NormalExit means the child ended with an exit code rather than crashing.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), ErrorReporter::kFatalExitCode);
    // With no presenter, the message reaches standard error as "title: text". trimmed() removes
    // the line end around it.
    QCOMPARE(QString::fromLatin1(child.readAllStandardError()).trimmed(),
             "File Access Error: File Customer could not be opened.  Error: File Not Found (2)." + kFatalSuffix);
}

int main(int argc, char* argv[])
{
    // This check runs before QCoreApplication and the test runner exist, so the child runs only
    // the fatal raise. If that returns 0, the exit-code comparison in the parent fails.
    if (argc > 1 && qstrcmp(argv[1], "--raise-fatal") == 0)
        return raiseFatalWithDefaults();
    QCoreApplication app(argc, argv);
    TestErrorReporter test;
    // qExec runs the private slots in their declared order and returns the number of failed tests.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_error_reporter.moc"
