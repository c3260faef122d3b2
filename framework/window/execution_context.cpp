/*
 * Runs procedures and keeps the window stack of one context. run() looks up a factory and hands
 * its window to open(), which stores the global request for the window to take and passes the
 * continuation on. Windows report themselves through windowOpened() and windowClosed(), which
 * disable every older window and re-enable the newest surviving one, so only the top window takes
 * input. Per-form history copies and insert presets are kept by procedure and label.
 */
#include "framework/window/execution_context.h"

#include "framework/core/message_table.h"
#include "framework/window/procedure_registry.h"
#include "framework/window/window_manager.h"

namespace corvell {

ExecutionContext::ExecutionContext(const Catalog& catalog, const QString& dataDir, ErrorReporter& reporter,
                                   const ProcedureRegistry& registry, SettingsStore& settings, WindowHost& host,
                                   ProgramServices& services, DataContext::ConnectionFactory connect)
    : reporter_(reporter),
      data_(std::make_unique<DataContext>(catalog, dataDir, reporter_, std::move(connect))),
      registry_(registry),
      settings_(settings),
      host_(host),
      services_(services)
{
}

ExecutionContext::~ExecutionContext()
{
    // Windows still open (the program is ending) go first; they close their files.
    for (const QPointer<WindowManager>& w : std::as_const(windows_))
        delete w.data();
    data_->closeAll();
}

void ExecutionContext::run(const QString& name, Request request, Continuation then)
{
    const ProcedureRegistry::Factory* factory = registry_.find(name);
    if (!factory) {
        // Even an unknown procedure answers its caller: the continuation gets Cancelled after the
        // message.
        reporter_.raise(msg::ProcedureNotDefined, name);
        if (then)
            then(Response::Cancelled);
        return;
    }
    open((*factory)(*this), request, std::move(then));
}

void ExecutionContext::open(std::unique_ptr<WindowManager> window, Request request, Continuation then)
{
    // Set before the window opens so that its takeRequest() on opening reads this request and a
    // fresh None response.
    request_ = request;
    response_ = Response::None;
    window->setContinuation(std::move(then));
    // From here the window owns itself: it is released through the host when it ends.
    window.release()->open();
}

Request ExecutionContext::takeRequest()
{
    const Request r = request_;
    // Clearing both means a later window opened without a new request sees None rather than a
    // stale request.
    request_ = Request::None;
    response_ = Response::None;
    return r;
}

void ExecutionContext::windowOpened(WindowManager* window)
{
    // Every window already open is disabled before the new one is added, keeping input on the
    // newest.
    for (const QPointer<WindowManager>& w : std::as_const(windows_))
        if (w)
            w->setEnabled(false);
    windows_.append(window);
}

WindowManager* ExecutionContext::windowClosed(WindowManager* window)
{
    windows_.removeAll(window);
    // Also drops entries whose windows were destroyed without reporting, so top() and
    // windowCount() count only live windows.
    windows_.removeAll(nullptr);
    WindowManager* below = top();
    if (below)
        below->setEnabled(true);
    else if (onEmpty_)
        onEmpty_();
    return below;
}

WindowManager* ExecutionContext::top() const
{
    // Searched from the newest end, skipping windows already destroyed.
    for (auto it = windows_.crbegin(); it != windows_.crend(); ++it)
        if (*it)
            return it->data();
    return nullptr;
}

const RecordBuffer* ExecutionContext::history(const QString& procedure) const
{
    auto it = history_.find(procedure);
    return it == history_.end() ? nullptr : &it->second;
}

void ExecutionContext::setHistory(const QString& procedure, const RecordBuffer& record)
{
    // A later Save replaces the earlier copy for the same procedure.
    history_.insert_or_assign(procedure, record);
}

}  // namespace corvell
