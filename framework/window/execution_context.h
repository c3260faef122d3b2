// ExecutionContext: what each browse started from the frame owns, on the one
// GUI thread: its data (connection, buffers, managers), its side of the error
// reporter, the global request and response, the history copies of its forms
// and its stack of open windows. What is program-wide (company, login,
// printer, maintenance) it reaches through the program's services. Modality is
// per context: only the newest window of a context takes input; other contexts'
// windows stay usable. A child never runs a nested event loop: its response
// reaches the caller through a continuation.
#pragma once

#include "dictionary/data_context.h"
#include "framework/core/context_reporter.h"
#include "framework/window/request.h"

#include <QList>
#include <QPointer>
#include <QSet>

#include <functional>
#include <map>
#include <memory>

namespace corvell {

class ProcedureRegistry;
class ProgramServices;
class SettingsStore;
class WindowHost;
class WindowManager;

class ExecutionContext {
public:
    using Continuation = std::function<void(Response)>;

    // requires: every argument outlives the context. `connect` makes the context's
    // storage connection (default: the embedded database in `dataDir`).
    ExecutionContext(const Catalog& catalog, const QString& dataDir, ErrorReporter& reporter,
                     const ProcedureRegistry& registry, SettingsStore& settings, WindowHost& host,
                     ProgramServices& services, DataContext::ConnectionFactory connect = {});
    ~ExecutionContext();
    ExecutionContext(const ExecutionContext&) = delete;
    ExecutionContext& operator=(const ExecutionContext&) = delete;

    DataContext& data() { return *data_; }
    ContextReporter& reporter() { return reporter_; }
    SettingsStore& settings() { return settings_; }
    WindowHost& host() { return host_; }
    ProgramServices& services() { return services_; }
    const ProcedureRegistry& registry() const { return registry_; }

    // Starts procedure `name` with `request`; `then` receives its response when it
    // ends (at once when it shows no window). An unknown name shows message 27.
    void run(const QString& name, Request request, Continuation then = {});
    // Opens `window` (made for this context) with `request`, as run() does for a procedure.
    void open(std::unique_ptr<WindowManager> window, Request request, Continuation then = {});

    // The global request and response; a window takes (reads and clears) them on opening.
    Request takeRequest();
    Request globalRequest() const { return request_; }
    Response globalResponse() const { return response_; }
    void setGlobalResponse(Response response) { response_ = response; }

    // --- the window stack (the window manager keeps it) ---
    void windowOpened(WindowManager* window);
    // Removes `window`; the window below it takes input again and is returned.
    WindowManager* windowClosed(WindowManager* window);
    WindowManager* top() const;
    bool isTop(const WindowManager* window) const { return top() == window; }
    int windowCount() const { return int(windows_.size()); }
    // Called once the last window of the context has closed.
    void setOnEmpty(std::function<void()> onEmpty) { onEmpty_ = std::move(onEmpty); }

    // --- per-context state of forms ---
    // The record as it stood when Save was last pressed in `procedure`; nullptr before.
    const RecordBuffer* history(const QString& procedure) const;
    void setHistory(const QString& procedure, const RecordBuffer& record);
    // A child list has set the linking fields of `label`'s buffer: the next insert
    // primes on top of them instead of clearing the buffer. One use.
    void presetInsert(const QString& label) { presets_.insert(label.toUpper()); }
    bool takePreset(const QString& label) { return presets_.remove(label.toUpper()); }

private:
    ContextReporter reporter_;
    std::unique_ptr<DataContext> data_;
    const ProcedureRegistry& registry_;
    SettingsStore& settings_;
    WindowHost& host_;
    ProgramServices& services_;
    Request request_ = Request::None;
    Response response_ = Response::None;
    QList<QPointer<WindowManager>> windows_;  // opening order; the last takes input
    std::map<QString, RecordBuffer> history_;
    QSet<QString> presets_;
    std::function<void()> onEmpty_;
};

}  // namespace corvell
