// Automation values: dates, BSTRs, arrays and variants.

#include "platform/com/bstr.h"
#include "platform/com/date.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fields not named here, the day of the week and the milliseconds, stay zero.
SYSTEMTIME at(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0)
{
    SYSTEMTIME time {};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    return time;
}

TEST(Date, CalendarFieldsBecomeDaysSinceTheAutomationEpochAndBack)
{
    // The whole part counts days from 30 December 1899 and the fraction is the time of day. 1
    // March 1900 is 2 + 31 + 28 = 61, as 1900 has no leap day. For 29 December 1899 at 6:00 the
    // day is -1 and the quarter day is appended to it, giving -1.25 and not -0.75. The last two
    // cases are the ends of the accepted range.
    const struct {
        SYSTEMTIME time;
        DATE date;
    } cases[] = {
        {at(2000, 1, 1, 12), 36526.5},
        {at(1899, 12, 30), 0.0},
        {at(1899, 12, 29, 6), -1.25},  // before the epoch the fraction still counts forward
        {at(1900, 3, 1), 61.0},
        {at(2024, 2, 29, 18, 30), 45351.0 + 18.5 / 24},
        {at(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400},
        {at(100, 1, 1), -657434.0},
    };
    for (const auto& c : cases) {
        DATE date = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.time, &date)) << c.date;
        // One second is about 1.2e-5 of a day, so this tolerance cannot hide a wrong second.
        EXPECT_NEAR(date, c.date, 1e-9);
        SYSTEMTIME back {};
        ASSERT_TRUE(VariantTimeToSystemTime(date, &back)) << c.date;
        // Times such as 86399/86400 have no exact binary form, so the way back has to round to the
        // second; cutting off could lose one. The day of the week is left out because at() does
        // not set it.
        EXPECT_EQ(std::make_tuple(back.wYear, back.wMonth, back.wDay, back.wHour, back.wMinute, back.wSecond),
                  std::make_tuple(c.time.wYear, c.time.wMonth, c.time.wDay, c.time.wHour, c.time.wMinute,
                                  c.time.wSecond));
    }
    DATE date = 0;
    // In turn: a leap day in a common year, a year below 100, a thirteenth month and an hour 24.
    for (const SYSTEMTIME& bad : {at(2023, 2, 29), at(99, 1, 1), at(2000, 13, 1), at(2000, 1, 1, 24)})
        EXPECT_FALSE(SystemTimeToVariantTime(&bad, &date));
    SYSTEMTIME time {};
    // Three million days lie beyond 2958465, the last day of the year 9999.
    EXPECT_FALSE(VariantTimeToSystemTime(3e6, &time));
}

TEST(Date, ATimeIsConvertedThroughItsLocalCalendarFields)
{
    // The time is built and read back in local time, so the result is the same in every time zone
    // where this noon exists.
    const CTime noon(2000, 1, 1, 12, 0, 0);
    const SYSTEMTIME fields = at(static_cast<WORD>(noon.GetYear()), static_cast<WORD>(noon.GetMonth()),
                                 static_cast<WORD>(noon.GetDay()), static_cast<WORD>(noon.GetHour()),
                                 static_cast<WORD>(noon.GetMinute()), static_cast<WORD>(noon.GetSecond()));
    DATE date = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&fields, &date));
    EXPECT_DOUBLE_EQ(date, 36526.5);
    // The count starts with 1 for Sunday.
    EXPECT_EQ(noon.GetDayOfWeek(), 7) << "a Saturday";
}

TEST(Bstr, CarriesItsLengthInSixteenBitUnits)
{
    BSTR text = SysAllocString(u"Grid\u00e9");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 5u);
    EXPECT_EQ(SysStringByteLen(text), 10u);
    // The terminator follows the five counted units and is in neither length.
    EXPECT_EQ(text[5], u'\0');
    // A null source only reserves room, so the test looks at the length and not at the contents.
    BSTR blank = SysAllocStringLen(nullptr, 3);
    EXPECT_EQ(SysStringLen(blank), 3u);
    // A null BSTR counts as an empty string, and freeing it below is allowed.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(text);
    SysFreeString(blank);
    SysFreeString(nullptr);
}

TEST(SafeArray, BoundsElementsAndTypesOfVectors)
{
    SAFEARRAY* points = SafeArrayCreateVector(VT_R8, 0, 3);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(SafeArrayGetDim(points), 1u);
    // Dimensions are numbered from 1, so asking a vector for dimension 2 is an error.
    LONG lower = -1, upper = -1;
    EXPECT_EQ(SafeArrayGetLBound(points, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(points, 1, &upper), S_OK);
    EXPECT_EQ(upper, lower + 2) << "a point array";
    EXPECT_EQ(SafeArrayGetUBound(points, 2, &upper), DISP_E_BADINDEX);
    for (LONG i = 0; i < 3; ++i) {
        double value = 1.5 * i;
        EXPECT_EQ(SafeArrayPutElement(points, &i, &value), S_OK);
    }
    LONG past = 3, before = -1;
    double value = 0;
    EXPECT_EQ(SafeArrayPutElement(points, &past, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetElement(points, &before, &value), DISP_E_BADINDEX);
    LONG second = 2;
    EXPECT_EQ(SafeArrayGetElement(points, &second, &value), S_OK);
    EXPECT_EQ(value, 3.0);
    VARTYPE type = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(points, &type), S_OK);
    EXPECT_EQ(type, VT_R8);
    EXPECT_EQ(SafeArrayDestroy(points), S_OK);

    SAFEARRAY* integers = SafeArrayCreateVector(VT_I4, 5, 3);
    EXPECT_EQ(SafeArrayGetVartype(integers, &type), S_OK);
    EXPECT_EQ(type, VT_I4);
    EXPECT_EQ(SafeArrayGetLBound(integers, 1, &lower), S_OK);
    EXPECT_EQ(lower, 5);
    // Indexes include the lower bound: 7 in an array starting at 5 is the third element, which the
    // raw data shows at offset 2.
    LONG seven = 7;
    LONG stored = 42;
    EXPECT_EQ(SafeArrayPutElement(integers, &seven, &stored), S_OK);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(integers, &data), S_OK);
    EXPECT_EQ(static_cast<LONG*>(data)[2], 42);
    // Between access and unaccess the array is locked. The refused destroy leaves it intact, so
    // the later one succeeds.
    EXPECT_EQ(SafeArrayDestroy(integers), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(integers), S_OK);
    EXPECT_EQ(SafeArrayDestroy(integers), S_OK);

    SAFEARRAY* empty = SafeArrayCreateVector(VT_R8, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SafeArrayGetUBound(empty, 1, &upper), S_OK);
    EXPECT_EQ(upper, -1) << "n = 0: upper bound below the lower";
    SafeArrayDestroy(empty);
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 3), nullptr);
    // Three dimensions of 4294967295 elements exceed what 64 bits can count; the size must be
    // refused and not wrap to a small allocation.
    const SAFEARRAYBOUND huge{0xFFFFFFFFu, 0};
    const SAFEARRAYBOUND grid[] = {huge, huge, huge};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 3, grid), nullptr) << "more elements than memory can hold";
}

TEST(SafeArray, TwoDimensionsKeepTheirOwnBounds)
{
    // Each bound is a count followed by a lower bound: {2, 1} covers 1 to 2 and {3, 10} covers 10
    // to 12.
    const SAFEARRAYBOUND bounds[] = {{2, 1}, {3, 10}};
    SAFEARRAY* grid = SafeArrayCreate(VT_I2, 2, bounds);
    ASSERT_NE(grid, nullptr);
    LONG lower = 0, upper = 0;
    SafeArrayGetLBound(grid, 1, &lower);
    SafeArrayGetUBound(grid, 1, &upper);
    EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(1, 2));
    SafeArrayGetLBound(grid, 2, &lower);
    SafeArrayGetUBound(grid, 2, &upper);
    EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(10, 12));
    const LONG last[] = {12, 2};  // the last dimension's index first
    SHORT value = 9;
    EXPECT_EQ(SafeArrayPutElement(grid, last, &value), S_OK);
    // The same indexes in the other order fail, since 2 is not within 10 to 12.
    const LONG outside[] = {2, 12};
    EXPECT_EQ(SafeArrayPutElement(grid, outside, &value), DISP_E_BADINDEX);
    SafeArrayDestroy(grid);
}

TEST(Variant, OwnsItsArrayOrStringAndCopiesThemDeeply)
{
    VARIANT point;
    VariantInit(&point);
    EXPECT_EQ(point.vt, VT_EMPTY);
    point.vt = VT_ARRAY | VT_R8;
    point.parray = SafeArrayCreateVector(VT_R8, 0, 2);
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &point), S_OK);
    // Each variant frees its own array when cleared, so a shared pointer would be freed twice.
    ASSERT_NE(copy.parray, point.parray);
    LONG upper = 0;
    SafeArrayGetUBound(copy.parray, 1, &upper);
    EXPECT_EQ(upper, 1);
    EXPECT_EQ(VariantClear(&point), S_OK);
    EXPECT_EQ(point.vt, VT_EMPTY);
    EXPECT_EQ(VariantClear(&copy), S_OK);

    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"abc");
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG zero = 0;
    // A string element is passed as the BSTR itself, unlike numbers, which are passed by address.
    // The array stores a copy, so text keeps its own string.
    ASSERT_EQ(SafeArrayPutElement(texts, &zero, text.bstrVal), S_OK);
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(texts, &zero, &out), S_OK);
    EXPECT_NE(out, text.bstrVal);
    EXPECT_EQ(std::u16string(out, SysStringLen(out)), u"abc");
    // The element read out is another copy, which belongs to the caller.
    SysFreeString(out);
    SafeArrayDestroy(texts);
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    VariantClear(&copy);
    VariantClear(&text);
}

}  // namespace
