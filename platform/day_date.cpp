#include "day_date.h"

namespace corvell::daydate {

namespace {
const qint64 kEpochJulian = QDate(1800, 12, 28).toJulianDay();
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
