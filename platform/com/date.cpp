/*
 * Converts between calendar fields and DATE values, which count days from 1899-12-30, and gives
 * local calendar fields for a time_t held in CTime. Both DATE conversions pass through a day
 * number counted from 1970-01-01, with kEpoch shifting between the two origins. The fraction of a
 * DATE is the time of day even when the number is negative, so it is split off by magnitude.
 */
#include "platform/com/date.h"

#include <cmath>

namespace {

// Days from 1970-01-01 to a civil date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // March is month 0 here and February 11. The formula sums the uneven month lengths: 1 April
    // gives (153 * 1 + 2) / 5 = 31, the days of March.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// The inverse of daysFromCivil, using the same eras and March-based years.
void civilFromDays(int64_t days, int& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing, so that the last day of a leap year stays in it:
    // day 1460 gives 1459 / 365 = 3, not 4.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

bool leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(int year, unsigned month)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// This is -25569, the day number of DATE zero.
const int64_t kEpoch = daysFromCivil(1899, 12, 30);

}  // namespace

INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date)
{
    // The month is checked before daysInMonth uses it as a table index. Milliseconds and the day
    // of the week are ignored.
    if (!time || !date || time->wYear < 100 || time->wYear > 9999 || time->wMonth < 1 ||
        time->wMonth > 12 || time->wDay < 1 || time->wDay > daysInMonth(time->wYear, time->wMonth) ||
        time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59)
        return FALSE;
    const int64_t days = daysFromCivil(time->wYear, time->wMonth, time->wDay) - kEpoch;
    // Before the epoch the fraction is subtracted: 06:00 on 1899-12-29 is day -1 and 0.25, stored
    // as -1.25.
    const double fraction = (time->wHour * 3600 + time->wMinute * 60 + time->wSecond) / 86400.0;
    *date = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return TRUE;
}

INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time)
{
    // The calendar of years 100 to 9999.
    if (!time || !std::isfinite(date) || date < -657434.0 || date >= 2958466.0)
        return FALSE;
    double whole = std::trunc(date);
    const double fraction = std::fabs(date - whole);
    int64_t seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400) {  // rounds up to the next midnight
        seconds -= 86400;
        whole += date >= 0 ? 1 : -1;
    }
    const int64_t days = static_cast<int64_t>(whole) + kEpoch;
    int year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    time->wYear = static_cast<WORD>(year);
    time->wMonth = static_cast<WORD>(month);
    time->wDay = static_cast<WORD>(day);
    // The second modulo keeps days before 1970 in range: day -5 gives -1, then 6, a Saturday.
    time->wDayOfWeek = static_cast<WORD>(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    time->wHour = static_cast<WORD>(seconds / 3600);
    time->wMinute = static_cast<WORD>(seconds / 60 % 60);
    time->wSecond = static_cast<WORD>(seconds % 60);
    time->wMilliseconds = 0;
    return TRUE;
}

// The fields are read as local time, and mktime carries those out of range: month 13 becomes
// January of the next year. A negative dst lets the library decide whether summer time applies.
CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst)
{
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = dst;
    m_time = std::mktime(&fields);
}

CTime CTime::GetCurrentTime()
{
    return CTime(std::time(nullptr));
}

std::tm* CTime::GetLocalTm(std::tm* out) const
{
    return out ? localtime_r(&m_time, out) : nullptr;
}

std::tm CTime::local() const
{
    std::tm fields {};
    localtime_r(&m_time, &fields);
    return fields;
}

int CTime::GetYear() const { return local().tm_year + 1900; }
int CTime::GetMonth() const { return local().tm_mon + 1; }
int CTime::GetDay() const { return local().tm_mday; }
int CTime::GetHour() const { return local().tm_hour; }
int CTime::GetMinute() const { return local().tm_min; }
int CTime::GetSecond() const { return local().tm_sec; }
// Counts from 1 for Sunday, where tm_wday starts at 0.
int CTime::GetDayOfWeek() const { return local().tm_wday + 1; }
