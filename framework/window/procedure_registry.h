// ProcedureRegistry: every window procedure by its name ("BrowseEmployee").
// Filled once at start-up by each subsystem's registration function, then
// read by every context. A procedure is a factory of its window; the context
// opens what it makes.
#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace corvell {

class ExecutionContext;
class WindowManager;

class ProcedureRegistry {
public:
    // Makes the procedure's window, not yet opened, in `context`.
    using Factory = std::function<std::unique_ptr<WindowManager>(ExecutionContext& context)>;

    // Registers `name`; a later registration of the same name replaces it.
    void add(const QString& name, Factory factory);
    // nullptr when no procedure has that name (matched exactly, as code spells it).
    const Factory* find(const QString& name) const;
    bool contains(const QString& name) const { return find(name) != nullptr; }

private:
    QHash<QString, Factory> procedures_;
};

}  // namespace corvell
