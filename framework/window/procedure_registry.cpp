/*
 * Maps procedure names to window factories in a hash, matching names exactly.
 */
#include "framework/window/procedure_registry.h"

namespace corvell {

// QHash::insert overwrites an existing name.
void ProcedureRegistry::add(const QString& name, Factory factory) { procedures_.insert(name, std::move(factory)); }

const ProcedureRegistry::Factory* ProcedureRegistry::find(const QString& name) const
{
    auto it = procedures_.constFind(name);
    return it == procedures_.constEnd() ? nullptr : &it.value();
}

}  // namespace corvell
