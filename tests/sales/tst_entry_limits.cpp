// What a form takes is what was typed: a fraction typed where the field holds
// whole units, or more decimal places than an amount holds, is refused with a
// message naming the entry or the list's column (never rounded into another
// quantity), and notes
// past their length are refused with a message, never cut. Walked from the
// browses through the forms and line forms.
#include "tests/sales/sales_scene.h"

#include "framework/browse/browse_model.h"
#include "framework/browse/browse_view.h"
#include "framework/core/message_table.h"
#include "framework/entry/memo_edit.h"
#include "framework/entry/picture_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTabBar>

using namespace corvell;
using namespace corvell::test;

namespace {

struct Scene : SalesScene {
    Scene()
    {
        put("Company", {{"COM:RECID", 1}, {"COM:NAME", "Shop"}, {"COM:TAXRATE1", "0.0725"}, {"COM:TAXRATE2", "0.01"}});
        put("Vendor", {{"VEN:VENDORID", "1"}, {"VEN:VENDORNAME", "Acme Supply"}});
        workspace->services().setLastVendorId("1");
    }
    bool press(const QString& procedure, const QString& name)
    {
        const bool pressed = click(control<QAbstractButton>(procedure, name));
        settle();
        return pressed;
    }
    // Opens `form` from the browse that lists its records, as the toolbar's browse does.
    bool openNew(const QString& browse, const QString& insert, const QString& form)
    {
        return workspace->start(browse) && press(browse, insert) && window(form);
    }
};

QString record(const RecordBuffer& r, const QString& field) { return r.text(r.layout().fieldIndex(field)); }

}  // namespace

class TestEntryLimits : public QObject {
    Q_OBJECT
private slots:
    void fractionsAreRefusedNotRounded_data();
    void fractionsAreRefusedNotRounded();
    void paymentTypedInPlaceRefusesAFractionOfACent();
    void notesPastTheirLengthAreRefused_data();
    void notesPastTheirLengthAreRefused();
};

void TestEntryLimits::fractionsAreRefusedNotRounded_data()
{
    QTest::addColumn<QString>("browse");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("form");      // the order's or invoice's form
    QTest::addColumn<QString>("lineForm");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("retyped");
    QTest::addColumn<QString>("stored");    // the line's field once saved

    QTest::newRow("invoice line, rope by the foot") << "BrowseInvoice" << "INSERT:2" << "UpdateInvoice" << "UpdateInvItem"
        << "ITM:QUANTITY" << "2.5"
        << "Quantity: 2.5 is no whole number: this field holds whole units only." << "3" << "3";
    QTest::newRow("invoice line, a price to the tenth of a cent") << "BrowseInvoice" << "INSERT:2" << "UpdateInvoice"
        << "UpdateInvItem" << "ITM:PRICE" << "9.999"
        << "Price: 9.999 has more decimal places than this field holds: type at most 2." << "9.99" << "9.99";
    QTest::newRow("order line, a half unit") << "BrowsePurchOrds" << "INSERT:3" << "UpdatePurHead" << "UpdatePurItems"
        << "PIT:QTY" << "0.5" << "Qty: 0.5 is no whole number: this field holds whole units only." << "1" << "1";
}

void TestEntryLimits::fractionsAreRefusedNotRounded()
{
    QFETCH(QString, browse);
    QFETCH(QString, insert);
    QFETCH(QString, form);
    QFETCH(QString, lineForm);
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, retyped);
    QFETCH(QString, stored);
    Scene s;
    QVERIFY(s.openNew(browse, insert, form));
    QVERIFY(s.press(form, "INSERT"));
    QVERIFY(s.window(lineForm));
    auto* e = s.control<PictureEdit>(lineForm, entry);
    QVERIFY(typeInto(e, typed));
    QTest::keyClick(e, Qt::Key_Tab);
    settle();
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::EntryRefused});
    QCOMPARE(s.presenter->messages().first().text, message);
    QCOMPARE(QApplication::focusWidget(), e);
    // Save stops at the same entry while it holds the refused text.
    s.presenter->clear();
    QVERIFY(typeInto(e, typed));
    QVERIFY(s.press(lineForm, "OK"));
    QVERIFY(s.window(lineForm));
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::EntryRefused});
    // Typed as the field holds it, the line is saved with it.
    s.presenter->clear();
    QVERIFY(typeInto(e, retyped));
    QVERIFY(s.press(lineForm, "OK"));
    QVERIFY(!s.window(lineForm));
    QVERIFY2(s.presenter->numbers().isEmpty(), qPrintable(s.presenter->messages().value(0).text));
    const QString file = lineForm == "UpdateInvItem" ? "InvItem" : "PurItems";
    QCOMPARE(s.count(file), 1LL);
    for (long long id = 1; id < 10; ++id)
        if (auto r = s.get(file, id))
            QCOMPARE(record(*r, entry), stored);
}

// A payment typed in the invoice's payment list: a tenth of a cent is refused there too, naming the column.
void TestEntryLimits::paymentTypedInPlaceRefusesAFractionOfACent()
{
    Scene s;
    QVERIFY(s.openNew("BrowseInvoice", "INSERT:2", "UpdateInvoice"));
    QVERIFY(s.press("UpdateInvoice", "INSERT:2"));
    auto* view = s.control<BrowseView>("UpdateInvoice", "LIST:2");
    auto* model = qobject_cast<BrowseModel*>(view->model());
    const int row = model->openRow();
    QVERIFY(row >= 0);
    auto cell = [&](int c) { return qobject_cast<PictureEdit*>(view->indexWidget(model->index(row, c))); };
    QVERIFY(cell(0) && cell(1));
    cell(0)->setFocus();
    QTest::keyClicks(cell(0), "CASH");
    cell(1)->setFocus();
    cell(1)->selectAll();
    QTest::keyClicks(cell(1), "10.005");
    QTest::keyClick(cell(1), Qt::Key_Return);
    settle();
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::EntryRefused});
    QCOMPARE(s.presenter->messages().first().text,
             QStringLiteral("Amount: 10.005 has more decimal places than this field holds: type at most 2."));
    QCOMPARE(QApplication::focusWidget(), cell(1));
    // Typed to the cent, it is taken.
    s.presenter->clear();
    cell(1)->selectAll();
    QTest::keyClicks(cell(1), "10.01");
    QTest::keyClick(cell(1), Qt::Key_Return);
    settle();
    QVERIFY2(s.presenter->numbers().isEmpty(), qPrintable(s.presenter->messages().value(0).text));
    QCOMPARE(s.count("Payments"), 1LL);
    const std::optional<RecordBuffer> paid = s.get("Payments", 1);
    QVERIFY(paid);
    QCOMPARE(record(*paid, "PAY:AMOUNT"), QStringLiteral("10.01"));
}

void TestEntryLimits::notesPastTheirLengthAreRefused_data()
{
    QTest::addColumn<QString>("browse");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("tab");    // the page that holds the notes; empty: none
    QTest::newRow("invoice") << "BrowseInvoice" << "INSERT:2" << "UpdateInvoice" << "Invoice" << "INV:NOTES" << "";
    QTest::newRow("customer") << "BrowseCustomer" << "INSERT:3" << "UpdateCustomer" << "Customer" << "CST:NOTES"
                              << "Account Notes";
}

void TestEntryLimits::notesPastTheirLengthAreRefused()
{
    QFETCH(QString, browse);
    QFETCH(QString, insert);
    QFETCH(QString, form);
    QFETCH(QString, file);
    QFETCH(QString, notes);
    QFETCH(QString, tab);
    Scene s;
    QVERIFY(s.openNew(browse, insert, form));
    if (!tab.isEmpty())
        for (QTabBar* tabs : s.window(form)->findChildren<QTabBar*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i).remove(u'&') == tab)
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
    auto* edit = s.control<MemoEdit>(form, notes);
    QVERIFY(edit && edit->isVisible());
    edit->setFocus();
    const QString first(995, u'n');
    QTest::keyClicks(edit, first);
    QCOMPARE(edit->statusTip(), QStringLiteral("5 of 1000 characters left"));
    QVERIFY(s.presenter->numbers().isEmpty());
    // A paste that would run past the end is refused whole, and said so.
    QApplication::clipboard()->setText(QStringLiteral("0123456789"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    settle();
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::EntryRefused});
    QCOMPARE(s.presenter->messages().first().text,
             QStringLiteral("Notes: 1000 characters at most; the text would have made 1005, so it was not taken."));
    QCOMPARE(edit->toPlainText(), first);
    // Typing up to the end is taken; a key past it is refused again.
    QTest::keyClicks(edit, "abcde");
    QCOMPARE(edit->statusTip(), QStringLiteral("0 of 1000 characters left"));
    QTest::keyClicks(edit, "f");
    QCOMPARE(s.presenter->numbers(), (QList<int>{msg::EntryRefused, msg::EntryRefused}));
    QCOMPARE(edit->toPlainText(), first + "abcde");
    // Saved as it stands: every character typed, none cut.
    s.presenter->clear();
    QVERIFY(s.press(form, "OK"));
    QVERIFY2(!s.window(form), qPrintable(s.presenter->messages().value(0).text));
    bool found = false;
    for (long long id = 1; id < 10; ++id)
        if (auto r = s.get(file, id)) {
            QCOMPARE(r->memo(r->layout().memoIndex(notes)), first + "abcde");
            found = true;
        }
    QVERIFY(found);
}

QTEST_MAIN(TestEntryLimits)
#include "tst_entry_limits.moc"
