// BrowseCompany and UpdateCompany: the list in storage order with change only
// (no insert or delete, no update keys), the rates shown with two places in
// the list and five in the form, the rate hint, and what the form stores.
#include "tests/purchasing/purchasing_scene.h"

#include "framework/browse/browse_view.h"
#include "framework/browse/browse_window.h"
#include "framework/entry/picture_edit.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>

using namespace corvell;
using namespace corvell::test;

namespace {

struct Scene : PurchasingScene {
    long long company(int recid, const QString& name, const QString& rate1)
    {
        return put("Company", {{"COM:RECID", recid},
                               {"COM:NAME", name},
                               {"COM:PHONE", "(555)123-4567"},
                               {"COM:TAXRATE1", rate1},
                               {"COM:TAXRATE2", "0.01"}});
    }
    BrowseView* list() const { return control<BrowseView>("BrowseCompany", "BROWSE:1"); }
};

}  // namespace

class TestCompanyWindows : public QObject {
    Q_OBJECT
private slots:
    void listInStorageOrderWithRateToTwoPlaces();
    void onlyChangeIsOffered();
    void formShowsRatesToFivePlaces();
    void formStoresWhatIsTyped_data();
    void formStoresWhatIsTyped();
    void historyKey();
};

void TestCompanyWindows::listInStorageOrderWithRateToTwoPlaces()
{
    Scene s;
    s.company(2, "Zeta Works", "0.0825");
    s.company(1, "Alpha Parts", "0.1");
    QVERIFY(s.workspace->start("BrowseCompany"));
    QCOMPARE(s.window("BrowseCompany")->windowTitle(), QStringLiteral("Browse the Company File"));
    QAbstractItemModel* m = s.list()->model();
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(m->columnCount(), 9);
    QCOMPARE(m->headerData(8, Qt::Horizontal).toString(), QStringLiteral("Tax Rate 1"));
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Zeta Works"));  // storage order
    QCOMPARE(m->index(0, 8).data().toString(), QStringLiteral("0.08"));
    QCOMPARE(m->index(1, 8).data().toString(), QStringLiteral("0.10"));
    QCOMPARE(m->index(0, 5).data().toString(), QStringLiteral("(555)123-4"));  // first 10 characters
    // No header sorting on this list: a click starts no sort, and once every
    // event has run the rows are still in storage order, with no marker.
    BrowsePart& b = qobject_cast<BrowseWindow*>(s.window("BrowseCompany"))->browse();
    QVERIFY(clickHeader(s.list(), 0));
    QVERIFY(!b.sorting());
    settle();
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Zeta Works"));
    QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("Alpha Parts"));
}

void TestCompanyWindows::onlyChangeIsOffered()
{
    Scene s;
    s.company(1, "Alpha Parts", "0.1");
    QVERIFY(s.workspace->start("BrowseCompany"));
    WindowManager* w = s.window("BrowseCompany");
    auto* insert = w->findChild<QPushButton*>("INSERT:2");
    auto* remove = w->findChild<QPushButton*>("DELETE:2");
    QVERIFY(!insert->isVisible() && !insert->isEnabled());
    QVERIFY(!remove->isVisible() && !remove->isEnabled());
    QVERIFY(!w->findChild<QPushButton*>("SELECT:2"));
    QCOMPARE(w->findChild<QPushButton*>("CLOSE")->text(), QStringLiteral("E&xit"));
    s.list()->setFocus();
    QTest::keyClick(s.list(), Qt::Key_Insert);
    QTest::keyClick(s.list(), Qt::Key_Delete);
    QTest::keyClick(s.list(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!s.window("UpdateCompany"));
    QVERIFY(s.presenter->numbers().isEmpty());
    QCOMPARE(s.count("Company"), 1LL);
    // Double-click still changes.
    QTest::mouseDClick(s.list()->viewport(), Qt::LeftButton, {},
                       s.list()->visualRect(s.list()->model()->index(0, 0)).center());
    QVERIFY(s.window("UpdateCompany"));
    QCOMPARE(s.window("UpdateCompany")->windowTitle(), QStringLiteral("Changing a Company Record"));
}

void TestCompanyWindows::formShowsRatesToFivePlaces()
{
    Scene s;
    s.company(1, "Alpha Parts", "0.0825");
    QVERIFY(s.workspace->start("BrowseCompany"));
    QVERIFY(click(s.control<QPushButton>("BrowseCompany", "CHANGE:2")));
    WindowManager* w = s.window("UpdateCompany");
    QVERIFY(w);
    QCOMPARE(w->findChild<PictureEdit*>("COM:TAXRATE1")->text(), QStringLiteral("0.08250"));
    QCOMPARE(w->findChild<PictureEdit*>("COM:TAXRATE2")->text(), QStringLiteral("0.01000"));
    QVERIFY(w->findChild<PictureEdit*>("COM:NAME")->isReadOnly());
    QCOMPARE(w->findChild<QLabel*>("STRING1")->text(),
             QStringLiteral("Tax rates should be entered in this format 0.10 for 10% "));
    QCOMPARE(w->findChild<QLabel*>("COM:TAXRATE1:Prompt")->text(), QStringLiteral("&Tax Rate 1:"));
    QCOMPARE(w->findChild<QPushButton*>("OK")->text(), QStringLiteral("Save"));
}

void TestCompanyWindows::formStoresWhatIsTyped_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::newRow("a per-cent rate is taken as it is") << "COM:TAXRATE1" << "8.25" << "COM:TAXRATE1" << "8.25000";
    QTest::newRow("a rate to five places") << "COM:TAXRATE2" << "0.06125" << "COM:TAXRATE2" << "0.06125";
    QTest::newRow("a fax keeps its literals") << "COM:FAX" << "5551234567" << "COM:FAX" << "(555)123-4567";
    QTest::newRow("the city") << "COM:CITY" << "Dayton" << "COM:CITY" << "Dayton";
}

void TestCompanyWindows::formStoresWhatIsTyped()
{
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    Scene s;
    const long long id = s.company(1, "Alpha Parts", "0.1");
    QVERIFY(s.workspace->start("BrowseCompany"));
    QVERIFY(click(s.control<QPushButton>("BrowseCompany", "CHANGE:2")));
    WindowManager* w = s.window("UpdateCompany");
    auto* e = w->findChild<PictureEdit*>(entry);
    e->setFocus();
    e->selectAll();
    if (!e->inputMask().isEmpty())
        e->setCursorPosition(0);
    QTest::keyClicks(e, typed);
    QVERIFY(click(w->findChild<QPushButton*>("OK")));
    settle();
    QVERIFY(!s.window("UpdateCompany"));
    const std::optional<RecordBuffer> record = s.get("Company", id);
    QVERIFY(record);
    QCOMPARE(record->text(record->layout().fieldIndex(field)), stored);
}

void TestCompanyWindows::historyKey()
{
    Scene s;
    const long long alpha = s.company(1, "Alpha Parts", "0.1");
    s.company(2, "Zeta Works", "0.0825");
    QVERIFY(s.workspace->start("BrowseCompany"));
    auto pressHistory = [](QWidget* w) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Apostrophe, Qt::ControlModifier);  // Ctrl + the quote key
    };
    // Before the first Save the history copy is blank.
    QVERIFY(click(s.control<QPushButton>("BrowseCompany", "CHANGE:2")));  // Alpha, first in storage order
    auto* rate2 = s.control<PictureEdit>("UpdateCompany", "COM:TAXRATE2");
    QCOMPARE(rate2->text(), QStringLiteral("0.01000"));
    pressHistory(rate2);
    QCOMPARE(rate2->text(), QStringLiteral("0.00000"));
    s.presenter->answer({Reply::No});
    QVERIFY(click(s.control<QPushButton>("UpdateCompany", "CANCEL")));
    settle();
    QCOMPARE(s.presenter->numbers(), QList<int>{38});
    // Zeta saved with a new rate: that is the history copy now.
    s.list()->setFocus();
    QTest::keyClick(s.list(), Qt::Key_Down);
    QVERIFY(click(s.control<QPushButton>("BrowseCompany", "CHANGE:2")));
    QVERIFY(typeInto(s.control<PictureEdit>("UpdateCompany", "COM:TAXRATE1"), "0.07"));
    QVERIFY(click(s.control<QPushButton>("UpdateCompany", "OK")));
    settle();
    // On Alpha the key restores each entry from Zeta, except the read-only name.
    QTest::keyClick(s.list(), Qt::Key_Up);
    QVERIFY(click(s.control<QPushButton>("BrowseCompany", "CHANGE:2")));
    WindowManager* w = s.window("UpdateCompany");
    auto* name = w->findChild<PictureEdit*>("COM:NAME");
    auto* rate = w->findChild<PictureEdit*>("COM:TAXRATE1");
    pressHistory(name);
    QCOMPARE(name->text(), QStringLiteral("Alpha Parts"));
    pressHistory(rate);
    QCOMPARE(rate->text(), QStringLiteral("0.07000"));
    QVERIFY(click(w->findChild<QPushButton*>("OK")));
    settle();
    QVERIFY(!s.window("UpdateCompany"));
    const std::optional<RecordBuffer> saved = s.get("Company", alpha);
    QVERIFY(saved);
    QCOMPARE(saved->text(saved->layout().fieldIndex(u"COM:NAME")), QStringLiteral("Alpha Parts"));
    QCOMPARE(saved->text(saved->layout().fieldIndex(u"COM:TAXRATE1")), QStringLiteral("0.07000"));
    QCOMPARE(s.presenter->numbers(), QList<int>{38});
}

QTEST_MAIN(TestCompanyWindows)
#include "tst_company_windows.moc"
