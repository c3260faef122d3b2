#include "framework/window/workspace.h"

#include "framework/window/window_manager.h"

#include <QPointer>
#include <QTimer>

namespace corvell {

Workspace::Workspace(const Catalog& catalog, QString dataDir, ErrorReporter& reporter,
                     const ProcedureRegistry& registry, SettingsStore& settings, WindowHost& host,
                     ProgramServices& services)
    : catalog_(catalog), dataDir_(std::move(dataDir)), reporter_(reporter), registry_(registry),
      settings_(settings), host_(host), services_(services)
{
}

Workspace::Workspace(const Catalog& catalog, QString dataDir, ErrorReporter& reporter,
                     const ProcedureRegistry& registry, SettingsStore& settings, WindowHost& host)
    : catalog_(catalog), dataDir_(std::move(dataDir)), reporter_(reporter), registry_(registry),
      settings_(settings), host_(host), ownServices_(std::make_unique<ProgramServices>()),
      services_(*ownServices_)
{
}

Workspace::~Workspace()
{
    // Newest first: a context's windows close before the ones started earlier.
    while (!contexts_.empty())
        contexts_.pop_back();
}

ExecutionContext& Workspace::newContext()
{
    contexts_.push_back(
        std::make_unique<ExecutionContext>(catalog_, dataDir_, reporter_, registry_, settings_, host_, services_, connect_));
    return *contexts_.back();
}

ExecutionContext* Workspace::start(const QString& name, Request request, ExecutionContext::Continuation then)
{
    ExecutionContext& context = newContext();
    context.setOnEmpty([this, c = &context] { endWhenEmpty(c); });
    context.run(name, request, std::move(then));
    if (context.windowCount() == 0) {
        endWhenEmpty(&context);
        return nullptr;
    }
    return &context;
}

bool Workspace::closeWindows()
{
    // A context ends only later (endWhenEmpty), so the list stays as it is while
    // windows close; a copy still guards against a context started meanwhile.
    std::vector<ExecutionContext*> contexts;
    for (const auto& c : contexts_)
        contexts.push_back(c.get());
    for (auto it = contexts.rbegin(); it != contexts.rend(); ++it) {
        ExecutionContext* context = *it;
        while (WindowManager* top = context->top()) {
            QPointer<WindowManager> window = top;
            // As the window's own close box would: a form may ask first, and stay.
            window->close();
            if (window && !window->finished())
                return false;
        }
    }
    return true;
}

void Workspace::endWhenEmpty(ExecutionContext* context)
{
    // Later: the closing window is still on the stack of calls into the context.
    QTimer::singleShot(0, &guard_, [this, context] {
        if (context->windowCount() > 0)
            return;
        for (auto it = contexts_.begin(); it != contexts_.end(); ++it) {
            if (it->get() == context) {
                contexts_.erase(it);
                return;
            }
        }
    });
}

}  // namespace corvell
