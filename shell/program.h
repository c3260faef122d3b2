// Program: start-up and shutdown. Start-up declares the dictionary, opens the
// error reporter and the settings store, brings every file to its declared
// layout through the upgrade service (offering the maintenance window first
// when a run died while a file was being opened), prepares the login library,
// switches the drag setting off and opens the frame; shutdown undoes it in
// order when the frame has closed. A start that fails runs the shutdown steps
// that apply and ends with a non-zero exit status. The
// data directory is the working directory; files created in it are readable
// only by its owner (or its group, when it is group-shared). A restore from
// the maintenance window ends the program the same way, once the data is
// back in place.
#pragma once

#include "dictionary/catalog.h"
#include "framework/window/procedure_registry.h"
#include "framework/window/program_services.h"
#include "framework/window/window_host.h"
#include "platform/login_store.h"
#include "shell/desktop_kit.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace corvell {

class ErrorReporter;
class ExecutionContext;
class MainFrame;
class Presenter;
class SettingsStore;
class UpgradeService;
class Workspace;

struct ProgramOptions {
    QString dataDir;        // where the data files, Corvell.INI and the user list live
    QString programDir;     // where an earlier version kept the user list, moved from there once
    LoginStore::HashCost hashCost = LoginStore::HashCost::Interactive;
    std::shared_ptr<Presenter> presenter;  // how standard messages are shown
    std::function<void(int)> exitPath;     // ends the program after a fatal message; empty: exit the process
};

class Program {
public:
    static constexpr auto kSettingsFile = "Corvell.INI";
    static constexpr auto kLoginApplication = "invoice";

    explicit Program(ProgramOptions options);
    ~Program();

    // Runs start-up and opens the frame; `ended` is called after shutdown, once
    // the frame has closed or start-up has failed. False when start-up failed
    // before it could open any window.
    bool start(std::function<void()> ended);
    // What the process should end with: 0, or non-zero after a failed start or a fatal message.
    int exitStatus() const { return exitStatus_; }

    MainFrame* frame() const { return frame_; }
    Workspace& workspace() { return *workspace_; }
    ProcedureRegistry& registry() { return registry_; }
    const Catalog& catalog() const { return catalog_; }
    DesktopKit& desktop() { return desktop_; }
    ProgramServices& services() { return services_; }
    long long companyNumber() const { return services_.companyNumber(); }
    bool shutDown() const { return shutDown_; }

    // Closes every window (each by its own rules) and the frame, lets go of the
    // data and puts `backupFile` back in place of it (see backup/restore.h),
    // says how that went and ends the program. False, changing nothing, when a
    // window stayed open.
    bool restoreAndEnd(const QString& backupFile);

private:
    bool declareFiles();
    void createDeclaredFiles();
    void createCompanyRecord();
    void afterRepair();
    bool openUserList();
    void admitted();
    // Says why start-up cannot go on, then shuts down with a failed status.
    void failStart(const QString& title, const QString& text);
    void shutdown();
    // The restore asked for, once the frame has gone; then the program ends.
    void finishRestore(int waited);

    // Windows open top-level until the frame exists, then inside it.
    class Host final : public WindowHost {
    public:
        QWidget* adopt(QWidget* window) override { return target()->adopt(window); }
        void release(QWidget* window) override { target()->release(window); }
        WindowHost* frame = nullptr;

    private:
        WindowHost* target() { return frame ? frame : &topLevel_; }
        TopLevelHost topLevel_;
    };

    ProgramOptions options_;
    Host host_;
    Catalog catalog_;
    ProcedureRegistry registry_;
    std::unique_ptr<ErrorReporter> reporter_;
    std::unique_ptr<SettingsStore> settings_;
    ProgramServices services_;  // before the workspace, whose contexts refer to it
    std::unique_ptr<Workspace> workspace_;
    ExecutionContext* main_ = nullptr;
    std::unique_ptr<UpgradeService> upgrade_;
    std::unique_ptr<LoginStore> logins_;
    DesktopKit desktop_;
    bool savedDrag_ = false;
    MainFrame* frame_ = nullptr;
    std::function<void()> ended_;
    bool shutDown_ = false;
    int exitStatus_ = 0;
    bool failingStart_ = false;  // the fatal message being shown ends a start that failed
    QString pendingRestore_;     // the backup to put in place once the windows have closed
    QPointer<QObject> closingFrame_;  // the frame being closed for the restore, until it is gone
    std::unique_ptr<QObject> restoreGuard_;  // the restore's pending step dies with the program
};

// Every window procedure of the program, by name.
void registerProcedures(ProcedureRegistry& registry);

}  // namespace corvell
