// A list written out to a CSV file, read back by a small RFC 4180 reader: the
// quoting of awkward texts, the cells (amounts as plain numbers), and real
// browses exported through the popup menu and Ctrl+E in the order and range
// they show (a key order, a column-header sort, a form's child list), long
// lists in slices under the export window with Cancel leaving no file, and a
// file that cannot be written reported with nothing left behind.
#include "tests/framework/test_procedures.h"
#include "tests/support/csv_reader.h"
#include "tests/support/window_scene.h"

#include "framework/browse/browse_model.h"
#include "framework/browse/csv_export_window.h"
#include "framework/browse/csv_text.h"
#include "framework/core/message_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <QTabBar>

using namespace corvell;
using namespace corvell::test;

namespace {

QList<QStringList> readCsvFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return readCsv(QString::fromUtf8(f.readAll()));
}

// People whose names test the quoting, and balances past a thousand.
const QStringList kNames{"Adams", "Smith, John", "Say \"hi\" Ltd", "Zoë Ångström", "Two\r\nLines", "  Blank",
                         "=SUM(A1)", "Baker",  "Ørsted & Søn", "Cole"};

struct Scene : WindowScene {
    QTemporaryDir out;
    QString chosen;     // the file the dialog answers with
    QString offered;    // the file the dialog offered

    Scene() : WindowScene(peopleCatalog())
    {
        registerTestProcedures(registry);
        csvExportAccess() = defaultCsvExportAccess();
        csvExportAccess().askFile = [this](QWidget*, const QString& suggestion, std::function<void(const QString&)> done) {
            offered = suggestion;
            done(chosen);
        };
        chosen = out.filePath("people.csv");
        for (int i = 0; i < 45; ++i)
            put("People", {{"PPL:NO", 100 + (i * 37) % 45}, {"PPL:NAME", kNames[i % kNames.size()]},
                           {"PPL:CODE", QString(QChar(u'a' + i % 5))},
                           {"PPL:BALANCE", QString::number((i % 7) * 1234.5 - 20, 'f', 2)}});
    }
    ~Scene() { csvExportAccess() = defaultCsvExportAccess(); }

    bool open()
    {
        if (!workspace->start("BrowsePeople"))
            return false;
        list()->setFocus();
        return true;
    }
    BrowseWindow* browse() const { return qobject_cast<BrowseWindow*>(window("BrowsePeople")); }
    BrowseView* list() const { return control<BrowseView>("BrowsePeople", "BROWSE:1"); }

    // The popup menu's "Export to CSV..." on `view`; false when the menu or the item is missing or disabled.
    bool exportFromMenu(BrowseView* view)
    {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(view, &event);
        auto* menu = view->findChild<QMenu*>("Browse Actions");
        QAction* item = menu ? menu->findChild<QAction*>("ExportCsv") : nullptr;
        if (!item || !item->isEnabled() || !menu->actions().contains(item))
            return false;
        item->trigger();
        menu->hide();
        settle();
        return true;
    }
};

// Every row of `view` as the list shows it, walked from the top a screenful at a time.
QList<QStringList> walked(BrowseView* view)
{
    QList<QStringList> rows;
    QSet<long long> seen;
    auto* model = static_cast<BrowseModel*>(view->model());
    QTest::keyClick(view, Qt::Key_Home);
    for (bool more = true; more;) {
        more = false;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (seen.contains(model->row(r)->id()))
                continue;
            seen.insert(model->row(r)->id());
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(r, c).data().toString();
            rows << cells;
            more = true;
        }
        QTest::keyClick(view, Qt::Key_PageDown);
    }
    return rows;
}

// The list's rows as the file should hold them: amounts without thousands
// separators, and a name a spreadsheet would run as a formula behind an apostrophe.
QList<QStringList> asFiled(QList<QStringList> rows, int nameColumn, int amountColumn)
{
    for (QStringList& r : rows) {
        r[amountColumn].remove(u',');
        if (r[nameColumn].startsWith(u'='))
            r[nameColumn].prepend(u'\'');
    }
    return rows;
}

}  // namespace

class TestCsvExport : public QObject {
    Q_OBJECT
private slots:
    void quoting_data();
    void quoting();
    void cells_data();
    void cells();
    void exportsTheListsOrder_data();
    void exportsTheListsOrder();
    void exportsAFormsChildList();
    void longListInSlices_data();
    void longListInSlices();
    void unwritableFileReported();
};

void TestCsvExport::quoting_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << QStringList{"Adams", "12.50", ""} << QStringLiteral("Adams,12.50,\r\n");
    QTest::newRow("comma") << QStringList{"Smith, John", "x"} << QStringLiteral("\"Smith, John\",x\r\n");
    QTest::newRow("quotes doubled") << QStringList{"Say \"hi\""} << QStringLiteral("\"Say \"\"hi\"\"\"\r\n");
    QTest::newRow("line breaks") << QStringList{"Two\r\nLines", "a\nb"}
                                 << QStringLiteral("\"Two\r\nLines\",\"a\nb\"\r\n");
    QTest::newRow("non-ASCII as is") << QStringList{"Zoë Ångström", "東京"} << QStringLiteral("Zoë Ångström,東京\r\n");
    QTest::newRow("edge blanks kept") << QStringList{"  Blank", "end "} << QStringLiteral("\"  Blank\",\"end \"\r\n");
    QTest::newRow("only a quote") << QStringList{"\""} << QStringLiteral("\"\"\"\"\r\n");
}

void TestCsvExport::quoting()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, written);
    QString text;
    appendCsvRecord(fields, &text);
    QCOMPARE(text, written);
    QCOMPARE(readCsv(text), QList<QStringList>{fields});
}

void TestCsvExport::cells_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("cell");
    QTest::newRow("currency and grouping dropped") << QVariant(1234567.5) << "n$-12.2" << "1234567.50";
    QTest::newRow("negative amount") << QVariant(-1234.5) << "n-12.2" << "-1234.50";
    QTest::newRow("minus after the sign") << QVariant(-7) << "n-$9.2" << "-7.00";
    QTest::newRow("too wide for the list") << QVariant(123456789) << "n_4" << "123456789";
    QTest::newRow("blank zero stays blank") << QVariant(0) << "n-12.2B" << "";
    QTest::newRow("date as shown") << QVariant(QDate(2026, 3, 9)) << "d2" << "03/09/2026";
    QTest::newRow("text never cut") << QVariant("Ørsted & Søn Holdings") << "s6" << "Ørsted & Søn Holdings";
    QTest::newRow("formula-looking text") << QVariant("=HYPERLINK(\"x\")") << "s20" << "'=HYPERLINK(\"x\")";
    QTest::newRow("text starting with a minus") << QVariant("-dash") << "s20" << "'-dash";
    QTest::newRow("pattern as shown") << QVariant("5125550199") << "p(###) ###-####p" << "(512) 555-0199";
}

void TestCsvExport::cells()
{
    QFETCH(QVariant, value);
    QFETCH(QString, picture);
    QFETCH(QString, cell);
    const std::optional<Picture> shown = Picture::parse(picture);
    QVERIFY(shown);
    QCOMPARE(csvCell(value, csvPicture(*shown)), cell);
}

void TestCsvExport::exportsTheListsOrder_data()
{
    QTest::addColumn<int>("tab");             // the sort tab chosen
    QTest::addColumn<int>("headerColumn");    // a column header clicked after it; -1 for none
    QTest::addColumn<bool>("byKey");          // Ctrl+E rather than the popup menu
    QTest::newRow("by name, popup menu") << 0 << -1 << false;
    QTest::newRow("by number, Ctrl+E") << 1 << -1 << true;
    QTest::newRow("header sort on balance, Ctrl+E") << 0 << 3 << true;
}

void TestCsvExport::exportsTheListsOrder()
{
    QFETCH(int, tab);
    QFETCH(int, headerColumn);
    QFETCH(bool, byKey);
    Scene s;
    QVERIFY(s.open());
    auto* tabs = s.control<QTabBar>("BrowsePeople", "CurrentTab");
    QVERIFY(tabs);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
    if (headerColumn >= 0) {
        QVERIFY(clickHeader(s.list(), headerColumn));
        QTRY_VERIFY(!s.browse()->browse().sorting());
    }
    // Somewhere in the middle: the export starts at the top all the same.
    QTest::keyClick(s.list(), Qt::Key_PageDown);
    const long long shownFirst = static_cast<BrowseModel*>(s.list()->model())->row(0)->id();
    if (byKey) {
        s.list()->setFocus();
        QTest::keyClick(s.list(), Qt::Key_E, Qt::ControlModifier);
        settle();
    } else {
        QVERIFY(s.exportFromMenu(s.list()));
    }
    // "Browse People" offers People.csv in a folder that is there.
    QCOMPARE(QFileInfo(s.offered).fileName(), QStringLiteral("People.csv"));
    QVERIFY(QFileInfo(s.offered).dir().exists());
    const QList<QStringList> file = readCsvFile(s.chosen);
    QVERIFY(!file.isEmpty());
    QCOMPARE(file.front(), (QStringList{"No", "Name", "Code", "Balance"}));
    // The list where it stood, and nothing changed by the export.
    QCOMPARE(static_cast<BrowseModel*>(s.list()->model())->row(0)->id(), shownFirst);
    QVERIFY(s.presenter->numbers().isEmpty());
    const QList<QStringList> listed = walked(s.list());
    QCOMPARE(listed.size(), 45);
    QCOMPARE(file.mid(1), asFiled(listed, 1, 3));
    // Amounts past a thousand show a separator in the list and none in the file.
    QVERIFY(std::any_of(listed.begin(), listed.end(), [](const QStringList& r) { return r[3].contains(u','); }));
}

void TestCsvExport::exportsAFormsChildList()
{
    Scene s;
    for (int seq = 3; seq >= 1; --seq)
        s.put("Line", {{"LIN:PERSON", 100}, {"LIN:SEQ", seq}, {"LIN:TEXT", QStringLiteral("Part, %1").arg(seq)}});
    s.put("Line", {{"LIN:PERSON", 101}, {"LIN:SEQ", 1}, {"LIN:TEXT", "Someone else's"}});
    QVERIFY(s.open());
    auto* tabs = s.control<QTabBar>("BrowsePeople", "CurrentTab");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());  // by number: 100 comes first
    QTest::keyClick(s.list(), Qt::Key_Home);
    QVERIFY(click(s.control<QAbstractButton>("BrowsePeople", "CHANGE:3")));
    settle();
    auto* lines = s.control<BrowseView>("UpdatePeople", "BROWSE:2");
    QVERIFY(lines);
    lines->setFocus();
    QTest::keyClick(lines, Qt::Key_E, Qt::ControlModifier);
    settle();
    QCOMPARE(QFileInfo(s.offered).fileName(), QStringLiteral("Line.csv"));
    QCOMPARE(readCsvFile(s.chosen), (QList<QStringList>{{"Seq", "Text"}, {"1", "Part, 1"}, {"2", "Part, 2"},
                                                        {"3", "Part, 3"}}));
}

void TestCsvExport::longListInSlices_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("written to the end") << false;
    QTest::newRow("cancelled: no file") << true;
}

void TestCsvExport::longListInSlices()
{
    QFETCH(bool, cancel);
    Scene s;
    // Slices of seven records; a cancelled run waits for its Cancel after the first.
    csvExportAccess().recordsPerSlice = 7;
    csvExportAccess().intervalMs = cancel ? 60000 : 0;
    QFile::remove(s.chosen);
    QVERIFY(s.open());
    QVERIFY(s.exportFromMenu(s.list()));
    WindowManager* progress = s.window("ExportToCsv");
    QVERIFY(progress);
    if (cancel) {
        QVERIFY(click(s.control<QAbstractButton>("ExportToCsv", "EXPORT:CANCEL")));
        settle();
        QVERIFY(!s.window("ExportToCsv"));
        QVERIFY(!QFile::exists(s.chosen));
        QCOMPARE(QDir(s.out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(s.presenter->numbers().isEmpty());
        return;
    }
    QTRY_VERIFY(!s.window("ExportToCsv"));
    const QList<QStringList> file = readCsvFile(s.chosen);
    QCOMPARE(file.size(), 46);
    QCOMPARE(file.mid(1), asFiled(walked(s.list()), 1, 3));
    QCOMPARE(QDir(s.out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"people.csv"});
}

void TestCsvExport::unwritableFileReported()
{
    Scene s;
    s.chosen = s.out.filePath("no such folder/people.csv");
    QVERIFY(s.open());
    QVERIFY(s.exportFromMenu(s.list()));
    QCOMPARE(s.presenter->numbers(), QList<int>{msg::ListNotExported});
    QVERIFY(s.presenter->messages().front().text.contains("people.csv"));
    QVERIFY(!QFile::exists(s.chosen));
    QVERIFY(!s.window("ExportToCsv"));
}

QTEST_MAIN(TestCsvExport)
#include "tst_csv_export.moc"
