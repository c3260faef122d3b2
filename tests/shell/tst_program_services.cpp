// The program's services: the first company record's rates and fees read fresh
// for the asking context, without messages and without touching its buffers;
// the login session with its stack, rights and logout.
#include "framework/window/program_services.h"

#include "dictionary/data_context.h"
#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "framework/core/context_reporter.h"
#include "platform/login_store.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/test_data_dir.h"

#include <QTest>

using namespace corvell;

namespace {

Catalog declared()
{
    Catalog c;
    declareRecords(c);
    return c;
}

struct CompanyRecord {
    int recid;
    const char* rate1;
    const char* rate2;
    double shopFees;
    double environmentFees;
};

// A data directory and one context over it, whose messages are recorded.
struct Scene {
    Scene() { reporter.setPresenter(presenter); }

    const RecordLayout& company() const { return *catalog.find(u"Company"); }
    StorageConnection& connection()
    {
        Status s;
        return *data.connection(&s);
    }
    // Adds a company record as another station would; its identity, 0 on failure.
    long long put(const CompanyRecord& r)
    {
        bool exists = false;
        if (!connection().tableExists(company(), &exists).ok() || (!exists && !connection().createTable(company()).ok()))
            return 0;
        RecordBuffer b(catalog.find(u"Company"));
        if (!b.setValue(u"COM:RECID", r.recid) || !b.setValue(u"COM:TAXRATE1", QString(r.rate1)) ||
            !b.setValue(u"COM:TAXRATE2", QString(r.rate2)) || !b.setValue(u"COM:SFEES", r.shopFees) ||
            !b.setValue(u"COM:ENVFEES", r.environmentFees))
            return 0;
        RowRef ref;
        return connection().insert(company(), b, &ref).ok() ? ref.id : 0;
    }

    test::TestDataDir dir;
    Catalog catalog = declared();
    std::shared_ptr<test::ScriptedPresenter> presenter = std::make_shared<test::ScriptedPresenter>();
    ErrorReporter reporter;
    ContextReporter sink{reporter};
    DataContext data{catalog, dir.path(), sink};
    ProgramServices services;
};

}  // namespace

Q_DECLARE_METATYPE(QList<CompanyRecord>)

class TestProgramServices : public QObject {
    Q_OBJECT
private slots:
    void companyTermsComeFromTheFirstRecord_data();
    void companyTermsComeFromTheFirstRecord();
    void companyTermsAreReadFreshAndLeaveTheBufferAlone();
    void loginSessionsStack();
};

void TestProgramServices::companyTermsComeFromTheFirstRecord_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QList<CompanyRecord>>("records");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("rate1");
    QTest::addColumn<QString>("rate2");
    QTest::addColumn<double>("shopFees");
    QTest::addColumn<double>("environmentFees");
    QTest::newRow("no company file") << false << QList<CompanyRecord>{} << false << "0" << "0" << 0.0 << 0.0;
    QTest::newRow("an empty file") << true << QList<CompanyRecord>{} << false << "0" << "0" << 0.0 << 0.0;
    QTest::newRow("one record") << true << QList<CompanyRecord>{{1, "0.0825", "0.01", 12.5, 2.5}} << true
                                << "0.08250" << "0.01000" << 12.5 << 2.5;
    // File order, not the key: record 2 was added first.
    QTest::newRow("the first in file order")
        << true << QList<CompanyRecord>{{2, "0.06", "0", 1.0, 0.0}, {1, "0.07", "0.02", 3.0, 4.0}} << true
        << "0.06000" << "0.00000" << 1.0 << 0.0;
}

void TestProgramServices::companyTermsComeFromTheFirstRecord()
{
    QFETCH(bool, fileExists);
    QFETCH(QList<CompanyRecord>, records);
    QFETCH(bool, found);
    QFETCH(QString, rate1);
    QFETCH(QString, rate2);
    QFETCH(double, shopFees);
    QFETCH(double, environmentFees);
    Scene s;
    if (fileExists)
        QVERIFY(s.connection().createTable(s.company()).ok());
    for (const CompanyRecord& r : records)
        QVERIFY(s.put(r));
    const CompanyTerms terms = s.services.companyTerms(s.data);
    QCOMPARE(terms.found, found);
    QCOMPARE(terms.taxRate1, *Decimal::parse(rate1));
    QCOMPARE(terms.taxRate2, *Decimal::parse(rate2));
    QCOMPARE(terms.shopFees, shopFees);
    QCOMPARE(terms.environmentFees, environmentFees);
    // An empty or missing file is no reason for a message.
    QVERIFY(s.presenter->numbers().isEmpty());
}

void TestProgramServices::companyTermsAreReadFreshAndLeaveTheBufferAlone()
{
    Scene s;
    const long long id = s.put({1, "0.06", "0.01", 0, 0});
    QVERIFY(id);
    // The asking context has the company record open and is editing it.
    FileManager& company = s.data.file(u"Company");
    QCOMPARE(company.open(), Level::Benign);
    QVERIFY(company.buffer().setValue(u"COM:RECID", 1));
    QCOMPARE(company.fetch(u"COM:RECIDKEY"), Level::Benign);
    QVERIFY(company.buffer().setValue(u"COM:CITY", "Dayton"));
    const RecordBuffer editing = company.buffer();
    QCOMPARE(s.services.companyTerms(s.data).taxRate1, *Decimal::parse("0.06"));
    // The rate is changed (as in the company window of another context): the next ask sees it.
    RecordBuffer changed(s.catalog.find(u"Company"));
    RowRef ref;
    QVERIFY(s.connection().fetchRow(s.company(), id, &changed, &ref).ok());
    QVERIFY(changed.setValue(u"COM:TAXRATE1", QString("0.07")));
    QVERIFY(s.connection().update(s.company(), changed, &ref).ok());
    QCOMPARE(s.services.companyTerms(s.data).taxRate1, *Decimal::parse("0.07"));
    QVERIFY(company.buffer() == editing);
    company.close();
}

void TestProgramServices::loginSessionsStack()
{
    test::TestDataDir dir;
    Status st;
    auto store = LoginStore::open(dir.path(), &st, LoginStore::HashCost::Minimal);
    QVERIFY(store);
    QVERIFY(store->createSupervisor("Boss", "bosspassword").ok());
    const long long boss = store->login("Boss", "bosspassword").handle;
    QVERIFY(store->addUser(boss, "clerk", "clerkpassword").ok());
    QVERIFY(store->setRights(boss, "clerk", "Main", 1).ok());
    store->logout(boss);

    ProgramServices services;
    services.setLogins(store.get());
    QCOMPARE(services.rights("Main"), 0u);  // nobody logged in
    const long long first = store->login("Boss", "bosspassword").handle;
    services.beginSession(first);
    // A login on top of it, then a refused one: the newer session stays current.
    const long long second = store->login("clerk", "clerkpassword").handle;
    services.beginSession(second);
    services.restoreSession();
    QCOMPARE(services.loginHandle(), second);
    QCOMPARE(services.rights("Main"), 1u);
    // Its logout gives the earlier session back, and ends only its own.
    services.endSession();
    QCOMPARE(services.loginHandle(), first);
    QVERIFY(store->sessionUser(second).name.isEmpty());
    QCOMPARE(store->sessionUser(first).name, QString("Boss"));
    QCOMPARE(services.rights("Main"), LoginStore::kAllRights);
    services.endSession();
    QCOMPARE(services.loginHandle(), 0LL);
    QVERIFY(store->sessionUser(first).name.isEmpty());
    services.endSession();  // nobody left: nothing happens
    QCOMPARE(services.rights("Main"), 0u);
}

QTEST_MAIN(TestProgramServices)
#include "tst_program_services.moc"
