#include "main_frame.h"

#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/window/execution_context.h"
#include "framework/window/window_position.h"
#include "framework/window/workspace.h"
#include "platform/login_store.h"
#include "shell/desktop_kit.h"
#include "shell/icons.h"
#include "shell/login_dialogs.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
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

}  // namespace

MainFrame::MainFrame(FrameServices services) : services_(std::move(services))
{
    setObjectName(kProcedure);
    setWindowTitle(QString::fromLatin1(kCaption));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont(QStringLiteral("Arial"), font().pointSize()));
    area_ = new QMdiArea;
    QLinearGradient tan(0, 0, 0, 1);
    tan.setCoordinateMode(QGradient::ObjectMode);
    tan.setColorAt(0, QColor(0xf1, 0xe6, 0xd0));
    tan.setColorAt(1, QColor(0xdc, 0xc9, 0xa6));
    area_->setBackground(tan);
    setCentralWidget(area_);
    buildMenu();
    buildToolbar();
    resize(1000, 700);
    auto* access = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F8), this);
    access->setContext(Qt::ApplicationShortcut);
    connect(access, &QShortcut::activated, this, &MainFrame::openAccessSettings);
}

MainFrame::~MainFrame() = default;

QString MainFrame::accessNames() { return QStringLiteral("Access") + QString(31, u'|'); }

void MainFrame::buildMenu()
{
    // The menu bar shows a menu's icon instead of its title, so the title stays text alone.
    QMenu* start = menuBar()->addMenu(tr("&Start"));
    start->setObjectName("StartMenu");
    QAction* printer = start->addAction(tr("&Printer Setup"));
    printer->setObjectName("PrinterSetup");
    connect(printer, &QAction::triggered, this, [this] {
        static QPrinter shared;  // the session's printer choice
        auto* dialog = new QPrintDialog(&shared, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    start->addSeparator();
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
}

void MainFrame::readCompanyNumber()
{
    // The frame works with company record 1; a missing record does not stop it.
    FileManager& company = services_.context->data().file(u"Company");
    if (company.open() == Level::Benign) {
        (void)company.buffer().setValue(u"COM:RECID", 1);
        (void)company.fetch(u"COM:RECIDKEY");
        company.close();
    }
    *services_.companyNumber = company.buffer().integer(company.layout().fieldIndex(u"COM:RECID"));
}

void MainFrame::open(std::function<void()> closed)
{
    closed_ = std::move(closed);
    services_.context->reporter().pushProcedure(kProcedure);
    (void)services_.context->takeRequest();
    readCompanyNumber();
    translationsOpen_ = services_.context->data().relation(u"Translations").open() == Level::Benign;
    const bool maximized = restoreWindowPosition(this, *services_.settings, kProcedure, true);
    DesktopKit::keepVisible(this);
    if (maximized)
        showMaximized();
    else
        show();
    shown_ = true;
    const QString text = services_.loginApplication.trimmed() + QStringLiteral(" | Main");
    askLogin(*services_.logins, text, this, [this](long long handle) { loggedIn(handle); });
}

void MainFrame::loggedIn(long long handle)
{
    handle_ = handle;
    if (handle_ == 0) {
        handle_ = loginStack_.isEmpty() ? 0 : loginStack_.first();
        close();
        return;
    }
    loginStack_.prepend(handle_);
    rights_ = services_.logins->allowed(handle_, kProcedure);
    services_.logins->setAccessNames(kProcedure, accessNames());
    if ((rights_ & 1u) == 0) {
        auto* box = new QMessageBox(QMessageBox::Information, tr("Access Restricted"),
                                    tr("You do not have the right to use this program.\n"
                                       "Ask your supervisor to grant you \"Access\" (Ctrl+F8)."),
                                    QMessageBox::Ok, this);
        box->setObjectName("AccessRestricted");
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [this] { close(); });
        box->open();
    }
}

void MainFrame::openAccessSettings()
{
    if (handle_ == 0)
        return;
    if (!services_.logins->sessionUser(handle_).supervisor) {
        QMessageBox::information(this, tr("Access Settings"), tr("Only a supervisor may change the access settings."));
        return;
    }
    auto* d = new AccessSettingsDialog(*services_.logins, handle_, kProcedure, accessNames(), this);
    d->setAttribute(Qt::WA_DeleteOnClose);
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
    if (handle_ != 0) {
        services_.logins->logout(handle_);
        loginStack_.removeFirst();
        handle_ = loginStack_.isEmpty() ? 0 : loginStack_.first();
    }
    if (translationsOpen_)
        services_.context->data().relation(u"Translations").close();
    if (shown_)
        saveWindowPosition(this, *services_.settings, kProcedure, true);
    services_.context->reporter().popProcedure();
}

void MainFrame::closeEvent(QCloseEvent* event)
{
    closeSteps();
    event->accept();
    if (closed_) {
        auto closed = std::move(closed_);
        closed_ = {};
        closed();
    }
}

}  // namespace corvell
