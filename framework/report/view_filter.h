// ViewFilter: a report view's filter expression, compiled once against the
// report's values and evaluated for every record the view reads.
//
// An expression is comparisons joined by AND and OR (AND binds closer), with
// NOT and parentheses: `ITM:INVNO = INV:NO`, `A:X >= 10 AND (A:Y = 'N' OR NOT A:Z = 0)`.
// A comparison is `operand op operand` with op one of = <> < <= > >=; an
// operand is a field name, a number or a quoted text ('...' or "..."). Keywords
// and field names are matched without regard to case. When either side is a
// number (a numeric field or a number literal) both compare as numbers, a text
// counting as the number it holds (0 when it holds none), since several files
// keep a parent's number as text; otherwise texts compare exactly, trailing
// blanks not counting. One run, one context.
#pragma once

#include "framework/report/report_values.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace corvell {

class ViewFilter {
public:
    // nullopt, with the reason in `error`, when `expression` is not a valid expression
    // or names a field no file has. An empty expression lets every record pass.
    static std::optional<ViewFilter> compile(QStringView expression, const ReportValues& values, QString* error);

    // Whether the records now in the buffers pass.
    bool passes() const;
    // The labels of the files whose fields the expression reads.
    const QStringList& files() const { return files_; }

    struct Node;

private:
    ViewFilter(std::shared_ptr<const Node> root, const ReportValues* values, QStringList files)
        : root_(std::move(root)), values_(values), files_(std::move(files)) {}

    std::shared_ptr<const Node> root_;   // nullptr: every record passes
    const ReportValues* values_ = nullptr;
    QStringList files_;
};

}  // namespace corvell
