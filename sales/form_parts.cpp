#include "sales/form_parts.h"

#include "framework/core/context_reporter.h"
#include "framework/core/message_table.h"
#include "framework/window/window_manager.h"

#include <QBoxLayout>

namespace corvell {

namespace {

QBoxLayout* rowOf(QLayout* layout, QWidget* w)
{
    if (!layout)
        return nullptr;
    if (auto* box = qobject_cast<QBoxLayout*>(layout); box && box->indexOf(w) >= 0)
        return box;
    for (int i = 0; i < layout->count(); ++i)
        if (QBoxLayout* found = rowOf(layout->itemAt(i)->layout(), w))
            return found;
    return nullptr;
}

}  // namespace

void refuseAmount(ContextReporter& reporter, const money::Misfit& misfit)
{
    reporter.errorContext().field = misfit.what();
    reporter.raise(msg::OutOfRange, misfit.range());
}

void placeBeside(WindowManager& window, QWidget* entry, QWidget* added)
{
    if (QBoxLayout* row = rowOf(window.layout(), entry))
        row->insertWidget(row->indexOf(entry) + 1, added);
}

}  // namespace corvell
