// A workspace over the real declarations for the printed documents: records
// are added through the dictionary's file managers on the context that prints
// them, so each buffer is left holding its last record, as a form leaves it.
#pragma once

#include "dictionary/declarations.h"
#include "dictionary/relation_declarations.h"
#include "tests/report/report_fixture.h"

namespace corvell::test {

inline Catalog fullDictionary()
{
    Catalog c;
    declareRecords(c);
    declareRelations(c);
    return c;
}

struct DocumentScene : WindowScene {
    ExecutionContext& ctx;
    QString pdf;

    DocumentScene() : WindowScene(fullDictionary()), ctx(workspace->newContext()), pdf(dir.filePath("doc.pdf")) {}

    // Adds a record through its file manager (numbering applied); its buffer keeps it.
    bool add(const QString& label, const Values& values)
    {
        FileManager& f = ctx.data().file(label);
        if (f.openCount() == 0 && ctx.data().relation(label).open() != Level::Benign)
            return false;
        f.buffer().clear();
        for (const auto& [field, value] : values)
            if (!f.buffer().setValue(field, value))
                return false;
        return f.insert() == Level::Benign;
    }
    long long number(const QString& label, const QString& field) const
    {
        return ctx.data().buffer(label).integer(ctx.data().buffer(label).layout().fieldIndex(field));
    }
    RecordBuffer& buffer(const QString& label) { return ctx.data().buffer(label); }
};

}  // namespace corvell::test
