// BrowseCompany and UpdateCompany: the list in storage order with change only
// (no insert or delete, no update keys), rates shown with five places and
// phones whole, the rate hint, what the form stores (fees too), and a rate
// that is no fraction refused.
#include "tests/purchasing/purchasing_scene.h"

#include "framework/browse/browse_view.h"
#include "framework/browse/browse_window.h"
#include "framework/entry/picture_edit.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>

using namespace corvell;
using namespace corvell::test;

namespace {

// Scene adds two helpers to the purchasing workspace: one stores a Company row and one finds the
// list control of BrowseCompany.
struct Scene : PurchasingScene {
    // Stores one Company record and returns the id that `put` gives back, which later tests pass
    // to `get` to read the record after a save. Phone and second rate are always the fixed values,
    // so checks of "(555)123-4567" and "0.01000" rest on this helper.
    long long company(int recid, const QString& name, const QString& rate1)
    {
        return put("Company", {{"COM:RECID", recid},
                               {"COM:NAME", name},
                               {"COM:PHONE", "(555)123-4567"},
                               {"COM:TAXRATE1", rate1},
                               {"COM:TAXRATE2", "0.01"}});
    }
    // Looks the list up by window and control name on every call, so it returns the control of
    // whichever BrowseCompany window is open at that moment.
    BrowseView* list() const { return control<BrowseView>("BrowseCompany", "BROWSE:1"); }
};

}  // namespace

// Each slot builds its own Scene, so no record, window or message carries over from one test to
// the next.
class TestCompanyWindows : public QObject {
    Q_OBJECT
private slots:
    void listInStorageOrderWithRatesAndPhonesWhole();
    void onlyChangeIsOffered();
    void formShowsRatesToFivePlaces();
    void formStoresWhatIsTyped_data();
    void formStoresWhatIsTyped();
    void rateThatIsNoFractionIsRefused_data();
    void rateThatIsNoFractionIsRefused();
    void historyKey();
};

void TestCompanyWindows::listInStorageOrderWithRatesAndPhonesWhole()
{
    Scene s;
    // Zeta is stored first but has the higher RECID and the later name, so a first row of Zeta
    // shows storage order and rules out both RECID and name order.
    s.company(2, "Zeta Works", "0.0825");
    s.company(1, "Alpha Parts", "0.1");
    QVERIFY(s.workspace->start("BrowseCompany"));
    QCOMPARE(s.window("BrowseCompany")->windowTitle(), QStringLiteral("Browse the Company File"));
    QAbstractItemModel* m = s.list()->model();
    // The tester watches the model for as long as it lives and reports any breach as a QtTest
    // failure, so a bad index or row count during the rest of the test fails it.
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(m->columnCount(), 9);
    QCOMPARE(m->headerData(8, Qt::Horizontal).toString(), QStringLiteral("Tax Rate 1"));
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Zeta Works"));  // storage order
    // A rate reads as it is held, 0.0825 and not 0.08; a phone whole, as the form wrote it.
    QCOMPARE(m->index(0, 8).data().toString().trimmed(), QStringLiteral("0.08250"));
    // 0.1 comes back as 0.10000, so the column pads short rates to five places as well as keeping
    // long ones.
    QCOMPARE(m->index(1, 8).data().toString().trimmed(), QStringLiteral("0.10000"));
    QCOMPARE(m->index(0, 5).data().toString(), QStringLiteral("(555)123-4567"));
    // Every cell's text is placed whole inside its cell.
    for (int c = 0; c < m->columnCount(); ++c)
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString shown = m->index(r, c).data().toString().trimmed();
            const QRect cell = s.list()->visualRect(m->index(r, c));
            // Places each cell's trimmed text with its column's format. The check needs the placed
            // rectangle to be at least as wide as the text's advance and to lie inside the cell,
            // so a column too narrow for its picture fails and names the text.
            const CellPlacement at = placeCell(s.list()->format().columns[size_t(c)], cell, s.list()->fontMetrics(), shown, 0);
            QVERIFY2(at.text.width() >= s.list()->fontMetrics().horizontalAdvance(shown) && cell.contains(at.text),
                     qPrintable(shown));
        }
    // No header sorting on this list: a click starts no sort, and once every
    // event has run the rows are still in storage order, with no marker.
    BrowsePart& b = qobject_cast<BrowseWindow*>(s.window("BrowseCompany"))->browse();
    // clickHeader reports whether the click reached the header; `sorting()` being false straight
    // after means no sort began during the click.
    QVERIFY(clickHeader(s.list(), 0));
    QVERIFY(!b.sorting());
    // Runs the pending events so that a deferred sort would already have run before the rows and
    // header are read again.
    settle();
    // The header still reads plain "Name", so no sort marker was added to it.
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
    // Insert and Delete buttons exist but stay hidden and disabled, while Select is not created at
    // all.
    QVERIFY(!insert->isVisible() && !insert->isEnabled());
    QVERIFY(!remove->isVisible() && !remove->isEnabled());
    QVERIFY(!w->findChild<QPushButton*>("SELECT:2"));
    QCOMPARE(w->findChild<QPushButton*>("CLOSE")->text(), QStringLiteral("E&xit"));
    s.list()->setFocus();
    QTest::keyClick(s.list(), Qt::Key_Insert);
    QTest::keyClick(s.list(), Qt::Key_Delete);
    // Neither the Insert, Delete or Ctrl+Return key may open the form, raise a message or change
    // the record count, as the next three checks show.
    QTest::keyClick(s.list(), Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(!s.window("UpdateCompany"));
    QVERIFY(s.presenter->numbers().isEmpty());
    QCOMPARE(s.count("Company"), 1LL);
    // Double-click still changes.
    QTest::mouseDClick(s.list()->viewport(), Qt::LeftButton, {},
                       s.list()->visualRect(s.list()->model()->index(0, 0)).center());
    // The double-click lands at the centre of the first row's first cell, and that opens the
    // change form on Alpha.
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
    // 0.0825 shows as 0.08250, so the form pads to five places just as the list does.
    QCOMPARE(w->findChild<PictureEdit*>("COM:TAXRATE1")->text(), QStringLiteral("0.08250"));
    QCOMPARE(w->findChild<PictureEdit*>("COM:TAXRATE2")->text(), QStringLiteral("0.01000"));
    // The name cannot be edited on the change form, and historyKey relies on that.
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
    QTest::newRow("a rate just below one") << "COM:TAXRATE1" << "0.99999" << "COM:TAXRATE1" << "0.99999";
    // Typed "2.50" is stored as "2.5", so the stored text drops trailing zeros.
    QTest::newRow("the environment fee") << "COM:ENVFEES" << "2.50" << "COM:ENVFEES" << "2.5";
    // The currency sign and thousands comma are stripped, so the stored text is the plain number.
    QTest::newRow("the shop fee") << "COM:SFEES" << "$1,250.75" << "COM:SFEES" << "1250.75";
    QTest::newRow("a rate to five places") << "COM:TAXRATE2" << "0.06125" << "COM:TAXRATE2" << "0.06125";
    // Bare digits typed into the masked fax entry are stored with the mask's brackets and dash.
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
    // With an input mask, typing starts at the cursor, so it is moved to 0 and the digits fill the
    // mask from its first place. Unmasked entries replace the selection instead.
    if (!e->inputMask().isEmpty())
        e->setCursorPosition(0);
    QTest::keyClicks(e, typed);
    QVERIFY(click(w->findChild<QPushButton*>("OK")));
    settle();
    // The form closing after Save shows that the entry was accepted and the record written.
    QVERIFY(!s.window("UpdateCompany"));
    const std::optional<RecordBuffer> record = s.get("Company", id);
    QVERIFY(record);
    QCOMPARE(record->text(record->layout().fieldIndex(field)), stored);
}

void TestCompanyWindows::rateThatIsNoFractionIsRefused_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("tabbedOut");  // left with Tab before Save
    QTest::addColumn<QString>("field");
    QTest::newRow("per cent typed for a fraction") << "COM:TAXRATE1" << "7.25" << false << "Tax Rate 1";
    // This row checks that leaving the entry with Tab neither stores the value nor skips the
    // check: the refusal still comes at Save.
    QTest::newRow("per cent typed, left with Tab") << "COM:TAXRATE2" << "7.25" << true << "Tax Rate 2";
    // 1 lies just above the upper bound 0.99999 and is refused like 7.25.
    QTest::newRow("exactly one") << "COM:TAXRATE1" << "1" << false << "Tax Rate 1";
}

// A rate of 7.25 would tax every line at 725 %: the form says what it expects and stores nothing.
void TestCompanyWindows::rateThatIsNoFractionIsRefused()
{
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    QFETCH(bool, tabbedOut);
    QFETCH(QString, field);
    Scene s;
    const long long id = s.company(1, "Alpha Parts", "0.1");
    QVERIFY(s.workspace->start("BrowseCompany"));
    QVERIFY(click(s.control<QPushButton>("BrowseCompany", "CHANGE:2")));
    settle();
    WindowManager* w = s.window("UpdateCompany");
    auto* rate = w->findChild<PictureEdit*>(entry);
    QVERIFY(typeInto(rate, typed));
    if (tabbedOut)
        QTest::keyClick(rate, Qt::Key_Tab);
    QVERIFY(click(w->findChild<QPushButton*>("OK")));
    settle();
    // Exactly one message is raised, number 18.
    QCOMPARE(s.presenter->numbers(), QList<int>{18});
    const QString text = s.presenter->messages().first().text;
    // The text names the field by its prompt without the ampersand and gives the range. It must
    // contain 0.0725 on every row, the one with "1" typed included, so that figure is a fixed part
    // of the message and is not taken from the entry.
    QVERIFY2(text.startsWith("The value of " + field + " must be in range 0 to 0.99999") && text.contains("0.0725"),
             qPrintable(text));
    QVERIFY(s.window("UpdateCompany"));
    // Focus goes back to the refused entry, so the user can retype it at once.
    QCOMPARE(QApplication::focusWidget(), rate);
    const std::optional<RecordBuffer> record = s.get("Company", id);
    // Both rates are still as first stored, padded to five places, so the refused form wrote
    // nothing.
    QCOMPARE(record->text(record->layout().fieldIndex(u"COM:TAXRATE1")), QStringLiteral("0.10000"));
    QCOMPARE(record->text(record->layout().fieldIndex(u"COM:TAXRATE2")), QStringLiteral("0.01000"));
    // Typed as a fraction, it is saved.
    s.presenter->clear();
    QVERIFY(typeInto(rate, "0.0725"));
    QVERIFY(click(w->findChild<QPushButton*>("OK")));
    settle();
    QVERIFY(s.presenter->numbers().isEmpty());
    QVERIFY(!s.window("UpdateCompany"));
    const std::optional<RecordBuffer> saved = s.get("Company", id);
    // The fraction is saved in the entry's own field and reads back padded, 0.0725 as 0.07250.
    QCOMPARE(saved->text(saved->layout().fieldIndex(entry)), QStringLiteral("0.07250"));
}

void TestCompanyWindows::historyKey()
{
    Scene s;
    const long long alpha = s.company(1, "Alpha Parts", "0.1");
    s.company(2, "Zeta Works", "0.0825");
    QVERIFY(s.workspace->start("BrowseCompany"));
    // Gives the entry focus first, so the Ctrl+apostrophe key goes to that entry.
    auto pressHistory = [](QWidget* w) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Apostrophe, Qt::ControlModifier);  // Ctrl + the quote key
    };
    // Before the first Save the history copy is blank.
    QVERIFY(click(s.control<QPushButton>("BrowseCompany", "CHANGE:2")));  // Alpha, first in storage order
    auto* rate2 = s.control<PictureEdit>("UpdateCompany", "COM:TAXRATE2");
    QCOMPARE(rate2->text(), QStringLiteral("0.01000"));
    pressHistory(rate2);
    // With no save yet, the history key fills the rate with zeros, 0.00000.
    QCOMPARE(rate2->text(), QStringLiteral("0.00000"));
    // Queues the reply for the message that Cancel raises now that an entry has changed; the check
    // below expects exactly one message.
    s.presenter->answer({Reply::No});
    QVERIFY(click(s.control<QPushButton>("UpdateCompany", "CANCEL")));
    settle();
    QCOMPARE(s.presenter->numbers(), QList<int>{38});
    // Zeta saved with a new rate: that is the history copy now.
    s.list()->setFocus();
    // Down moves the selection to Zeta, the second row.
    QTest::keyClick(s.list(), Qt::Key_Down);
    QVERIFY(click(s.control<QPushButton>("BrowseCompany", "CHANGE:2")));
    QVERIFY(typeInto(s.control<PictureEdit>("UpdateCompany", "COM:TAXRATE1"), "0.07"));
    QVERIFY(click(s.control<QPushButton>("UpdateCompany", "OK")));
    // Once this save completes, Zeta's values are the history copy.
    settle();
    // On Alpha the key restores each entry from Zeta, except the read-only name.
    QTest::keyClick(s.list(), Qt::Key_Up);
    QVERIFY(click(s.control<QPushButton>("BrowseCompany", "CHANGE:2")));
    WindowManager* w = s.window("UpdateCompany");
    auto* name = w->findChild<PictureEdit*>("COM:NAME");
    auto* rate = w->findChild<PictureEdit*>("COM:TAXRATE1");
    pressHistory(name);
    // The name stays "Alpha Parts" because the read-only entry is not restored.
    QCOMPARE(name->text(), QStringLiteral("Alpha Parts"));
    pressHistory(rate);
    // The rate takes Zeta's saved 0.07, padded to 0.07000.
    QCOMPARE(rate->text(), QStringLiteral("0.07000"));
    QVERIFY(click(w->findChild<QPushButton*>("OK")));
    settle();
    QVERIFY(!s.window("UpdateCompany"));
    const std::optional<RecordBuffer> saved = s.get("Company", alpha);
    QVERIFY(saved);
    QCOMPARE(saved->text(saved->layout().fieldIndex(u"COM:NAME")), QStringLiteral("Alpha Parts"));
    QCOMPARE(saved->text(saved->layout().fieldIndex(u"COM:TAXRATE1")), QStringLiteral("0.07000"));
    // The list still holds only the message from the earlier cancel, since it was never cleared,
    // so this save raised none.
    QCOMPARE(s.presenter->numbers(), QList<int>{38});
}

QTEST_MAIN(TestCompanyWindows)
#include "tst_company_windows.moc"
