#pragma once
// DATE: days since 1899-12-30 00:00 with the time of day as the fraction. Before that
// day the whole part counts backwards and the fraction still forwards (-1.25 is
// 1899-12-29 06:00), as automation dates are defined. CTime: a point in time in seconds
// of the C library's calendar, broken into local calendar fields.

#include "platform/com/com_types.h"
#include "platform/export.h"

#include <ctime>

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// FALSE for fields outside the calendar (years 100 to 9999) or the day. Milliseconds
// are not kept, as with the original platform.
VEXI_PLATFORM_API INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date);
VEXI_PLATFORM_API INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time);

class VEXI_PLATFORM_API CTime {
public:
    CTime() = default;
    explicit CTime(std::time_t time) : m_time(time) {}
    // Local calendar fields, as mktime reads them (dst -1: let the calendar decide).
    CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);

    static CTime GetCurrentTime();
    std::time_t GetTime() const { return m_time; }
    // The local calendar fields; null when the time has none.
    std::tm* GetLocalTm(std::tm* out) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 Sunday to 7 Saturday

private:
    std::tm local() const;
    std::time_t m_time = 0;
};
