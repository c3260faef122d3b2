// Pages to Print: the text a user types to choose pages ("1,3-5"): page
// numbers and ranges separated by commas, blanks allowed anywhere between
// them. Pure functions: any context may call them.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace corvell {

// The chosen pages in ascending order, each once. nullopt, with the reason in
// `error`, when the text is empty, holds anything but numbers, commas and "-",
// or names a page outside 1 to `pageCount` or a range that runs backward.
std::optional<QList<int>> parsePageSelection(QStringView text, int pageCount, QString* error);

// The text that chooses `pages` (ascending), runs of pages written as ranges: "1-3,5".
QString pageSelectionText(const QList<int>& pages);

}  // namespace corvell
