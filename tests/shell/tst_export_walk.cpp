// A list out to a spreadsheet as a person does it: customers entered through
// their form, the customer list opened from the toolbar and put in last-name
// order, Ctrl+E, the file offered and written, and the file read back: the
// list's order, its columns and headers, the awkward names quoted.
#include "shell/main_frame.h"
#include "shell/program.h"

#include "framework/browse/browse_model.h"
#include "framework/browse/browse_view.h"
#include "framework/browse/csv_export_window.h"
#include "framework/entry/picture_edit.h"
#include "framework/window/window_manager.h"
#include "tests/support/csv_reader.h"
#include "tests/support/program_scene.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/test_data_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace corvell;

namespace {

// Lets deferred deletes and queued calls run, as the scene's helpers do.
void settle() { test::ProgramScene::settle(); }

// The program on a new data directory, its messages scripted, the export's file dialog answered.
struct Day : test::ProgramScene {
    QTemporaryDir out;
    QString offered;

    Day()
    {
        csvExportAccess() = defaultCsvExportAccess();
        csvExportAccess().askFile = [this](QWidget*, const QString& suggestion, std::function<void(const QString&)> done) {
            offered = suggestion;
            done(out.filePath(QFileInfo(suggestion).fileName()));
        };
    }
    ~Day() { csvExportAccess() = defaultCsvExportAccess(); }

    [[nodiscard]] bool type(const QString& procedure, const QString& name, const QString& text)
    {
        auto* e = control<PictureEdit>(procedure, name);
        if (!e)
            return false;
        e->setFocus();
        e->selectAll();
        if (!e->inputMask().isEmpty())
            e->setCursorPosition(0);
        // Letters past ASCII arrive as a keyboard layout sends them: a key event carrying the text.
        for (QChar c : text) {
            QTest::sendKeyEvent(QTest::Press, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QTest::keyClick(e, Qt::Key_Tab);
        settle();
        return true;
    }
    // A customer entered through the customer form.
    [[nodiscard]] bool customer(const QString& no, const QString& first, const QString& last, const QString& city)
    {
        if (!press("BrowseCustomer", "INSERT:3"))
            return false;
        for (const auto& [name, text] : QList<std::pair<QString, QString>>{
                 {"CST:NO", no}, {"CST:FNAME", first}, {"CST:LNAME", last}, {"CST:CITY", city}})
            if (!type("UpdateCustomer", name, text))
                return false;
        return press("UpdateCustomer", "OK") && !window("UpdateCustomer");
    }
};

}  // namespace

class TestExportWalk : public QObject {
    Q_OBJECT
private slots:
    void customersToASpreadsheet();
};

void TestExportWalk::customersToASpreadsheet()
{
    Day day;
    QVERIFY(day.firstStart());
    QVERIFY(day.toolbar("BrowseCustomer"));
    QVERIFY(day.customer("40", "Ann", "Carter", "Austin"));
    QVERIFY(day.customer("41", "Zoë", "Young, Jr.", "São Paulo"));
    QVERIFY(day.customer("42", "Bob", "Adams \"Bud\"", "Waco"));
    // Last-name order, then the key on the list.
    auto* tabs = day.control<QTabBar>("BrowseCustomer", "CURRENTTAB");
    QVERIFY(tabs);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    settle();
    auto* list = day.control<BrowseView>("BrowseCustomer", "BROWSE:1");
    QVERIFY(list);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
    settle();
    QCOMPARE(QFileInfo(day.offered).fileName(), QStringLiteral("Customer.csv"));
    QFile file(day.out.filePath("Customer.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QStringList> records = test::readCsv(QString::fromUtf8(file.readAll()));
    QCOMPARE(records.size(), 4);
    QCOMPARE(records[0], (QStringList{"Account #", "First Name", "Category", "Last Name", "Business", "Address",
                                      "City", "State", "Zip"}));
    QCOMPARE(records[1], (QStringList{"42", "Bob", "", "Adams \"Bud\"", "", "", "Waco", "", ""}));
    QCOMPARE(records[2], (QStringList{"40", "Ann", "", "Carter", "", "", "Austin", "", ""}));
    QCOMPARE(records[3], (QStringList{"41", "Zoë", "", "Young, Jr.", "", "", "São Paulo", "", ""}));
    // The list as it was, and nothing to say.
    QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("42"));
    QVERIFY(day.presenter->numbers().isEmpty());
}

QTEST_MAIN(TestExportWalk)
#include "tst_export_walk.moc"
