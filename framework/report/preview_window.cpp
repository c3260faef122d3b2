/*
 * Shows finished report pages in a window with menus, a tool bar and a status bar, and prints or
 * saves them. Every way of moving or zooming (menus, spin boxes, zoom box, tool button, dialogs)
 * changes first_, across_, down_ or zoom_ and then calls refreshView. refreshView hands these
 * values to the PageView, takes back the view's clamped first page, and sets every control to
 * match with its signals blocked. chosen_ holds the pages that Print and Save As use, and
 * zoomedIn_ remembers the last zoom that is not tiles. The zoom is written to settings on close
 * and read back when the next preview opens.
 */
#include "framework/report/preview_window.h"

#include "framework/core/message_table.h"
#include "framework/report/page_selection.h"
#include "framework/report/pdf_report.h"
#include "framework/report/preview_dialogs.h"
#include "framework/report/printer_access.h"
#include "platform/settings_store.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace corvell {

namespace {


// The zoom choices, in menu order.
struct ZoomChoice {
    const char* menu;
    int value;
};
// This order is the order of the Zoom menu and of the zoom box's items; each value is also its
// action's and item's data.
constexpr ZoomChoice kZoomChoices[] = {
    {"Tile pages", kZoomTile}, {"Page Width", kZoomPageWidth}, {"50% Zoom", 50}, {"75% Zoom", 75},
    {"100% Zoom", 100},        {"200% Zoom", 200},             {"300% Zoom", 300},
};
// A typed zoom is a whole percentage in this range.
constexpr int kLeastZoom = 10;
// A stored or typed zoom outside 10 to 500 is refused. Every listed percentage falls inside that
// range, and the other two choices are the special values.
constexpr int kMostZoom = 500;

// Gives the menu text for a listed value, or else the plain percentage, so 150 shows as "150%".
QString comboText(int zoom)
{
    for (const ZoomChoice& c : kZoomChoices)
        if (c.value == zoom)
            return QString::fromLatin1(c.menu);
    return QStringLiteral("%1%").arg(zoom);
}

const WindowDef& previewWindow()
{
    static const WindowDef def{QStringLiteral("Report Preview"), true, false, {}};
    return def;
}

QAction* action(QObject* parent, const QString& name, const QString& text, const QString& tip)
{
    auto* a = new QAction(text, parent);
    a->setObjectName(name);
    if (!tip.isEmpty()) {
        a->setStatusTip(tip);
        a->setToolTip(tip);
    }
    return a;
}

QLabel* prompt(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

PreviewWindow::PreviewWindow(ExecutionContext& context, ReportPages pages, QString title)
    : WindowManager(context, QString::fromLatin1(kSection), previewWindow()),
      pages_(std::move(pages)),
      title_(std::move(title))
{
    // chosen_ starts as every page, so Print and Save As take the whole report until Pages to
    // Print narrows it.
    Q_ASSERT(!pages_.empty());
    chosen_ = pages_.all();
    // The current zoom_ is the default when nothing is stored. A stored value that is neither
    // special nor within 10 to 500 is ignored.
    const int stored = context.settings().intValue(QString::fromLatin1(kSection), QStringLiteral("Zoom"), zoom_);
    if (stored == kZoomTile || stored == kZoomPageWidth || (stored >= kLeastZoom && stored <= kMostZoom))
        zoom_ = stored;
    // Starting at a zoom other than tiles makes it the zoom the Zoom button goes back to.
    if (zoom_ != kZoomTile)
        zoomedIn_ = zoom_;

    auto* box = qobject_cast<QBoxLayout*>(layout());
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // buildToolBar adds its bar to the box before the view is added, so the bar sits above the
    // pages. The status bar is added last, under them.
    view_ = new PageView(pages_, this);
    buildMenus();
    buildToolBar();
    box->addWidget(view_, 1);
    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("StatusBar"));
    zoomStatus_ = new QLabel(status_);
    zoomStatus_->setObjectName(QStringLiteral("ZoomStatus"));
    pageStatus_ = new QLabel(status_);
    pageStatus_->setObjectName(QStringLiteral("PageStatus"));
    zoomStatus_->setContentsMargins(8, 0, 8, 0);
    pageStatus_->setContentsMargins(8, 0, 8, 0);
    status_->addPermanentWidget(zoomStatus_);
    status_->addPermanentWidget(pageStatus_);
    box->addWidget(status_);
    // Runs only once every control it updates exists.
    refreshView();
}

PreviewWindow::~PreviewWindow() = default;

QSize PreviewWindow::sizeHint() const
{
    QSize wanted(760, 940);
    // Keeps the size inside the primary screen's free area, less a margin. With no screen, the
    // fixed size stands.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() - QSize(40, 80));
    return wanted;
}

void PreviewWindow::buildMenus()
{
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MenuBar"));
    layout()->setMenuBar(bar);
    // Its overflow button likewise (see the tool bar).
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button")))
        more->setAccessibleName(QStringLiteral("More menus"));

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    QAction* pages = action(this, QStringLiteral("PagesToPrint"), QStringLiteral("Pa&ges to Print..."),
                            QStringLiteral("Select which pages to print"));
    QAction* print = action(this, QStringLiteral("Print"), QStringLiteral("&Print"), QStringLiteral("Print the report"));
    QAction* save = action(this, QStringLiteral("SaveAs"), QStringLiteral("&Save As..."), QStringLiteral("Save the report"));
    QAction* exit = action(this, QStringLiteral("Exit"), QStringLiteral("E&xit"),
                           QStringLiteral("Exit without printing the report"));
    file->addActions({pages, print, save, exit});
    connect(pages, &QAction::triggered, this, &PreviewWindow::openPagesDialog);
    connect(print, &QAction::triggered, this, &PreviewWindow::print);
    connect(save, &QAction::triggered, this, &PreviewWindow::saveAs);
    connect(exit, &QAction::triggered, this, [this] { requestClose(closeResponse()); });

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    next_ = action(this, QStringLiteral("NextPages"), QStringLiteral("&Next Page(s)"),
                   QStringLiteral("View the next page or pages of the report"));
    previous_ = action(this, QStringLiteral("PreviousPages"), QStringLiteral("&Previous Page(s)"),
                       QStringLiteral("View the previous page or pages of the report"));
    jump_ = action(this, QStringLiteral("JumpToPage"), QStringLiteral("&Jump to a page"),
                   QStringLiteral("Jump to a specific page of the report"));
    QAction* display = action(this, QStringLiteral("ChangeDisplay"), QStringLiteral("&Change Display"),
                              QStringLiteral("Change the number of pages displayed"));
    view->addActions({next_, previous_, jump_, display});
    connect(next_, &QAction::triggered, this, &PreviewWindow::nextPages);
    connect(previous_, &QAction::triggered, this, &PreviewWindow::previousPages);
    connect(jump_, &QAction::triggered, this, &PreviewWindow::openJumpDialog);
    connect(display, &QAction::triggered, this, &PreviewWindow::openDisplayDialog);

    QMenu* zoom = bar->addMenu(QStringLiteral("&Zoom"));
    zoom->setObjectName(QStringLiteral("ZoomMenu"));
    zoomGroup_ = new QActionGroup(this);
    // At most one zoom is checked. None is checked when a typed percentage matches no choice, for
    // example 150%.
    zoomGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const ZoomChoice& c : kZoomChoices) {
        // Object names follow the value, for example "Zoom50", or "Zoom-2" for Tile pages.
        QAction* a = action(this, QStringLiteral("Zoom%1").arg(c.value), QString::fromLatin1(c.menu),
                            zoomStatusText(c.value));
        a->setCheckable(true);
        a->setData(c.value);
        zoomGroup_->addAction(a);
        zoom->addAction(a);
        connect(a, &QAction::triggered, this, [this, value = c.value] { setZoom(value); });
    }
}

void PreviewWindow::buildToolBar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* box = qobject_cast<QBoxLayout*>(layout());
    box->addWidget(bar);

    QAction* print = action(this, QStringLiteral("PrintButton"), QStringLiteral("Print"),
                            QStringLiteral("Print this report"));
    print->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    QAction* exit = action(this, QStringLiteral("ExitButton"), QStringLiteral("Exit"),
                           QStringLiteral("Exit without printing the report"));
    exit->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));
    QAction* zoom = action(this, QStringLiteral("ZoomButton"), QStringLiteral("Zoom"),
                           QStringLiteral("Zoom in on a page of the report"));
    zoom->setIcon(QIcon::fromTheme(QStringLiteral("zoom-in")));
    zoom->setCheckable(true);
    bar->addAction(print);
    bar->addAction(exit);
    bar->addAction(zoom);
    // Kept so refreshView can show the button pressed whenever a zoom other than tiles is on. It
    // may be null, which refreshView checks.
    zoomButton_ = qobject_cast<QToolButton*>(bar->widgetForAction(zoom));
    connect(print, &QAction::triggered, this, &PreviewWindow::print);
    connect(exit, &QAction::triggered, this, [this] { requestClose(closeResponse()); });
    connect(zoom, &QAction::triggered, this,
            [this](bool checked) { setZoom(checked ? zoomedIn_ : kZoomTile); });
    bar->addSeparator();
    // The bar's overflow button shows on a narrow preview; a screen reader
    // should hear what it is for.
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("More tools"));

    pageSpin_ = new QSpinBox(bar);
    pageSpin_->setObjectName(QStringLiteral("PageSpin"));
    // Needs a report that is not empty, as the constructor asserts, so the range is at least 1 to
    // 1.
    pageSpin_->setRange(1, pages_.count());
    pageSpin_->setToolTip(QStringLiteral("Enter a page number from 1 to %1").arg(pages_.count()));
    pageSpin_->setStatusTip(pageSpin_->toolTip());
    acrossSpin_ = new QSpinBox(bar);
    acrossSpin_->setObjectName(QStringLiteral("AcrossSpin"));
    acrossSpin_->setRange(1, 99);
    acrossSpin_->setToolTip(QStringLiteral("Select the number of thumbnails in a row"));
    acrossSpin_->setStatusTip(acrossSpin_->toolTip());
    downSpin_ = new QSpinBox(bar);
    downSpin_->setObjectName(QStringLiteral("DownSpin"));
    downSpin_->setRange(1, 99);
    downSpin_->setToolTip(QStringLiteral("Select the number of thumbnails in a column"));
    downSpin_->setStatusTip(downSpin_->toolTip());
    zoomCombo_ = new QComboBox(bar);
    zoomCombo_->setObjectName(QStringLiteral("ZoomCombo"));
    zoomCombo_->setEditable(true);
    zoomCombo_->setInsertPolicy(QComboBox::NoInsert);
    zoomCombo_->lineEdit()->setMaxLength(16);
    for (const ZoomChoice& c : kZoomChoices)
        zoomCombo_->addItem(QString::fromLatin1(c.menu), c.value);
    zoomCombo_->setToolTip(QStringLiteral("Set zoom to standard or user defined value"));
    zoomCombo_->setStatusTip(zoomCombo_->toolTip());

    bar->addWidget(prompt(QStringLiteral(" &Page: "), pageSpin_, bar));
    bar->addWidget(pageSpin_);
    bar->addWidget(prompt(QStringLiteral(" &Across: "), acrossSpin_, bar));
    bar->addWidget(acrossSpin_);
    bar->addWidget(prompt(QStringLiteral(" &Down: "), downSpin_, bar));
    bar->addWidget(downSpin_);
    bar->addWidget(prompt(QStringLiteral(" Z&oom: "), zoomCombo_, bar));
    bar->addWidget(zoomCombo_);

    connect(pageSpin_, &QSpinBox::valueChanged, this, &PreviewWindow::goToPage);
    // Changing either count switches to tiles through setDisplay, keeping the other count as it
    // is.
    connect(acrossSpin_, &QSpinBox::valueChanged, this, [this](int across) { setDisplay(across, down_); });
    connect(downSpin_, &QSpinBox::valueChanged, this, [this](int down) { setDisplay(across_, down); });
    connect(zoomCombo_, &QComboBox::activated, this,
            [this](int index) { setZoom(zoomCombo_->itemData(index).toInt()); });
    connect(zoomCombo_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Text that is neither a listed choice nor a whole percentage in range brings back the
        // current zoom's text, for example after "abc" or "5%".
        if (!setZoomText(zoomCombo_->currentText()))
            zoomCombo_->setEditText(comboText(zoom_));
    });
}

// Also serves as the zoom actions' status tips, so the menu and the status bar use the same words.
QString PreviewWindow::zoomStatusText(int zoom)
{
    switch (zoom) {
    case kZoomTile: return QStringLiteral("Zoom: Tile Pages");
    case kZoomPageWidth: return QStringLiteral("Zoom: Page Width");
    default: return QStringLiteral("Zoom: %1%").arg(zoom);
    }
}

void PreviewWindow::nextPages()
{
    // Tiled, the next view starts after the last page shown; at a zoom, it is the next page.
    // Nothing happens on the last page.
    if (view_->last() < pages_.count())
        goToPage(view_->last() + 1);
}

void PreviewWindow::previousPages()
{
    // Tiled, this backs up a whole screen: first 5 with 2 x 2 gives 1. The start never goes below
    // 1.
    const int step = zoom_ == kZoomTile ? across_ * down_ : 1;
    goToPage(std::max(1, first_ - step));
}

void PreviewWindow::goToPage(int page)
{
    page = std::clamp(page, 1, pages_.count());
    // An unchanged page skips refreshView, so the scroll position stays where it is.
    if (page == first_)
        return;
    first_ = page;
    refreshView();
}

void PreviewWindow::setDisplay(int across, int down)
{
    // Clamped to 1 to 99, the range the spin boxes and the Display dialog offer.
    across_ = std::clamp(across, 1, 99);
    down_ = std::clamp(down, 1, 99);
    // Pages across and down are shown as tiles.
    if (zoom_ != kZoomTile)
        zoomedIn_ = zoom_;
    zoom_ = kZoomTile;
    refreshView();
}

void PreviewWindow::setZoom(int zoom)
{
    // The value is taken as given. Callers pass a listed choice, the Zoom button's zoomedIn_, or a
    // percentage that setZoomText has checked.
    zoom_ = zoom;
    if (zoom != kZoomTile)
        zoomedIn_ = zoom;
    refreshView();
}

bool PreviewWindow::setZoomText(const QString& text)
{
    const QString t = text.trimmed();
    // Menu names match in any case, so "page width" selects Page Width.
    for (const ZoomChoice& c : kZoomChoices)
        if (t.compare(QLatin1String(c.menu), Qt::CaseInsensitive) == 0) {
            setZoom(c.value);
            return true;
        }
    // Accepts one to three digits, an optional % and an optional word "zoom": "150 % Zoom" gives
    // 150. The range is checked next.
    static const QRegularExpression typed(QStringLiteral("^(\\d{1,3})\\s*%?(?:\\s*zoom)?$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = typed.match(t);
    if (!m.hasMatch())
        return false;
    const int zoom = m.captured(1).toInt();
    if (zoom < kLeastZoom || zoom > kMostZoom)
        return false;
    setZoom(zoom);
    return true;
}

bool PreviewWindow::choosePages(const QString& text)
{
    QString why;
    const std::optional<QList<int>> pages = parsePageSelection(text, pages_.count(), &why);
    if (!pages) {
        ErrorContext& e = context().reporter().errorContext();
        e.field = QStringLiteral("Pages to Print");
        // The parser's reason loses its final full stop so it can sit inside the parentheses, for
        // example "(The report has pages 1 to 3 only)".
        context().reporter().raise(
            msg::OutOfRange, QStringLiteral("1 to %1, as page numbers and ranges such as 1,3-5 (%2)")
                             .arg(pages_.count())
                             .arg(why.endsWith(u'.') ? why.chopped(1) : why));
        return false;
    }
    // chosen_ changes only on good text; a refused text leaves the last good choice in place.
    chosen_ = *pages;
    return true;
}

void PreviewWindow::openJumpDialog()
{
    auto* dialog = new JumpDialog(first_, pages_.count(), this);
    connect(dialog, &JumpDialog::jump, this, &PreviewWindow::goToPage);
    // open() shows the dialog window-modal and returns at once. The answer arrives through jump,
    // and the dialog deletes itself when closed.
    dialog->open();
}

void PreviewWindow::openDisplayDialog()
{
    auto* dialog = new DisplayDialog(across_, down_, this);
    connect(dialog, &DisplayDialog::display, this, &PreviewWindow::setDisplay);
    dialog->open();
}

void PreviewWindow::openPagesDialog()
{
    auto* dialog = new PagesDialog(pageSelectionText(chosen_), pages_.count(), this);
    // The dialog closes only when the text parses. Otherwise the message is raised and the dialog
    // stays open for another try.
    connect(dialog, &PagesDialog::chosen, this, [this, dialog](const QString& text) {
        if (choosePages(text))
            dialog->accept();
    });
    dialog->open();
}

void PreviewWindow::print()
{
    // Ignored once the window has finished, or while it is not the context's top window.
    if (finished() || !context().isTop(this))
        return;
    // The dialog sets up this job only: the printer chosen in Printer Setup stays as it was.
    std::shared_ptr<QPrinter> printer = printerForJob(*printerAccess().printer(context()));
    // The print dialog answers later. The QPointer drops the answer if the window is gone by then,
    // and the captured shared pointer keeps the job's printer alive until the answer comes.
    QPointer<PreviewWindow> self(this);
    printerAccess().askPrint(*printer, this, [self, printer](bool accepted) {
        if (self && !self->finished())
            self->printAccepted(accepted, printer.get());
    });
}

void PreviewWindow::printAccepted(bool accepted, QPrinter* printer)
{
    // Cancelling the print dialog is the user's choice, not a failure: the preview stays.
    if (!accepted)
        return;
    QString why;
    // A failed print raises Report Not Printed and leaves the preview open.
    if (!printPages(*printer, pages_, chosen_, title_, &why)) {
        context().reporter().raise(msg::ReportNotPrinted, why);
        return;
    }
    // Only a finished print closes the preview, as Completed; saving leaves it open.
    delivered_ = true;
    end(Response::Completed);
}

void PreviewWindow::saveAs()
{
    if (finished() || !context().isTop(this))
        return;
    // Suggests the report's title with .pdf in the documents folder.
    const QString suggestion = QDir(documentsFolder()).filePath(title_ + QStringLiteral(".pdf"));
    QPointer<PreviewWindow> self(this);
    printerAccess().askSaveFile(this, suggestion, [self](const QString& chosen) {
        // An empty path means the user cancelled.
        if (!self || self->finished() || chosen.isEmpty())
            return;
        QString path = chosen;
        // A name with no extension gets .pdf: "sales" becomes "sales.pdf", while "sales.txt" stays
        // as typed.
        if (QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".pdf");
        // Saving marks the report delivered but keeps the preview open. A failure has already been
        // reported by saveReportPdf.
        if (saveReportPdf(self->context().reporter(), self->pages_, self->chosen_, path)) {
            self->delivered_ = true;
            self->status_->showMessage(QStringLiteral("The report was saved to %1").arg(QDir::toNativeSeparators(path)),
                                       5000);
        }
    });
}

bool PreviewWindow::mayClose(Response response)
{
    Q_UNUSED(response);
    // The zoom is stored on this way of closing, so the next preview opens at the last zoom.
    context().settings().setInt(QString::fromLatin1(kSection), QStringLiteral("Zoom"), zoom_);
    return true;
}

void PreviewWindow::end(Response response)
{
    // Stores the zoom before finish(), as mayClose does, so the zoom is kept whichever path closes
    // the window.
    context().settings().setInt(QString::fromLatin1(kSection), QStringLiteral("Zoom"), zoom_);
    finish(response);
}

void PreviewWindow::refreshView()
{
    // The view clamps first to the report's pages, and first_ takes back the clamped value.
    view_->showPages(first_, across_, down_, zoom_);
    first_ = view_->first();
    const int first = view_->first(), last = view_->last(), count = pages_.count();
    next_->setEnabled(last < count);
    previous_->setEnabled(first > 1);
    // Jump is offered only when there is more than one page.
    jump_->setEnabled(count > 1);
    // Blocked so that setting these controls does not fire their handlers and call goToPage,
    // setDisplay or setZoom again.
    const QSignalBlocker b1(pageSpin_), b2(acrossSpin_), b3(downSpin_), b4(zoomCombo_);
    pageSpin_->setValue(first);
    acrossSpin_->setValue(across_);
    downSpin_->setValue(down_);
    // A typed zoom with no item, such as 150, has index -1, so only the edit text shows it.
    zoomCombo_->setEditText(comboText(zoom_));
    const int index = zoomCombo_->findData(zoom_);
    if (index >= 0)
        zoomCombo_->setCurrentIndex(index);
    for (QAction* a : zoomGroup_->actions())
        a->setChecked(a->data().toInt() == zoom_);
    if (zoomButton_)
        zoomButton_->setChecked(zoom_ != kZoomTile);
    zoomStatus_->setText(zoomStatusText(zoom_));
    // One page shows "Page 3 of 10"; a grid shows "Page 1-4 of 10".
    pageStatus_->setText(first == last ? QStringLiteral("Page %1 of %2").arg(first).arg(count)
                                       : QStringLiteral("Page %1-%2 of %3").arg(first).arg(last).arg(count));
}

}  // namespace corvell
