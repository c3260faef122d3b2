// Workspace: what every execution context shares — the declarations, the data
// directory, the error reporter, the procedure registry, the settings store,
// the window host and the program's services — and the contexts themselves.
// The frame starts each browse in a new context through it; a context ends
// when its last window closes. GUI thread only.
#pragma once

#include "framework/window/execution_context.h"
#include "framework/window/program_services.h"

#include <QObject>

#include <memory>
#include <vector>

namespace corvell {

class Workspace {
public:
    // requires: every argument outlives the workspace.
    Workspace(const Catalog& catalog, QString dataDir, ErrorReporter& reporter, const ProcedureRegistry& registry,
              SettingsStore& settings, WindowHost& host, ProgramServices& services);
    // The same with services of its own (a workspace without a program around it).
    Workspace(const Catalog& catalog, QString dataDir, ErrorReporter& reporter, const ProcedureRegistry& registry,
              SettingsStore& settings, WindowHost& host);
    ~Workspace();

    // Starts `name` in a new execution context (as the frame's buttons do).
    // Returns the context, which lives until its last window has closed.
    ExecutionContext* start(const QString& name, Request request = Request::None,
                            ExecutionContext::Continuation then = {});
    // A new context that lives as long as the workspace (for callers that keep it).
    ExecutionContext& newContext();

    // How contexts made from now on connect to the storage (tests wrap the
    // connection to inject faults); default: the embedded database.
    void setConnectionFactory(DataContext::ConnectionFactory connect) { connect_ = std::move(connect); }

    int contextCount() const { return int(contexts_.size()); }
    ProgramServices& services() { return services_; }

    // Closes every window of every context, newest context first and each
    // context's newest window first, by the window's own rules (a changed form
    // asks "Save Record"). False, leaving the rest open, as soon as one window
    // stays open.
    bool closeWindows();

private:
    void endWhenEmpty(ExecutionContext* context);

    const Catalog& catalog_;
    QString dataDir_;
    ErrorReporter& reporter_;
    const ProcedureRegistry& registry_;
    SettingsStore& settings_;
    WindowHost& host_;
    std::unique_ptr<ProgramServices> ownServices_;  // only when none was given
    ProgramServices& services_;
    DataContext::ConnectionFactory connect_;
    QObject guard_;  // pending ends of contexts are dropped with the workspace
    std::vector<std::unique_ptr<ExecutionContext>> contexts_;
};

}  // namespace corvell
