#include "hostext/framework/com/vexi_com_utils.h"

#include "host/drdb/object_id.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "platform/mbcs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

namespace {

constexpr VARTYPE kPointVariant = VT_ARRAY | VT_R8;
constexpr VARTYPE kIntegerVariant = VT_ARRAY | VT_I4;
// The height a point variant of only x and y stands at.
constexpr double kFlatZ = 1e-10;

struct Bounds {
    LONG lower = 0;
    LONG upper = -1;
    LONG count() const { return upper - lower + 1; }
};

// The bounds of a one-dimensional array; E_INVALIDARG for anything else.
HRESULT boundsOf(SAFEARRAY* array, Bounds& bounds)
{
    if (!array || SafeArrayGetDim(array) != 1)
        return E_INVALIDARG;
    HRESULT result = SafeArrayGetLBound(array, 1, &bounds.lower);
    if (SUCCEEDED(result))
        result = SafeArrayGetUBound(array, 1, &bounds.upper);
    return result;
}

template <class T>
HRESULT putElements(SAFEARRAY* array, LONG lower, const T* values, LONG n)
{
    HRESULT result = S_OK;
    for (LONG i = 0; i < n; ++i) {
        const LONG index = lower + i;
        T value = values[i];
        result = SafeArrayPutElement(array, &index, &value);
    }
    return result;
}

template <class T>
HRESULT getElements(SAFEARRAY* array, LONG lower, T* values, LONG n)
{
    HRESULT result = S_OK;
    for (LONG i = 0; i < n; ++i) {
        const LONG index = lower + i;
        result = SafeArrayGetElement(array, &index, &values[i]);
    }
    return result;
}

// Exactly count elements, written or read from the lower bound.
template <class T>
HRESULT putExactly(SAFEARRAY* array, const T* values, LONG count)
{
    Bounds bounds;
    HRESULT result = boundsOf(array, bounds);
    if (FAILED(result))
        return result;
    if (bounds.count() != count)
        return E_INVALIDARG;
    return putElements(array, bounds.lower, values, count);
}

template <class T>
HRESULT getExactly(SAFEARRAY* array, T* values, LONG count)
{
    Bounds bounds;
    HRESULT result = boundsOf(array, bounds);
    if (FAILED(result))
        return result;
    if (bounds.count() != count)
        return E_INVALIDARG;
    return getElements(array, bounds.lower, values, count);
}

// At least n elements; nothing to do for n below 1.
template <class T, class Move>
HRESULT moveAtLeast(SAFEARRAY* array, LONG n, Move move)
{
    Bounds bounds;
    HRESULT result = boundsOf(array, bounds);
    if (FAILED(result))
        return result;
    if (bounds.count() < n)
        return E_INVALIDARG;
    if (n < 1)
        return S_OK;
    return move(bounds.lower);
}

// A variant over a new array of the values, or S_FALSE with the variant left empty.
template <class T>
HRESULT toVariant(VARTYPE type, const T* values, ULONG count, VARIANT* variant)
{
    if (!variant)
        return S_FALSE;
    VariantInit(variant);
    SAFEARRAY* array = SafeArrayCreateVector(type, 0, count);
    if (!array)
        return S_FALSE;
    T* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    std::copy(values, values + count, data);
    SafeArrayUnaccessData(array);
    variant->vt = VT_ARRAY | type;
    variant->parray = array;
    return S_OK;
}

// The coordinates of every point in order, as a point variant; S_FALSE for no points.
template <class Point, class Flatten>
HRESULT pointsToDoubles(const DrArray<Point>& points, VARIANT* variant, Flatten flatten)
{
    if (points.isEmpty())
        return S_FALSE;
    std::vector<double> values;
    for (int i = 0; i < points.length(); ++i)
        flatten(points[i], values);
    return toVariant(VT_R8, values.data(), ULONG(values.size()), variant);
}

// The elements of a variant's one-dimensional array: null when it has none, and count -1
// as well when they are not of the variant's type (read as it, they would overrun).
template <class T>
const T* elementsOf(const VARIANT& variant, LONG& count)
{
    count = 0;
    Bounds bounds;
    if (FAILED(boundsOf(variant.parray, bounds)))
        return nullptr;
    VARTYPE type = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(variant.parray, &type)) || (VT_ARRAY | type) != variant.vt) {
        count = -1;
        return nullptr;
    }
    count = bounds.count();
    return static_cast<const T*>(variant.parray->pvData);
}

}  // namespace

VexiComUtils* VexiComUtils::mpThis = nullptr;

VexiComUtils::~VexiComUtils() = default;

void VexiComUtils::create()
{
    if (!mpThis)
        mpThis = new VexiComUtils;
}

VexiComUtils* VexiComUtils::instance() { return mpThis; }

void VexiComUtils::destroy()
{
    delete mpThis;
    mpThis = nullptr;
}

HRESULT VexiComUtils::createSafeArray(VARTYPE type, ULONG count, SAFEARRAY** array)
{
    *array = SafeArrayCreateVector(type, 0, count);
    return *array ? S_OK : E_OUTOFMEMORY;
}

HRESULT VexiComUtils::doubleArrayPointToSafeArrayPoint(const double* point, SAFEARRAY* array)
{
    return putExactly(array, point, 3);
}

HRESULT VexiComUtils::safeArrayPointToDoubleArrayPoint(SAFEARRAY* array, double* point)
{
    return getExactly(array, point, 3);
}

HRESULT VexiComUtils::doubleArrayPointsToSafeArray(const double* points, SAFEARRAY* array)
{
    return putExactly(array, points, 4);
}

HRESULT VexiComUtils::doubleArrayToSafeArray(const double* values, SAFEARRAY* array, LONG n)
{
    return moveAtLeast<double>(array, n, [&](LONG lower) { return putElements(array, lower, values, n); });
}

HRESULT VexiComUtils::longArrayToSafeArray(const LONG* values, SAFEARRAY* array, LONG n)
{
    return moveAtLeast<LONG>(array, n, [&](LONG lower) { return putElements(array, lower, values, n); });
}

HRESULT VexiComUtils::safeArrayToDoubleArray(SAFEARRAY* array, double* values, LONG n)
{
    return moveAtLeast<double>(array, n, [&](LONG lower) { return getElements(array, lower, values, n); });
}

HRESULT VexiComUtils::safeArrayToLongArray(SAFEARRAY* array, LONG* values, LONG n)
{
    return moveAtLeast<LONG>(array, n, [&](LONG lower) { return getElements(array, lower, values, n); });
}

HRESULT VexiComUtils::safeArraySize(SAFEARRAY* array, LONG& size)
{
    Bounds bounds;
    const HRESULT result = boundsOf(array, bounds);
    if (FAILED(result))
        return result;
    size = bounds.count();
    return S_OK;
}

HRESULT VexiComUtils::pointToVariant(double x, double y, double z, VARIANT* variant)
{
    const double values[] = {x, y, z};
    return toVariant(VT_R8, values, 3, variant);
}

HRESULT VexiComUtils::pointToVariant(const DrGePoint3d& point, VARIANT& variant)
{
    const double values[] = {point.x, point.y, point.z};
    return doublesToVariant(values, variant);
}

HRESULT VexiComUtils::pointsToVariant(double x1, double y1, double x2, double y2, VARIANT& variant)
{
    const double values[] = {x1, y1, x2, y2};
    return doublesToVariant(values, variant);
}

template <size_t n>
HRESULT VexiComUtils::doublesToVariant(const double (&values)[n], VARIANT& variant)
{
    SAFEARRAY* array = nullptr;
    const HRESULT result = createSafeArray(VT_R8, n, &array);
    if (FAILED(result))
        return result;
    putElements(array, 0, values, LONG(n));
    variant.vt = kPointVariant;
    variant.parray = array;
    return result;
}

HRESULT VexiComUtils::variantToPoint(VARIANT variant, double& x, double& y, double& z)
{
    if (variant.vt != kPointVariant)
        return E_INVALIDARG;
    LONG count = 0;
    const double* values = elementsOf<double>(variant, count);
    if (count < 0)
        return E_INVALIDARG;
    if (!values || count < 2)
        return S_FALSE;
    x = values[0];
    y = values[1];
    z = count > 2 ? values[2] : kFlatZ;
    return S_OK;
}

HRESULT VexiComUtils::variantToPoint(const VARIANT& variant, DrGePoint3d& point)
{
    if (variant.vt != kPointVariant)
        return E_INVALIDARG;
    double values[3];
    const HRESULT result = safeArrayPointToDoubleArrayPoint(variant.parray, values);
    if (FAILED(result))
        return result;
    point.set(values[0], values[1], values[2]);
    return result;
}

HRESULT VexiComUtils::pt3DArrayToVariant(DrArray<DrGePoint3d> points, VARIANT* variant)
{
    return pointsToDoubles(points, variant, [](const DrGePoint3d& p, std::vector<double>& out) {
        out.insert(out.end(), {p.x, p.y, p.z});
    });
}

HRESULT VexiComUtils::pt2DArrayToVariant(DrArray<DrGePoint2d> points, VARIANT* variant)
{
    return pointsToDoubles(points, variant, [](const DrGePoint2d& p, std::vector<double>& out) {
        out.insert(out.end(), {p.x, p.y});
    });
}

HRESULT VexiComUtils::intArrayToVariant(DrArray<int> values, VARIANT* variant)
{
    if (values.isEmpty())
        return S_FALSE;
    return toVariant(VT_I4, values.asArrayPtr(), ULONG(values.length()), variant);
}

HRESULT VexiComUtils::variantToPt3DArray(VARIANT variant, DrArray<DrGePoint3d>& points)
{
    if (variant.vt != kPointVariant)
        return E_INVALIDARG;
    LONG count = 0;
    const double* values = elementsOf<double>(variant, count);
    if (count < 0)
        return E_INVALIDARG;
    if (!values || count < 2)
        return S_FALSE;
    for (LONG i = 0; i + 3 <= count; i += 3)
        points.append(DrGePoint3d(values[i], values[i + 1], values[i + 2]));
    return S_OK;
}

HRESULT VexiComUtils::variantToIntArray(VARIANT variant, DrArray<int>& values)
{
    if (variant.vt != kIntegerVariant)
        return E_INVALIDARG;
    LONG count = 0;
    const LONG* elements = elementsOf<LONG>(variant, count);
    if (count < 0)
        return E_INVALIDARG;
    if (!elements)
        return S_FALSE;
    for (LONG i = 0; i < count; ++i)
        values.append(elements[i]);
    return S_OK;
}

void VexiComUtils::longArrayToObjectIdArray(const LONG* values, int n, DrArray<DrDbObjectId>& ids)
{
    for (int i = 0; i < n; ++i)
        ids.append(DrDbObjectId(std::uint32_t(values[i])));
}

HRESULT VexiComUtils::convertUnicodeToAnsi(const OLECHAR* wide, char** text)
{
    *text = nullptr;
    // The size the conversion asks for holds the terminator; one byte more is kept spare.
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr) + 1;
    char* buffer = new (std::nothrow) char[size_t(size)];
    if (!buffer)
        return E_OUTOFMEMORY;
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer, size, nullptr, nullptr) == 0) {
        delete[] buffer;
        return E_FAIL;
    }
    *text = buffer;
    return S_OK;
}

HRESULT VexiComUtils::convertToUsableString(const OLECHAR* wide, char*& text)
{
    const HRESULT result = convertUnicodeToAnsi(wide, &text);
    return FAILED(result) ? result : S_OK;
}

HRESULT VexiComUtils::convertToUsableString(const char* text, BSTR& wide)
{
    wide = nullptr;
    if (!text)
        return E_FAIL;
    // Each byte gives at most one 16-bit unit, and the terminator one more.
    const size_t units = std::strlen(text) + 1;
    OLECHAR* buffer = new (std::nothrow) OLECHAR[units];
    if (!buffer)
        return E_FAIL;
    HRESULT result = S_OK;
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, int(units)) == 0)
        result = E_FAIL;
    else if (!(wide = SysAllocString(buffer)))
        result = E_OUTOFMEMORY;
    delete[] buffer;
    return result;
}

HRESULT VexiComUtils::convertCTimeToDATE(const CTime& time, double& date)
{
    std::tm local{};
    if (!time.GetLocalTm(&local))
        return E_FAIL;
    SYSTEMTIME fields{};
    fields.wYear = WORD(local.tm_year + 1900);
    fields.wMonth = WORD(local.tm_mon + 1);
    fields.wDayOfWeek = WORD(local.tm_wday);
    fields.wDay = WORD(local.tm_mday);
    fields.wHour = WORD(local.tm_hour);
    fields.wMinute = WORD(local.tm_min);
    fields.wSecond = WORD(local.tm_sec);
    DATE converted = 0;
    if (!SystemTimeToVariantTime(&fields, &converted))
        return E_FAIL;
    date = converted;
    return S_OK;
}
