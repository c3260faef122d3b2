#include "catalog.h"

#include <algorithm>

namespace corvell {

LayoutPtr Catalog::add(FileDecl decl)
{
    Q_ASSERT_X(!find(decl.label), "Catalog::add", qPrintable(decl.label));
    LayoutPtr layout = RecordLayout::make(std::move(decl));
    files_.append(layout);
    return layout;
}

LayoutPtr Catalog::find(QStringView label) const
{
    for (const LayoutPtr& f : files_)
        if (f->label().compare(label, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

QList<LayoutPtr> Catalog::files() const
{
    QList<LayoutPtr> sorted = files_;
    std::sort(sorted.begin(), sorted.end(), [](const LayoutPtr& a, const LayoutPtr& b) {
        return a->label().toUtf8() < b->label().toUtf8();
    });
    return sorted;
}

}  // namespace corvell
