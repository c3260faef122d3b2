#include "day_date.h"

namespace corvell::daydate {

namespace {
// Julian day of 28 December 1800, a literal so no start-up order can see it unset.
constexpr qint64 kEpochJulian = 2378858;
}

long long fromDate(const QDate& date)
{
    if (!date.isValid())
        return 0;
    const qint64 day = date.toJulianDay() - kEpochJulian;
    return day < kFirstValidDay ? 0 : day;
}

long long fromYmd(int year, int month, int day) { return fromDate(QDate(year, month, day)); }

QDate toDate(long long day)
{
    if (day < kFirstValidDay)
        return {};
    return QDate::fromJulianDay(kEpochJulian + day);
}

long long today() { return fromDate(QDate::currentDate()); }

}  // namespace corvell::daydate
