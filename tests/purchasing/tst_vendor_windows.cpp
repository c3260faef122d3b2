// BrowseVendors and UpdateVendor: the list's columns and pictures, the two
// tabs, the name locator typed in any case over a key that orders by case,
// the next vendor id proposed as text, a vendor id change carried to the
// vendor's orders and the delete refused while orders name the vendor.
#include "tests/purchasing/purchasing_scene.h"

#include "framework/browse/browse_view.h"
#include "framework/browse/browse_window.h"
#include "framework/entry/picture_edit.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

using namespace corvell;
using namespace corvell::test;

namespace {

// Vendor rows go in through put, and the helpers find the BrowseVendors list, read the name on its
// current row, and press a button by procedure and control name.
struct Scene : PurchasingScene {
    // Returns what put returns for the new row; the phone is left blank unless one is given.
    long long vendor(const QString& id, const QString& name, const QString& phone = {})
    {
        return put("Vendor", {{"VEN:VENDORID", id}, {"VEN:VENDORNAME", name}, {"VEN:PHONE", phone}});
    }
    BrowseView* list() const { return control<BrowseView>("BrowseVendors", "BROWSE:1"); }
    QString currentName() const
    {
        auto* b = qobject_cast<BrowseWindow*>(window("BrowseVendors"));
        const ListRow* r = b ? b->browse().current() : nullptr;
        // Gives an empty string when the window is not a BrowseWindow or the browse has no current
        // row; the name's field is looked up in the row's own layout, not taken by a fixed index.
        return r ? r->row.record.text(r->row.record.layout().fieldIndex(u"VEN:VENDORNAME")) : QString();
    }
    void press(const QString& procedure, const QString& name)
    {
        QTest::mouseClick(control<QPushButton>(procedure, name), Qt::LeftButton);
        // The settle after the click lets a window that the button opens or closes finish before
        // the test looks for it.
        settle();
    }
};

}  // namespace

class TestVendorWindows : public QObject {
    Q_OBJECT
private slots:
    void browseColumnsAndTabs();
    void nameLocatorIgnoresCase_data();
    void nameLocatorIgnoresCase();
    void formProposesNextIdAndSaves();
    void idChangeCarriedToOrders();
    void deleteRefusedWhileOrdersNameVendor();
};

void TestVendorWindows::browseColumnsAndTabs()
{
    Scene s;
    // Ids "10" and "9" are chosen so that text order and numeric order disagree: as text, "10"
    // sorts first.
    s.vendor("10", "Zeta Tools", "5551234567");
    s.vendor("9", "Acme Supply");
    QVERIFY(s.workspace->start("BrowseVendors"));
    WindowManager* w = s.window("BrowseVendors");
    QCOMPARE(w->windowTitle(), QStringLiteral("Browse the Vendor File"));
    QAbstractItemModel* m = s.list()->model();
    // The tester checks the model's consistency for as long as it lives and fails the test through
    // QtTest on any breach.
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Vendor Id", "Vendor Name", "Address", "CITY", "STATE", "ZIP", "PHONE", "FAX"}));
    // By id: the key orders the text ids as text.
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("10"));
    // The stored 5551234567 is shown through the column's picture as (555)123-4567.
    QCOMPARE(m->index(0, 6).data().toString(), QStringLiteral("(555)123-4567"));
    auto* tabs = s.control<QTabBar>("BrowseVendors", "CURRENTTAB");
    QCOMPARE(tabs->tabText(1), QStringLiteral("By Vendor Name"));
    tabs->setCurrentIndex(1);
    // Tab 1 orders by name, so once the switch settles, "Acme Supply" comes before "Zeta Tools".
    settle();
    QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("Acme Supply"));
    QVERIFY(!s.control<QPushButton>("BrowseVendors", "SELECT:2")->isVisible());
}

void TestVendorWindows::nameLocatorIgnoresCase_data()
{
    // Each row gives the text typed into the list on its name tab and the vendor the locator
    // should land on.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("highlighted");
    QTest::newRow("lower case") << "bak" << "Baker Parts";
    QTest::newRow("capitals") << "BAK" << "Baker Parts";
    // "cA" compares as "CA", which falls between "Baker Parts" and "Cole Hardware", so the next
    // name is highlighted.
    QTest::newRow("mixed, past a name") << "cA" << "Cole Hardware";
    QTest::newRow("a name stored in lower case, typed in capitals") << "DEL" << "delta rentals";
    // Capitals sort before lower case in the key, so "delta rentals" is last and "zz" stops on it.
    QTest::newRow("after every name: the last in key order") << "zz" << "delta rentals";
}

void TestVendorWindows::nameLocatorIgnoresCase()
{
    QFETCH(QString, typed);
    QFETCH(QString, highlighted);
    Scene s;
    s.vendor("1", "Acme Supply");
    s.vendor("2", "Baker Parts");
    s.vendor("3", "Cole Hardware");
    s.vendor("4", "Zeta Tools");
    s.vendor("5", "delta rentals");  // after every capital in the key's order
    QVERIFY(s.workspace->start("BrowseVendors"));
    // The locator works on the name key, so the name tab is chosen before typing.
    s.control<QTabBar>("BrowseVendors", "CURRENTTAB")->setCurrentIndex(1);
    settle();
    s.list()->setFocus();
    QTest::keyClicks(s.list(), typed);
    QCOMPARE(s.currentName(), highlighted);
}

void TestVendorWindows::formProposesNextIdAndSaves()
{
    Scene s;
    s.vendor("9", "Acme Supply");
    s.vendor("10", "Baker Parts");
    QVERIFY(s.workspace->start("BrowseVendors"));
    s.press("BrowseVendors", "INSERT:3");
    WindowManager* w = s.window("UpdateVendor");
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Adding a Vendor Record"));
    // INSERT:3 opened UpdateVendor in adding mode, as its title shows; the ampersand marks the P
    // as the prompt's Qt shortcut.
    QCOMPARE(w->findChild<QLabel*>("VEN:PHONE:Prompt")->text(), QStringLiteral("&Phone:"));
    // Numbered by the largest numeric id, not the last in text order ("9").
    QCOMPARE(w->findChild<PictureEdit*>("VEN:VENDORID")->text().trimmed(), QStringLiteral("11"));
    auto* name = w->findChild<PictureEdit*>("VEN:VENDORNAME");
    name->setFocus();
    QTest::keyClicks(name, "Cole Hardware");
    // OK saves the record and closes the form; the browse then has the new vendor as its current
    // row, and the presenter has recorded no message numbers.
    s.press("UpdateVendor", "OK");
    QVERIFY(!s.window("UpdateVendor"));
    QCOMPARE(s.count("Vendor"), 3LL);
    QCOMPARE(s.currentName(), QStringLiteral("Cole Hardware"));
    QVERIFY(s.presenter->numbers().isEmpty());
}

void TestVendorWindows::idChangeCarriedToOrders()
{
    Scene s;
    s.vendor("5", "Acme Supply");
    const long long a = s.put("PurHead", {{"PUR:ORDERNO", 1}, {"PUR:VENDORID", "5"}});
    const long long b = s.put("PurHead", {{"PUR:ORDERNO", 2}, {"PUR:VENDORID", "5"}});
    const long long other = s.put("PurHead", {{"PUR:ORDERNO", 3}, {"PUR:VENDORID", "6"}});
    QVERIFY(s.workspace->start("BrowseVendors"));
    s.list()->setFocus();
    // CHANGE:3 opens the form on the current row, vendor "5".
    s.press("BrowseVendors", "CHANGE:3");
    WindowManager* w = s.window("UpdateVendor");
    QCOMPARE(w->windowTitle(), QStringLiteral("Changing a Vendor Record"));
    auto* id = w->findChild<PictureEdit*>("VEN:VENDORID");
    id->setFocus();
    // Selecting all first makes the typed "A5" replace the old id rather than add to it.
    id->selectAll();
    QTest::keyClicks(id, "A5");
    s.press("UpdateVendor", "OK");
    QVERIFY(!s.window("UpdateVendor"));
    // Reads field index 1 of the stored order row.
    auto vendorOf = [&s](long long row) { return s.get("PurHead", row)->text(1); };
    QCOMPARE(vendorOf(a), QStringLiteral("A5"));
    QCOMPARE(vendorOf(b), QStringLiteral("A5"));
    // Order 3 names vendor "6", so its id must stay as it was.
    QCOMPARE(vendorOf(other), QStringLiteral("6"));
}

void TestVendorWindows::deleteRefusedWhileOrdersNameVendor()
{
    Scene s;
    s.vendor("1", "Acme Supply");
    s.vendor("2", "Baker Parts");
    s.put("PurHead", {{"PUR:ORDERNO", 1}, {"PUR:VENDORID", "1"}});
    QVERIFY(s.workspace->start("BrowseVendors"));
    s.list()->setFocus();
    // The Yes reply is queued before the press, so the dialog that the press raises is answered
    // without waiting.
    s.presenter->answer({Reply::Yes});
    s.press("BrowseVendors", "DELETE:3");
    // The presenter recorded message 11 and then 33, and the last message names the PurHead file;
    // the unchanged count shows nothing was deleted.
    QCOMPARE(s.presenter->numbers(), (QList<int>{11, 33}));
    QVERIFY(s.presenter->messages().back().text.contains("PurHead"));
    QCOMPARE(s.count("Vendor"), 2LL);
    // Down moves to vendor "2", which no order names, and the same press with Yes now deletes it.
    QTest::keyClick(s.list(), Qt::Key_Down);
    s.presenter->answer({Reply::Yes});
    s.press("BrowseVendors", "DELETE:3");
    QCOMPARE(s.count("Vendor"), 1LL);
}

QTEST_MAIN(TestVendorWindows)
#include "tst_vendor_windows.moc"
