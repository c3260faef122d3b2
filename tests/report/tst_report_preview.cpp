// The report run's windows: "Progress..." (slices on its timer, Cancel giving
// "cancelled" and no preview, No Records) and "Report Preview" (navigation,
// the one-page case, Across and Down, zoom choices, Pages to Print, Save As,
// Print to the current printer and its failures, position, size and zoom kept
// under "_PreviewWindow_"), driven through real windows with the dialogs and
// the printer replaced by seams.
#include "tests/support/set_field.h"
#include "tests/report/report_fixture.h"

#include "framework/report/preview_dialogs.h"
#include "framework/report/preview_window.h"
#include "framework/report/printer_access.h"
#include "framework/report/progress_window.h"
#include "framework/report/report_procedure.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

using namespace corvell;
using namespace corvell::test;

namespace {

// Runs the sales sheet through the registry as the procedure PrintSalesSheet, or opens a
// ReportRunWindow directly, then finds the preview and its dialogs by object name and works them
// through their actions, spin boxes and buttons. Scene collects every Response the run sends and
// offers lookups for the preview by its window name, for actions and status labels inside it, and
// for visible top-level dialogs of a given type and name. printerAccess() is a shared set of
// hooks. Tests replace its printer and its save and print prompts, and cleanup() restores the
// defaults after each test. Checks cover window state, messages, saved settings and the PDF files
// written.
struct Scene : SalesSheetScene {
    ExecutionContext& ctx = workspace->newContext();
    // Each Response the run's completion callback delivers is added here. The list stays empty
    // while the preview is still open.
    QList<Response> responses;

    // Registering the report as a procedure lets ctx.run start it by name, as an application
    // would.
    Scene() { registry.add(QStringLiteral("PrintSalesSheet"), reportProcedure(salesSheet())); }

    // Runs the sales sheet as the registry starts it; true once its preview is open.
    bool runToPreview()
    {
        // Clearing first lets a second run in the same Scene, as in positionSizeAndZoomAreKept,
        // see only its own answers.
        responses.clear();
        ctx.run(QStringLiteral("PrintSalesSheet"), Request::None, [this](Response r) { responses << r; });
        // The wait ends early when a response arrives without a preview, such as No Records or a
        // failure. The method then returns false instead of waiting out the 5000 ms.
        return QTest::qWaitFor([this] { return preview() != nullptr || !responses.isEmpty(); }, 5000) &&
               preview() != nullptr;
    }
    // Returns null when no window of that name is open, or when it is not a PreviewWindow.
    PreviewWindow* preview() const { return qobject_cast<PreviewWindow*>(window(QStringLiteral("_PreviewWindow_"))); }
    QAction* action(const QString& name) const { return preview()->findChild<QAction*>(name); }
    // Looks up a status-bar label by its object name. A preview has to be open.
    QString status(const QString& zone) const { return preview()->findChild<QLabel*>(zone)->text(); }
    template <class T>
    T* dialog(const QString& name) const
    {
        // Only visible dialogs count, so one that has been closed but still exists is not found.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<T*>(w); d && d->objectName() == name && d->isVisible())
                return d;
        return nullptr;
    }
};

}  // namespace

class TestReportPreview : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void runOpensThePreviewAndAnswersWhenItCloses();
    void pagesShown_data();
    void pagesShown();
    void navigation();
    void acrossAndDown();
    void zoomChoices_data();
    void zoomChoices();
    void menusToolbarAndTips();
    void pagesToPrint();
    void saveAsWritesTheChosenPages();
    void printSendsTheChosenPagesToThePrinter();
    void printNotDone_data();
    void printNotDone();
    void positionSizeAndZoomAreKept();
    void cancelGivesCancelledAndNoPreview();
    void noRecordsOpensNoPreview();
};

void TestReportPreview::cleanup()
{
    // Tests replace the printer and prompt hooks in this shared object, so each test must start
    // from the defaults.
    printerAccess() = defaultPrinterAccess();
    settle();
}

void TestReportPreview::runOpensThePreviewAndAnswersWhenItCloses()
{
    Scene s;
    s.sales(6);
    QVERIFY(s.runToPreview());
    PreviewWindow* p = s.preview();
    QCOMPARE(p->windowTitle(), QStringLiteral("Report Preview"));
    // Six sales make two pages: the header and five lines on page 1, and the sixth line and the
    // footer on page 2.
    QCOMPARE(p->pages().count(), 2);
    // The progress window has gone from view but answers only when the preview ends.
    WindowManager* run = s.window(QStringLiteral("PrintSalesSheet"));
    // The progress window still exists but is hidden. It is what answers the caller once the
    // preview closes.
    QVERIFY(run && !run->isVisible());
    QVERIFY(s.responses.isEmpty());
    QCOMPARE(s.status("PageStatus"), QStringLiteral("Page 1 of 2"));
    QCOMPARE(s.status("ZoomStatus"), QStringLiteral("Zoom: Page Width"));
    s.action("Exit")->trigger();
    settle();
    // Exit, with nothing saved or printed, answers Cancelled.
    QCOMPARE(s.responses, QList<Response>{Response::Cancelled});
    QVERIFY(!s.preview());
    QVERIFY(!s.window(QStringLiteral("PrintSalesSheet")));
    // Every window the run opened is gone, and the Sale file was closed as often as it was opened.
    QCOMPARE(s.ctx.windowCount(), 0);
    QCOMPARE(s.ctx.data().file(u"Sale").openCount(), 0);
    // Both windows kept their places.
    QVERIFY(s.settings->contains(QStringLiteral("PrintSalesSheet"), QStringLiteral("XPos")));
    // The progress window stores under its procedure name, and the preview stores under its own
    // section.
    QVERIFY(s.settings->contains(QStringLiteral("_PreviewWindow_"), QStringLiteral("Width")));
    QVERIFY(s.presenter->messages().isEmpty());
}

void TestReportPreview::pagesShown_data()
{
    QTest::addColumn<int>("sales");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("next");
    QTest::addColumn<bool>("jump");
    QTest::addColumn<QString>("tip");

    // The Page spin's tooltip states the range from 1 to the page count.
    QTest::newRow("one page") << 1 << 1 << false << false << "Enter a page number from 1 to 1";
    QTest::newRow("three pages") << 12 << 3 << true << true << "Enter a page number from 1 to 3";
}

// On the first page Previous is off; with one page Next and Jump are off too
// and the Page spin allows only 1.
void TestReportPreview::pagesShown()
{
    QFETCH(int, sales);
    QFETCH(int, pages);
    QFETCH(bool, next);
    QFETCH(bool, jump);
    QFETCH(QString, tip);
    Scene s;
    s.sales(sales);
    QVERIFY(s.runToPreview());
    QCOMPARE(s.preview()->pages().count(), pages);
    QCOMPARE(s.action("NextPages")->isEnabled(), next);
    // Previous is off on the first page whatever the page count.
    QVERIFY(!s.action("PreviousPages")->isEnabled());
    QCOMPARE(s.action("JumpToPage")->isEnabled(), jump);
    auto* spin = s.preview()->findChild<QSpinBox*>("PageSpin");
    QCOMPARE(spin->minimum(), 1);
    QCOMPARE(spin->maximum(), pages);
    QCOMPARE(spin->toolTip(), tip);
}

void TestReportPreview::navigation()
{
    Scene s;
    s.sales(20);   // pages of 5, 7, 7 and 1 lines
    QVERIFY(s.runToPreview());
    PreviewWindow* p = s.preview();
    QCOMPARE(p->pages().count(), 4);
    auto* spin = p->findChild<QSpinBox*>("PageSpin");

    s.action("NextPages")->trigger();
    QCOMPARE(s.status("PageStatus"), QStringLiteral("Page 2 of 4"));
    QCOMPARE(spin->value(), 2);
    QVERIFY(s.action("PreviousPages")->isEnabled());
    // Setting the spin moves the view straight to that page, without going through an action.
    spin->setValue(4);
    QCOMPARE(s.status("PageStatus"), QStringLiteral("Page 4 of 4"));
    QVERIFY(!s.action("NextPages")->isEnabled());
    s.action("NextPages")->trigger();   // nothing past the last page
    // firstShown() stays at the last page, so Next did nothing.
    QCOMPARE(p->firstShown(), 4);
    s.action("PreviousPages")->trigger();
    QCOMPARE(s.status("PageStatus"), QStringLiteral("Page 3 of 4"));

    // Jump: the dialog offers the pages of the report and goes where it is told.
    s.action("JumpToPage")->trigger();
    auto* jump = s.dialog<JumpDialog>("JumpDialog");
    QVERIFY(jump);
    QCOMPARE(jump->windowTitle(), QStringLiteral("Jump to a Report Page"));
    auto* page = jump->findChild<QSpinBox*>("JumpPage");
    // The dialog opens on the page currently shown, 3, and allows pages up to the report's 4.
    QCOMPARE(page->value(), 3);
    QCOMPARE(page->maximum(), 4);
    page->setValue(1);
    jump->findChild<QPushButton*>("OK")->click();
    settle();
    // OK closes the dialog and moves the view to the chosen page, which turns Previous off again.
    QVERIFY(!s.dialog<JumpDialog>("JumpDialog"));
    QCOMPARE(s.status("PageStatus"), QStringLiteral("Page 1 of 4"));
    QCOMPARE(spin->value(), 1);
    QVERIFY(!s.action("PreviousPages")->isEnabled());

    // Cancel leaves the page alone.
    s.action("JumpToPage")->trigger();
    jump = s.dialog<JumpDialog>("JumpDialog");
    jump->findChild<QSpinBox*>("JumpPage")->setValue(4);
    // The value was changed to 4, yet Cancel still leaves page 1 in view.
    jump->findChild<QPushButton*>("Cancel")->click();
    settle();
    QCOMPARE(p->firstShown(), 1);
}

// Tile pages with Across 2 and Down 1 shows two pages side by side and names both.
void TestReportPreview::acrossAndDown()
{
    Scene s;
    s.sales(12);   // three pages
    QVERIFY(s.runToPreview());
    PreviewWindow* p = s.preview();
    // Change Display opens a dialog for Across and Down. Its OK switches the zoom to tiling.
    s.action("ChangeDisplay")->trigger();
    auto* display = s.dialog<DisplayDialog>("DisplayDialog");
    QVERIFY(display);
    QCOMPARE(display->windowTitle(), QStringLiteral("Change the Report Display"));
    display->findChild<QSpinBox*>("Across")->setValue(2);
    display->findChild<QSpinBox*>("Down")->setValue(1);
    display->findChild<QPushButton*>("OK")->click();
    settle();
    QCOMPARE(p->zoom(), kZoomTile);
    QCOMPARE(s.status("ZoomStatus"), QStringLiteral("Zoom: Tile Pages"));
    // The status names the first and last page in view.
    QCOMPARE(s.status("PageStatus"), QStringLiteral("Page 1-2 of 3"));
    QCOMPARE(p->findChild<QSpinBox*>("AcrossSpin")->value(), 2);
    QCOMPARE(p->findChild<QSpinBox*>("DownSpin")->value(), 1);
    // Next moves by the pages shown; the last view holds only page 3.
    s.action("NextPages")->trigger();
    QCOMPARE(s.status("PageStatus"), QStringLiteral("Page 3 of 3"));
    QVERIFY(!s.action("NextPages")->isEnabled());
    s.action("PreviousPages")->trigger();
    QCOMPARE(s.status("PageStatus"), QStringLiteral("Page 1-2 of 3"));
    // The toolbar's spins do the same: 2 by 2 shows every page.
    p->findChild<QSpinBox*>("DownSpin")->setValue(2);
    // Two by two gives four places for three pages, so all three show and Next has nowhere to go.
    QCOMPARE(s.status("PageStatus"), QStringLiteral("Page 1-3 of 3"));
    QVERIFY(!s.action("NextPages")->isEnabled());
    // The zoom button zooms in on the first page shown, and back out to the tiles.
    auto* zoom = s.action("ZoomButton");
    // The zoom button is unchecked while pages are tiled.
    QVERIFY(!zoom->isChecked());
    // Zooming in shows one page at page width. Triggering again returns to the same three tiles.
    zoom->trigger();
    QCOMPARE(s.status("ZoomStatus"), QStringLiteral("Zoom: Page Width"));
    QCOMPARE(s.status("PageStatus"), QStringLiteral("Page 1 of 3"));
    QVERIFY(zoom->isChecked());
    zoom->trigger();
    QCOMPARE(s.status("PageStatus"), QStringLiteral("Page 1-3 of 3"));
}

void TestReportPreview::zoomChoices_data()
{
    QTest::addColumn<QString>("action");   // a Zoom menu item, or empty to type `typed` in the combo
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("combo");

    // Action names are the ones the preview gives its Zoom menu items. Each row gives the status
    // text and the combo text expected after the choice.
    QTest::newRow("Tile pages") << "Zoom-2" << "" << "Zoom: Tile Pages" << "Tile pages";
    QTest::newRow("Page Width") << "Zoom-1" << "" << "Zoom: Page Width" << "Page Width";
    QTest::newRow("50%") << "Zoom50" << "" << "Zoom: 50%" << "50% Zoom";
    QTest::newRow("75%") << "Zoom75" << "" << "Zoom: 75%" << "75% Zoom";
    QTest::newRow("100%") << "Zoom100" << "" << "Zoom: 100%" << "100% Zoom";
    QTest::newRow("200%") << "Zoom200" << "" << "Zoom: 200%" << "200% Zoom";
    QTest::newRow("300%") << "Zoom300" << "" << "Zoom: 300%" << "300% Zoom";
    // A typed number shows in the combo as "150%", without the " Zoom" the listed choices carry.
    QTest::newRow("typed number") << "" << "150" << "Zoom: 150%" << "150%";
    // Blanks and the percent sign are stripped before the number is read.
    QTest::newRow("typed with per cent") << "" << " 85 % " << "Zoom: 85%" << "85%";
    // A typed choice matches a listed item in any case and selects that item.
    QTest::newRow("typed choice") << "" << "tile pages" << "Zoom: Tile Pages" << "Tile pages";
    // A refused text leaves the 75% set up before it, both in the status and in the combo.
    QTest::newRow("typed nonsense keeps the zoom") << "" << "huge" << "Zoom: 75%" << "75% Zoom";
    // "5" is refused as too small, so 75% stays.
    QTest::newRow("typed too small keeps the zoom") << "" << "5" << "Zoom: 75%" << "75% Zoom";
}

void TestReportPreview::zoomChoices()
{
    QFETCH(QString, action);
    QFETCH(QString, typed);
    QFETCH(QString, status);
    QFETCH(QString, combo);
    Scene s;
    s.sales(1);
    QVERIFY(s.runToPreview());
    // Every row starts from 75%, so rows that refuse their input can show the zoom unchanged.
    s.action("Zoom75")->trigger();
    auto* box = s.preview()->findChild<QComboBox*>("ZoomCombo");
    if (!action.isEmpty()) {
        // The menu item ends up checked, so the Zoom menu marks the current choice.
        s.action(action)->trigger();
        QVERIFY(s.action(action)->isChecked());
    } else {
        box->lineEdit()->setText(typed);
        // Setting the text directly sends no editing signal, so the test emits editingFinished
        // itself, as leaving the field would.
        emit box->lineEdit()->editingFinished();
    }
    QCOMPARE(s.status("ZoomStatus"), status);
    QCOMPARE(box->currentText(), combo);
    // The combo's list offers the seven choices in menu order.
    QCOMPARE(box->count(), 7);
    QCOMPARE(box->itemText(0), QStringLiteral("Tile pages"));
    QCOMPARE(box->itemText(6), QStringLiteral("300% Zoom"));
}

void TestReportPreview::menusToolbarAndTips()
{
    Scene s;
    s.sales(12);
    QVERIFY(s.runToPreview());
    PreviewWindow* p = s.preview();
    const QList<std::pair<QString, QString>> menus{{"FileMenu", "&File"}, {"ViewMenu", "&View"}, {"ZoomMenu", "&Zoom"}};
    const QList<QAction*> bar = p->findChild<QMenuBar*>("MenuBar")->actions();
    // The bar holds exactly three menus, in this order.
    QCOMPARE(bar.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(bar[i]->text(), menus[i].second);

    struct Item {
        const char* menu;
        const char* name;
        const char* text;
        const char* tip;
    };
    // Each entry gives an action's text, status tip and tooltip. A null menu marks an action that
    // is checked only by name, with no menu membership asserted.
    const Item items[] = {
        {"FileMenu", "PagesToPrint", "Pa&ges to Print...", "Select which pages to print"},
        {"FileMenu", "Print", "&Print", "Print the report"},
        {"FileMenu", "SaveAs", "&Save As...", "Save the report"},
        {"FileMenu", "Exit", "E&xit", "Exit without printing the report"},
        {"ViewMenu", "NextPages", "&Next Page(s)", "View the next page or pages of the report"},
        {"ViewMenu", "PreviousPages", "&Previous Page(s)", "View the previous page or pages of the report"},
        {"ViewMenu", "JumpToPage", "&Jump to a page", "Jump to a specific page of the report"},
        {"ViewMenu", "ChangeDisplay", "&Change Display", "Change the number of pages displayed"},
        {nullptr, "PrintButton", "Print", "Print this report"},
        {nullptr, "ExitButton", "Exit", "Exit without printing the report"},
        {nullptr, "ZoomButton", "Zoom", "Zoom in on a page of the report"},
    };
    for (const Item& item : items) {
        QAction* a = s.action(item.name);
        QVERIFY2(a, item.name);
        QCOMPARE(a->text(), QString::fromLatin1(item.text));
        QCOMPARE(a->statusTip(), QString::fromLatin1(item.tip));
        // The tooltip and the status tip are the same text.
        QCOMPARE(a->toolTip(), QString::fromLatin1(item.tip));
        if (item.menu) {
            const QList<QAction*> inMenu = p->findChild<QMenu*>(item.menu)->actions();
            QVERIFY2(inMenu.contains(a), item.name);
        }
    }
    // Save As is there to use: PDF is always a target.
    QVERIFY(s.action("SaveAs")->isEnabled());
    const QList<QAction*> zoom = p->findChild<QMenu*>("ZoomMenu")->actions();
    QStringList zoomTexts;
    for (QAction* a : zoom)
        zoomTexts << a->text();
    QCOMPARE(zoomTexts, (QStringList{"Tile pages", "Page Width", "50% Zoom", "75% Zoom", "100% Zoom", "200% Zoom",
                                     "300% Zoom"}));
    QCOMPARE(p->findChild<QSpinBox*>("AcrossSpin")->toolTip(), QStringLiteral("Select the number of thumbnails in a row"));
    QCOMPARE(p->findChild<QSpinBox*>("DownSpin")->toolTip(), QStringLiteral("Select the number of thumbnails in a column"));
    QCOMPARE(p->findChild<QComboBox*>("ZoomCombo")->toolTip(),
             QStringLiteral("Set zoom to standard or user defined value"));
    // Only labels with a buddy count as prompts. They are collected in child order and compared
    // with their mnemonics.
    QStringList prompts;
    for (QLabel* l : p->findChildren<QLabel*>())
        if (l->buddy())
            prompts << l->text().trimmed();
    QCOMPARE(prompts, (QStringList{"&Page:", "&Across:", "&Down:", "Z&oom:"}));
    // Every button and entry has a name a screen reader reads, shown or not.
    QWidgetList controls;
    for (QAbstractButton* b : p->findChildren<QAbstractButton*>())
        controls << b;
    for (QAbstractSpinBox* e : p->findChildren<QAbstractSpinBox*>())
        controls << e;
    for (QComboBox* c : p->findChildren<QComboBox*>())
        controls << c;
    // Every button, spin box and combo found has a non-blank accessible name, hidden or not.
    for (QWidget* w : std::as_const(controls)) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY2(a && !a->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(w->objectName()));
    }

    s.action("JumpToPage")->trigger();
    auto* jump = s.dialog<JumpDialog>("JumpDialog");
    QCOMPARE(jump->findChild<QSpinBox*>("JumpPage")->toolTip(), QStringLiteral("Select a page of the report"));
    QCOMPARE(jump->findChild<QPushButton*>("OK")->toolTip(), QStringLiteral("Jump to the selected page"));
    QCOMPARE(jump->findChild<QPushButton*>("Cancel")->toolTip(), QStringLiteral("Cancel this selection"));
    // Rejecting closes the jump dialog so it does not outlive the test.
    jump->reject();
}

// Pages to Print takes lists and ranges; a text that is not one is refused
// with a message and changes nothing; Reset offers every page again.
void TestReportPreview::pagesToPrint()
{
    Scene s;
    s.sales(20);   // four pages
    QVERIFY(s.runToPreview());
    PreviewWindow* p = s.preview();
    // Before any choice, every page of the report is chosen.
    QCOMPARE(p->chosenPages(), (QList<int>{1, 2, 3, 4}));

    s.action("PagesToPrint")->trigger();
    auto* d = s.dialog<PagesDialog>("PagesDialog");
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QStringLiteral("Pages to Print"));
    auto* text = d->findChild<QLineEdit*>("PagesToPrint");
    // The chosen pages are offered as text, with consecutive pages written as a range.
    QCOMPARE(text->text(), QStringLiteral("1-4"));
    // The field accepts at most 255 characters.
    QCOMPARE(text->maxLength(), 255);
    text->setText("1,3-4");
    d->findChild<QPushButton*>("Ok")->click();
    settle();
    QVERIFY(!s.dialog<PagesDialog>("PagesDialog"));
    QCOMPARE(p->chosenPages(), (QList<int>{1, 3, 4}));

    s.action("PagesToPrint")->trigger();
    d = s.dialog<PagesDialog>("PagesDialog");
    text = d->findChild<QLineEdit*>("PagesToPrint");
    QCOMPARE(text->text(), QStringLiteral("1,3-4"));
    // Page 5 does not exist in a four-page report.
    text->setText("2,5");
    d->findChild<QPushButton*>("Ok")->click();
    settle();
    // The refusal is raised as message number 18, and it states the allowed range and the report's
    // pages.
    QCOMPARE(s.presenter->numbers(), QList<int>{18});
    QCOMPARE(s.presenter->messages().first().text,
             QStringLiteral("The value of Pages to Print must be in range 1 to 4, as page numbers and ranges such as "
                            "1,3-5 (The report has pages 1 to 4 only)."));
    // The dialog stays open after the refusal.
    QVERIFY(s.dialog<PagesDialog>("PagesDialog"));   // still open, the text still there to mend
    QCOMPARE(text->text(), QStringLiteral("2,5"));
    QCOMPARE(p->chosenPages(), (QList<int>{1, 3, 4}));
    d->findChild<QPushButton*>("Reset")->click();
    // Reset puts back the text for every page, but only in the field.
    QCOMPARE(text->text(), QStringLiteral("1-4"));
    QCOMPARE(p->chosenPages(), (QList<int>{1, 3, 4}));   // nothing taken before Ok
    d->findChild<QPushButton*>("Cancel")->click();
    settle();
    QVERIFY(!s.dialog<PagesDialog>("PagesDialog"));
    QCOMPARE(p->chosenPages(), (QList<int>{1, 3, 4}));
}

void TestReportPreview::saveAsWritesTheChosenPages()
{
    Scene s;
    s.sales(20);
    QVERIFY(s.runToPreview());
    const QString path = s.dir.filePath(QStringLiteral("chosen"));
    QString offered;
    // The hook stands in for the save dialog. It records the suggested path and answers with a
    // path that has no extension.
    printerAccess().askSaveFile = [&](QWidget*, const QString& suggestion, std::function<void(const QString&)> done) {
        offered = suggestion;
        done(path);
    };
    // choosePages takes the same text as the Pages to Print dialog and returns whether it was
    // accepted.
    QVERIFY(s.preview()->choosePages("2,4"));
    s.action("SaveAs")->trigger();
    // In the user's documents folder, named for the report.
    QCOMPARE(offered, QDir(documentsFolder()).filePath(QStringLiteral("PrintSalesSheet.pdf")));
    // The save adds ".pdf" to the answered path.
    const QStringList pages = pdfPages(path + QStringLiteral(".pdf"));
    QCOMPARE(pages.size(), 2);
    // Report page 2 holds items 6-12, and page 4 holds item 20 and the footer. Only those two are
    // written.
    QVERIFY(pages[0].contains(u"Item 06") && pages[0].contains(u"Item 12") && !pages[0].contains(u"Item 13"));
    QVERIFY(pages[1].contains(u"Item 20") && pages[1].contains(u"Total:"));
    // The preview stays; leaving it now answers "completed", since the report went somewhere.
    QVERIFY(s.preview());
    QVERIFY(s.presenter->messages().isEmpty());
    s.action("Exit")->trigger();
    settle();
    QCOMPARE(s.responses, QList<Response>{Response::Completed});
}

void TestReportPreview::printSendsTheChosenPagesToThePrinter()
{
    Scene s;
    s.sales(12);
    QVERIFY(s.runToPreview());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(s.dir.filePath(QStringLiteral("printed.pdf")));
    int asked = 0;
    // The hook returns a test-owned printer that writes a PDF, so the printed pages can be read
    // back.
    printerAccess().printer = [&](ExecutionContext&) { return &printer; };
    printerAccess().askPrint = [&](QPrinter& chosen, QWidget*, std::function<void(bool)> done) {
        // The dialog sets up this job, as the printer chosen in Printer Setup stands;
        // what it changes there is the job's alone.
        QVERIFY(&chosen != &printer);
        // The copy given to the dialog carries the printer's settings, including its output file.
        QCOMPARE(chosen.outputFileName(), printer.outputFileName());
        // These changes apply to the job's copy only. The checks after printing find the printer
        // unchanged.
        chosen.setPageOrientation(QPageLayout::Landscape);
        chosen.setCopyCount(3);
        ++asked;
        done(true);
    };
    // With twelve sales, page 3 holds only the footer, so the single printed page should carry the
    // page header and the total.
    QVERIFY(s.preview()->choosePages("3"));
    s.action("PrintButton")->trigger();
    settle();
    QCOMPARE(asked, 1);
    // A completed print closes the preview and answers Completed.
    QVERIFY(!s.preview());
    QCOMPARE(s.responses, QList<Response>{Response::Completed});
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
    QCOMPARE(printer.copyCount(), 1);
    const QStringList pages = pdfPages(printer.outputFileName());
    QCOMPARE(pages.size(), 1);
    QVERIFY2(pages[0].contains(u"Sales Sheet") && simplified(pages[0]).contains(u"Total: $99.50"), qPrintable(pages[0]));
    QVERIFY(s.presenter->messages().isEmpty());
}

void TestReportPreview::printNotDone_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");

    // Cancelling the dialog is no failure: nothing is said.
    QTest::newRow("print dialog cancelled") << false << "printed.pdf" << "";
    // Writing into a missing folder makes the printer fail to start after the dialog was accepted.
    QTest::newRow("printer cannot start") << true << "no such folder/printed.pdf"
                                          << "The report was not printed: no printer could be started.";
}

// Nothing is claimed as printed: the message says so and the preview stays.
void TestReportPreview::printNotDone()
{
    QFETCH(bool, accept);
    QFETCH(QString, output);
    QFETCH(QString, message);
    Scene s;
    s.sales(2);
    QVERIFY(s.runToPreview());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(s.dir.filePath(output));
    printerAccess().printer = [&](ExecutionContext&) { return &printer; };
    // The prompt answers at once, accepted or not, as the row says.
    printerAccess().askPrint = [&](QPrinter&, QWidget*, std::function<void(bool)> done) { done(accept); };
    s.action("Print")->trigger();
    settle();
    if (message.isEmpty()) {
        QVERIFY(s.presenter->messages().isEmpty());
    } else {
        QCOMPARE(s.presenter->numbers(), QList<int>{60});
        QCOMPARE(s.presenter->messages().first().title, QStringLiteral("Report Not Printed"));
        QCOMPARE(s.presenter->messages().first().text, message);
    }
    // In both rows the preview stays open and no response is sent, so the user can try again.
    QVERIFY(s.preview());
    QVERIFY(s.responses.isEmpty());
    // Neither row leaves an output file behind.
    QVERIFY(!QFile::exists(printer.outputFileName()));
    s.action("Exit")->trigger();
    settle();
    // Leaving after a print that did not happen still answers Cancelled.
    QCOMPARE(s.responses, QList<Response>{Response::Cancelled});
}

void TestReportPreview::positionSizeAndZoomAreKept()
{
    Scene s;
    s.sales(1);
    QVERIFY(s.runToPreview());
    // The frame's geometry is what gets saved, so it is set on the frame, not the preview widget.
    s.preview()->frame()->setGeometry(40, 50, 610, 620);
    s.action("Zoom75")->trigger();
    s.action("Exit")->trigger();
    settle();
    const QString section = QStringLiteral("_PreviewWindow_");
    // Exit stores the zoom and the frame's size under the preview's section.
    QCOMPARE(s.settings->intValue(section, "Zoom", 0), 75);
    QCOMPARE(s.settings->intValue(section, "Width", 0), 610);
    QCOMPARE(s.settings->intValue(section, "Height", 0), 620);

    // A second run in the same Scene opens a new preview with the stored zoom and size.
    QVERIFY(s.runToPreview());
    QCOMPARE(s.preview()->zoom(), 75);
    QCOMPARE(s.status("ZoomStatus"), QStringLiteral("Zoom: 75%"));
    QCOMPARE(s.preview()->frame()->size(), QSize(610, 620));
}

void TestReportPreview::cancelGivesCancelledAndNoPreview()
{
    Scene s;
    s.sales(12);
    (void)corvell::test::setField(s.ctx.data().buffer(u"Sale"), u"SAL:ITEM", QStringLiteral("Mine"));
    // The caller's edited buffer is copied before the run, and compared with the buffer after the
    // cancel.
    const RecordBuffer before = s.ctx.data().buffer(u"Sale");
    // One record a tick, so the run is caught halfway.
    s.ctx.open(std::make_unique<ReportRunWindow>(s.ctx, salesSheet(), RunPacing{0, 50, 1}), Request::None,
               [&](Response r) { s.responses << r; });
    // The run window is found under the procedure's name, even though it was opened directly.
    WindowManager* run = s.window(QStringLiteral("PrintSalesSheet"));
    QVERIFY(run);
    QCOMPARE(run->windowTitle(), QStringLiteral("Progress..."));
    auto* thermometer = run->findChild<QProgressBar*>("PROGRESS:THERMOMETER");
    auto* percent = run->findChild<QLabel*>("PROGRESS:PCTTEXT");
    QVERIFY(thermometer && percent);
    // The user string label starts out empty.
    QVERIFY(run->findChild<QLabel*>("PROGRESS:USERSTRING")->text().isEmpty());
    // Each pass of the event loop reads one more record.
    for (int i = 0; i < 100 && thermometer->value() < 25; ++i)
        QCoreApplication::processEvents();
    // The bar has reached a quarter but not a half, so the Cancel below lands partway through the
    // run.
    QVERIFY(thermometer->value() >= 25);
    QVERIFY(thermometer->value() < 50);
    // The percent label always matches the bar's value.
    QCOMPARE(percent->text(), QStringLiteral("%1% Complete").arg(thermometer->value()));
    run->findChild<QPushButton*>("PROGRESS:CANCEL")->click();
    settle();
    QCOMPARE(s.responses, QList<Response>{Response::Cancelled});
    QVERIFY(!s.window(QStringLiteral("PrintSalesSheet")));
    QVERIFY(!s.preview());
    // Even though the run is cut off while reading, the caller's buffer is restored and the file
    // is closed.
    QCOMPARE(s.ctx.data().buffer(u"Sale"), before);
    QCOMPARE(s.ctx.data().file(u"Sale").openCount(), 0);
    QVERIFY(s.presenter->messages().isEmpty());
}

void TestReportPreview::noRecordsOpensNoPreview()
{
    Scene s;
    s.shop(1, "Main Street", "1");
    // The only sale has quantity 0, so no record passes salesSheet()'s filter.
    s.sale(1, "Anchor", 0, "1.00");
    s.ctx.run(QStringLiteral("PrintSalesSheet"), Request::None, [&](Response r) { s.responses << r; });
    QVERIFY(QTest::qWaitFor([&] { return !s.responses.isEmpty(); }, 5000));
    // Started through the registry, a run with no records answers Cancelled and never opens a
    // preview.
    QCOMPARE(s.responses, QList<Response>{Response::Cancelled});
    // The same message number 25 that the engine test shows for No Records.
    QCOMPARE(s.presenter->numbers(), QList<int>{25});
    QVERIFY(!s.preview());
}

QTEST_MAIN(TestReportPreview)
#include "tst_report_preview.moc"
