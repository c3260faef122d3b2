// Day-number dates: the number of days since 28 December 1800, so that
// 1 January 1801 (the earliest valid date) is day 4. Every date field and
// every LONG that holds a date keeps this number; 0 means "no date".
#pragma once

#include <QDate>

namespace corvell::daydate {

inline constexpr long long kFirstValidDay = 4;  // 1 January 1801

// The day number of a calendar date; 0 for an invalid date or one before 1 January 1801.
long long fromDate(const QDate& date);
long long fromYmd(int year, int month, int day);
// The calendar date of a day number; an invalid QDate for a day before kFirstValidDay.
QDate toDate(long long day);
// Today's day number by the local clock.
long long today();

}  // namespace corvell::daydate
