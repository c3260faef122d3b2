/*
 * Turns the Pages to Print text into a sorted page list without repeats, and turns a list back
 * into text. parsePageSelection checks each comma-separated item on its own and collects pages in
 * a set, so overlapping items merge. pageSelectionText writes consecutive runs as ranges.
 */
#include "framework/report/page_selection.h"

#include <QRegularExpression>

#include <set>

namespace corvell {

std::optional<QList<int>> parsePageSelection(QStringView text, int pageCount, QString* error)
{
    auto refuse = [&](const QString& why) -> std::optional<QList<int>> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (text.trimmed().isEmpty())
        return refuse(QStringLiteral("No page is chosen."));
    // One number, or two joined by a dash, each of at most nine digits so toInt cannot overflow an
    // int; blanks may surround each number. An empty item, as in "1,,3" or a trailing comma, does
    // not match, so the whole text is refused.
    static const QRegularExpression item(QStringLiteral("^\\s*(\\d{1,9})\\s*(?:-\\s*(\\d{1,9})\\s*)?$"));
    std::set<int> pages;
    for (QStringView part : text.split(u',')) {
        const QRegularExpressionMatch m = item.match(part);
        if (!m.hasMatch())
            return refuse(QStringLiteral("\"%1\" is not a page number or a range of pages.").arg(part.trimmed()));
        const int first = m.capturedView(1).toInt();
        const int last = m.hasCaptured(2) ? m.capturedView(2).toInt() : first;
        // A single number has last equal to first, so "0" fails the first test and "7" fails with
        // 5 pages.
        if (first < 1 || last > pageCount || first > pageCount)
            return refuse(QStringLiteral("The report has pages 1 to %1 only.").arg(pageCount));
        if (last < first)
            return refuse(QStringLiteral("The range %1-%2 runs backward.").arg(first).arg(last));
        for (int p = first; p <= last; ++p)
            pages.insert(p);
    }
    return QList<int>(pages.begin(), pages.end());
}

QString pageSelectionText(const QList<int>& pages)
{
    QStringList parts;
    for (qsizetype i = 0; i < pages.size();) {
        qsizetype j = i;
        // Extends j while the next page is one more than the current one: 1,2,3,5 gives the runs
        // 1..3 and 5, written "1-3,5". An empty list gives an empty text.
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1)
            ++j;
        parts << (j == i ? QString::number(pages[i]) : QStringLiteral("%1-%2").arg(pages[i]).arg(pages[j]));
        i = j + 1;
    }
    return parts.join(u',');
}

}  // namespace corvell
