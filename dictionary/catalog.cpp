/*
 * Holds the compiled layout of each declared file, plus the relations between files and each
 * file's order of relations, and answers lookups over them. Every label comparison ignores case.
 * Lookups scan the lists one entry at a time. Only files() sorts, and it sorts a copy.
 */
#include "catalog.h"

#include <algorithm>

namespace corvell {

LayoutPtr Catalog::add(FileDecl decl)
{
    // With assertions active, a repeated label stops here; otherwise the new layout is appended,
    // but find() keeps returning the earlier one.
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
        // Compares UTF-8 bytes, not locale order, so "Zed" sorts before "apple"; files_ itself
        // keeps insertion order.
        return a->label().toUtf8() < b->label().toUtf8();
    });
    return sorted;
}

void Catalog::setRelations(QList<RelationDecl> relations, QList<RelationOrder> order)
{
    relations_ = std::move(relations);
    order_ = std::move(order);
}

const RelationDecl* Catalog::relation(QStringView parent, QStringView child) const
{
    for (const RelationDecl& r : relations_)
        if (r.parent.compare(parent, Qt::CaseInsensitive) == 0 && r.child.compare(child, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

QList<RelationEntry> Catalog::relationOrder(QStringView file) const
{
    for (const RelationOrder& o : order_)
        if (o.file.compare(file, Qt::CaseInsensitive) == 0)
            return o.entries;
    return {};
}

QStringList Catalog::relatedFiles(QStringView file) const
{
    QStringList found;
    // A breadth-first walk: pending holds files not yet expanded, and found is both the result and
    // the visited set, so a cycle ends the walk.
    QStringList pending{file.toString()};
    while (!pending.isEmpty()) {
        const QString at = pending.takeFirst();
        for (const RelationDecl& r : relations_) {
            QString other;
            if (r.parent.compare(at, Qt::CaseInsensitive) == 0)
                other = r.child;
            else if (r.child.compare(at, Qt::CaseInsensitive) == 0)
                other = r.parent;
            // The start file is never listed, even when a cycle leads back to it. With relations
            // A–B and B–C, starting from A gives B, then C.
            if (!other.isEmpty() && other.compare(file, Qt::CaseInsensitive) != 0 &&
                !found.contains(other, Qt::CaseInsensitive)) {
                found << other;
                pending << other;
            }
        }
    }
    return found;
}

}  // namespace corvell
