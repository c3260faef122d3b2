// ReportValues: what a report's value fields, filter and break read: the
// fields of the record buffers of the context the report runs in (the files of
// the view and whatever the calling window left in the others) and the
// report's own local values. Sources are resolved once to references, so
// reading a value per record scans no names. One run, one context.
#pragma once

#include "dictionary/data_context.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace corvell {

// A report-local value: a text of at most `size` characters, set by the
// per-record step ("CUSTOMERNAME", 100).
struct ReportLocal {
    QString name;
    int size = 100;
};

class ReportValues {
public:
    // A resolved source: a field of one buffer, or a local value.
    struct Ref {
        const RecordBuffer* buffer = nullptr;  // the field's buffer; nullptr for a local
        int field = -1;
        int local = -1;                        // index of the local value; -1 for a field
        bool numeric = false;                  // the field holds a number (a local never does)
    };

    // requires: `data` outlives this object.
    ReportValues(DataContext& data, const QList<ReportLocal>& locals);

    DataContext& data() { return data_; }

    // The label of the file whose prefix and field `field` names, aliases included;
    // empty when no file of the catalog has it.
    QString fileOf(QStringView field) const;
    // Resolves a local value's name or a field's name (without regard to case).
    std::optional<Ref> find(QStringView source) const;

    // The value as the record buffer gives it (a local as its text).
    QVariant value(const Ref& ref) const;
    // The value as text: numbers as plain decimal text, texts as held.
    QString text(const Ref& ref) const;

    // Sets a local value, cut to its size. requires: `name` is a declared local.
    void setLocal(QStringView name, const QString& value);
    QString local(QStringView name) const;
    const std::vector<QString>& locals() const { return values_; }
    void setLocals(std::vector<QString> values) { values_ = std::move(values); }

private:
    DataContext& data_;
    QList<ReportLocal> decls_;
    QHash<QString, int> localIndex_;   // upper-case name -> index
    QHash<QString, QString> prefixes_; // upper-case prefix -> label, aliases included
    std::vector<QString> values_;
};

}  // namespace corvell
