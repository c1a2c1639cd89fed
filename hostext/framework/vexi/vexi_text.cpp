// Values as text.
#include "hostext/framework/vexi/vexi.h"

#include "host/drdb/object.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "host/drge/vector2d.h"
#include "host/drge/vector3d.h"
#include "hostext/framework/app/host_application_services.h"
#include "hostext/framework/vexi/module_messages_p.h"

#include <cstdint>

namespace {

constexpr unsigned kFalse = 14010;
constexpr unsigned kTrue = 14011;
constexpr unsigned kByBlock = 14012;
constexpr unsigned kByLayer = 14013;
// The names of colours 1 to 7: red, yellow, green, cyan, blue, magenta, white.
constexpr unsigned kColorNames[] = {14078, 14100, 14042, 14019, 14009, 14055, 14097};

// Each number is formatted into a string of its own, because Format reads all three at once and
// one shared string would repeat the last value. ptToStr and vectorToStr for 3D values both come
// through here, so points and vectors read alike. The returned pointer comes from text, so text
// must outlive its use.
const char* triple(VexiRmCString& text, double a, double b, double c, int mode, int precision)
{
    VexiRmCString x, y, z;
    Vexi::doubleToStr(a, x, mode, precision);
    Vexi::doubleToStr(b, y, mode, precision);
    Vexi::doubleToStr(c, z, mode, precision);
    text.Format("(%s, %s, %s)", static_cast<const char*>(x), static_cast<const char*>(y),
                static_cast<const char*>(z));
    return text;
}

const char* pair(VexiRmCString& text, double a, double b, int mode, int precision)
{
    VexiRmCString x, y;
    Vexi::doubleToStr(a, x, mode, precision);
    Vexi::doubleToStr(b, y, mode, precision);
    text.Format("(%s, %s)", static_cast<const char*>(x), static_cast<const char*>(y));
    return text;
}

}  // namespace

const char* Vexi::intToStr(int value, VexiRmCString& text)
{
    text.Format("%d", value);
    return text;
}

// The host application's services decide the format when they exist. Without them mode and
// precision have no effect and "%lf" gives six decimals, so 2.5 becomes "2.500000".
const char* Vexi::doubleToStr(double value, VexiRmCString& text, int mode, int precision)
{
    if (VexiHostApplicationServices* services = VexiHostApplicationServices::service())
        return services->doubleToStr(value, text, mode, precision);
    text.Format("%lf", value);
    return text;
}

// The services are handed radians, while the fallback converts to degrees first: half of pi
// becomes "90.000000".
const char* Vexi::angleToStr(double radians, VexiRmCString& text, int mode, int precision)
{
    if (VexiHostApplicationServices* services = VexiHostApplicationServices::service())
        return services->angleToStr(radians, text, mode, precision);
    text.Format("%lf", radiansToDegrees(radians));
    return text;
}

const char* Vexi::ptToStr(const DrGePoint3d& point, VexiRmCString& text, int mode, int precision)
{
    return triple(text, point.x, point.y, point.z, mode, precision);
}

const char* Vexi::ptToStr(const DrGePoint2d& point, VexiRmCString& text, int mode, int precision)
{
    return pair(text, point.x, point.y, mode, precision);
}

const char* Vexi::vectorToStr(const DrGeVector3d& vector, VexiRmCString& text, int mode, int precision)
{
    return triple(text, vector.x, vector.y, vector.z, mode, precision);
}

const char* Vexi::vectorToStr(const DrGeVector2d& vector, VexiRmCString& text, int mode, int precision)
{
    return pair(text, vector.x, vector.y, mode, precision);
}

// Exactly 1 reads as true; other values, 2 and -1 among them, give the kFalse text.
const char* Vexi::booleanToStr(int value, VexiRmCString& text)
{
    text = hostext::moduleText(value == 1 ? kTrue : kFalse);
    return text;
}

// The sign is dropped before the lookup, so -3 is named like 3: c is 3 and kColorNames[2] is
// green. With names off the same colour gives "3". 0 and 256 get their words whatever names says.
const char* Vexi::colorToStr(int color, VexiRmCString& text, bool names)
{
    // The magnitude as unsigned, so that the most negative int names 2147483648.
    const uint32_t c = color < 0 ? 0u - uint32_t(color) : uint32_t(color);
    // Zero has to be taken first, since c - 1 below would otherwise wrap round and index far
    // outside the table.
    if (c == 0)
        text = hostext::moduleText(kByBlock);
    else if (c == 256)
        text = hostext::moduleText(kByLayer);
    else if (names && c <= std::size(kColorNames))
        text = hostext::moduleText(kColorNames[c - 1]);
    else
        text.Format("%u", c);
    return text;
}

const char* Vexi::objToEnameStr(const DrDbObject* object, VexiRmCString& text)
{
    // A null object skips the lookup, so the name must start from known values.
    std::int32_t name[2] = {0, 0};
    if (object)
        drdbGetAdsName(name, object->objectId());
    text.Format("%lx", name[0]);
    return text;
}

const char* Vexi::objToHandleStr(const DrDbObject* object, VexiRmCString& text)
{
    char digits[32] = "";
    // A failed conversion may leave part of a handle in the buffer, so it is cut back to an empty
    // string. A null object gives empty text as well.
    if (object && !object->getDrDbHandle().getIntoAsciiBuffer(digits, int(sizeof digits)))
        digits[0] = '\0';
    text = digits;
    return text;
}

// Unlike its neighbours this fills no string: the pointer is the class's own name, or the literal
// "NULL" when there is no object or no class.
const char* Vexi::objToClassStr(const DrRxObject* object)
{
    const DrRxClass* cls = object ? object->isA() : nullptr;
    return cls ? cls->name() : "NULL";
}

const char* Vexi::classTypeToDisplayName(const DrRxClass* cls, VexiRmCString& text)
{
    text = cls ? cls->name() : "NULL";
    return text;
}

const char* Vexi::operationToString(Operation operation, VexiRmCString& text)
{
    // Emptied first, so that an operation without a case below gives empty text and not what the
    // caller's string held before.
    text.Empty();
    switch (operation) {
    case kAdd: text = "+ "; break;
    case kSubtract: text = "\\ "; break;
    case kIntersect: text = "* "; break;
    case kJoin: text = "& "; break;
    }
    return text;
}
