#include "program.h"

#include "backup/restore.h"
#include "dictionary/declarations.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_declarations.h"
#include "framework/core/error_reporter.h"
#include "framework/core/message_table.h"
#include "framework/window/execution_context.h"
#include "framework/window/message_box_presenter.h"
#include "framework/window/procedure_registry.h"
#include "framework/window/workspace.h"
#include "platform/data_permissions.h"
#include "platform/login_place.h"
#include "platform/settings_store.h"
#include "platform/sqlite_connection.h"
#include "platform/storage_open.h"
#include "platform/upgrade_service.h"
#include "purchasing/print_purchase_order.h"
#include "purchasing/purchasing_procedures.h"
#include "sales/sales_procedures.h"
#include "shell/backup/backup_now.h"
#include "shell/backup/backup_settings.h"
#include "shell/icons.h"
#include "shell/login_dialogs.h"
#include "shell/main_frame.h"
#include "shell/maintenance/runtime_file_manager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <cstdlib>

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
    // Nothing the program writes in the data directory is readable by others.
    // The database is made here so that it takes the directory's mode exactly
    // (and its journal files with it); where it cannot be, opening it says why.
    (void)restrictNewFiles(options_.dataDir);
    if (serverSetting(options_.dataDir).isEmpty())
        (void)createPrivateFile(QDir(options_.dataDir).filePath(QString::fromLatin1(SqliteConnection::kDatabaseName)),
                                options_.dataDir);
    // The declaration list, the relations and the procedures: every context is made from them.
    declareRecords(catalog_);
    declareRelations(catalog_);
    registerProcedures(registry_);
    // The maintenance window works with the upgrade service start-up makes, in a context of its own.
    registry_.add(QString::fromLatin1(RuntimeFilemanager::kProcedure), [this](ExecutionContext& context) {
        MaintenanceTools tools;
        tools.upgrade = upgrade_.get();
        tools.reporter = reporter_.get();
        tools.programDir = QCoreApplication::applicationDirPath();
        tools.restore = [this](const QString& backupFile) { return restoreAndEnd(backupFile); };
        return makeRuntimeFilemanager(context, std::move(tools));
    });
    registry_.add(QString::fromLatin1(BackupNowWindow::kProcedure),
                  [this](ExecutionContext& context) { return makeBackupNow(context, *reporter_); });
    registry_.add(QString::fromLatin1(BackupSettingsWindow::kProcedure),
                  [this](ExecutionContext& context) { return makeBackupSettings(context, *reporter_); });
    reporter_ = std::make_unique<ErrorReporter>();
    reporter_->setPresenter(options_.presenter ? options_.presenter : std::make_shared<MessageBoxPresenter>());
    reporter_->setExitHandler([this](int code) {
        // A start that fails on a fatal message still runs the shutdown steps that apply.
        if (failingStart_) {
            exitStatus_ = code;
            shutdown();
        }
        if (options_.exitPath)
            options_.exitPath(code);
        else
            std::exit(code);
    });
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
        // A server is named by its host and port only, never by its whole setting.
        const QString server = serverPlace(options_.dataDir);
        fillErrorContext(main_->reporter().errorContext(), s,
                         server.isEmpty() ? QString::fromLatin1(SqliteConnection::kDatabaseName) : server);
        failingStart_ = true;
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

void Program::createDeclaredFiles()
{
    // Every file a window may open exists from the first start, empty, so that
    // the maintenance window finds each one; the files shipped with an
    // installation (createIfMissing off) are the installation's to make.
    Status s;
    StorageConnection* connection = main_->data().connection(&s);
    if (!connection || connection->readOnly())
        return;
    for (const LayoutPtr& layout : catalog_.files()) {
        if (!layout->decl().createIfMissing)
            continue;
        bool exists = true;
        if (connection->tableExists(*layout, &exists).ok() && !exists)
            if (Status created = connection->createTable(*layout); !created.ok()) {
                fillErrorContext(main_->reporter().errorContext(), created, layout->label());
                main_->reporter().raise(msg::FileCreationError);
                return;
            }
    }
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

void Program::failStart(const QString& title, const QString& text)
{
    ShownMessage notice;
    notice.title = title;
    notice.text = text;
    notice.icon = MessageIcon::Exclamation;
    reporter_->present(notice);
    exitStatus_ = 1;
    shutdown();
}

bool Program::openUserList()
{
    const QString dir = QDir::toNativeSeparators(QDir(options_.dataDir).absolutePath());
    const QString file = QString::fromLatin1(LoginStore::kFileName);
    const QString restore =
        QObject::tr("To restore it, close Corvell and copy %1 from your backup of the data directory into %2.\n"
                    "Without a backup, whoever may change %2 can start a new list there, with a new supervisor:\n"
                    "    corvell-admin new-user-list NAME")
            .arg(file, dir);
    UserListPlace place;
    if (Status s = findUserList(options_.dataDir, options_.programDir, &place); !s.ok()) {
        failStart(QObject::tr("User List"),
                  QObject::tr("The user list %1 could not be prepared in %2: %3")
                      .arg(file, dir, s.driverText()));
        return false;
    }
    // A data directory that had users never starts over with a new supervisor by accident.
    if (place.hadUsers && !place.exists) {
        failStart(QObject::tr("User List Missing"),
                  QObject::tr("This data directory has had users, but their list, %1, is missing from %2.\n\n%3")
                      .arg(file, dir, restore));
        return false;
    }
    Status s;
    logins_ = LoginStore::open(options_.dataDir, &s, options_.hashCost);
    if (!logins_) {
        failStart(QObject::tr("User List"),
                  QObject::tr("The user list %1 in %2 could not be opened: %3\n\n%4")
                      .arg(file, dir, s.driverText(), restore));
        return false;
    }
    bool any = false;
    if (s = logins_->hasUsers(&any); !s.ok()) {
        logins_.reset();
        failStart(QObject::tr("User List"),
                  QObject::tr("The user list %1 in %2 could not be read: %3\n\n%4")
                      .arg(file, dir, s.driverText(), restore));
        return false;
    }
    if (place.hadUsers && !any) {
        logins_.reset();
        failStart(QObject::tr("User List Missing"),
                  QObject::tr("This data directory has had users, but its user list, %1 in %2, holds none.\n\n%3")
                      .arg(file, dir, restore));
        return false;
    }
    return true;
}

void Program::admitted()
{
    // Nothing is written to the data before someone has logged in.
    createDeclaredFiles();
    createCompanyRecord();
    if (Status s = recordUsersSetUp(options_.dataDir); !s.ok()) {
        ShownMessage notice;
        notice.title = QObject::tr("User List");
        notice.text = QObject::tr("Corvell could not note in %1 that users were set up: %2")
                          .arg(QString::fromLatin1(SqliteConnection::kDatabaseName), s.driverText());
        notice.icon = MessageIcon::Exclamation;
        reporter_->present(notice);
    }
}

void Program::afterRepair()
{
    desktop_.setOkToEndSessionHandler([] { return true; });
    desktop_.setEndSessionHandler([] {});
    if (!openUserList())
        return;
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
    services.loginFont = loginScreenFont();
    services.admitted = [this] { admitted(); };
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
    if (!pendingRestore_.isEmpty()) {
        // The windows are closing; the data is let go of once they are gone.
        restoreGuard_ = std::make_unique<QObject>();
        QTimer::singleShot(0, restoreGuard_.get(), [this] { finishRestore(0); });
        return;
    }
    if (ended_)
        ended_();
}

bool Program::restoreAndEnd(const QString& backupFile)
{
    if (!frame_ || shutDown_ || !pendingRestore_.isEmpty())
        return false;
    pendingRestore_ = backupFile;
    closingFrame_ = frame_;
    if (!frame_->close()) {
        pendingRestore_.clear();
        closingFrame_ = nullptr;
        return false;
    }
    return true;
}

void Program::finishRestore(int waited)
{
    // The frame and its windows go at the next turns of the event loop; they refer to the contexts.
    constexpr int kMostTurns = 100;
    if (closingFrame_ && waited < kMostTurns) {
        QTimer::singleShot(0, restoreGuard_.get(), [this, waited] { finishRestore(waited + 1); });
        return;
    }
    ShownMessage notice;
    RestoreOutcome outcome;
    if (closingFrame_) {
        // Its windows still refer to the contexts: the data cannot be let go of safely.
        outcome.failure = QObject::tr("the windows did not close.");
    } else {
        // Nothing of this program may hold the data while it is replaced, nor go on with it afterwards.
        services_.setMaintenance(nullptr);
        upgrade_.reset();
        workspace_.reset();
        main_ = nullptr;
        logins_.reset();
        outcome = restoreBackup(options_.dataDir, pendingRestore_);
    }
    pendingRestore_.clear();
    notice.title = QObject::tr("Restore");
    if (outcome.ok()) {
        notice.text = QObject::tr("The backup is back in place of the data.");
        if (!outcome.previousData.isEmpty())
            notice.text += u'\n' + QObject::tr("The data as it was is kept in %1.")
                                       .arg(QDir::toNativeSeparators(outcome.previousData));
    } else {
        notice.icon = MessageIcon::Exclamation;
        notice.text = QObject::tr("The backup was not restored: %1").arg(outcome.failure);
        exitStatus_ = 1;
    }
    notice.text += u'\n' + QObject::tr("Corvell ends now; start it again to go on working.");
    reporter_->present(notice);
    if (ended_)
        ended_();
}

}  // namespace corvell
