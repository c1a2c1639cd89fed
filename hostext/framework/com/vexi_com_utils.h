#pragma once
// Conversions between the host's geometry and arrays and the automation values an
// automation interface exchanges: variants holding one-dimensional arrays of doubles or
// 32-bit integers, 16-bit strings and dates. One instance per process, made second at the
// module's start; the conversions keep no state.
//
// Answers follow the automation convention: 0 success, S_FALSE (1) where nothing was
// converted, E_INVALIDARG for a wrong type, dimension count or bound, E_OUTOFMEMORY,
// E_FAIL for a failed text or date conversion. Where a run of element reads or writes is
// made, the answer is that of the last one.
#include "host/base/dr_array.h"
#include "hostext/export.h"
#include "platform/com/bstr.h"
#include "platform/com/date.h"
#include "platform/com/variant.h"

class DrDbObjectId;
class DrGePoint2d;
class DrGePoint3d;

class VEXI_IB_API VexiComUtils {
public:
    VexiComUtils(const VexiComUtils&) = delete;
    VexiComUtils& operator=(const VexiComUtils&) = delete;

    // Makes the instance unless there is one.
    static void create();
    // The instance; null before create and after destroy.
    static VexiComUtils* instance();
    static void destroy();

    // A one-dimensional array of count elements of the type, lower bound 0; null and
    // E_OUTOFMEMORY when it cannot be made.
    HRESULT createSafeArray(VARTYPE type, ULONG count, SAFEARRAY** array);
    // One point of three doubles; the array must hold exactly three.
    HRESULT doubleArrayPointToSafeArrayPoint(const double* point, SAFEARRAY* array);
    HRESULT safeArrayPointToDoubleArrayPoint(SAFEARRAY* array, double* point);
    // Two 2-D points; the array must hold exactly four doubles.
    HRESULT doubleArrayPointsToSafeArray(const double* points, SAFEARRAY* array);
    // n values from the lower bound upward: nothing for n below 1, E_INVALIDARG when the
    // array holds fewer than n.
    HRESULT doubleArrayToSafeArray(const double* values, SAFEARRAY* array, LONG n);
    HRESULT longArrayToSafeArray(const LONG* values, SAFEARRAY* array, LONG n);
    HRESULT safeArrayToDoubleArray(SAFEARRAY* array, double* values, LONG n);
    HRESULT safeArrayToLongArray(SAFEARRAY* array, LONG* values, LONG n);
    // The element count of the first dimension.
    HRESULT safeArraySize(SAFEARRAY* array, LONG& size);

    // A point variant: VT_ARRAY | VT_R8 over doubles from index 0.
    HRESULT pointToVariant(double x, double y, double z, VARIANT* variant);
    HRESULT pointToVariant(const DrGePoint3d& point, VARIANT& variant);
    HRESULT pointsToVariant(double x1, double y1, double x2, double y2, VARIANT& variant);
    // Two elements are enough: z is then 1e-10.
    HRESULT variantToPoint(VARIANT variant, double& x, double& y, double& z);
    // Exactly three elements; the point is left as it was on a failure.
    HRESULT variantToPoint(const VARIANT& variant, DrGePoint3d& point);
    // An empty array answers S_FALSE and leaves the variant alone.
    HRESULT pt3DArrayToVariant(DrArray<DrGePoint3d> points, VARIANT* variant);
    HRESULT pt2DArrayToVariant(DrArray<DrGePoint2d> points, VARIANT* variant);
    // VT_ARRAY | VT_I4.
    HRESULT intArrayToVariant(DrArray<int> values, VARIANT* variant);
    // One point per complete triple; a trailing incomplete one is dropped.
    HRESULT variantToPt3DArray(VARIANT variant, DrArray<DrGePoint3d>& points);
    HRESULT variantToIntArray(VARIANT variant, DrArray<int>& values);
    // Appends n ids made from the host's id values.
    void longArrayToObjectIdArray(const LONG* values, int n, DrArray<DrDbObjectId>& ids);

    // The text in the ANSI code page, in a new buffer the caller releases with delete[].
    HRESULT convertUnicodeToAnsi(const OLECHAR* wide, char** text);
    HRESULT convertToUsableString(const OLECHAR* wide, char*& text);
    // A new BSTR (SysFreeString) of the ANSI text; null and E_FAIL when it cannot be
    // converted.
    HRESULT convertToUsableString(const char* text, BSTR& wide);
    // The local calendar time as an automation date; E_FAIL, the date unchanged, when it
    // has none.
    HRESULT convertCTimeToDATE(const CTime& time, double& date);

private:
    VexiComUtils() = default;
    virtual ~VexiComUtils();
    // A point variant over a new array of the values.
    template <size_t n>
    HRESULT doublesToVariant(const double (&values)[n], VARIANT& variant);

    static VexiComUtils* mpThis;
};
