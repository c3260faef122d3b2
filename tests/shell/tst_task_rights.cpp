// Rights per task through the frame's windows: a clerk with "Access" only is
// refused each named task ("Access Restricted", nothing changed), the
// supervisor does it, and a clerk from a user list made before the tasks had
// rights of their own still does what "Access" let him do.
#include "shell/main_frame.h"
#include "shell/program.h"

#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "framework/browse/browse_view.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "framework/window/window_manager.h"
#include "platform/login_store.h"
#include "platform/pg_session.h"
#include "platform/task_rights.h"
#include "tests/support/program_scene.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/test_data_dir.h"
#include "tests/support/user_list_history.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QToolButton>
#include <sqlite3.h>

using namespace corvell;

namespace {

using Values = QList<std::pair<QString, QVariant>>;

// A program over a fresh data directory holding a supervisor and a clerk with
// "Access" only, its messages scripted.
struct Run : test::ProgramScene {
    Run()
    {
        Status s;
        auto store = LoginStore::open(dir.path(), &s, LoginStore::HashCost::Minimal);
        QVERIFY2(store, qPrintable(s.text()));
        QVERIFY(store->createSupervisor("Boss", "bosspassword").ok());
        const long long boss = store->login("Boss", "bosspassword").handle;
        QVERIFY(store->addUser(boss, "clerk", "clerkpassword").ok());
        store->logout(boss);
    }
    MainFrame* frame() const { return program->frame(); }
    template <class T = QWidget>
    T* window(const QString& procedure) const
    {
        return frame()->findChild<T*>(procedure);
    }
};

// The data directory as another station sees it.
struct Station {
    explicit Station(const QString& dir) : data(catalog, dir, sink) {}
    const RecordLayout& layout(QStringView label) const { return *catalog.find(label); }
    StorageConnection* connection()
    {
        Status s;
        return data.connection(&s);
    }
    bool put(const QString& label, const Values& values)
    {
        RecordBuffer b(catalog.find(label));
        for (const auto& [field, value] : values)
            if (!b.setValue(field, value))
                return false;
        // Opened first, so a file the program has not used yet is made.
        FileManager& file = data.file(label);
        if (file.open() != Level::Benign)
            return false;
        RowRef ref;
        const bool put = connection()->insert(layout(label), b, &ref).ok();
        file.close();
        return put;
    }
    long long count(const QString& label)
    {
        long long n = 0;
        return connection()->count(layout(label), &n).ok() ? n : -1;
    }
    QString companyCity()
    {
        std::vector<Row> rows;
        if (!connection()->readPage(layout(u"Company"), -1, Direction::Forward, nullptr, true, 1, &rows).ok() ||
            rows.empty())
            return QStringLiteral("(none)");
        return rows.front().record.value(u"COM:CITY").toString().trimmed();
    }
    static Catalog declared()
    {
        Catalog c;
        declareRecords(c);
        return c;
    }
    Catalog catalog = declared();
    ErrorReporter reporter;
    ContextReporter sink{reporter};
    DataContext data;
};


enum class Who { Clerk, Boss, ClerkFromBefore };

}  // namespace

Q_DECLARE_METATYPE(Who)

class TestTaskRights : public QObject {
    Q_OBJECT
private slots:
    void deleteNeedsItsRight_data();
    void deleteNeedsItsRight();
    void companyAndMaintenanceNeedTheirRights_data();
    void companyAndMaintenanceNeedTheirRights();

private:
    // Starts the program as `who`; false when the login failed.
    static bool startAs(Run& r, Who who);
};

bool TestTaskRights::startAs(Run& r, Who who)
{
    if (who == Who::ClerkFromBefore)
        test::forgetTasksGiven(r.dir);
    return who == Who::Boss ? r.login("Boss", "bosspassword") : r.login("clerk", "clerkpassword");
}

void TestTaskRights::deleteNeedsItsRight_data()
{
    QTest::addColumn<Who>("who");
    QTest::addColumn<QString>("label");      // the file whose record is deleted
    QTest::addColumn<Values>("records");     // put there before the program starts
    QTest::addColumn<QString>("toolbar");    // the browse the frame's toolbar opens
    QTest::addColumn<QString>("through");    // pressed in the browse to reach the list; empty: the browse's own
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("button");     // the list's Delete

    const QList<std::tuple<const char*, const char*, Values, const char*, const char*, const char*, const char*>> tasks{
        {"invoice", "Invoice", {{"INV:NO", 7}, {"INV:NAME", "Ames"}}, "BrowseInvoice", "", "BROWSE:1", "DELETE:2"},
        {"order", "PurHead", {{"PUR:ORDERNO", 4}, {"PUR:VENDORID", "ACME"}}, "BrowsePurchOrds", "", "BROWSE:1", "DELETE:3"},
        {"customer", "Customer", {{"CST:NO", 5}, {"CST:LNAME", "Ames"}}, "BrowseCustomer", "", "BROWSE:1", "DELETE:3"},
        {"vendor", "Vendor", {{"VEN:VENDORID", "ACME"}, {"VEN:VENDORNAME", "Acme Parts"}}, "BrowseVendors", "", "BROWSE:1",
         "DELETE:3"},
        {"employee", "Employee", {{"EMP:EMPID", 3}, {"EMP:LNAME", "Baker"}}, "BrowseEmployee", "", "BROWSE:1", "DELETE:3"},
        // Payments are typed into the invoice form's list.
        {"payment", "Payments", {{"PAY:PAYMENTID", 1}, {"PAY:INVOICENBR", 7}, {"PAY:METHOD", "Cash"}, {"PAY:AMOUNT", 10}},
         "BrowseInvoice", "CHANGE:2", "LIST:2", "DELETE:2"},
    };
    for (const auto& [task, label, records, toolbar, through, list, button] : tasks)
        for (const auto& [who, name] : {std::pair{Who::Clerk, "clerk"}, std::pair{Who::Boss, "supervisor"},
                                        std::pair{Who::ClerkFromBefore, "clerk from before"}})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(task, name)))
                << who << QString(label) << records << QString(toolbar) << QString(through) << QString(list)
                << QString(button);
}

void TestTaskRights::deleteNeedsItsRight()
{
    QFETCH(QString, label);
    QFETCH(Values, records);
    QFETCH(QString, toolbar);
    QFETCH(QString, through);
    QFETCH(QString, list);
    QFETCH(QString, button);
    QFETCH(Who, who);
    Run r;
    Station station(r.dir.path());
    if (label == u"Payments")
        QVERIFY(station.put(QStringLiteral("Invoice"), {{"INV:NO", 7}, {"INV:NAME", "Ames"}}));
    QVERIFY(station.put(label, records));
    const long long before = station.count(label);
    QVERIFY(before >= 1);
    QVERIFY(startAs(r, who));

    r.frame()->findChild<QToolButton*>(toolbar)->click();
    QVERIFY(r.window(toolbar));
    if (!through.isEmpty()) {
        auto* open = r.window(toolbar)->findChild<QAbstractButton*>(through);
        QTRY_VERIFY(open->isEnabled());
        open->click();
    }
    const QList<BrowseView*> views = r.frame()->findChildren<BrowseView*>(list);
    QVERIFY(!views.isEmpty());
    BrowseView* view = views.last();
    QWidget* owner = view;  // the list's own window, not another's button of the same name
    while (owner && !qobject_cast<WindowManager*>(owner))
        owner = owner->parentWidget();
    QVERIFY(owner);
    auto* remove = owner->findChild<QAbstractButton*>(button);
    QVERIFY(remove);
    QTRY_VERIFY(view->model()->rowCount() > 0);
    const bool allowed = who != Who::Clerk;
    QCOMPARE(remove->isEnabled(), allowed);

    r.presenter->clear();
    QTest::keyClick(view, Qt::Key_Delete);  // a question is answered with its default, Yes
    if (allowed) {
        QTRY_COMPARE(station.count(label), before - 1);
        QVERIFY(!r.presenter->messages().isEmpty());
        QVERIFY(r.presenter->messages().first().title != QStringLiteral("Access Restricted"));
    } else {
        QCOMPARE(r.presenter->messages().size(), 1);
        QCOMPARE(r.presenter->messages().first().title, QString("Access Restricted"));
        QVERIFY(r.presenter->messages().first().text.contains("Delete Records"));
        QCOMPARE(station.count(label), before);
    }
    r.frame()->close();
}

void TestTaskRights::companyAndMaintenanceNeedTheirRights_data()
{
    QTest::addColumn<Who>("who");
    QTest::newRow("clerk") << Who::Clerk;
    QTest::newRow("supervisor") << Who::Boss;
    QTest::newRow("clerk from before") << Who::ClerkFromBefore;
}

void TestTaskRights::companyAndMaintenanceNeedTheirRights()
{
    QFETCH(Who, who);
    Run r;
    Station station(r.dir.path());
    QVERIFY(station.put(QStringLiteral("Company"), {{"COM:RECID", 1}, {"COM:NAME", "Hill Country Repair"}, {"COM:CITY", "Austin"}}));
    QVERIFY(startAs(r, who));
    const bool allowed = who != Who::Clerk;

    // Company and Tax Rates: the company form saves, or only shows the record.
    r.frame()->findChild<QToolButton*>("BrowseCompany")->click();
    auto* change = r.window("BrowseCompany")->findChild<QAbstractButton*>("CHANGE:2");
    QTRY_VERIFY(change->isEnabled());
    change->click();
    auto* form = r.window<WindowManager>("UpdateCompany");
    QVERIFY(form);
    QCOMPARE(form->viewOnly(), !allowed);
    auto* city = form->findChild<QLineEdit*>("COM:CITY");
    city->setFocus();
    city->selectAll();
    QTest::keyClicks(city, "Dallas");
    form->findChild<QAbstractButton*>("OK")->click();
    QTRY_VERIFY(!r.window("UpdateCompany"));
    QCOMPARE(station.companyCity(), allowed ? QString("Dallas") : QString("Austin"));

    // Database Maintenance: its window opens, or "Access Restricted" and no window.
    r.presenter->clear();
    r.frame()->findChild<QAction*>("DatabaseMaintenance")->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(r.window("RuntimeFilemanager") != nullptr, allowed);
    if (!allowed) {
        QCOMPARE(r.presenter->messages().size(), 1);
        QCOMPARE(r.presenter->messages().first().title, QString("Access Restricted"));
        QVERIFY(r.presenter->messages().first().text.contains("Database Maintenance"));
    }
    r.frame()->close();
}

QTEST_MAIN(TestTaskRights)
#include "tst_task_rights.moc"
