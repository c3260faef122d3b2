#include "main_frame.h"

#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "framework/core/message_table.h"
#include "framework/window/execution_context.h"
#include "framework/window/program_services.h"
#include "framework/window/window_position.h"
#include "framework/window/workspace.h"
#include "platform/login_store.h"
#include "platform/settings_store.h"
#include "platform/task_rights.h"

#include <QScreen>
#include "shell/desktop_kit.h"
#include "shell/icons.h"
#include "shell/login_dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QStatusBar>
#include <QGroupBox>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleOptionMenuItem>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvell {

namespace {

struct ToolbarEntry {
    const char* caption;
    const char* icon;
    const char* procedure;
    bool text;  // the button shows its caption beside the picture
};

constexpr ToolbarEntry kToolbar[] = {
    {"Invoice", "invoice", "BrowseInvoice", false},
    {"PO", "order", "BrowsePurchOrds", false},
    {"Accounts", "accounts", "BrowseCustomer", false},
    {"Employee", "employee", "BrowseEmployee", false},
    {"Vendor", "vendor", "BrowseVendors", false},
    {"Company", "company", "BrowseCompany", true},
};

// The tan background: one gradient from the top of the area to its bottom. A
// repaint fills only what was exposed, but always from that one gradient, so no
// seam shows where a closed window was.
class TanArea final : public QMdiArea {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLinearGradient tan(0, 0, 0, viewport()->height());
        tan.setColorAt(0, QColor(0xf1, 0xe6, 0xd0));
        tan.setColorAt(1, QColor(0xdc, 0xc9, 0xa6));
        QPainter painter(viewport());
        for (const QRect& exposed : event->region())
            painter.fillRect(exposed, tan);
    }
    bool viewportEvent(QEvent* event) override
    {
        // A new height stretches the gradient: all of it is drawn again.
        if (event->type() == QEvent::Resize)
            viewport()->update();
        return QMdiArea::viewportEvent(event);
    }
};

// Menu bar items with an icon show it beside their title; the standard styles
// show a menu's icon instead of its title.
class IconAndTitleStyle final : public QProxyStyle {
public:
    static constexpr int kGap = 4;  // between the icon and the title

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (const auto* item = both(type == CT_MenuBarItem, option)) {
            const QSize title = item->fontMetrics.size(Qt::TextShowMnemonic, item->text);
            s.rwidth() += kGap + title.width();
            s.rheight() += std::max(0, title.height() - size.height());
        }
        return s;
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = both(element == CE_MenuBarItem, option);
        if (!item) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The style's own panel and highlight, then the icon and the title side by side.
        QStyleOptionMenuItem panel(*item);
        panel.icon = QIcon();
        panel.text.clear();
        QProxyStyle::drawControl(element, &panel, painter, widget);
        const int extent = pixelMetric(PM_SmallIconSize, option, widget);
        const QSize title = item->fontMetrics.size(Qt::TextShowMnemonic, item->text);
        const int left = item->rect.x() + (item->rect.width() - extent - kGap - title.width()) / 2;
        const QRect iconRect(left, item->rect.y(), extent, item->rect.height());
        const QRect titleRect(left + extent + kGap, item->rect.y(), title.width(), item->rect.height());
        const bool enabled = item->state & State_Enabled;
        const QPixmap pixmap = item->icon.pixmap(QSize(extent, extent), painter->device()->devicePixelRatio(),
                                                 enabled ? QIcon::Normal : QIcon::Disabled);
        drawItemPixmap(painter, iconRect, Qt::AlignCenter, pixmap);
        int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
        if (!styleHint(SH_UnderlineShortcut, item, widget))
            flags |= Qt::TextHideMnemonic;
        drawItemText(painter, titleRect, flags, item->palette, enabled, item->text, QPalette::ButtonText);
    }

private:
    static const QStyleOptionMenuItem* both(bool wanted, const QStyleOption* option)
    {
        const auto* item = wanted ? qstyleoption_cast<const QStyleOptionMenuItem*>(option) : nullptr;
        return item && !item->icon.isNull() && !item->text.isEmpty() ? item : nullptr;
    }
};

}  // namespace

MainFrame::MainFrame(FrameServices services) : services_(std::move(services))
{
    setObjectName(kProcedure);
    setWindowTitle(QString::fromLatin1(kCaption));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont(QStringLiteral("Arial"), font().pointSize()));
    area_ = new TanArea;
    // A window taller or wider than a small screen can still be scrolled into view.
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(area_);
    buildMenu();
    buildToolbar();
    resize(1000, 700);
    // The status text of the control with the focus, as the windows declare it.
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now))
            statusBar()->showMessage(now->statusTip());
    });
    auto* access = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F8), this);
    access->setContext(Qt::ApplicationShortcut);
    connect(access, &QShortcut::activated, this, &MainFrame::openAccessSettings);
}

MainFrame::~MainFrame() = default;

QString MainFrame::accessNames() { return task::accessNames(); }

void MainFrame::buildMenu()
{
    auto* style = new IconAndTitleStyle;
    style->setParent(menuBar());  // a widget does not own the style it is given
    menuBar()->setStyle(style);
    QMenu* start = menuBar()->addMenu(icons::toolbar("start"), tr("&Start"));
    start->setObjectName("StartMenu");
    QAction* printer = start->addAction(tr("&Printer Setup"));
    printer->setObjectName("PrinterSetup");
    connect(printer, &QAction::triggered, this, [this] {
        // The choice holds for the session and for every context's printing.
        auto* dialog = new QPrintDialog(&services_.context->services().printer(), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    QAction* backupSettings = start->addAction(tr("&Backup..."));
    backupSettings->setObjectName("BackupSettings");
    connect(backupSettings, &QAction::triggered, this, [this] { services_.workspace->start("BackupSettings"); });
    start->addSeparator();
    QAction* backupNow = start->addAction(tr("Backup &Now"));
    backupNow->setObjectName("BackupNow");
    connect(backupNow, &QAction::triggered, this, [this] { services_.workspace->start("BackupNow"); });
    QAction* maintenance = start->addAction(tr("&Database Maintenance"));
    maintenance->setObjectName("DatabaseMaintenance");
    connect(maintenance, &QAction::triggered, this, [this] { services_.workspace->start("RuntimeFilemanager"); });
    start->addSeparator();
    QAction* exit = start->addAction(tr("E&xit"));
    exit->setObjectName("Exit");
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

void MainFrame::buildToolbar()
{
    QToolBar* bar = addToolBar(tr("Toolbar"));
    bar->setObjectName("Toolbar");
    bar->setMovable(false);
    for (const ToolbarEntry& e : kToolbar) {
        auto* group = new QGroupBox(tr(e.caption));
        group->setObjectName(QStringLiteral("Group:%1").arg(e.caption));
        auto* button = new QToolButton;
        button->setObjectName(e.procedure);
        button->setIcon(icons::toolbar(e.icon));
        button->setIconSize(QSize(40, 40));
        button->setAutoRaise(true);
        button->setToolTip(tr(e.caption));
        if (e.text) {
            button->setText(tr(e.caption));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        connect(button, &QToolButton::clicked, this, [this, p = QString::fromLatin1(e.procedure)] {
            services_.workspace->start(p);
        });
        auto* layout = new QVBoxLayout(group);
        layout->setContentsMargins(6, 2, 6, 4);
        layout->addWidget(button, 0, Qt::AlignCenter);
        bar->addWidget(group);
    }
    // The bar's overflow button appears on a narrow frame; a screen reader
    // should hear what it is for.
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(tr("More tools"));
}

void MainFrame::readCompanyNumber()
{
    // The frame works with company record 1; a missing record, or a file that
    // cannot be opened, does not stop it and the number is still 1.
    FileManager& company = services_.context->data().file(u"Company");
    (void)company.buffer().setValue(u"COM:RECID", 1);
    if (company.open() == Level::Benign) {
        (void)company.fetch(u"COM:RECIDKEY");
        company.close();
    }
    services_.context->services().setCompanyNumber(
        company.buffer().integer(company.layout().fieldIndex(u"COM:RECID")));
}

long long MainFrame::loginHandle() const { return services_.context->services().loginHandle(); }

void MainFrame::open(std::function<void()> closed)
{
    closed_ = std::move(closed);
    services_.context->reporter().pushProcedure(kProcedure);
    (void)services_.context->takeRequest();
    readCompanyNumber();
    translationsOpen_ = services_.context->data().relation(u"Translations").open() == Level::Benign;
    // The first start has no place stored: the frame takes the whole desktop, so
    // the business windows inside it open whole on a small screen.
    if (!services_.settings->contains(QString::fromLatin1(kProcedure), QStringLiteral("Maximize")))
        if (const QScreen* screen = this->screen())
            setGeometry(screen->availableGeometry());
    const bool maximized = restoreWindowPosition(this, *services_.settings, kProcedure, true);
    DesktopKit::keepVisible(this);
    if (maximized)
        showMaximized();
    else
        show();
    shown_ = true;
    const QString text = services_.loginApplication.trimmed() + QStringLiteral(" | Main");
    // A company without a name (a new installation) is named at the first start,
    // beside the supervisor: the company window only shows the name.
    std::function<void(const QString&)> companyNamed;
    if (companyName().isEmpty())
        companyNamed = [this](const QString& name) { pendingCompanyName_ = name; };
    askLogin(*services_.context->services().logins(), text, services_.loginFont, this,
             [this](long long handle) { loggedIn(handle); }, std::move(companyNamed));
}

QString MainFrame::companyName()
{
    const RecordBuffer& company = services_.context->data().buffer(u"Company");
    return company.text(company.layout().fieldIndex(u"COM:NAME")).trimmed();
}

void MainFrame::nameCompany(const QString& name)
{
    // Company record 1, as the frame read it, with the name typed; a failure is reported as any save's.
    FileManager& company = services_.context->data().file(u"Company");
    if (company.open() != Level::Benign)
        return;
    (void)company.buffer().setValue(u"COM:RECID", services_.context->services().companyNumber());
    if (company.fetch(u"COM:RECIDKEY") == Level::Benign && company.buffer().setValue(u"COM:NAME", name))
        (void)company.update();
    company.close();
}

void MainFrame::loggedIn(long long handle)
{
    ProgramServices& program = services_.context->services();
    if (handle == 0) {
        program.restoreSession();
        close();
        return;
    }
    program.beginSession(handle);
    rights_ = program.rights(kProcedure);
    program.logins()->setAccessNames(kProcedure, accessNames());
    if ((rights_ & task::Access) == 0) {
        // The same message as every refused task.
        services_.context->reporter().raise(msg::AccessRestricted, task::name(task::Access));
        close();
        return;
    }
    if (services_.admitted)
        services_.admitted();
    // Named on the first-user screen: written once the admitted installation has its company record.
    if (!pendingCompanyName_.isEmpty())
        nameCompany(std::exchange(pendingCompanyName_, QString()));
}

void MainFrame::openAccessSettings()
{
    ProgramServices& program = services_.context->services();
    if (program.loginHandle() == 0)
        return;
    if (!program.logins()->sessionUser(program.loginHandle()).supervisor) {
        ShownMessage refused;
        refused.title = tr("Access Settings");
        refused.text = tr("Only a supervisor may change the access settings.");
        services_.reporter->present(refused);
        return;
    }
    auto* d = new AccessSettingsDialog(*program.logins(), program.loginHandle(), kProcedure, accessNames(), this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setFont(services_.loginFont);
    d->open();
}

QWidget* MainFrame::adopt(QWidget* window)
{
    QMdiSubWindow* sub = area_->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(windowIcon());
    return sub;
}

void MainFrame::release(QWidget* window)
{
    for (QMdiSubWindow* sub : area_->subWindowList()) {
        if (sub->widget() == window) {
            area_->removeSubWindow(sub);
            sub->deleteLater();
            return;
        }
    }
    window->deleteLater();
}

void MainFrame::closeSteps()
{
    if (closing_)
        return;
    closing_ = true;
    services_.context->services().endSession();
    if (translationsOpen_)
        services_.context->data().relation(u"Translations").close();
    if (shown_)
        saveWindowPosition(this, *services_.settings, kProcedure, true);
    services_.context->reporter().popProcedure();
}

void MainFrame::closeEvent(QCloseEvent* event)
{
    // The windows still open end by their own rules first: a changed form asks
    // "Save Record", and Cancel there keeps the program running.
    if (!closing_ && !services_.workspace->closeWindows()) {
        event->ignore();
        return;
    }
    closeSteps();
    event->accept();
    if (closed_) {
        auto closed = std::move(closed_);
        closed_ = {};
        closed();
    }
}

}  // namespace corvell
