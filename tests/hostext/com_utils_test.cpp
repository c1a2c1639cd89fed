// The COM conversion utilities on the platform's variants and arrays; texts against
// Python's codecs for code pages 1252 and 932, dates against Python's datetime.
#include "hostext/framework/com/vexi_com_utils.h"

#include "host/drdb/object_id.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "platform/mbcs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// What the command prints, trailing newline removed.
std::string pythonSays(const std::string& program)
{
    // The program sits between single quotes for the shell, so it must contain none itself; the
    // callers quote their Python strings with double quotes.
    const std::string command = "/usr/bin/python3 -c '" + program + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string out;
    char buffer[4096];
    // fread returns 0 at the end of the output, which ends the loop. The buffer is not
    // null-terminated, so each block is appended by its count.
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    pclose(pipe);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Each test gets a newly created VexiComUtils and leaves none behind. The helpers build and read
// one-dimensional arrays through the SafeArray calls directly, so the conversions are checked
// against something other than themselves.
class ComUtils : public ::testing::Test {
protected:
    void SetUp() override
    {
        VexiComUtils::create();
        com = VexiComUtils::instance();
        ASSERT_NE(com, nullptr);
    }
    void TearDown() override
    {
        // Runs even when an ASSERT has ended a test early, so neither the instance nor a code page
        // left at 932 reaches the next test.
        VexiComUtils::destroy();
        EXPECT_EQ(VexiComUtils::instance(), nullptr);
        platform::setAnsiCodePage(1252);
    }

    // A point variant over an array of the values, lower bound as given.
    static VARIANT doubles(std::vector<double> values, LONG lower = 0, VARTYPE type = VT_R8)
    {
        // The caller owns the returned variant and its array, and must release them with
        // VariantClear.
        VARIANT v;
        VariantInit(&v);
        SAFEARRAYBOUND bound{ULONG(values.size()), lower};
        v.parray = SafeArrayCreate(type, 1, &bound);
        for (size_t i = 0; i < values.size(); ++i) {
            // Indices count from the lower bound: with lower 5, the first value goes to index 5
            // and the third to index 7.
            const LONG index = lower + LONG(i);
            if (type == VT_R8) {
                SafeArrayPutElement(v.parray, &index, &values[i]);
            } else {
                // SafeArrayPutElement copies raw bytes of the element's size without converting,
                // so an integer array needs the address of a LONG, not of a double. This branch
                // therefore fits only types whose element is a LONG.
                LONG n = LONG(values[i]);
                SafeArrayPutElement(v.parray, &index, &n);
            }
        }
        v.vt = VT_ARRAY | type;
        return v;
    }

    // Needs an array of VT_R8, since the elements are copied into a double unconverted. The bounds
    // start as 0 and -1, so an array whose bounds can't be read gives an empty vector.
    static std::vector<double> elements(const VARIANT& v)
    {
        std::vector<double> out;
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(v.parray, 1, &lower);
        SafeArrayGetUBound(v.parray, 1, &upper);
        for (LONG i = lower; i <= upper; ++i) {
            double d = 0;
            SafeArrayGetElement(v.parray, &i, &d);
            out.push_back(d);
        }
        return out;
    }

    VexiComUtils* com = nullptr;
};

TEST_F(ComUtils, PointVariants)
{
    VARIANT v;
    ASSERT_EQ(com->pointToVariant(1, 2, 3, &v), S_OK);
    // 0x2005 is VT_ARRAY (0x2000) combined with VT_R8 (5).
    EXPECT_EQ(v.vt, 0x2005);
    EXPECT_EQ(elements(v), (std::vector<double>{1, 2, 3}));
    // Starts with values the variant does not hold, so the equality below shows that the call
    // wrote all three coordinates.
    DrGePoint3d p(9, 9, 9);
    EXPECT_EQ(com->variantToPoint(v, p), S_OK);
    EXPECT_EQ(p, DrGePoint3d(1, 2, 3));
    VariantClear(&v);
    // S_FALSE passes the SUCCEEDED test, so a caller must compare with S_OK to know that a variant
    // was filled.
    EXPECT_EQ(com->pointToVariant(1, 2, 3, nullptr), S_FALSE);

    ASSERT_EQ(com->pointToVariant(DrGePoint3d(4, 5, 6), v), S_OK);
    EXPECT_EQ(elements(v), (std::vector<double>{4, 5, 6}));
    VariantClear(&v);
    ASSERT_EQ(com->pointsToVariant(1, 2, 3, 4, v), S_OK);
    EXPECT_EQ(v.vt, 0x2005);
    EXPECT_EQ(elements(v), (std::vector<double>{1, 2, 3, 4}));
    VariantClear(&v);

    // Two elements are a point at z = 1e-10; fewer nothing; integers are the wrong type.
    double x = 0, y = 0, z = 0;
    VARIANT two = doubles({7, 8});
    EXPECT_EQ(com->variantToPoint(two, x, y, z), S_OK);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    // z was 0 before the call, so this tells a written 1e-10 from an output left alone.
    EXPECT_EQ(z, 1e-10);
    // Reset so that the check after the refused call can show the point unchanged.
    p.set(9, 9, 9);
    EXPECT_EQ(com->variantToPoint(two, p), E_INVALIDARG);  // exactly three needed
    EXPECT_EQ(p, DrGePoint3d(9, 9, 9));
    VariantClear(&two);
    VARIANT one = doubles({7});
    EXPECT_EQ(com->variantToPoint(one, x, y, z), S_FALSE);
    VariantClear(&one);
    VARIANT integers = doubles({1, 2, 3}, 0, VT_I4);
    EXPECT_EQ(com->variantToPoint(integers, x, y, z), E_INVALIDARG);
    EXPECT_EQ(com->variantToPoint(integers, p), E_INVALIDARG);
    VariantClear(&integers);
    // An array of integers under the point type is refused, not read as doubles.
    VARIANT mislabelled = doubles({1, 2, 3}, 0, VT_I4);
    // Only the variant's tag changes; the array still holds three four-byte integers, 12 bytes in
    // all. Trusting the tag would read 24 bytes as doubles, so the array's own element type has to
    // be checked too.
    mislabelled.vt = VT_ARRAY | VT_R8;
    EXPECT_EQ(com->variantToPoint(mislabelled, x, y, z), E_INVALIDARG);
    DrArray<DrGePoint3d> none;
    EXPECT_EQ(com->variantToPt3DArray(mislabelled, none), E_INVALIDARG);
    // Tag and array must agree again before VariantClear releases them.
    mislabelled.vt = VT_ARRAY | VT_I4;
    VariantClear(&mislabelled);
    VARIANT empty;
    VariantInit(&empty);
    empty.vt = VT_ARRAY | VT_R8;
    // The same answer as for one element: a missing array counts as too few values, not as a wrong
    // type.
    EXPECT_EQ(com->variantToPoint(empty, x, y, z), S_FALSE);
}

TEST_F(ComUtils, PointAndIntegerArrays)
{
    DrArray<DrGePoint3d> points;
    points.append(DrGePoint3d(1, 2, 3));
    points.append(DrGePoint3d(4, 5, 6));
    VARIANT v;
    ASSERT_EQ(com->pt3DArrayToVariant(points, &v), S_OK);
    // Starts at -1 so that the 0 expected below must come from the array.
    LONG lower = -1;
    SafeArrayGetLBound(v.parray, 1, &lower);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(elements(v), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    VariantClear(&v);
    // Only the tag is set, as a marker; there is no string behind it.
    v.vt = VT_BSTR;  // left alone for no points
    EXPECT_EQ(com->pt3DArrayToVariant(DrArray<DrGePoint3d>(), &v), S_FALSE);
    EXPECT_EQ(v.vt, VT_BSTR);

    DrArray<DrGePoint2d> flat;
    flat.append(DrGePoint2d(1, 2));
    flat.append(DrGePoint2d(3, 4));
    ASSERT_EQ(com->pt2DArrayToVariant(flat, &v), S_OK);
    EXPECT_EQ(elements(v), (std::vector<double>{1, 2, 3, 4}));
    VariantClear(&v);
    EXPECT_EQ(com->pt2DArrayToVariant(flat, nullptr), S_FALSE);

    // Seven doubles: two points, the incomplete third dropped.
    VARIANT seven = doubles({1, 2, 3, 4, 5, 6, 7}, 5);
    DrArray<DrGePoint3d> read;
    // Seven values give 7 / 3 = 2 whole points. With the lower bound at 5, the second point is
    // read from indices 8 to 10.
    EXPECT_EQ(com->variantToPt3DArray(seven, read), S_OK);
    ASSERT_EQ(read.length(), 2);
    EXPECT_EQ(read[1], DrGePoint3d(4, 5, 6));
    VariantClear(&seven);
    VARIANT eight = doubles({1, 2, 3, 4, 5, 6, 7, 8});
    // Emptied so that the length below counts this call's points alone; eight values also round
    // down to two.
    read.removeAll();
    EXPECT_EQ(com->variantToPt3DArray(eight, read), S_OK);
    EXPECT_EQ(read.length(), 2);
    VariantClear(&eight);

    DrArray<int> ints;
    for (int i : {-5, 0, 2147483647})
        ints.append(i);
    ASSERT_EQ(com->intArrayToVariant(ints, &v), S_OK);
    // VT_ARRAY (0x2000) combined with VT_I4 (3).
    EXPECT_EQ(v.vt, 0x2003);
    DrArray<int> back;
    back.append(99);  // appended to
    EXPECT_EQ(com->variantToIntArray(v, back), S_OK);
    // The 99 already there plus three converted values, so the last converted one is at index 3.
    ASSERT_EQ(back.length(), 4);
    EXPECT_EQ(back[3], 2147483647);
    EXPECT_EQ(com->variantToPt3DArray(v, read), E_INVALIDARG);
    VariantClear(&v);
    VARIANT nullArray;
    VariantInit(&nullArray);
    nullArray.vt = VT_ARRAY | VT_I4;
    EXPECT_EQ(com->variantToIntArray(nullArray, back), S_FALSE);

    const LONG values[] = {7, 0, -1};
    DrArray<DrDbObjectId> ids;
    com->longArrayToObjectIdArray(values, 3, ids);
    // A count of 0 adds nothing and also keeps the three ids from the call before.
    com->longArrayToObjectIdArray(values, 0, ids);
    ASSERT_EQ(ids.length(), 3);
    EXPECT_EQ(ids[0], DrDbObjectId(7));
    EXPECT_TRUE(ids[1].isNull());
}

// The point calls insist on exactly three elements, while the counted calls accept any count up to
// the array's size and refuse a larger one.
TEST_F(ComUtils, SafeArraysOfKnownSize)
{
    SAFEARRAY* array = nullptr;
    ASSERT_EQ(com->createSafeArray(VT_R8, 4, &array), S_OK);
    LONG size = 0;
    EXPECT_EQ(com->safeArraySize(array, size), S_OK);
    EXPECT_EQ(size, 4);
    const double point[] = {1, 2, 3};
    EXPECT_EQ(com->doubleArrayPointToSafeArrayPoint(point, array), E_INVALIDARG);  // four elements
    double read[4] = {};
    EXPECT_EQ(com->safeArrayPointToDoubleArrayPoint(array, read), E_INVALIDARG);
    const double two[] = {1, 2, 3, 4};
    EXPECT_EQ(com->doubleArrayPointsToSafeArray(two, array), S_OK);
    EXPECT_EQ(com->safeArrayToDoubleArray(array, read, 4), S_OK);
    EXPECT_EQ(read[3], 4);
    const double many[] = {9, 9, 9, 9, 9};
    EXPECT_EQ(com->doubleArrayToSafeArray(many, array, 0), S_OK);  // nothing written
    EXPECT_EQ(com->doubleArrayToSafeArray(many, array, 5), E_INVALIDARG);
    // Reads the array back after the zero count and the refused count of 5: the first element is
    // still 1, not 9.
    EXPECT_EQ(com->safeArrayToDoubleArray(array, read, 4), S_OK);
    EXPECT_EQ(read[0], 1);
    EXPECT_EQ(com->doubleArrayToSafeArray(many, array, 2), S_OK);
    EXPECT_EQ(com->safeArrayToDoubleArray(array, read, 4), S_OK);
    // A count below the size overwrites only the front: two nines, then the old 3 and 4.
    EXPECT_EQ((std::vector<double>(read, read + 4)), (std::vector<double>{9, 9, 3, 4}));
    SafeArrayDestroy(array);

    // A lower bound other than 0 is honoured; three elements take a point.
    SAFEARRAYBOUND bound{3, -1};
    // Three elements at indices -1, 0 and 1.
    array = SafeArrayCreate(VT_R8, 1, &bound);
    EXPECT_EQ(com->doubleArrayPointToSafeArrayPoint(point, array), S_OK);
    double back[3] = {};
    EXPECT_EQ(com->safeArrayPointToDoubleArrayPoint(array, back), S_OK);
    EXPECT_EQ((std::vector<double>(back, back + 3)), (std::vector<double>{1, 2, 3}));
    SafeArrayDestroy(array);

    ASSERT_EQ(com->createSafeArray(VT_I4, 3, &array), S_OK);
    const LONG longs[] = {-1, 5, 7};
    LONG got[3] = {};
    EXPECT_EQ(com->longArrayToSafeArray(longs, array, 3), S_OK);
    EXPECT_EQ(com->safeArrayToLongArray(array, got, 3), S_OK);
    EXPECT_EQ(got[2], 7);
    // One more than the array holds, and also one more than got has room for.
    EXPECT_EQ(com->safeArrayToLongArray(array, got, 4), E_INVALIDARG);
    SafeArrayDestroy(array);

    // Two dimensions, or none at all, are the wrong shape.
    const SAFEARRAYBOUND square[] = {{3, 0}, {1, 0}};
    array = SafeArrayCreate(VT_R8, 2, square);
    // The 3 by 1 array has three elements in total, so a check of the element count alone would
    // let it pass as a point.
    EXPECT_EQ(com->doubleArrayPointToSafeArrayPoint(point, array), E_INVALIDARG);
    EXPECT_EQ(com->safeArrayToDoubleArray(array, read, 1), E_INVALIDARG);
    SafeArrayDestroy(array);
    EXPECT_EQ(com->safeArraySize(nullptr, size), E_INVALIDARG);
    // A non-null start value shows that a failed creation sets the output to null.
    array = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(com->createSafeArray(VT_BSTR | VT_ARRAY, 1, &array), E_OUTOFMEMORY);  // no such array
    EXPECT_EQ(array, nullptr);
}

// Texts in the ANSI page against Python's codecs of the same page, both ways.
TEST_F(ComUtils, TextsEqualPythonsCodecs)
{
    // Neither page holds every character: 1252 lacks the Japanese ones, 932 lacks ü, ß and ½. Each
    // page thus exercises replacement, and 932 also mixes one-byte and two-byte characters.
    const std::u16string text = u"Grüße, 東京 ½ ﾃ A";
    for (UINT page : {1252u, 932u}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(platform::setAnsiCodePage(page));
        // Hex digits keep the encoded bytes plain ASCII on their way through the pipe.
        const std::string hex = pythonSays("import sys; t=\"Grüße, 東京 ½ ﾃ A\"; "
                                           "print(t.encode(\"cp" + std::to_string(page) +
                                           "\", errors=\"replace\").hex())");
        // An empty answer means Python gave no result, and there would be nothing to compare with.
        ASSERT_FALSE(hex.empty());
        std::string expected;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            expected += char(std::stoi(hex.substr(i, 2), nullptr, 16));

        char* ansi = nullptr;
        ASSERT_EQ(com->convertToUsableString(text.c_str(), ansi), S_OK);
        EXPECT_EQ(std::string(ansi), expected);
        delete[] ansi;

        // Back from what Python decodes the same bytes to.
        const std::string decoded = pythonSays("t=bytes.fromhex(\"" + hex + "\").decode(\"cp" + std::to_string(page) +
                                               "\"); print(t.encode(\"utf-16-le\").hex())");
        // The original text can't be expected here, because characters the page lacks were already
        // replaced when encoding.
        std::u16string wide;
        // Four hex digits make one UTF-16 unit, low byte first: "4700" is swapped to "0047", the
        // letter G.
        for (size_t i = 0; i + 3 < decoded.size(); i += 4)
            wide += char16_t(std::stoi(decoded.substr(i + 2, 2) + decoded.substr(i, 2), nullptr, 16));
        BSTR bstr = nullptr;
        ASSERT_EQ(com->convertToUsableString(expected.c_str(), bstr), S_OK);
        EXPECT_EQ(std::u16string(bstr, SysStringLen(bstr)), wide);
        SysFreeString(bstr);
    }
    // Starts non-null so that the empty result must be a string the call supplied, which the
    // caller frees with delete[].
    char* ansi = reinterpret_cast<char*>(1);
    ASSERT_EQ(com->convertUnicodeToAnsi(u"", &ansi), S_OK);
    EXPECT_STREQ(ansi, "");
    delete[] ansi;
}

// Local calendar times against the days Python counts from 1899-12-30 for the same fields.
TEST_F(ComUtils, DatesEqualPythonsDatetime)
{
    // The cases include a time before 1970, one past the 32-bit limit of January 2038, one just
    // above that type's lower limit in December 1901, and a leap day.
    const struct {
        int year, month, day, hour, minute, second;
    } times[] = {{2000, 1, 1, 12, 0, 0}, {1970, 1, 2, 0, 0, 1}, {2038, 6, 15, 23, 59, 59}, {1901, 12, 14, 6, 30, 0},
                 {2024, 2, 29, 18, 45, 15}};
    for (const auto& t : times) {
        // Python's datetimes here carry no time zone, so the difference depends on the fields
        // alone; repr prints enough digits to restore the same double.
        const std::string days = pythonSays(
            "from datetime import datetime as d; print(repr((d(" + std::to_string(t.year) + "," +
            std::to_string(t.month) + "," + std::to_string(t.day) + "," + std::to_string(t.hour) + "," +
            std::to_string(t.minute) + "," + std::to_string(t.second) + ")-d(1899,12,30)).total_seconds()/86400))");
        ASSERT_FALSE(days.empty());
        double date = 0;
        EXPECT_EQ(com->convertCTimeToDATE(CTime(t.year, t.month, t.day, t.hour, t.minute, t.second), date), S_OK);
        // 1e-9 of a day is under a tenth of a millisecond, so an error of one second, about 1.2e-5
        // of a day, would fail.
        EXPECT_NEAR(date, std::stod(days), 1e-9) << t.year;
    }
    double date = 0;
    ASSERT_EQ(com->convertCTimeToDATE(CTime(2000, 1, 1, 12, 0, 0), date), S_OK);
    // 36526 days lie between 1899-12-30 and 2000-01-01, and noon adds .5. The value is exact in
    // binary, so no tolerance is needed.
    EXPECT_EQ(date, 36526.5);

    // A time with no calendar fields, or beyond the dates' years, fails and leaves the date.
    date = -7;
    EXPECT_EQ(com->convertCTimeToDATE(CTime(std::numeric_limits<std::time_t>::max()), date), E_FAIL);
    // Unlike the largest time_t, this one still has calendar fields, but its year is past 9999,
    // the last a DATE can hold.
    EXPECT_EQ(com->convertCTimeToDATE(CTime(std::time_t(400000000000LL)), date), E_FAIL);  // year 12000
    EXPECT_EQ(date, -7);
}

}  // namespace
