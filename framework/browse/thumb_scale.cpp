/*
 * Maps key cells to doubles and back for the scroll-thumb estimate. fraction() then places a value
 * between two bounding values.
 */
#include "framework/browse/thumb_scale.h"

#include <cmath>

namespace corvell::thumb {

namespace {
constexpr int kDigits = 4;
constexpr int kBase = 96;      // printable ASCII, blank to DEL
constexpr int kFirst = 32;

int digitOf(QChar c, bool nocase)
{
    // The key compares case-insensitive text folded, as foldCase() does.
    const int code = nocase ? c.toCaseFolded().unicode() : c.unicode();
    return std::clamp(code, kFirst, kFirst + kBase - 1) - kFirst;
}
}  // namespace

double valueOf(const QVariant& cell, bool nocase)
{
    if (cell.typeId() != QMetaType::QString)
        return cell.toDouble();
    const QString text = cell.toString();
    double v = 0;
    for (int i = 0; i < kDigits; ++i)
        v = v * kBase + (i < text.size() ? digitOf(text[i], nocase) : 0);
    return v;
}

QString textAt(double value)
{
    long long v = std::llround(std::max(0.0, value));
    QString text(kDigits, QChar(kFirst));
    for (int i = kDigits - 1; i >= 0; --i) {
        text[i] = QChar(kFirst + int(v % kBase));
        v /= kBase;
    }
    // Trailing blanks are dropped, so textAt(29509632) gives back "AB".
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

double fraction(double low, double high, double value)
{
    // An empty or inverted range, or a NaN bound, gives 0.
    if (!(high > low))
        return 0;
    return std::clamp((value - low) / (high - low), 0.0, 1.0);
}

}  // namespace corvell::thumb
