#include "program.h"

#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_declarations.h"
#include "framework/core/error_reporter.h"
#include "framework/core/message_table.h"
#include "framework/window/execution_context.h"
#include "framework/window/message_box_presenter.h"
#include "framework/window/procedure_registry.h"
#include "framework/window/workspace.h"
#include "platform/settings_store.h"
#include "platform/upgrade_service.h"
#include "purchasing/print_purchase_order.h"
#include "purchasing/purchasing_procedures.h"
#include "sales/sales_procedures.h"
#include "shell/icons.h"
#include "shell/main_frame.h"

#include <QApplication>
#include <QDir>

namespace corvell {

void registerProcedures(ProcedureRegistry& registry)
{
    registerPurchasingProcedures(registry);
    registerSalesProcedures(registry);
    registry.add(QStringLiteral("PrintPurchaseOrder2"), &makePrintPurchaseOrder2);
}

Program::Program(ProgramOptions options) : options_(std::move(options)) {}

Program::~Program()
{
    if (frame_) {
        // The frame refers to what this object owns; it must not outlive it.
        host_.frame = nullptr;
        delete frame_;
    }
}

bool Program::start(std::function<void()> ended)
{
    ended_ = std::move(ended);
    // The declaration list, the relations and the procedures: every context is made from them.
    declareRecords(catalog_);
    declareRelations(catalog_);
    registerProcedures(registry_);
    reporter_ = std::make_unique<ErrorReporter>();
    reporter_->setPresenter(options_.presenter ? options_.presenter : std::make_shared<MessageBoxPresenter>());
    if (options_.exitPath)
        reporter_->setExitHandler(options_.exitPath);
    settings_ = std::make_unique<SettingsStore>(QDir(options_.dataDir).filePath(QString::fromLatin1(kSettingsFile)));
    workspace_ =
        std::make_unique<Workspace>(catalog_, options_.dataDir, *reporter_, registry_, *settings_, host_, services_);
    main_ = &workspace_->newContext();
    QApplication::setWindowIcon(icons::application());
    if (!declareFiles())
        return false;
    // A run that died while a file was being opened: the maintenance window comes first.
    if (!upgrade_->badFile().isEmpty())
        main_->run(QStringLiteral("RuntimeFilemanager"), Request::None, [this](Response) { afterRepair(); });
    else
        afterRepair();
    return true;
}

bool Program::declareFiles()
{
    Status s;
    StorageConnection* connection = main_->data().connection(&s);
    if (!connection) {
        fillErrorContext(main_->reporter().errorContext(), s, QStringLiteral("Corvell.db"));
        main_->reporter().raise(msg::FileOpenError);
        return false;
    }
    upgrade_ = std::make_unique<UpgradeService>(*connection);
    // The main context lives as long as the program: its connection serves maintenance.
    services_.setMaintenance(&connection->maintenance());
    // In ascending byte order of the labels, with each file's alternate names.
    for (const LayoutPtr& layout : catalog_.files()) {
        const FileDecl& d = layout->decl();
        for (const auto& [current, stored] : aliasFieldNames(d))
            (void)upgrade_->alternateFieldName(current, stored);
        (void)upgrade_->declareFile(layout, d.prefix, d.label, d.version);
        for (const auto& [current, stored] : memoStoredNames(d))
            (void)upgrade_->alternateFieldName(current, stored);
    }
    QStringList failed;
    if (!upgrade_->upgradeAll(&failed).ok() && !failed.isEmpty()) {
        // The files stay as they were; the maintenance window can freshen them later.
        ShownMessage notice;
        notice.title = QObject::tr("Data Files Not Upgraded");
        notice.text = QObject::tr("These data files could not be brought up to date and were left as they were:\n"
                                  "%1\n\nUse Start > Database Maintenance to freshen them.")
                          .arg(failed.join(QStringLiteral(", ")));
        notice.icon = MessageIcon::Exclamation;
        reporter_->present(notice);
    }
    return true;
}

void Program::createCompanyRecord()
{
    // A new installation starts with company record 1, blank, for the company window to fill in.
    FileManager& company = main_->data().file(u"Company");
    if (company.open() != Level::Benign)
        return;
    company.setOrder(-1);
    if (company.next() != Level::Benign && company.primeRecord() == Level::Benign)
        (void)company.insert();
    company.close();
}

void Program::afterRepair()
{
    desktop_.setOkToEndSessionHandler([] { return true; });
    desktop_.setEndSessionHandler([] {});
    Status s;
    logins_ = LoginStore::open(options_.programDir, &s, options_.hashCost);
    if (!logins_) {
        ShownMessage notice;
        notice.title = QObject::tr("Login");
        notice.text = QObject::tr("The user list in %1 could not be opened: %2")
                          .arg(QDir::toNativeSeparators(options_.programDir), s.driverText());
        notice.icon = MessageIcon::Exclamation;
        reporter_->present(notice);
        shutdown();
        return;
    }
    services_.setLogins(logins_.get());
    savedDrag_ = desktop_.dragFullWindows();
    if (savedDrag_)
        desktop_.setDragFullWindows(false);
    FrameServices services;
    services.workspace = workspace_.get();
    services.context = main_;
    services.settings = settings_.get();
    services.reporter = reporter_.get();
    services.loginApplication = QString::fromLatin1(kLoginApplication);
    // Nothing is written to the data before someone has logged in.
    services.admitted = [this] { createCompanyRecord(); };
    frame_ = new MainFrame(services);
    host_.frame = frame_;
    frame_->open([this] {
        host_.frame = nullptr;
        frame_ = nullptr;  // it deletes itself once closed
        shutdown();
    });
}

void Program::shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    if (logins_) {
        services_.setLogins(nullptr);
        logins_->close();
    }
    if (savedDrag_)
        desktop_.setDragFullWindows(true);
    if (settings_)
        settings_->close();
    if (ended_)
        ended_();
}

}  // namespace corvell
