/*
 * Resolves the names a report reads to references, and holds the run's local values. The
 * constructor indexes locals by upper-case name and maps every catalog file's upper-case prefix to
 * its label. find() checks locals first, so a local hides a field of the same name, and only then
 * looks up a file by the prefix before the colon. value() and text() read through a reference on
 * each record, and setLocal() cuts a value to its declared size.
 */
#include "framework/report/report_values.h"

namespace corvell {

ReportValues::ReportValues(DataContext& data, const QList<ReportLocal>& locals)
    : data_(data), decls_(locals), values_(size_t(locals.size()))
{
    // For a repeated local name, the last declaration's index wins.
    for (int i = 0; i < decls_.size(); ++i)
        localIndex_.insert(decls_[i].name.toUpper(), i);
    // For two files sharing a prefix, the one listed later wins.
    for (const LayoutPtr& f : data_.catalog().files())
        prefixes_.insert(f->decl().prefix.toUpper(), f->label());
}

QString ReportValues::fileOf(QStringView field) const
{
    const qsizetype colon = field.indexOf(u':');
    // No colon, or a colon in first place, names no file.
    if (colon <= 0)
        return {};
    const QString label = prefixes_.value(field.left(colon).toString().toUpper());
    if (label.isEmpty())
        return {};
    const LayoutPtr layout = data_.catalog().find(label);
    // A matching prefix is not enough; the field must exist in that file's layout.
    return layout && layout->fieldIndex(field) >= 0 ? label : QString();
}

std::optional<ReportValues::Ref> ReportValues::find(QStringView source) const
{
    const auto local = localIndex_.constFind(source.toString().toUpper());
    if (local != localIndex_.constEnd()) {
        Ref ref;
        ref.local = *local;
        return ref;
    }
    const QString label = fileOf(source);
    if (label.isEmpty())
        return std::nullopt;
    Ref ref;
    // The reference points into the context's buffer, so each read sees whatever record the run
    // last put there.
    ref.buffer = &data_.buffer(label);
    ref.field = ref.buffer->layout().fieldIndex(source);
    // String, CString and Group fields compare as text; every other type compares as a number.
    switch (ref.buffer->layout().field(ref.field).type) {
    case FieldType::String:
    case FieldType::CString:
    case FieldType::Group:
        ref.numeric = false;
        break;
    default:
        ref.numeric = true;
    }
    return ref;
}

QVariant ReportValues::value(const Ref& ref) const
{
    if (ref.local >= 0)
        return values_[size_t(ref.local)];
    return ref.buffer->value(ref.field);
}

QString ReportValues::text(const Ref& ref) const
{
    if (ref.local >= 0)
        return values_[size_t(ref.local)];
    return ref.buffer->text(ref.field);
}

void ReportValues::setLocal(QStringView name, const QString& value)
{
    const auto it = localIndex_.constFind(name.toString().toUpper());
    // Debug builds stop on an undeclared name; otherwise the call does nothing.
    Q_ASSERT_X(it != localIndex_.constEnd(), "ReportValues::setLocal", qPrintable(name.toString()));
    if (it == localIndex_.constEnd())
        return;
    // For example, with size 5, "ABCDEFG" is kept as "ABCDE".
    values_[size_t(*it)] = value.left(decls_[*it].size);
}

QString ReportValues::local(QStringView name) const
{
    const auto it = localIndex_.constFind(name.toString().toUpper());
    // An undeclared name reads as an empty text.
    return it == localIndex_.constEnd() ? QString() : values_[size_t(*it)];
}

}  // namespace corvell
